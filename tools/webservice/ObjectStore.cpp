/*
 * Keeps uploaded objects as files under one folder per bucket and serves them back over HTTP, with
 * credentials, owners and the signing secret in SQL tables. issue() stores temporary credentials;
 * a PUT signed with them passes admit() on its head, then answer() and put(), and both stages go
 * through checkPut(). A completed PUT records its account as the key's owner, which mayWrite()
 * consults on the next one. signedQuery() and get() share urlSignature() and m_urlSecret, so an
 * address made by the one is accepted by the other. fileOf() turns bucket and key into a path, and
 * its empty result has to be refused before put() or get() runs.
 */
#include "ObjectStore.h"

#include "Statements.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace webservice {

namespace {

const QString Prefix = "/oss/";

/// The key id that the addresses signed by the service itself name.
const QString ServiceKeyId = "morvatelle-service";

/// A signed address lasts at least this long, and at most twice as long.
constexpr qint64 AddressSeconds = 3600;

/// A step of a key is one file or folder name, which the file system takes only up to this many bytes.
constexpr int MaxKeyStep = 255;

// An empty optional means that the statement failed, an empty list that it gave no rows. Callers
// must keep the two apart: the first becomes an internal error, the second "not found" or "no
// owner".
std::optional<QList<QVariantList>> run(QSqlDatabase &database, const QString &sql, const QVariantList &values = {})
{
    return runStatement(database, "Object", sql, values);
}

// Runs before the other statements of an operation; IF NOT EXISTS makes the repeats harmless. The
// primary key of storage_objects allows one owner per object, which the INSERT OR REPLACE in put()
// relies on, and the CHECK on storage_secret allows a single row.
bool makeTables(QSqlDatabase &database)
{
    return run(database, "CREATE TABLE IF NOT EXISTS storage_credentials (key_id TEXT PRIMARY KEY, secret TEXT NOT "
                         "NULL, token TEXT NOT NULL, account_id INTEGER NOT NULL, expires INTEGER NOT NULL)")
           && run(database, "CREATE TABLE IF NOT EXISTS storage_objects (bucket TEXT NOT NULL, object_key TEXT NOT "
                            "NULL, account_id INTEGER NOT NULL, PRIMARY KEY (bucket, object_key))")
           && run(database, "CREATE TABLE IF NOT EXISTS storage_secret (id INTEGER PRIMARY KEY CHECK (id = 1), "
                            "secret TEXT NOT NULL)");
}

/// The signing secret of the service's own addresses, made once and kept, so that handed-out addresses still
/// work after a restart.
QByteArray urlSecretOf(QSqlDatabase &database)
{
    // Without tables nothing can be kept, so the secret then lives only as long as this object,
    // and addresses signed with it fail after a restart.
    if (!makeTables(database))
        return randomHex(32).toLatin1();
    const auto rows = run(database, "SELECT secret FROM storage_secret WHERE id = 1");
    if (rows && !rows->isEmpty())
        return rows->first().value(0).toString().toLatin1();
    const QString secret = randomHex(32);
    // Another process on the same database may have stored its secret since the look above. OR
    // IGNORE leaves that row alone, and reading it again makes both sign with the stored value
    // rather than each with its own.
    run(database, "INSERT OR IGNORE INTO storage_secret (id, secret) VALUES (1, ?)", {secret});
    const auto again = run(database, "SELECT secret FROM storage_secret WHERE id = 1");
    return again && !again->isEmpty() ? again->first().value(0).toString().toLatin1() : secret.toLatin1();
}

/// The value of the first query item of the key; a null text when there is none.
QString itemOf(const HttpRequest &request, const QString &key)
{
    for (const auto &item : request.items) {
        // A present item without a value comes back as empty but not null, so that a caller can
        // tell it from a missing one.
        if (item.first == key)
            return item.second.isNull() ? QString("") : item.second;
    }
    return QString();
}

/// Splits "/oss/<bucket>/<key>"; false when either is missing.
bool splitPath(const QString &path, QString *bucket, QString *key)
{
    // The prefix is cut off by length without being checked, so the path must already have passed
    // handles(). "/oss/b1/draft/x.png" gives bucket "b1" and key "draft/x.png": only the first
    // slash divides, later ones belong to the key.
    const QString rest = path.mid(Prefix.size());
    const int slash = rest.indexOf('/');
    // A value of -1 means no slash and 0 an empty bucket; a slash at the very end means an empty
    // key. The outputs stay untouched in these cases.
    if (slash <= 0 || slash == rest.size() - 1)
        return false;
    *bucket = rest.left(slash);
    *key = rest.mid(slash + 1);
    return true;
}

QString randomText(int length)
{
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    // The size of the array counts the terminating zero, hence the minus one. bounded() excludes
    // its upper limit, so the index runs from 0 to 61 over the 62 characters. The system generator
    // is used because these texts serve as secrets.
    for (int i = 0; i < length; ++i)
        text += QChar(Alphabet[QRandomGenerator::system()->bounded(int(sizeof Alphabet) - 1)]);
    return text;
}

// The code is put into the XML unescaped, so it must be a plain word without markup characters.
HttpReply error(int status, const QByteArray &code)
{
    HttpReply reply;
    reply.status = status;
    reply.contentType = "application/xml";
    reply.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code></Error>\n";
    return reply;
}

// The type follows from the key alone: what the uploader sent as content-type is not stored. The
// suffix is what follows the last dot, in any case, so "a/b.JPG" is served as image/jpeg.
QByteArray typeOf(const QString &key)
{
    const QString suffix = QFileInfo(key).suffix().toLower();
    if (suffix == "jpg" || suffix == "jpeg")
        return "image/jpeg";
    if (suffix == "png")
        return "image/png";
    if (suffix == "mp4")
        return "video/mp4";
    if (suffix == "zip")
        return "application/zip";
    return "application/octet-stream";
}

/// The storage headers of the request, lower-case, sorted by name, each as "name:value\n".
QByteArray canonicalHeaders(const HttpRequest &request)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const auto &header : request.headers) {
        // The match is case-sensitive and relies on header names that are already lower-case. The
        // stable sort below keeps repeated headers in the order they came, since the signature
        // covers the exact bytes.
        if (header.first.startsWith("x-oss-"))
            headers.append(header);
    }
    std::stable_sort(headers.begin(), headers.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray text;
    for (const auto &header : headers)
        text += header.first + ':' + header.second + '\n';
    return text;
}

} // namespace


