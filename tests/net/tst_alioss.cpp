/*
 * Uploads files through AliossHelper to the object store of a loopback WebService and checks what
 * the store kept, refused or handed out again. The usual path is to fetch the logged-in account's
 * credentials, build a dated key, upload a temporary file, and read the object back through the
 * service instead of through the helper. Requests the helper would not make are signed by hand and
 * written to a raw socket. The login, the storage endpoint and bucket, and the library path are
 * state of the whole process, so a test that changes them has to put them back for the ones that
 * follow.
 */
#include "net/AccountForm.h"
#include "net/AliossHelper.h"
#include "services/Setting.h"
#include "services/SmallServices.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/FolderContent.h"
#include "tests/support/TestMain.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QUrlQuery>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <vector>

using namespace accountTesting;

namespace {

// The three strings an upload is signed with. They are copied freely, so a test can spoil one part
// and leave the rest valid.
struct Credentials
{
    QString id;
    QString secret;
    QString token;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the rows of its namesake. The tests share one service and one login, made in initTestCase().
class TestAlioss : public QObject
{
    Q_OBJECT

private:
    // Runs for the whole test case, so accounts and objects from earlier tests are still there.
    // Tests therefore work with fresh keys instead of expecting an empty store.
    std::unique_ptr<WebService> m_service;
    QTemporaryDir m_files;
    // Numbers the files of writeFile(), so that a later file does not overwrite an earlier one.
    int m_written = 0;

    // Asks for the credentials of whichever account the settings are logged in as, so logIn() must
    // come first when a test switches accounts. When the call fails, the missing JSON values turn
    // into empty strings; tests that depend on this check the id before they go on.
    Credentials credentials()
    {
        const Answer answer =
            call([](QyxApi *api, ApiCallback done, void *context) { api->getAccessId(done, true, context); });
        const QJsonObject data = answer.reply.value("data").toObject();
        // The order must match the fields of Credentials: all three are strings, so a swapped pair
        // would still compile and show up as refused uploads.
        return {data.value("AccessKeyId").toString(), data.value("AccessKeySecret").toString(),
                data.value("SecurityToken").toString()};
    }

    /// A new local file with the bytes.
    QString writeFile(const QByteArray &bytes)
    {
        // The counter is raised before use, so the first file is file-1.bin and the second
        // file-2.bin.
        const QString path = m_files.filePath(QString("file-%1.bin").arg(++m_written));
        QFile file(path);
        // A short write ends the run here, since a truncated file would look like a fault of the
        // upload. The bytes are flushed when the QFile goes out of scope, before the caller can
        // open the path.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("Cannot write %s", qPrintable(path));
        return path;
    }

    /// What the object store keeps under the key; a null array when it has nothing there.
    QByteArray download(const QString &key) { return m_service->storedObject(key); }

    /// The status and body of a GET of the address.
    static QPair<int, QByteArray> fetch(const QUrl &url)
    {
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(url));
        // On a timeout the reply has no status attribute, which reads as 0, so the caller's
        // comparison with 200 or 403 fails after this warning.
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
            qWarning("The object store did not answer");
        const QPair<int, QByteArray> answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                            reply->readAll()};
        // Deleted by hand once the status and body have been copied out, and before the network
        // manager, which is its parent, is destroyed.
        delete reply;
        return answer;
    }

