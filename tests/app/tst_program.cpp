/*
 * Runs the built program as a child process and judges it from outside, by its exit code, the
 * files and socket it leaves, its error output and the requests that a local web service receives.
 * The tests and the program share state through the settings file and the XDG folders, so a login
 * must be on disk before the program starts. Setup mode is run alone; after it, two processes are
 * followed while one hands a file to the other, and single runs are pointed at a service address
 * by option or environment.
 */
#include "services/Setting.h"
#include "services/SettingStorage.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <unistd.h>

/// The program itself, started the way a user starts it.
class TestProgram : public QObject
{
    Q_OBJECT

    static constexpr char DeadApiBase[] = "http://127.0.0.1:1/index.php";

    QTemporaryDir m_folder;
    WebService m_service;

    /// Logs an account in through the service and leaves it in the settings file that the program reads, since
    /// the program goes on with its start only once somebody is logged in.
    bool leaveALogin()
    {
        if (!m_service.isRunning())
            return false;
        m_service.useForSettings();
        if (!accountTesting::signIn(m_service, "13700000042"))
            return false;
        // The program needs both the account and the service address, which is stored under
        // RunTime, so both groups are marked before the writer stops.
        appSetting()->user.markChanged();
        appSetting()->runTime.markChanged();
        // Written out now; the test changes no setting after it.
        return appSetting()->stopWriter();
    }

    static QString socketPath()
    {
        // One name per user: user id 1000 gives morvatelle-1000.instance. The tests take the
        // file's existence as the sign that an instance is up.
        return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
            .filePath(QString("morvatelle-%1.instance").arg(::getuid()));
    }

    static QStringList recentPaths()
    {
        // Loads the file anew on each call, so polling sees what the other process has written
        // since. A missing Menu or recentOpens yields an empty list.
        const QString folder = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("Morvatelle");
        QStringList paths;
        for (const QJsonValue &entry :
             SettingStorage::load(folder).document.value("Menu").toObject().value("recentOpens").toArray())
            paths << entry.toObject().value("path").toString();
        return paths;
    }

private slots:
    void setupModeRegistersAndEndsWithoutAWindow()
    {
        QProcess setup;
        setup.start(QString(MORVATELLE_PROGRAM), {"setup"});
        QVERIFY(setup.waitForFinished(60000));
        QCOMPARE(setup.exitCode(), 0);
        const QDir data(qEnvironmentVariable("XDG_DATA_HOME"));
        QVERIFY(QFile::exists(data.filePath("applications/morvatelle.desktop")));
        QVERIFY(QFile::exists(data.filePath("mime/packages/morvatelle.xml")));
        // Setup mode leaves the instance alone.
        QVERIFY(!QFile::exists(socketPath()));
    }

    void aSecondStartHandsItsFileToTheFirst()
    {
        // A document of our own to hand over.
        const QString document = m_folder.filePath("画.qyx");
        {
            ShownCanvas canvas(QSize(64, 48));
            canvas.penStroke(QPolygonF() << QPointF(8, 8) << QPointF(50, 40));
            QVERIFY(canvas->saveToFile(document, "key"));
        }

        QVERIFY(leaveALogin());
        QProcess first;
        first.setProcessChannelMode(QProcess::SeparateChannels);
        first.start(QString(MORVATELLE_PROGRAM), QStringList());
        QVERIFY(first.waitForStarted(30000));
        // The second start has to find a running instance. Started before the socket exists, it
        // could become the first one itself and never end.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), 60000);

        QProcess second;
        second.start(QString(MORVATELLE_PROGRAM), {document});
        QVERIFY(second.waitForFinished(60000));
        // An exit code means something only after a normal exit, so the status is checked first.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        // The first one opens it, which puts it at the top of its recent files.
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        // The output is collected because the message may arrive in pieces. Each wait lasts a
        // second at most, which keeps the 60 s limit in force while the program is silent.
        while (!output.contains("opening the handed-over file") && timer.elapsed() < 60000) {
            first.waitForReadyRead(1000);
            output += first.readAllStandardError();
        }
        QVERIFY2(output.contains(QFile::encodeName(document)), output.constData());
        // value(0) gives an empty string while the list is still empty, so polling early is
        // harmless.
        QTRY_VERIFY_WITH_TIMEOUT(recentPaths().value(0) == document, 60000);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(30000));
    }

    void theWebServiceCanBeNamedForOneRun_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("variable");
        const QString service = "--api-base=" + m_service.apiBase();
        QTest::newRow("command line") << QStringList{service} << QString();
        QTest::newRow("environment") << QStringList() << m_service.apiBase();
        // Both are given and the variable leads nowhere, so this row passes only if the option
        // wins.
        QTest::newRow("command line over environment") << QStringList{service} << QString(DeadApiBase);
    }

    void theWebServiceCanBeNamedForOneRun()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, variable);
        // Each row gets its own file, such as command-line.qyx, so the top recent entry cannot be
        // left over from an earlier row.
        const QString document = m_folder.filePath(QString(QTest::currentDataTag()).replace(' ', '-') + ".qyx");
        {
            ShownCanvas canvas(QSize(64, 48));
            canvas.penStroke(QPolygonF() << QPointF(8, 8) << QPointF(50, 40));
            QVERIFY(canvas->saveToFile(document, "key"));
        }
        if (appSetting()->user.token.isEmpty())
            QVERIFY(leaveALogin());
        // The stored base leads nowhere: only the one given for the run reaches the service.
        const QString data = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("Morvatelle");
        // The whole document is read, changed in one value and written back, which keeps the
        // login. QJsonObject hands out copies, so the changed RunTime has to be inserted again.
        QJsonObject settings = SettingStorage::load(data).document;
        QJsonObject runTime = settings.value("RunTime").toObject();
        runTime.insert("apiBase", DeadApiBase);
        settings.insert("RunTime", runTime);
        QVERIFY(SettingStorage::write(data, settings));

        // Requests of earlier rows still count, so only a number above this one shows that the
        // present run reached the service.
        const int updateChecks = m_service.requestsTo("/api/update/checkUpdate").size();
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!variable.isEmpty())
            environment.insert("MORVATELLE_API_BASE", variable);
        program.setProcessEnvironment(environment);
        // The option stands before the file, which still opens.
        program.start(QString(MORVATELLE_PROGRAM), options + QStringList{document});
        QVERIFY(program.waitForStarted(30000));
        QElapsedTimer timer;
        timer.start();
        // Two signs are awaited: the update check for the address, the recent entry for the file.
        // A program that ends early ends the loop too.
        while (!(m_service.requestsTo("/api/update/checkUpdate").size() > updateChecks
                 && recentPaths().value(0) == document)
               && program.state() == QProcess::Running && timer.elapsed() < 60000)
            QTest::qWait(100);
        QVERIFY2(m_service.requestsTo("/api/update/checkUpdate").size() > updateChecks
                     && recentPaths().value(0) == document,
                 program.readAllStandardError().constData());
        // The program is ended before the settings are read back, so anything it writes on its way
        // out is checked as well.
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        // The run's base was not written into the settings.
        QCOMPARE(SettingStorage::load(data).document.value("RunTime").toObject().value("apiBase").toString(),
                 QString(DeadApiBase));
    }
};

MORVATELLE_TEST_MAIN(TestProgram)
#include "tst_program.moc"