// The members are initialised in the order of their declaration, and m_urlSecret needs m_database
// to be set already. The folder is made absolute and clean here because fileOf() compares cleaned
// paths with it as a text prefix.
ObjectStore::ObjectStore(const QString &folder, QSqlDatabase database)
    : m_folder(QDir::cleanPath(QDir(folder).absolutePath()))
    , m_database(database)
    , m_urlSecret(urlSecretOf(m_database))
{
}

std::optional<StorageCredentials> ObjectStore::issue(qint64 account, qint64 seconds)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Expired rows are cleared on each issue, so the table does not grow without end. The limit
    // matches checkPut(), which accepts a row only while its expiry is later than now.
    if (!makeTables(m_database) || !run(m_database, "DELETE FROM storage_credentials WHERE expires <= ?", {now}))
        return std::nullopt;
    StorageCredentials credentials;
    credentials.accessKeyId = "STS." + randomText(24);
    credentials.accessKeySecret = randomText(30);
    credentials.securityToken = randomText(64);
    credentials.expires = now + seconds;
    // The credentials are returned only once they are stored, as checkPut() looks them up by key
    // id. A key id that already exists violates the primary key and ends as nullopt too.
    if (!run(m_database,
             "INSERT INTO storage_credentials (key_id, secret, token, account_id, expires) VALUES (?, ?, ?, ?, ?)",
             {credentials.accessKeyId, credentials.accessKeySecret, credentials.securityToken, account,
              credentials.expires}))
        return std::nullopt;
    return credentials;
}