    /// Logs the existing account in again, as the login form does.
    static bool logIn(const QString &phone)
    {
        // Unlike signIn(), this does not add the account, which would already exist. Storing the
        // reply changes the login for the whole process, so later credentials() calls speak for
        // this phone.
        const Answer login = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->phoneLogin(phone, "secret1", done, true, context);
        });
        if (!login.ok)
            return false;
        accountForm::storeLogin(login.reply);
        return !appSetting()->user.token.isEmpty();
    }

    /// A raw PUT of the body under the key, signed with the credentials as the program signs; `announced` is the
    /// length told in the head (the body's own when negative).
    static QByteArray signedPut(const Credentials &given, const QByteArray &key, const QByteArray &body,
                                qint64 announced = -1)
    {
        // The digest is of the body passed in, even when another length is announced. With an
        // empty body and 512 MiB announced, the head is complete and the body is simply never
        // delivered.
        const QByteArray md5 = QCryptographicHash::hash(body, QCryptographicHash::Md5).toBase64();
        const QByteArray date = "Tue, 29 Dec 2026 10:00:00 GMT";
        // The signed text must repeat the values of the head exactly: method, digest, content
        // type, date, token header and resource, in this order and parted by newlines. A change to
        // one of them in the head has to be made here too, or the store refuses the signature.
        const QByteArray text = "PUT\n" + md5 + "\ntext/plain\n" + date + "\nx-oss-security-token:"
                                + given.token.toUtf8() + "\n/morvatelle/" + key;
        const QByteArray signature =
            QMessageAuthenticationCode::hash(text, given.secret.toUtf8(), QCryptographicHash::Sha1).toBase64();
        // The key is signed as plain UTF-8 but percent-encoded in the request line, with its
        // slashes kept. A space in a key is therefore signed as a space and sent as %20.
        return "PUT /oss/morvatelle/" + QUrl::toPercentEncoding(QString::fromUtf8(key), "/") + " HTTP/1.1\r\nHost: "
               "127.0.0.1\r\nDate: " + date + "\r\nContent-Type: text/plain\r\nContent-MD5: " + md5
               + "\r\nx-oss-security-token: " + given.token.toUtf8() + "\r\nAuthorization: OSS " + given.id.toUtf8()
               + ":" + signature + "\r\nContent-Length: " + QByteArray::number(announced < 0 ? body.size() : announced)
               + "\r\n\r\n" + body;
    }

    /// The resident memory of the process in KiB, from /proc.
    static qint64 residentKib(qint64 pid)
    {
        // Reads the memory of another process, the service, which works because it runs on the
        // same machine. The result is -1 when the process is gone or the line is missing, which is
        // why callers check that the first reading is above 0.
        QFile status(QString("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        // A line such as "VmRSS:   20480 kB" loses its six-character label, is trimmed to "20480
        // kB", and gives 20480 from the part before the space.
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    /// The address the service signs for the document as the cloud draft's one version; an invalid one when the
    /// draft was not taken.
    static QUrl signedDraftAddress(const QString &draftId, const QString &documentKey)
    {
        // Registers the document first, because the service gives out an address through the
        // version list of a draft. The draft id sent here is the caller's text; the reply carries
        // the numeric id that getDraftLog() needs.
        const Answer synced = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->syncDraft(draftId, "signed", documentKey, QString(), 1, 1, done, true, context);
        });
        if (synced.reply.value("status").toInt() != 1)
            return QUrl();
        const int draft = synced.reply.value("data").toObject().value("id").toInt();
        const Answer versions = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->getDraftLog(draft, done, true, context);
        });
        const QJsonArray list = versions.reply.value("data").toArray();
        // Exactly one version is expected, so the draft id must be a fresh one. With none or
        // several, the invalid address makes the caller's isValid() check fail.
        return list.size() == 1 ? QUrl(list.at(0).toObject().value("fileUrl").toString()) : QUrl();
    }

    /// Sends one request as it stands and gives the whole answer; empty when none came.
    QByteArray rawAnswer(const QByteArray &request)
    {
        QTcpSocket socket;
        const QUrl base(m_service->base());
        socket.connectToHost("127.0.0.1", quint16(base.port()));
        if (!socket.waitForConnected(5000))
            return QByteArray();
        socket.write(request);
        QByteArray answer;
        // Collects until the service closes the connection or is silent for five seconds. A
        // service that keeps the connection open thus costs the test that wait but still yields
        // the answer.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        // Bytes that arrived together with the close are still in the buffer after the loop has
        // ended, so they are fetched once more.
        return answer + socket.readAll();
    }

    /// The status of the answer to the request; 0 when none came.
    int rawStatus(const QByteArray &request)
    {
        const QByteArray answer = rawAnswer(request);
        // "HTTP/1.1 400 Bad Request" splits at the spaces and gives 400 from the second part. An
        // empty answer splits into a single empty part, which the size check turns into 0.
        const QList<QByteArray> statusLine = answer.left(answer.indexOf('\r')).split(' ');
        return statusLine.size() >= 2 ? statusLine.at(1).toInt() : 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        m_service = std::make_unique<WebService>();
        QVERIFY(m_service->isRunning());
        m_service->useForSettings();
        // Uploads go to a path below the service's own base address. The same /oss path and bucket
        // name are written out in the hand-signed requests, so they have to change together.
        appSetting()->runTime.ossEndpoint = m_service->base() + "/oss";
        appSetting()->runTime.ossBucket = "morvatelle";
        const QString phone = "13600000701";
        QVERIFY(accountTesting::signIn(*m_service, phone));
    }

    // Runs after every test row, also when a failed check made the test return early, so a library
    // path set by one row cannot reach the next.
    void cleanup() { AliossHelper::setLibraryPath(QString()); }

    // A key is the prefix, the day as year/month/day, and the name: on 5 March 2026 this one would
    // be pc/2026/03/05/abc.jpg. The pattern checks the shape separately, so that months and days
    // keep their leading zero.
    void keysAreDated()
    {
        const QString key = AliossHelper::objectKey("pc/", "abc.jpg");
        QCOMPARE(key, "pc/" + QDate::currentDate().toString("yyyy/MM/dd/") + "abc.jpg");
        QVERIFY(QRegularExpression("^pc/[0-9]{4}/[0-9]{2}/[0-9]{2}/abc\\.jpg$").match(key).hasMatch());
    }

    // The rows cover what tends to break a transfer: bytes that are not text, a body of some size,
    // a name that needs percent-encoding in the address, and a file with nothing in it.
    void uploadsArriveByteForByte_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QByteArray binary;
        for (int i = 0; i < 300000; ++i)
            binary += char((i * 7919) & 0xff);
        // The length is given because the bytes are not text: four escaped ones and the five of "
        // jpeg" make 9.
        QTest::newRow("picture") << "pc/" << newUuid() + ".jpg" << QByteArray("\xff\xd8\xff\xe0 jpeg", 9);
        QTest::newRow("binary with every byte") << "work/" << newUuid() + ".zip" << binary;
        // The name holds Chinese characters, a space and a plus sign. The signature and the
        // address have to agree on how these are written, or the upload is refused or lands under
        // another key.
        QTest::newRow("chinese name") << "draft/" << QString::fromUtf8("草稿 一号+画.qyx") << QByteArray("qyx");
        QTest::newRow("empty file") << "work/" << newUuid() + ".mp4" << QByteArray();
    }

    void uploadsArriveByteForByte()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const Credentials given = credentials();
        QVERIFY(!given.id.isEmpty());
        const QString path = writeFile(bytes);
        const QString key = AliossHelper::objectKey(prefix, name);
        AliossHelper helper(given.id, given.secret, given.token);
        QVERIFY(helper.upload(path, key));
        // The upload must leave the local file as it was.
        QCOMPARE(fileBytes(path), bytes);
        const QByteArray back = download(key);
        // The sizes are compared first, so that a cut or padded object is reported with its two
        // lengths before the contents are looked at.
        QCOMPARE(back.size(), bytes.size());
        QVERIFY(back == bytes);
    }

    void wrongCredentialsAreRefused_data()
    {
        QTest::addColumn<QString>("wrong");
        QTest::newRow("secret") << "secret";
        QTest::newRow("token") << "token";
        QTest::newRow("no token") << "no token";
        QTest::newRow("key id") << "id";
    }

    // Spoils one part of otherwise valid credentials per row, so a refusal can be traced to that
    // part. The helper must report failure, the store must have nothing under the key, and the
    // local file must stay.
    void wrongCredentialsAreRefused()
    {
        QFETCH(QString, wrong);
        Credentials given = credentials();
        if (wrong == "secret")
            given.secret += "x";
        else if (wrong == "token")
            given.token = given.token.left(given.token.size() - 1) + "#";
        else if (wrong == "no token")
            given.token.clear();
        else
            given.id = "STS.unknown";
        const QString path = writeFile("refused");
        const QString key = AliossHelper::objectKey("pc/", newUuid() + ".jpg");
        AliossHelper helper(given.id, given.secret, given.token);
        QVERIFY(!helper.upload(path, key));
        QVERIFY(download(key).isNull());
        QCOMPARE(fileBytes(path), QByteArray("refused"));
    }

    // One path leads into a folder that does not exist, the other is a bare file name. Both are
    // expected to make upload() return false.
    void missingLibraryUploadsNothing_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("folder without it") << m_files.filePath("nowhere/libQuorbind.so");
        QTest::newRow("relative path") << "libQuorbind.so";
    }

    void missingLibraryUploadsNothing()
    {
        QFETCH(QString, library);
        const Credentials given = credentials();
        // Set before the helper is built, and taken back after the helper's block has ended, so
        // the helper lives entirely under the missing path.
        AliossHelper::setLibraryPath(library);
        const QString path = writeFile("stays");
        const QString key = AliossHelper::objectKey("pc/", newUuid() + ".jpg");
        {
            AliossHelper helper(given.id, given.secret, given.token);
            QVERIFY(!helper.upload(path, key));
        }
        QCOMPARE(fileBytes(path), QByteArray("stays"));
        AliossHelper::setLibraryPath(QString());
        // The service is asked directly, so this answer does not depend on the library that could
        // not be loaded.
        QVERIFY(download(key).isNull());
    }

    void libraryWithOnlyTheFactory_data()
    {
        QTest::addColumn<bool>("rightCredentials");
        QTest::newRow("right credentials") << true;
        QTest::newRow("wrong secret") << false;
    }

    // Uses a storage library that exports oss but not ossTarget, and so cannot be told an endpoint
    // and bucket from the settings. Uploads must still work with right credentials and still be
    // reported as failed with a wrong secret.
    void libraryWithOnlyTheFactory()
    {
        QFETCH(bool, rightCredentials);
        QLibrary library(FACTORY_ONLY_STORAGE_LIBRARY);
        // Confirms that the library really is of this kind. If it exported ossTarget as well, the
        // test would pass without touching the case it is there for.
        QVERIFY(library.resolve("oss"));
        QVERIFY(!library.resolve("ossTarget"));
        // The library stores where it was built to; the settings name a place that takes nothing, and stay unused.
        qputenv("FACTORY_ONLY_OSS_ENDPOINT", (m_service->base() + "/oss").toUtf8());
        qputenv("FACTORY_ONLY_OSS_BUCKET", "morvatelle");
        setting::RunTime &runTime = appSetting()->runTime;
        // Were these settings used, the upload could not reach the bucket that is checked below,
        // so an object found there shows that the library went by its environment variables.
        runTime.ossEndpoint = m_service->base() + "/nowhere";
        runTime.ossBucket = "Bad_Bucket";
        AliossHelper::setLibraryPath(FACTORY_ONLY_STORAGE_LIBRARY);

        Credentials given = credentials();
        if (!rightCredentials)
            given.secret += "x";
        const QString path = writeFile("factory only");
        const QString key = AliossHelper::objectKey("draft/", newUuid() + ".qyx");
        bool uploaded = false;
        {
            AliossHelper helper(given.id, given.secret, given.token);
            uploaded = helper.upload(path, key);
        }
        // The settings go back before the results are compared, because a failing QCOMPARE returns
        // at once and would leave the wrong endpoint to the tests that follow.
        runTime.ossEndpoint = m_service->base() + "/oss";
        runTime.ossBucket = "morvatelle";
        QCOMPARE(uploaded, rightCredentials);
        QCOMPARE(download(key), rightCredentials ? QByteArray("factory only") : QByteArray());
        QCOMPARE(fileBytes(path), QByteArray("factory only"));
    }

    // Keeps two helpers with different credentials alive and uses the later one first, then the
    // earlier one twice. Neither building nor using one may disturb the other.
    void twoHelpersAtOnce()
    {
        const Credentials first = credentials();
        const Credentials second = credentials();
        QVERIFY(first.id != second.id);
        AliossHelper one(first.id, first.secret, first.token);
        AliossHelper two(second.id, second.secret, second.token);
        const QString keyOne = AliossHelper::objectKey("work/", newUuid() + ".jpg");
        const QString keyTwo = AliossHelper::objectKey("work/", newUuid() + ".jpg");
        QVERIFY(two.upload(writeFile("two"), keyTwo));
        QVERIFY(one.upload(writeFile("one"), keyOne));
        // Both sets of credentials belong to the same account, so the first helper may replace
        // what the second one stored. The last write wins, which the comparison below relies on.
        QVERIFY(one.upload(writeFile("one again"), keyTwo));
        QCOMPARE(download(keyOne), QByteArray("one"));
        QCOMPARE(download(keyTwo), QByteArray("one again"));
    }

    void endpointAndBucketComeFromTheSettings_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("bucket");
        QTest::newRow("trailing slash") << "/oss/"
                                        << "morvatelle";
        QTest::newRow("by host name") << "localhost"
                                      << "morvatelle";
        QTest::newRow("other bucket") << "/oss"
                                      << "other-bucket";
    }

    // The endpoint column is a path to append to the service's base, except for "localhost", which
    // stands for a whole address with the host name in place of the base's host. The row "/oss/"
    // checks that a slash at the end does not spoil the signed resource.
    void endpointAndBucketComeFromTheSettings()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, bucket);
        setting::RunTime &runTime = appSetting()->runTime;
        const QString port = QString::number(QUrl(m_service->base()).port());
        runTime.ossEndpoint =
            endpoint == "localhost" ? "http://localhost:" + port + "/oss" : m_service->base() + endpoint;
        runTime.ossBucket = bucket;
        const Credentials given = credentials();
        const QString key = AliossHelper::objectKey("pc/", newUuid() + ".jpg");
        bool uploaded = false;
        {
            AliossHelper helper(given.id, given.secret, given.token);
            uploaded = helper.upload(writeFile("settings"), key);
        }
        // The endpoint is put back before the first check that can return early.
        runTime.ossEndpoint = m_service->base() + "/oss";
        QVERIFY(uploaded);
        QCOMPARE(download(key), QByteArray("settings"));
        runTime.ossBucket = "morvatelle";
    }

    // The rows reach outside the bucket's folder in different spellings: plain and encoded dots, a
    // doubled slash, encoded backslashes, and dots in place of the bucket. %5C is a backslash, so
    // that row decodes to pc\..\..\escaped.txt.
    void keysThatClimbOutAreRefused_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("dot dot") << QByteArray("/oss/morvatelle/pc/../../../escaped.txt");
        QTest::newRow("encoded dot dot") << QByteArray("/oss/morvatelle/pc/%2e%2e/%2E%2E/escaped.txt");
        QTest::newRow("absolute") << QByteArray("/oss/morvatelle//tmp/escaped.txt");
        QTest::newRow("backslash") << QByteArray("/oss/morvatelle/pc%5C..%5C..%5Cescaped.txt");
        QTest::newRow("bucket dot dot") << QByteArray("/oss/../escaped.txt");
        // One step longer than a file name may be.
        QTest::newRow("over-long step") << "/oss/morvatelle/" + AliossHelper::objectKey("pc/", QString(300, 'n') + ".jpg").toUtf8();
    }

    // The requests are written by hand so that the path reaches the service exactly as the row
    // spells it, with no client tidying it up on the way.
    void keysThatClimbOutAreRefused()
    {
        QFETCH(QByteArray, path);
        // Signed as the program would sign it, so that only the key is wrong.
        const Credentials given = credentials();
        const QByteArray body = "escaped";
        const QByteArray md5 = QCryptographicHash::hash(body, QCryptographicHash::Md5).toBase64();
        const QByteArray date = "Tue, 29 Dec 2026 10:00:00 GMT";
        // Dropping the four characters of "/oss" leaves bucket and key, which are then decoded.
        // "/oss/morvatelle/pc/%2e%2e/%2E%2E/escaped.txt" is signed as
        // "/morvatelle/pc/../../escaped.txt".
        const QByteArray resource = QUrl::fromPercentEncoding(path.mid(4)).toUtf8();
        const QByteArray text = "PUT\n" + md5 + "\ntext/plain\n" + date
                                + "\nx-oss-security-token:" + given.token.toUtf8() + "\n" + resource;
        const QByteArray signature =
            QMessageAuthenticationCode::hash(text, given.secret.toUtf8(), QCryptographicHash::Sha1).toBase64();
        const QByteArray request = "PUT " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nDate: " + date
                                   + "\r\nContent-Type: text/plain\r\nContent-MD5: " + md5
                                   + "\r\nx-oss-security-token: " + given.token.toUtf8() + "\r\nAuthorization: OSS "
                                   + given.id.toUtf8() + ":" + signature
                                   + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        QCOMPARE(rawStatus(request), 400);
        // This read carries no signature, which for an ordinary key gives 403. The 400 shows that
        // the path itself was turned down.
        QCOMPARE(rawStatus("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), 400);
    }

    void wrongDigestIsRefused()
    {
        // The same request with the right digest is taken, so the refusal is the digest's alone.
        const Credentials given = credentials();
        const QByteArray key = AliossHelper::objectKey("pc/", "digest-" + newUuid() + ".txt").toUtf8();
        const QByteArray date = "Tue, 29 Dec 2026 10:00:00 GMT";
        // Signs whatever digest it is given, so the signature is valid even when the digest does
        // not fit the body. Without that, the refusal could come from the signature.
        const auto request = [&](const QByteArray &body, const QByteArray &md5) {
            const QByteArray text = "PUT\n" + md5 + "\ntext/plain\n" + date
                                    + "\nx-oss-security-token:" + given.token.toUtf8() + "\n/morvatelle/" + key;
            const QByteArray signature =
                QMessageAuthenticationCode::hash(text, given.secret.toUtf8(), QCryptographicHash::Sha1).toBase64();
            return "PUT /oss/morvatelle/" + key + " HTTP/1.1\r\nHost: 127.0.0.1\r\nDate: " + date
                   + "\r\nContent-Type: text/plain\r\nContent-MD5: " + md5
                   + "\r\nx-oss-security-token: " + given.token.toUtf8() + "\r\nAuthorization: OSS " + given.id.toUtf8()
                   + ":" + signature + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        };
        const QByteArray rightMd5 = QCryptographicHash::hash("right", QCryptographicHash::Md5).toBase64();
        // Both bodies are five bytes long, so the two requests announce the same length and differ
        // in content alone. The refused one must leave nothing under the key, which the second
        // then fills.
        QCOMPARE(rawStatus(request("wrong", rightMd5)), 400);
        QVERIFY(download(QString::fromUtf8(key)).isNull());
        QCOMPARE(rawStatus(request("right", rightMd5)), 200);
        QCOMPARE(download(QString::fromUtf8(key)), QByteArray("right"));
    }
    void credentialsWriteOnlyTheirAccountsKeys_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("the other's draft document") << "draft document";
        QTest::newRow("the other's report picture") << "picture";
        QTest::newRow("a key the program does not make") << "other kind";
        QTest::newRow("a key without a day") << "no day";
    }

    // Credentials are issued to an account, and the store must hold them to keys that account may
    // write. The row picks the key; the owner's two objects are made anew for each row.
    void credentialsWriteOnlyTheirAccountsKeys()
    {
        QFETCH(QString, target);
        // The owner uploads a draft and a picture and registers the draft, as the program does.
        const QString owner = "13600000702";
        const QString intruder = "13600000703";
        // The service outlives the rows and the accounts can be added just once, so the flag
        // carries over from the first row to the others.
        static bool made = false;
        if (!made) {
            QVERIFY(m_service->addAccount(owner, "secret1"));
            QVERIFY(m_service->addAccount(intruder, "secret1"));
            made = true;
        }
        QVERIFY(logIn(owner));
        const QString draftId = newUuid();
        const QString documentKey = AliossHelper::objectKey("draft/", draftId + ".qyx");
        const QString pictureKey = AliossHelper::objectKey("pc/", newUuid() + ".jpg");
        {
            const Credentials mine = credentials();
            AliossHelper helper(mine.id, mine.secret, mine.token);
            QVERIFY(helper.upload(writeFile("the owner's draft"), documentKey));
            QVERIFY(helper.upload(writeFile("the owner's picture"), pictureKey));
        }
        const Answer synced = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->syncDraft(draftId, "mine", documentKey, QString(), 1, 1, done, true, context);
        });
        QCOMPARE(synced.reply.value("status").toInt(), 1);

        QString key;
        if (target == "draft document")
            key = documentKey;
        else if (target == "picture")
            key = pictureKey;
        else if (target == "other kind")
            key = "avatar/" + newUuid() + ".jpg";
        else
            key = "pc/" + newUuid() + ".jpg";

        QVERIFY(logIn(intruder));
        const Credentials theirs = credentials();
        // The signature is correct for the intruder's own credentials, so the refusal concerns the
        // key and not the signing. The raw answer shows the error body, which upload() reduces to
        // false.
        const QByteArray answer = rawAnswer(signedPut(theirs, key.toUtf8(), "overwritten"));
        // Refused in the storage's own error form, which the program's client reads as a failed upload.
        QVERIFY2(answer.startsWith("HTTP/1.1 403 "), answer.constData());
        QVERIFY(answer.contains("<Error><Code>AccessDenied</Code></Error>"));
        AliossHelper helper(theirs.id, theirs.secret, theirs.token);
        QVERIFY(!helper.upload(writeFile("overwritten"), key));
        QCOMPARE(download(documentKey), QByteArray("the owner's draft"));
        QCOMPARE(download(pictureKey), QByteArray("the owner's picture"));
        // The last two keys belong to nobody, so nothing may appear there. The first two hold the
        // owner's objects, whose contents were compared above.
        if (target != "draft document" && target != "picture")
            QVERIFY(download(key).isNull());

        // Nor can the intruder register the owner's object as a version of a draft of its own, whose address the
        // version list would then hand out.
        const Answer stolen = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->syncDraft(newUuid(), "theirs", documentKey, pictureKey, 1, 1, done, true, context);
        });
        QCOMPARE(stolen.reply.value("status").toInt(), 0);
        // Back to the account of initTestCase(), which the tests further down expect to be logged
        // in.
        QVERIFY(logIn("13600000701"));
    }

    // An address from the version list opens its object; the same address without its query, with
    // a later expiry, or with another object's path must give 403.
    void readsNeedTheAddressTheServiceSigned()
    {
        const Credentials given = credentials();
        const QString draftId = newUuid();
        const QString documentKey = AliossHelper::objectKey("draft/", draftId + QString::fromUtf8(" 草稿+1.qyx"));
        {
            AliossHelper helper(given.id, given.secret, given.token);
            QVERIFY(helper.upload(writeFile("signed document"), documentKey));
        }
        const QUrl address = signedDraftAddress(draftId, documentKey);
        QVERIFY(address.isValid());

        QCOMPARE(fetch(address), qMakePair(200, QByteArray("signed document")));
        QUrl plain = address;
        plain.setQuery(QString());
        QCOMPARE(fetch(plain).first, 403);
        QUrlQuery forged(address);
        // The old expiry is removed before the new one is added, because adding alone would leave
        // two of them in the query. The signature is kept as it was, so the 403 shows that it
        // covers the expiry.
        forged.removeQueryItem("Expires");
        forged.addQueryItem("Expires", QString::number(QDateTime::currentSecsSinceEpoch() + 100000));
        QUrl longer = address;
        longer.setQuery(forged);
        QCOMPARE(fetch(longer).first, 403);
        // The signature of one object opens no other.
        const QString pictureKey = AliossHelper::objectKey("pc/", newUuid() + ".jpg");
        {
            AliossHelper helper(given.id, given.secret, given.token);
            QVERIFY(helper.upload(writeFile("picture"), pictureKey));
        }
        QUrl other = address;
        other.setPath("/oss/morvatelle/" + pictureKey);
        QCOMPARE(fetch(other).first, 403);
    }

    void unsignedUploadsAreRefusedBeforeTheirBody()
    {
        // Two connections announce the largest upload without a valid signature: each hears the refusal at once,
        // and what they then send is not kept.
        const Credentials given = credentials();
        // One connection uses a wrong secret, the other sends no signature at all, so both ways of
        // being unsigned are covered.
        Credentials forged = given;
        forged.secret += "x";
        const qint64 announced = 512 * 1024 * 1024;
        const qint64 before = residentKib(m_service->processId());
        QVERIFY(before > 0);
        QList<QTcpSocket *> sockets;
        for (int i = 0; i < 2; ++i) {
            // The test object is the parent, so the sockets are still released if a check returns
            // before qDeleteAll().
            auto *socket = new QTcpSocket(this);
            sockets.append(socket);
            socket->connectToHost("127.0.0.1", quint16(QUrl(m_service->base()).port()));
            QVERIFY(socket->waitForConnected(5000));
            const QByteArray key = AliossHelper::objectKey("work/", newUuid() + ".mp4").toUtf8();
            socket->write(i == 0 ? signedPut(forged, key, QByteArray(), announced)
                                 : "PUT /oss/morvatelle/" + key + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                                       + QByteArray::number(announced) + "\r\n\r\n");
        }
        for (QTcpSocket *socket : sockets) {
            QByteArray reply;
            // Nothing of the body has been sent yet, so a service that waited for the announced
            // 512 MiB would leave this loop without an answer and fail the status check.
            while (!reply.contains("</Error>") && socket->waitForReadyRead(5000))
                reply += socket->readAll();
            QVERIFY2(reply.startsWith("HTTP/1.1 403 "), reply.constData());
        }
        // Whatever still gets through before the connections close must not pile up in the service.
        const QByteArray block(1024 * 1024, 'b');
        // Offers up to 64 MiB on either connection, 128 MiB in all, against an allowed growth of
        // 16 MiB. A connection the service has closed is passed over, which is a valid outcome.
        for (int round = 0; round < 64; ++round) {
            for (QTcpSocket *socket : sockets) {
                if (socket->state() == QAbstractSocket::ConnectedState) {
                    socket->write(block);
                    socket->waitForBytesWritten(1000);
                }
            }
        }
        QTest::qWait(200);
        const qint64 after = residentKib(m_service->processId());
        qDeleteAll(sockets);
        QVERIFY2(after - before < 16 * 1024, qPrintable(QString("%1 KiB before, %2 KiB after").arg(before).arg(after)));
    }

    void largeUploadIsStoredWhole()
    {
        // Larger than what is kept in memory: the body waits in a file of the service and is then moved in place.
        QByteArray bytes(24 * 1024 * 1024 + 17, Qt::Uninitialized);
        // The product alone repeats every 256 bytes, so a moved block could go unnoticed. The
        // quotient shifts the pattern by one every 4099 bytes: byte 0 is 0, while byte 65536 is 0
        // + 15 = 15.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((quint32(i) * 131u + quint32(i) / 4099u) & 0xffu);
        const Credentials given = credentials();
        const QString key = AliossHelper::objectKey("work/", newUuid() + ".zip");
        {
            AliossHelper helper(given.id, given.secret, given.token);
            QVERIFY(helper.upload(writeFile(bytes), key));
        }
        const QByteArray back = download(key);
        QCOMPARE(back.size(), bytes.size());
        QVERIFY(back == bytes);
    }

    void largeReadsAreSentAsTheClientTakesThem()
    {
        // A stored work runs to hundreds of megabytes: clients that take it slowly must not make the service hold
        // a copy of it each.
        QByteArray bytes(96 * 1024 * 1024 + 5, Qt::Uninitialized);
        // The same idea as in largeUploadIsStoredWhole(), with a shift every 65521 bytes: byte
        // 65536 becomes 1 where the product alone would give 0 again.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((quint32(i) * 29u + quint32(i) / 65521u) & 0xffu);
        const Credentials given = credentials();
        const QString draftId = newUuid();
        const QString key = AliossHelper::objectKey("draft/", draftId + ".qyx");
        {
            AliossHelper helper(given.id, given.secret, given.token);
            QVERIFY(helper.upload(writeFile(bytes), key));
        }
        const QUrl address = signedDraftAddress(draftId, key);
        QVERIFY(address.isValid());
        // Leaves the path and the query, which carries the signature, as a request line needs
        // them.
        const QByteArray request = "GET " + address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                                   + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        QTest::qWait(200);
        // Measured after the upload, so that memory the service took to store the object is not
        // counted as a cost of reading it.
        const qint64 before = residentKib(m_service->processId());
        QVERIFY(before > 0);
        std::vector<std::unique_ptr<QTcpSocket>> readers;
        for (int i = 0; i < 3; ++i) {
            readers.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket &socket = *readers.back();
            // Once 64 KiB are waiting, the socket stops taking data from the system, and the
            // service soon finds that it cannot send more. This is what makes the client a slow
            // one.
            socket.setReadBufferSize(64 * 1024);
            socket.connectToHost("127.0.0.1", quint16(QUrl(m_service->base()).port()));
            QVERIFY(socket.waitForConnected(5000));
            socket.write(request);
            QVERIFY(socket.waitForBytesWritten(5000));
            QVERIFY(socket.waitForReadyRead(5000));
        }
        // Gives the service time to read ahead while nobody takes the data. Three copies would
        // come to about 288 MiB, far above the 32 MiB allowed below.
        QTest::qWait(500);
        const qint64 during = residentKib(m_service->processId());
        // The whole object still arrives, byte for byte, to the client that reads on.
        QTcpSocket &reader = *readers.front();
        // Zero lifts the limit, so this client now takes the object at full speed while the other
        // two stay stalled and must not hold it up.
        reader.setReadBufferSize(0);
        QByteArray answer;
        while (reader.state() == QAbstractSocket::ConnectedState && reader.waitForReadyRead(5000))
            answer += reader.readAll();
        answer += reader.readAll();
        readers.clear();
        // The body starts after the four bytes of the empty line that ends the head.
        const int bodyAt = answer.indexOf("\r\n\r\n") + 4;
        QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.left(200).constData());
        QVERIFY(answer.left(bodyAt).contains("Content-Length: " + QByteArray::number(bytes.size())));
        QCOMPARE(answer.size() - bodyAt, bytes.size());
        QVERIFY(answer.mid(bodyAt) == bytes);
        QVERIFY2(during - before < 32 * 1024, qPrintable(QString("%1 KiB before, %2 KiB while three clients read")
                                                              .arg(before)
                                                              .arg(during)));
    }

    void credentialsHoldAcrossARestart()
    {
        // Declared before both services, so the folder with the database is removed after they
        // have gone.
        QTemporaryDir folder;
        const QStringList database{"--db", folder.filePath("service.sqlite")};
        const QString phone = "13600000704";
        Credentials given;
        QUrl address;
        const QString key = AliossHelper::objectKey("draft/", newUuid() + ".qyx");
        {
            // Lives in a block of its own, so that it has ended before the second service opens
            // the same database. The credentials and the address are declared outside to survive
            // it.
            WebService first({}, {}, database);
            QVERIFY(first.isRunning());
            first.useForSettings();
            QVERIFY(accountTesting::signIn(first, phone));
            given = credentials();
            QVERIFY(!given.id.isEmpty());
            AliossHelper helper(given.id, given.secret, given.token);
            QVERIFY(helper.upload(writeFile("before"), key));
            const Answer synced = call([&](QyxApi *api, ApiCallback done, void *context) {
                api->syncDraft("restart", "restart", key, QString(), 1, 1, done, true, context);
            });
            QCOMPARE(synced.reply.value("status").toInt(), 1);
            const Answer versions = call([&](QyxApi *api, ApiCallback done, void *context) {
                api->getDraftLog(synced.reply.value("data").toObject().value("id").toInt(), done, true, context);
            });
            address = QUrl(versions.reply.value("data").toArray().at(0).toObject().value("fileUrl").toString());
        }
        WebService second({}, {}, database);
        QVERIFY(second.isRunning());
        second.useForSettings();
        // Issued before the restart, the credentials still sign an upload, and a handed-out address still reads.
        {
            AliossHelper helper(given.id, given.secret, given.token);
            QVERIFY(helper.upload(writeFile("after"), key));
        }
        // The second service has a port of its own, so the old address is led there. The rest of
        // it, signature included, stays as it was issued.
        address.setPort(QUrl(second.base()).port());
        // The address names the key, not the contents at the time of signing, so it returns the
        // bytes uploaded after the restart.
        QCOMPARE(fetch(address), qMakePair(200, QByteArray("after")));
        m_service->useForSettings();
        QVERIFY(logIn("13600000701"));
    }

    // Uploads twice to a service with a certificate made for this test, first with that
    // certificate in the settings and then without it.
    void uploadsTrustTheTrustedCertificates()
    {
        QTemporaryDir folder;
        QString certificate;
        QString privateKey;
        QVERIFY(WebService::makeCertificate(folder.path(), &certificate, &privateKey));
        WebService secure(certificate, privateKey);
        QVERIFY(secure.isRunning());
        QVERIFY(secure.base().startsWith("https://"));
        secure.useForSettings();
        setting::RunTime &runTime = appSetting()->runTime;
        runTime.trustedCertificates = certificate;
        QVERIFY(accountTesting::signIn(secure, "13600000705"));
        // Fetched while the certificate is still trusted and used for both uploads, so the setting
        // is what differs between them.
        const Credentials given = credentials();
        QVERIFY(!given.id.isEmpty());
        const QString key = AliossHelper::objectKey("pc/", newUuid() + ".jpg");
        bool trusted = false;
        {
            AliossHelper helper(given.id, given.secret, given.token);
            trusted = helper.upload(writeFile("over tls"), key);
        }
        // Without the setting the certificate is a stranger's, and nothing is sent.
        runTime.trustedCertificates.clear();
        // Starts as true so that the check below passes only if upload() itself reported the
        // failure.
        bool stranger = true;
        {
            AliossHelper helper(given.id, given.secret, given.token);
            stranger = helper.upload(writeFile("not sent"), AliossHelper::objectKey("pc/", newUuid() + ".jpg"));
        }
        // The shared service and login are restored before the results are checked, so a failure
        // here does not carry over. That is why the two results are kept in variables.
        m_service->useForSettings();
        QVERIFY(logIn("13600000701"));
        QVERIFY(trusted);
        QVERIFY(!stranger);
        // Asks the secure service, since download() would look in the shared one.
        QCOMPARE(secure.storedObject(key), QByteArray("over tls"));
    }
};

// The .moc file included after this holds the meta-object code of TestAlioss. It is needed because
// the class, with its Q_OBJECT, is declared in a .cpp file.
MORVATELLE_TEST_MAIN(TestAlioss)
#include "tst_alioss.moc"
