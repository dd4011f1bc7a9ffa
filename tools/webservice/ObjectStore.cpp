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

#include <algorithm>

namespace webservice {

namespace {

const QString Prefix = "/oss/";

QString randomText(int length)
{
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(Alphabet[QRandomGenerator::system()->bounded(int(sizeof Alphabet) - 1)]);
    return text;
}

HttpReply error(int status, const QByteArray &code)
{
    HttpReply reply;
    reply.status = status;
    reply.contentType = "application/xml";
    reply.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code></Error>\n";
    return reply;
}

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

ObjectStore::ObjectStore(const QString &folder)
    : m_folder(QDir::cleanPath(QDir(folder).absolutePath()))
{
}

StorageCredentials ObjectStore::issue(qint64 seconds)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (auto it = m_credentials.begin(); it != m_credentials.end();) {
        if (it->expires <= now)
            it = m_credentials.erase(it);
        else
            ++it;
    }
    StorageCredentials credentials;
    credentials.accessKeyId = "STS." + randomText(24);
    credentials.accessKeySecret = randomText(30);
    credentials.securityToken = randomText(64);
    credentials.expires = now + seconds;
    m_credentials.insert(credentials.accessKeyId, credentials);
    return credentials;
}

bool ObjectStore::handles(const QString &path)
{
    return path.startsWith(Prefix);
}

HttpReply ObjectStore::answer(const HttpRequest &request)
{
    const QString rest = request.path.mid(Prefix.size());
    const int slash = rest.indexOf('/');
    if (slash <= 0 || slash == rest.size() - 1)
        return error(400, "InvalidObjectName");
    const QString bucket = rest.left(slash);
    const QString key = rest.mid(slash + 1);
    if (fileOf(bucket, key).isEmpty())
        return error(400, "InvalidObjectName");
    if (request.method == "PUT")
        return put(request, bucket, key);
    if (request.method == "GET")
        return get(bucket, key);
    return error(405, "MethodNotAllowed");
}

QString ObjectStore::fileOf(const QString &bucket, const QString &key) const
{
    static const QRegularExpression bucketPattern("^[a-z0-9][a-z0-9-]{1,62}$");
    if (!bucketPattern.match(bucket).hasMatch())
        return QString();
    // A key names a file below the bucket's folder: no way up, no absolute name, no other separator, no empty or
    // dot-only step, no control characters.
    if (key.isEmpty() || key.startsWith('/') || key.contains('\\') || key.size() > 1023)
        return QString();
    for (const QChar c : key) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString();
    }
    for (const QString &step : key.split('/')) {
        if (step.isEmpty() || step == "." || step == "..")
            return QString();
    }
    const QString root = m_folder + "/" + bucket;
    const QString file = QDir::cleanPath(root + "/" + key);
    if (!file.startsWith(root + "/"))
        return QString();
    return file;
}

HttpReply ObjectStore::put(const HttpRequest &request, const QString &bucket, const QString &key)
{
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("OSS "))
        return error(403, "AccessDenied");
    const QByteArray credential = authorization.mid(4);
    const int colon = credential.lastIndexOf(':');
    if (colon <= 0)
        return error(403, "AccessDenied");
    const QString keyId = QString::fromUtf8(credential.left(colon));
    const QByteArray signature = credential.mid(colon + 1);

    const auto known = m_credentials.constFind(keyId);
    if (known == m_credentials.constEnd())
        return error(403, "InvalidAccessKeyId");
    if (known->expires <= QDateTime::currentSecsSinceEpoch())
        return error(403, "InvalidAccessKeyId");
    if (!sameBytes(request.header("x-oss-security-token"), known->securityToken.toUtf8()))
        return error(403, "InvalidSecurityToken");

    const QByteArray contentMd5 = request.header("content-md5");
    const QByteArray stringToSign = "PUT\n" + contentMd5 + '\n' + request.header("content-type") + '\n'
                                    + request.header("date") + '\n' + canonicalHeaders(request) + '/' + bucket.toUtf8()
                                    + '/' + key.toUtf8();
    const QByteArray expected =
        QMessageAuthenticationCode::hash(stringToSign, known->accessKeySecret.toUtf8(), QCryptographicHash::Sha1)
            .toBase64();
    if (!sameBytes(signature, expected))
        return error(403, "SignatureDoesNotMatch");

    if (contentMd5.isEmpty())
        return error(400, "MissingContentMD5");
    if (contentMd5 != QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toBase64())
        return error(400, "InvalidDigest");

    const QString file = fileOf(bucket, key);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return error(500, "InternalError");
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(request.body) != request.body.size() || !out.commit())
        return error(500, "InternalError");
    HttpReply reply;
    reply.contentType = "text/plain";
    return reply;
}

HttpReply ObjectStore::get(const QString &bucket, const QString &key) const
{
    QFile file(fileOf(bucket, key));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return error(404, "NoSuchKey");
    HttpReply reply;
    reply.contentType = typeOf(key);
    reply.body = file.readAll();
    return reply;
}

} // namespace webservice
