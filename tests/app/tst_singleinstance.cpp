#include "app/SingleInstance.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT

    static QString freshKey() { return QUuid::createUuid().toString(QUuid::Id128); }

    QTemporaryDir m_folder;

    QString socketPath(const QString &key) const { return m_folder.filePath(key.left(8) + ".socket"); }

private slots:
    void handOverRoundTrip_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fits");
        QTest::newRow("plain") << "/home/user/work.qyx" << true;
        QTest::newRow("chinese") << "/home/用户/草稿/画.qyx" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("longest") << "/" + QString(258, 'a') << true;
        QTest::newRow("too long") << "/" + QString(259, 'a') << false;
    }

    void handOverRoundTrip()
    {
        QFETCH(QString, path);
        QFETCH(bool, fits);
        const QByteArray message = SingleInstance::encodeHandOver(path);
        QCOMPARE(!message.isEmpty(), fits);
        if (!fits)
            return;
        QCOMPARE(message.size(), 4 + SingleInstance::BlockSize);
        QCOMPARE(message.left(4), QByteArray("\1\0\0\0", 4));
        QCOMPARE(SingleInstance::decodeHandOver(message), path);
    }

    void malformedHandOversDecodeToNothing_data()
    {
        QTest::addColumn<QByteArray>("message");
        QByteArray wrongKind = SingleInstance::encodeHandOver("/a");
        wrongKind[0] = 2;
        QTest::newRow("wrong kind") << wrongKind;
        QTest::newRow("short") << SingleInstance::encodeHandOver("/a").left(100);
        QTest::newRow("long") << SingleInstance::encodeHandOver("/a") + "x";
        QTest::newRow("nothing") << QByteArray();
    }

    void malformedHandOversDecodeToNothing()
    {
        QFETCH(QByteArray, message);
        QVERIFY(SingleInstance::decodeHandOver(message).isNull());
    }

    void aSecondStartHandsItsFileToTheFirst()
    {
        const QString key = freshKey();
        SingleInstance first(key, socketPath(key));
        QVERIFY(first.acquire());
        SingleInstance second(key, socketPath(key));
        QVERIFY(!second.acquire());

        QFile file(m_folder.filePath("画.qyx"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QSignalSpy files(&first, &SingleInstance::fileHandedOver);
        QSignalSpy raised(&first, &SingleInstance::activationRequested);
        QVERIFY(second.handOver(file.fileName()));
        QVERIFY(files.wait(10000));
        QCOMPARE(files.takeFirst()[0].toString(), file.fileName());
        QCOMPARE(raised.count(), 1);

        // A start without a file only brings the window up.
        QVERIFY(second.handOver(""));
        QTRY_COMPARE(raised.count(), 2);
        QCOMPARE(files.count(), 0);
    }

    void handOversThatNameNoExistingFileAreIgnored_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << "/no/such/file.qyx";
        QTest::newRow("relative") << "work.qyx";
        QTest::newRow("folder") << QDir::tempPath();
    }

    void handOversThatNameNoExistingFileAreIgnored()
    {
        QFETCH(QString, path);
        const QString key = freshKey();
        SingleInstance first(key, socketPath(key));
        QVERIFY(first.acquire());
        QSignalSpy files(&first, &SingleInstance::fileHandedOver);
        QSignalSpy raised(&first, &SingleInstance::activationRequested);
        QVERIFY(SingleInstance(key, socketPath(key)).handOver(path));
        QTRY_COMPARE(raised.count(), 1);
        QTest::qWait(100);
        QCOMPARE(files.count(), 0);
    }

    void garbageFromTheSocketIsDropped()
    {
        const QString key = freshKey();
        SingleInstance first(key, socketPath(key));
        QVERIFY(first.acquire());
        QSignalSpy raised(&first, &SingleInstance::activationRequested);

        QLocalSocket garbage;
        garbage.connectToServer(socketPath(key));
        QVERIFY(garbage.waitForConnected(5000));
        QByteArray bad = SingleInstance::encodeHandOver("/a");
        bad[0] = 7;
        garbage.write(bad);
        QVERIFY(garbage.waitForBytesWritten(5000));
        // A peer that sends only part of a message is cut off.
        QLocalSocket partial;
        partial.connectToServer(socketPath(key));
        QVERIFY(partial.waitForConnected(5000));
        partial.write("\1\0");
        QVERIFY(partial.waitForBytesWritten(5000));
        QTRY_COMPARE_WITH_TIMEOUT(partial.state(), QLocalSocket::UnconnectedState, 10000);
        QCOMPARE(raised.count(), 0);
    }

    void theBlockGoesWithItsInstance()
    {
        const QString key = freshKey();
        {
            SingleInstance first(key, socketPath(key));
            QVERIFY(first.acquire());
        }
        SingleInstance next(key, socketPath(key));
        QVERIFY(next.acquire());
    }

    void theSocketFolderIsTheUsersAlone()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // A runtime folder that others may enter is not used.
        QTemporaryDir open;
        QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0755) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
        const QString folder = SingleInstance::privateFolder();
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime);

        QVERIFY(!folder.isEmpty());
        QVERIFY(folder != open.path());
        struct stat status;
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &status), 0);
        QCOMPARE(status.st_uid, ::getuid());
        QCOMPARE(int(status.st_mode & 0777), 0700);
        QVERIFY(SingleInstance::defaultSocketPath().contains(QString::number(::getuid())));
    }
};

MORVATELLE_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
