#include "app/Startup.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "services/SettingStorage.h"
#include "tests/support/FolderContent.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

const QString StoredApi = "http://127.0.0.1:1/index.php";
const QString StoredRoom = "http://127.0.0.1:1";
const QString StoredCerts = "/stored/certs.pem";

} // namespace

/// Where the web service is, given for one run on the command line or in the environment.
class TestServiceOptions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString certs(const QString &name) const { return m_dir.filePath(name); }

    /// The values in use after a start with the arguments and the variables, over the stored ones above.
    struct Start
    {
        QStringList arguments;
        QStringList messages;
        QString api, room, certs;
        QString clientApi, clientRoom;
    };

    Start start(QStringList arguments, const QStringList &variables)
    {
        QProcessEnvironment environment;
        for (const QString &variable : variables)
            environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
        Start result;
        const setting::ServiceOverrides overrides = setting::ServiceOverrides::take(arguments, environment);
        result.arguments = arguments;
        setting::RunTime &runTime = appSetting()->runTime;
        runTime.apiBase = StoredApi;
        runTime.roomBase = StoredRoom;
        runTime.trustedCertificates = StoredCerts;
        runTime.setServiceOverrides(checkedServiceOverrides(overrides, &result.messages));
        result.api = runTime.apiBaseInUse();
        result.room = runTime.roomBaseInUse();
        result.certs = runTime.trustedCertificatesInUse();
        QObject owner;
        const QyxApi client(&owner);
        result.clientApi = client.apiBase();
        result.clientRoom = client.roomBase();
        runTime.setServiceOverrides({});
        return result;
    }