QByteArray ObjectStore::urlSignature(const QString &bucket, const QString &key, qint64 expires) const
{
    // The two empty lines stand where a PUT has its content-md5 and content-type, and the expiry
    // stands in place of the date. As expiry, bucket and key are all signed, changing any of them
    // in an address invalidates it.
    const QByteArray text = "GET\n\n\n" + QByteArray::number(expires) + "\n/" + bucket.toUtf8() + '/' + key.toUtf8();
    return QMessageAuthenticationCode::hash(text, m_urlSecret, QCryptographicHash::Sha1).toBase64();
}

QString ObjectStore::signedQuery(const QString &bucket, const QString &key) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Whole hours are counted, then two are added. At 7300 this gives (2 + 2) * 3600 = 14400,
    // which is 7100 seconds ahead; at 10799 it is still 14400, now 3601 seconds ahead. Adding one
    // instead of two could leave an address only a second to live.
    const qint64 expires = (now / AddressSeconds + 2) * AddressSeconds;
    // Base64 may contain '+', '/' and '=', which have a meaning of their own in a query, so the
    // signature is percent-encoded.
    return QString("Expires=%1&OSSAccessKeyId=%2&Signature=%3")
        .arg(expires)
        .arg(ServiceKeyId, QString::fromLatin1(QUrl::toPercentEncoding(urlSignature(bucket, key, expires))));
}

std::optional<qint64> ObjectStore::ownerOf(const QString &bucket, const QString &key) const
{
    if (!makeTables(m_database))
        return std::nullopt;
    const auto rows =
        run(m_database, "SELECT account_id FROM storage_objects WHERE bucket = ? AND object_key = ?", {bucket, key});
    if (!rows)
        return std::nullopt;
    // 0 stands for "no owner", so no real account may have the id 0: mayWrite() would treat its
    // objects as free to take.
    return rows->isEmpty() ? 0 : rows->first().value(0).toLongLong();
}

bool ObjectStore::handles(const QString &path)
{
    return path.startsWith(Prefix);
}

std::optional<HttpReply> ObjectStore::admit(const HttpRequest &head) const
{
    // Requests other than a PUT pass here unjudged; answer() deals with them. For a PUT, the name
    // and the announced size are checked first because neither needs the database.
    if (!handles(head.path) || head.method != "PUT")
        return std::nullopt;
    QString bucket;
    QString key;
    if (!splitPath(head.path, &bucket, &key) || fileOf(bucket, key).isEmpty())
        return error(400, "InvalidObjectName");
    if (head.header("content-length").toLongLong() > MaxObject)
        return error(413, "EntityTooLarge");
    return checkPut(head, bucket, key).refusal;
}

HttpReply ObjectStore::answer(const HttpRequest &request)
{
    QString bucket;
    QString key;
    // put() and get() call fileOf() again without testing for an empty result, so this check must
    // stay ahead of both.
    if (!splitPath(request.path, &bucket, &key) || fileOf(bucket, key).isEmpty())
        return error(400, "InvalidObjectName");
    if (request.method == "PUT")
        return put(request, bucket, key);
    if (request.method == "GET")
        return get(request, bucket, key);
    return error(405, "MethodNotAllowed");
}

