#include "net/AccountForm.h"
#include "net/AliossHelper.h"
#include "services/Setting.h"
#include "services/SmallServices.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/TestMain.h"

#include <QCryptographicHash>
#include <QDate>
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

using namespace accountTesting;

namespace {

struct Credentials
{
    QString id;
    QString secret;
    QString token;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAlioss : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WebService> m_service;
    QTemporaryDir m_files;
    int m_written = 0;

    Credentials credentials()
    {
        const Answer answer =
            call([](QyxApi *api, ApiCallback done, void *context) { api->getAccessId(done, true, context); });
        const QJsonObject data = answer.reply.value("data").toObject();
        return {data.value("AccessKeyId").toString(), data.value("AccessKeySecret").toString(),
                data.value("SecurityToken").toString()};
    }

    /// A new local file with the bytes.
    QString writeFile(const QByteArray &bytes)
    {
        const QString path = m_files.filePath(QString("file-%1.bin").arg(++m_written));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("Cannot write %s", qPrintable(path));
        return path;
    }

    /// What a GET of the object's address gives back; a null array when it is not there.
    QByteArray download(const QString &key)
    {
        QNetworkAccessManager network;
        QUrl url(appSetting()->runTime.ossEndpoint + "/" + appSetting()->runTime.ossBucket + "/");
        url.setPath(url.path() + key);
        QNetworkReply *reply = network.get(QNetworkRequest(url));
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
            qWarning("The object store did not answer");
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        delete reply;
        return body;
    }

    /// Sends one request as it stands and gives the status of the answer; 0 when none came.
    int rawStatus(const QByteArray &request)
    {
        QTcpSocket socket;
        const QUrl base(m_service->base());
        socket.connectToHost("127.0.0.1", quint16(base.port()));
        if (!socket.waitForConnected(5000))
            return 0;
        socket.write(request);
        QByteArray answer;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        answer += socket.readAll();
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
        appSetting()->runTime.ossEndpoint = m_service->base() + "/oss";
        appSetting()->runTime.ossBucket = "morvatelle";
        const QString phone = "13600000701";
        QVERIFY(accountTesting::signIn(*m_service, phone));
    }

    void cleanup() { AliossHelper::setLibraryPath(QString()); }

    void keysAreDated()
    {
        const QString key = AliossHelper::objectKey("pc/", "abc.jpg");
        QCOMPARE(key, "pc/" + QDate::currentDate().toString("yyyy/MM/dd/") + "abc.jpg");
        QVERIFY(QRegularExpression("^pc/[0-9]{4}/[0-9]{2}/[0-9]{2}/abc\\.jpg$").match(key).hasMatch());
    }

    void uploadsArriveByteForByte_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QByteArray binary;
        for (int i = 0; i < 300000; ++i)
            binary += char((i * 7919) & 0xff);
        QTest::newRow("picture") << "pc/" << newUuid() + ".jpg" << QByteArray("\xff\xd8\xff\xe0 jpeg", 9);
        QTest::newRow("binary with every byte") << "work/" << newUuid() + ".zip" << binary;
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
        QCOMPARE(readAll(path), bytes);
        const QByteArray back = download(key);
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
        QCOMPARE(readAll(path), QByteArray("refused"));
    }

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
        AliossHelper::setLibraryPath(library);
        const QString path = writeFile("stays");
        const QString key = AliossHelper::objectKey("pc/", newUuid() + ".jpg");
        {
            AliossHelper helper(given.id, given.secret, given.token);
            QVERIFY(!helper.upload(path, key));
        }
        QCOMPARE(readAll(path), QByteArray("stays"));
        AliossHelper::setLibraryPath(QString());
        QVERIFY(download(key).isNull());
    }

    void libraryWithOnlyTheFactory_data()
    {
        QTest::addColumn<bool>("rightCredentials");
        QTest::newRow("right credentials") << true;
        QTest::newRow("wrong secret") << false;
    }

    void libraryWithOnlyTheFactory()
    {
        QFETCH(bool, rightCredentials);
        QLibrary library(FACTORY_ONLY_STORAGE_LIBRARY);
        QVERIFY(library.resolve("oss"));
        QVERIFY(!library.resolve("ossTarget"));
        // The library stores where it was built to; the settings name a place that takes nothing, and stay unused.
        qputenv("FACTORY_ONLY_OSS_ENDPOINT", (m_service->base() + "/oss").toUtf8());
        qputenv("FACTORY_ONLY_OSS_BUCKET", "morvatelle");
        setting::RunTime &runTime = appSetting()->runTime;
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
        runTime.ossEndpoint = m_service->base() + "/oss";
        runTime.ossBucket = "morvatelle";
        QCOMPARE(uploaded, rightCredentials);
        QCOMPARE(download(key), rightCredentials ? QByteArray("factory only") : QByteArray());
        QCOMPARE(readAll(path), QByteArray("factory only"));
    }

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
        runTime.ossEndpoint = m_service->base() + "/oss";
        QVERIFY(uploaded);
        QCOMPARE(download(key), QByteArray("settings"));
        runTime.ossBucket = "morvatelle";
    }

    void keysThatClimbOutAreRefused_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("dot dot") << QByteArray("/oss/morvatelle/pc/../../../escaped.txt");
        QTest::newRow("encoded dot dot") << QByteArray("/oss/morvatelle/pc/%2e%2e/%2E%2E/escaped.txt");
        QTest::newRow("absolute") << QByteArray("/oss/morvatelle//tmp/escaped.txt");
        QTest::newRow("backslash") << QByteArray("/oss/morvatelle/pc%5C..%5C..%5Cescaped.txt");
        QTest::newRow("bucket dot dot") << QByteArray("/oss/../escaped.txt");
    }

    void keysThatClimbOutAreRefused()
    {
        QFETCH(QByteArray, path);
        // Signed as the program would sign it, so that only the key is wrong.
        const Credentials given = credentials();
        const QByteArray body = "escaped";
        const QByteArray md5 = QCryptographicHash::hash(body, QCryptographicHash::Md5).toBase64();
        const QByteArray date = "Tue, 29 Dec 2026 10:00:00 GMT";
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
        QCOMPARE(rawStatus("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), 400);
    }

    void wrongDigestIsRefused()
    {
        // The same request with the right digest is taken, so the refusal is the digest's alone.
        const Credentials given = credentials();
        const QByteArray key = "pc/digest-" + newUuid().toUtf8() + ".txt";
        const QByteArray date = "Tue, 29 Dec 2026 10:00:00 GMT";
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
        QCOMPARE(rawStatus(request("wrong", rightMd5)), 400);
        QVERIFY(download(QString::fromUtf8(key)).isNull());
        QCOMPARE(rawStatus(request("right", rightMd5)), 200);
        QCOMPARE(download(QString::fromUtf8(key)), QByteArray("right"));
    }
};

MORVATELLE_TEST_MAIN(TestAlioss)
#include "tst_alioss.moc"