private slots:
    void initTestCase()
    {
        for (const char *name : {"env.pem", "cli.pem", "later.pem"}) {
            QFile file(certs(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    void theCommandLineWinsOverTheEnvironmentOverTheStoredSetting_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QStringList>("rest");
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("certificates");

        const QString envApi = "https://env.example.com/index.php";
        const QString cliApi = "http://127.0.0.1:2/index.php";
        const QStringList everyVariable = {"MORVATELLE_API_BASE=" + envApi,
                                           "MORVATELLE_ROOM_BASE=https://env.example.com:8888",
                                           "MORVATELLE_TRUSTED_CERTS=" + certs("env.pem")};
        QTest::newRow("stored") << QStringList{"Morvatelle", "/a.qyx"} << QStringList()
                                << QStringList{"Morvatelle", "/a.qyx"} << StoredApi << StoredRoom << StoredCerts;
        QTest::newRow("environment") << QStringList{"Morvatelle"} << everyVariable << QStringList{"Morvatelle"}
                                     << envApi << "https://env.example.com:8888" << certs("env.pem");
        QTest::newRow("empty variables") << QStringList{"Morvatelle"}
                                         << QStringList{"MORVATELLE_API_BASE=", "MORVATELLE_TRUSTED_CERTS="}
                                         << QStringList{"Morvatelle"} << StoredApi << StoredRoom << StoredCerts;
        QTest::newRow("command line over environment")
            << QStringList{"Morvatelle", "--api-base=" + cliApi, "/a.qyx", "--room-base=http://localhost:9",
                           "--trusted-certs=" + certs("cli.pem")}
            << everyVariable << QStringList{"Morvatelle", "/a.qyx"} << cliApi << "http://localhost:9"
            << certs("cli.pem");
        QTest::newRow("one of three") << QStringList{"Morvatelle", "--room-base=http://localhost:9"} << everyVariable
                                      << QStringList{"Morvatelle"} << envApi << "http://localhost:9"
                                      << certs("env.pem");
        QTest::newRow("later option") << QStringList{"Morvatelle", "--trusted-certs=" + certs("cli.pem"),
                                                     "--trusted-certs=" + certs("later.pem")}
                                      << QStringList() << QStringList{"Morvatelle"} << StoredApi << StoredRoom
                                      << certs("later.pem");
        QTest::newRow("system certificates only")
            << QStringList{"Morvatelle", "--trusted-certs="} << everyVariable << QStringList{"Morvatelle"} << envApi
            << "https://env.example.com:8888" << QString("");
        QTest::newRow("setup") << QStringList{"Morvatelle", "--api-base=" + cliApi, "setup"} << QStringList()
                               << QStringList{"Morvatelle", "setup"} << cliApi << StoredRoom << StoredCerts;
        QTest::newRow("setup flags") << QStringList{"Morvatelle", "a", "--api-base=" + cliApi, "2"} << QStringList()
                                     << QStringList{"Morvatelle", "a", "2"} << cliApi << StoredRoom << StoredCerts;
        QTest::newRow("relative certificate file")
            << QStringList{"Morvatelle", "--trusted-certs=cli.pem"} << QStringList() << QStringList{"Morvatelle"}
            << StoredApi << StoredRoom << certs("cli.pem");
        QTest::newRow("other option") << QStringList{"Morvatelle", "--api-basement=x"} << QStringList()
                                      << QStringList{"Morvatelle", "--api-basement=x"} << StoredApi << StoredRoom
                                      << StoredCerts;
    }

    void theCommandLineWinsOverTheEnvironmentOverTheStoredSetting()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, variables);
        QFETCH(QStringList, rest);
        QFETCH(QString, api);
        QFETCH(QString, room);
        QFETCH(QString, certificates);
        const QString current = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        const Start run = start(arguments, variables);
        QDir::setCurrent(current);
        QCOMPARE(run.messages, QStringList());
        QCOMPARE(run.arguments, rest);
        QCOMPARE(run.api, api);
        QCOMPARE(run.room, room);
        QCOMPARE(run.certs, certificates);
        // The web client goes where the values say.
        QCOMPARE(run.clientApi, api);
        QCOMPARE(run.clientRoom, room);
    }

    void unsafeOrUnusableValuesAreRaisedOrRefused_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("certificates");
        QTest::addColumn<QString>("message");

        QTest::newRow("plain http elsewhere")
            << "--api-base=http://api.example.com/index.php"
            << "https://api.example.com/index.php" << StoredCerts << "is used over https";
        QTest::newRow("another scheme") << "--api-base=ftp://api.example.com" << StoredApi << StoredCerts
                                        << "is no http or https address";
        QTest::newRow("no host") << "--api-base=index.php" << StoredApi << StoredCerts << "is no http or https address";
        QTest::newRow("no value") << "--api-base" << StoredApi << StoredCerts << "needs its value";
        QTest::newRow("missing certificates")
            << "--trusted-certs=/no/such.pem" << StoredApi << StoredCerts << "cannot be read";
        QTest::newRow("certificate folder")
            << "--trusted-certs=" + m_dir.path() << StoredApi << StoredCerts << "cannot be read";
    }

    void unsafeOrUnusableValuesAreRaisedOrRefused()
    {
        QFETCH(QString, option);
        QFETCH(QString, api);
        QFETCH(QString, certificates);
        QFETCH(QString, message);
        const Start run = start({"Morvatelle", option, "/a.qyx"}, {});
        QCOMPARE(run.arguments, QStringList({"Morvatelle", "/a.qyx"}));
        QCOMPARE(run.messages.size(), 1);
        QVERIFY2(run.messages[0].contains(message), qPrintable(run.messages[0]));
        QCOMPARE(run.api, api);
        QCOMPARE(run.clientApi, api);
        QCOMPARE(run.certs, certificates);
    }

    void theValuesOfARunAreNeverSaved()
    {
        QTemporaryDir folder;
        {
            Setting stored(folder.path());
            stored.runTime.apiBase = StoredApi;
            stored.runTime.trustedCertificates = StoredCerts;
            stored.runTime.markChanged();
            QVERIFY(stored.stopWriter());
        }
        const QByteArray before = fileBytes(QDir(folder.path()).filePath("s.dat"));
        QVERIFY(!before.isEmpty());
        {
            Setting run(folder.path());
            QStringList arguments = {"Morvatelle", "--api-base=https://elsewhere.example.com",
                                     "--room-base=https://elsewhere.example.com",
                                     "--trusted-certs=" + certs("cli.pem")};
            QStringList messages;
            run.runTime.setServiceOverrides(
                checkedServiceOverrides(setting::ServiceOverrides::take(arguments, QProcessEnvironment()), &messages));
            QCOMPARE(run.runTime.apiBaseInUse(), QString("https://elsewhere.example.com"));
            // Whatever else the run saves, it saves the stored values.
            run.runTime.markChanged();
            QVERIFY(run.stopWriter());
        }
        QCOMPARE(fileBytes(QDir(folder.path()).filePath("s.dat")), before);
        const QJsonObject runTime = SettingStorage::load(folder.path()).document.value("RunTime").toObject();
        QCOMPARE(runTime.value("apiBase").toString(), StoredApi);
        QCOMPARE(runTime.value("roomBase").toString(), setting::RunTime::defaultRoomBase());
        QCOMPARE(runTime.value("trustedCertificates").toString(), StoredCerts);
    }
};

MORVATELLE_TEST_MAIN(TestServiceOptions)
#include "tst_serviceoptions.moc"