QString ObjectStore::fileOf(const QString &bucket, const QString &key) const
{
    // One character plus 1 to 62 more: "a" is refused, "a1" is accepted. Dots and slashes are not
    // in the set, so a bucket cannot name another folder.
    static const QRegularExpression bucketPattern("^[a-z0-9][a-z0-9-]{1,62}$");
    if (!bucketPattern.match(bucket).hasMatch())
        return QString();
    // A key names a file below the bucket's folder: no way up, no absolute name, no other separator, no empty or
    // dot-only step, no control characters, no step longer than a file name may be.
    if (key.isEmpty() || key.startsWith('/') || key.contains('\\') || key.size() > 1023)
        return QString();
    for (const QChar c : key) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString();
    }
    // The length is measured in UTF-8 bytes, not characters: 85 characters of three bytes make 255
    // and pass, 86 make 258 and fail. A trailing or doubled slash gives an empty step and is
    // refused as well.
    for (const QString &step : key.split('/')) {
        if (step.isEmpty() || step == "." || step == ".." || step.toUtf8().size() > MaxKeyStep)
            return QString();
    }
    const QString root = m_folder + "/" + bucket;
    const QString file = QDir::cleanPath(root + "/" + key);
    // A second guard on the finished path. The slash belongs to the comparison, as otherwise a
    // sibling folder "b12" would count as lying inside "b1".
    if (!file.startsWith(root + "/"))
        return QString();
    return file;
}

std::optional<bool> ObjectStore::mayWrite(qint64 account, const QString &bucket, const QString &key) const
{
    // The keys the program makes: a kind, the day and a file name; crash dumps by their own name.
    static const QRegularExpression keyPattern("^(?:(?:draft|work|pc)/[0-9]{4}/[0-9]{2}/[0-9]{2}|pc/dmps)/[^/]+$");
    // "draft/2024/05/17/a.png" matches, "draft/2024/5/17/a.png" does not. The day is checked for
    // its digits only, not as a calendar date.
    if (!keyPattern.match(key).hasMatch())
        return false;
    // A key that another account wrote stays that account's: a draft's files are named by the draft's id, which
    // a copy of the document in another account's hands has too.
    const auto owner = ownerOf(bucket, key);
    if (!owner)
        return std::nullopt;
    return *owner == 0 || *owner == account;
}

ObjectStore::Signer ObjectStore::checkPut(const HttpRequest &request, const QString &bucket, const QString &key) const
{
    Signer signer;
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("OSS ")) {
        signer.refusal = error(403, "AccessDenied");
        return signer;
    }
    const QByteArray credential = authorization.mid(4);
    // Base64 has no colon, so the last one divides key id and signature. The test below catches
    // both a missing colon and an empty key id.
    const int colon = credential.lastIndexOf(':');
    if (colon <= 0) {
        signer.refusal = error(403, "AccessDenied");
        return signer;
    }
    const QString keyId = QString::fromUtf8(credential.left(colon));
    const QByteArray signature = credential.mid(colon + 1);

    if (!makeTables(m_database)) {
        signer.refusal = error(500, "InternalError");
        return signer;
    }
    const auto rows = run(m_database,
                          "SELECT secret, token, account_id FROM storage_credentials WHERE key_id = ? AND expires > ?",
                          {keyId, QDateTime::currentSecsSinceEpoch()});
    if (!rows) {
        signer.refusal = error(500, "InternalError");
        return signer;
    }
    if (rows->isEmpty()) {
        signer.refusal = error(403, "InvalidAccessKeyId");
        return signer;
    }
    const QByteArray secret = rows->first().value(0).toString().toUtf8();
    const QByteArray token = rows->first().value(1).toString().toUtf8();
    const qint64 account = rows->first().value(2).toLongLong();
    if (!sameBytes(request.header("x-oss-security-token"), token)) {
        signer.refusal = error(403, "InvalidSecurityToken");
        return signer;
    }

    // This must equal, byte for byte, what the client signed: a changed order, line break or
    // header breaks every upload. The resource is "/<bucket>/<key>", without the "/oss" of the
    // request path.
    const QByteArray stringToSign = "PUT\n" + request.header("content-md5") + '\n' + request.header("content-type")
                                    + '\n' + request.header("date") + '\n' + canonicalHeaders(request) + '/'
                                    + bucket.toUtf8() + '/' + key.toUtf8();
    const QByteArray expected =
        QMessageAuthenticationCode::hash(stringToSign, secret, QCryptographicHash::Sha1).toBase64();
    if (!sameBytes(signature, expected)) {
        signer.refusal = error(403, "SignatureDoesNotMatch");
        return signer;
    }
    // put() compares the body with this digest. As the digest is part of the signed text,
    // requiring it ties the body to the signature.
    if (request.header("content-md5").isEmpty()) {
        signer.refusal = error(400, "MissingContentMD5");
        return signer;
    }
    const auto allowed = mayWrite(account, bucket, key);
    if (!allowed)
        signer.refusal = error(500, "InternalError");
    else if (!*allowed)
        signer.refusal = error(403, "AccessDenied");
    // Set even when the key was refused, so callers have to look at the refusal before using the
    // account.
    signer.account = account;
    return signer;
}

