/*
 * Checks that one session of one user runs a single instance and that a later start hands its file
 * to the first. The tests make several SingleInstance objects in one process: the one whose
 * acquire succeeds listens on the socket, and the others send it fixed-size messages through
 * handOver. Most of them work on paths with a fresh key, so they don't meet each other. The later
 * ones take the default paths, which follow the environment, and so they change variables and put
 * them back.
 */
#include "app/SingleInstance.h"
#include "tests/support/ForeignBlock.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

/// Sets an environment variable for the life of the object.
class VariableSwap
{
public:
    VariableSwap(const char *name, const QString &value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_was(qEnvironmentVariableIsSet(name))
    {
        // The members above have already read the old value by now; setting the variable earlier
        // would save the new value as the old one.
        qputenv(name, QFile::encodeName(value));
    }
    ~VariableSwap()
    {
        // A variable that was set but empty goes back to empty, and one that was not set is
        // removed again. Swaps in one scope are undone in reverse order, so two swaps of the same
        // variable still end at the first value.
        if (m_was)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The name is kept as a pointer and not copied, so it has to outlive the object. String
    // literals do.
    const char *m_name;
    QByteArray m_old;
    bool m_was;
};

/// A folder as a session's runtime folder is: the user's alone.
QString makeSessionFolder(const QTemporaryDir &parent, const QString &name)
{
    const QString folder = parent.filePath(name);
    QDir().mkpath(folder);
    // mkpath leaves the rights to the process's mask, which commonly lets others enter, and a
    // runtime folder that others may enter is not used.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

class TestSingleInstance : public QObject
{
    Q_OBJECT

    static QString freshKey() { return QUuid::createUuid().toString(QUuid::Id128); }

    // One folder serves all the tests of the class; the key in the file names keeps their blocks
    // and sockets apart.
    QTemporaryDir m_folder;

    // Eight of the key's 32 digits are enough to tell the tests apart and keep the path short: a
    // Unix socket's path has room for only about a hundred bytes.
    QString socketPath(const QString &key) const { return m_folder.filePath(key.left(8) + ".socket"); }
    QString blockFile(const QString &key) const { return m_folder.filePath(key.left(8) + ".block"); }

private slots:
    void handOverRoundTrip_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fits");
        QTest::newRow("plain") << "/home/user/work.qyx" << true;
        QTest::newRow("chinese") << "/home/用户/草稿/画.qyx" << true;
        QTest::newRow("empty") << "" << true;
        // The slash and 258 letters make 259 characters, the longest path that fits. The next row
        // has one more, 260, and must give no message at all.
        QTest::newRow("longest") << "/" + QString(258, 'a') << true;
        QTest::newRow("too long") << "/" + QString(259, 'a') << false;
    }

    void handOverRoundTrip()
    {
        QFETCH(QString, path);
        QFETCH(bool, fits);
        const QByteArray message = SingleInstance::encodeHandOver(path);
        QCOMPARE(!message.isEmpty(), fits);
        // A path that does not fit gives an empty message, so there is nothing left to decode.
        if (!fits)
            return;
        // The size does not depend on the path: four bytes of kind, then a block of fixed size.
        // The expected kind is built with its length, since its zero bytes would end a C string.
        QCOMPARE(message.size(), 4 + SingleInstance::BlockSize);
        QCOMPARE(message.left(4), QByteArray("\1\0\0\0", 4));
        QCOMPARE(SingleInstance::decodeHandOver(message), path);
    }

    void malformedHandOversDecodeToNothing_data()
    {
        QTest::addColumn<QByteArray>("message");
        QByteArray wrongKind = SingleInstance::encodeHandOver("/a");
        // Only the kind changes and the size stays right, so nothing but the kind can cause the
        // refusal.
        wrongKind[0] = 2;
        QTest::newRow("wrong kind") << wrongKind;
        QTest::newRow("short") << SingleInstance::encodeHandOver("/a").left(100);
        QTest::newRow("long") << SingleInstance::encodeHandOver("/a") + "x";
        QTest::newRow("nothing") << QByteArray();
    }

    void malformedHandOversDecodeToNothing()
    {
        QFETCH(QByteArray, message);
        // The check is for null and not for empty, because an empty path is a valid message: it is
        // what a start without a file sends.
        QVERIFY(SingleInstance::decodeHandOver(message).isNull());
    }

    void aSecondStartHandsItsFileToTheFirst()
    {
        const QString key = freshKey();
        SingleInstance first(blockFile(key), socketPath(key));
        QVERIFY(first.acquire());
        SingleInstance second(blockFile(key), socketPath(key));
        QVERIFY(!second.acquire());

        // The file has to exist, as a path without a file behind it is ignored by the receiver.
        QFile file(m_folder.filePath("画.qyx"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Both spies are in place before the hand-over, so that no signal is missed.
        QSignalSpy files(&first, &SingleInstance::fileHandedOver);
        QSignalSpy raised(&first, &SingleInstance::activationRequested);
        QVERIFY(second.handOver(file.fileName()));
        QVERIFY(files.wait(10000));
        // takeFirst also empties the spy, so the count of 0 further down shows that the start
        // without a file added nothing.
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
        // A folder exists and has an absolute path, yet it is not a file that could be opened.
        QTest::newRow("folder") << QDir::tempPath();
    }

    void handOversThatNameNoExistingFileAreIgnored()
    {
        QFETCH(QString, path);
        const QString key = freshKey();
        SingleInstance first(blockFile(key), socketPath(key));
        QVERIFY(first.acquire());
        QSignalSpy files(&first, &SingleInstance::fileHandedOver);
        QSignalSpy raised(&first, &SingleInstance::activationRequested);
        // An instance can hand over without having tried to acquire. The result is true even for a
        // bad path: the sender only delivers, and the receiver judges the path.
        QVERIFY(SingleInstance(blockFile(key), socketPath(key)).handOver(path));
        QTRY_COMPARE(raised.count(), 1);
        // The window comes up all the same. The extra 100 ms give a wrongly reported file the time
        // to arrive before the count is taken.
        QTest::qWait(100);
        QCOMPARE(files.count(), 0);
    }

    void garbageFromTheSocketIsDropped()
    {
        const QString key = freshKey();
        SingleInstance first(blockFile(key), socketPath(key));
        QVERIFY(first.acquire());
        QSignalSpy raised(&first, &SingleInstance::activationRequested);

        QLocalSocket garbage;
        garbage.connectToServer(socketPath(key));
        QVERIFY(garbage.waitForConnected(5000));
        QByteArray bad = SingleInstance::encodeHandOver("/a");
        // The message has its full length, so it is read to the end and then dropped for its kind.
        bad[0] = 7;
        garbage.write(bad);
        QVERIFY(garbage.waitForBytesWritten(5000));
        // A peer that sends only part of a message is cut off.
        QLocalSocket partial;
        partial.connectToServer(socketPath(key));
        QVERIFY(partial.waitForConnected(5000));
        // The literal is taken as a C string, so a single byte goes out and the message stays
        // incomplete.
        partial.write("\1\0");
        QVERIFY(partial.waitForBytesWritten(5000));
        // This side never closes the connection itself, so the unconnected state can only come
        // from the other end.
        QTRY_COMPARE_WITH_TIMEOUT(partial.state(), QLocalSocket::UnconnectedState, 10000);
        QCOMPARE(raised.count(), 0);
    }

    void theBlockGoesWithItsInstance()
    {
        const QString key = freshKey();
        {
            // The inner scope ends the first instance before the next one is made, so its
            // destructor has to give the block up.
            SingleInstance first(blockFile(key), socketPath(key));
            QVERIFY(first.acquire());
        }
        SingleInstance next(blockFile(key), socketPath(key));
        QVERIFY(next.acquire());
    }

    void aBlockThatOnlySharesTheKeyIsAnotherSessions()
    {
        const QString key = freshKey();
        // The foreign block is held until the test ends, so everything below happens while it is
        // in place.
        const ForeignBlock foreign(blockFile(key));
        QVERIFY(foreign.isHeld());
        QVERIFY(SingleInstance::blockIsForeign(blockFile(key)));

        // The first start of this session is not taken for a second one: it makes its block under another key.
        SingleInstance first(blockFile(key), socketPath(key));
        QVERIFY(first.acquire());
        QVERIFY(!SingleInstance::blockIsForeign(blockFile(key)));
        QFile keyFile(blockFile(key));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        // After the start under another key the file holds the process number as plain digits,
        // with nothing before or after them.
        QCOMPARE(keyFile.readAll(), QByteArray::number(qint64(::getpid())));

        // And it is still the one instance of the session.
        SingleInstance second(blockFile(key), socketPath(key));
        QVERIFY(!second.acquire());
    }

    void eachUserAndSessionHasItsOwnInstance()
    {
        const QString a = SingleInstance::blockFileIn("/run/user/1000", 1000);
        // The first pair differs in both folder and user, the next in the user alone and the last
        // in the folder alone, so each part has to count by itself.
        QVERIFY(a != SingleInstance::blockFileIn("/run/user/1001", 1001));
        QVERIFY(a != SingleInstance::blockFileIn("/run/user/1000", 1001));
        QVERIFY(a != SingleInstance::blockFileIn("/run/user/1000/other", 1000));
        QVERIFY(SingleInstance::socketPathIn("/run/user/1000", 1000)
                != SingleInstance::socketPathIn("/run/user/1000", 1001));
        QVERIFY(SingleInstance::fallbackFolder(1000) != SingleInstance::fallbackFolder(1001));

        // Without a runtime folder the user's own fallback is used, whatever the temporary folder is.
        const VariableSwap noRuntime("XDG_RUNTIME_DIR", "");
        QString folders[2];
        for (QString &folder : folders) {
            const QTemporaryDir temporary;
            // The swap is declared after the temporary folder, so the variable goes back before
            // the folder is removed.
            const VariableSwap tmp("TMPDIR", temporary.path());
            folder = SingleInstance::privateFolder();
            QCOMPARE(SingleInstance::defaultBlockFile(), SingleInstance::blockFileIn(folder, ::getuid()));
        }
        QCOMPARE(folders[0], SingleInstance::fallbackFolder(::getuid()));
        QCOMPARE(folders[1], folders[0]);
    }

    void sessionsDoNotBlockEachOtherButOneSessionKeepsOneInstance()
    {
        const QTemporaryDir sessions;
        const QString sessionA = makeSessionFolder(sessions, "a");
        const QString sessionB = makeSessionFolder(sessions, "b");
        const QString tmpA = makeSessionFolder(sessions, "tmp-a");
        const VariableSwap tmp("TMPDIR", makeSessionFolder(sessions, "tmp"));

        // The variable is set before the instance is made, since the default paths are worked out
        // from it.
        const VariableSwap session("XDG_RUNTIME_DIR", sessionA);
        SingleInstance first;
        QVERIFY(first.acquire());
        QVERIFY(SingleInstance::defaultBlockFile().startsWith(sessionA + '/'));
        QVERIFY(SingleInstance::defaultSocketPath().startsWith(sessionA + '/'));

        // The same user in another session, with the same temporary folder, runs an instance of its own.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sessionB));
        SingleInstance other;
        QVERIFY(other.acquire());
        QSignalSpy otherRaised(&other, &SingleInstance::activationRequested);

        // A second start in the first session, even with a temporary folder of its own, gives its file to the first.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sessionA));
        const VariableSwap ownTmp("TMPDIR", tmpA);
        SingleInstance second;
        QVERIFY(!second.acquire());
        QFile file(m_folder.filePath("second.qyx"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QSignalSpy files(&first, &SingleInstance::fileHandedOver);
        QVERIFY(second.handOver(file.fileName()));
        QVERIFY(files.wait(10000));
        QCOMPARE(files.takeFirst()[0].toString(), file.fileName());
        // The other session's instance has stayed silent, so the file went to the right one of two
        // running instances.
        QCOMPARE(otherRaised.count(), 0);
    }

    void theSocketFolderIsTheUsersAlone()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // A runtime folder that others may enter is not used.
        QTemporaryDir open;
        // QTemporaryDir makes its folder for the owner alone, so it has to be opened to others
        // first.
        QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0755) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
        const QString folder = SingleInstance::privateFolder();
        // The variable goes back before the checks, because a failed QVERIFY leaves the function
        // at once.
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime);

        QVERIFY(!folder.isEmpty());
        QVERIFY(folder != open.path());
        struct stat status;
        // lstat looks at the path itself, so a symbolic link would show up as a link and not as
        // the folder it leads to.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &status), 0);
        QCOMPARE(status.st_uid, ::getuid());
        QCOMPARE(int(status.st_mode & 0777), 0700);
        QVERIFY(SingleInstance::defaultSocketPath().contains(QString::number(::getuid())));
    }
};

MORVATELLE_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