HttpReply ObjectStore::put(const HttpRequest &request, const QString &bucket, const QString &key)
{
    // The head was checked before the body came; the check is repeated, as the credentials may have run out or
    // another account may have taken the key meanwhile.
    const Signer signer = checkPut(request, bucket, key);
    if (signer.refusal)
        return *signer.refusal;

    QCryptographicHash md5(QCryptographicHash::Md5);
    if (request.bodyFile) {
        // The digest reads from the current position, so the file is rewound first to cover the
        // whole body.
        if (!request.bodyFile->seek(0) || !md5.addData(request.bodyFile.get()))
            return error(500, "InternalError");
    } else {
        md5.addData(request.body);
    }
    if (request.header("content-md5") != md5.result().toBase64())
        return error(400, "InvalidDigest");

    const QString file = fileOf(bucket, key);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return error(500, "InternalError");
    if (request.bodyFile) {
        // The body already lies in a file of the service's folder: it is moved into place, replacing the object
        // in one step.
        const QString spooled = request.bodyFile->fileName();
        request.bodyFile->close();
        request.bodyFile->setAutoRemove(false);
        // std::rename replaces an existing file on POSIX systems, where QFile::rename would
        // refuse. Automatic removal is off by now, so a failed move has to delete the spooled file
        // itself.
        if (std::rename(QFile::encodeName(spooled).constData(), QFile::encodeName(file).constData()) != 0) {
            QFile::remove(spooled);
            return error(500, "InternalError");
        }
    } else {
        // QSaveFile writes beside the target and swaps on commit(), so a failed write leaves the
        // earlier object as it was.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(request.body) != request.body.size() || !out.commit())
            return error(500, "InternalError");
    }
    if (!run(m_database, "INSERT OR REPLACE INTO storage_objects (bucket, object_key, account_id) VALUES (?, ?, ?)",
             {bucket, key, signer.account}))
        return error(500, "InternalError");
    HttpReply reply;
    reply.contentType = "text/plain";
    return reply;
}

HttpReply ObjectStore::get(const HttpRequest &request, const QString &bucket, const QString &key) const
{
    // Only an address this service signed is served: the objects are the accounts' own drafts and works.
    bool ok = false;
    const qint64 expires = itemOf(request, "Expires").toLongLong(&ok);
    if (!ok || itemOf(request, "OSSAccessKeyId") != ServiceKeyId
        || !sameBytes(itemOf(request, "Signature").toLatin1(), urlSignature(bucket, key, expires)))
        return error(403, "AccessDenied");
    // The expiry can be believed only after the signature check above, which covers it.
    if (expires <= QDateTime::currentSecsSinceEpoch())
        return error(403, "AccessDenied");
    auto file = std::make_shared<QFile>(fileOf(bucket, key));
    // A key may name a folder made for other objects, such as "draft/2024"; isFile() turns that
    // into a 404.
    if (!QFileInfo(file->fileName()).isFile() || !file->open(QIODevice::ReadOnly))
        return error(404, "NoSuchKey");
    HttpReply reply;
    reply.contentType = typeOf(key);
    reply.bodyFile = std::move(file);
    return reply;
}

} // namespace webservice
