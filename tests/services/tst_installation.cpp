#include "app/CrashHandler.h"
#include "app/Installation.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>

namespace {

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestInstallation : public QObject
{
    Q_OBJECT

private slots:
    void eachFlagWritesItsOwnFiles_data()
    {
        QTest::addColumn<int>("flags");
        QTest::newRow("none") << 0;
        QTest::newRow("launchers") << 1;
        QTest::newRow("file types") << 2;
        QTest::newRow("both") << 3;
    }

    void eachFlagWritesItsOwnFiles()
    {
        QFETCH(int, flags);
        QTemporaryDir dataHome;
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        QCOMPARE(installationDataHome(), dataHome.path());
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QFile::remove(QDir(desktop).filePath("morvatelle.desktop"));

        registerInstallation(flags);

        const QString launcher = readText(dataHome.filePath("applications/morvatelle.desktop"));
        const QString onDesktop = readText(QDir(desktop).filePath("morvatelle.desktop"));
        const QString types = readText(dataHome.filePath("mime/packages/morvatelle.xml"));
        const QString record = dataHome.filePath("Morvatelle/install.ini");
        if (flags & 1) {
            QVERIFY(launcher.startsWith("[Desktop Entry]\n"));
            QVERIFY(launcher.contains("\nName=Morvatelle\n"));
            QVERIFY(launcher.contains(QString("\nExec=\"%1\" %f\n").arg(QCoreApplication::applicationFilePath())));
            QVERIFY(launcher.contains("\nMimeType=application/x-morvatelle-qyx;application/x-morvatelle-bru;\n"));
            QCOMPARE(onDesktop, launcher);
            QVERIFY(QFile::permissions(QDir(desktop).filePath("morvatelle.desktop")) & QFile::ExeOwner);
        } else {
            QVERIFY(launcher.isEmpty());
            QVERIFY(onDesktop.isEmpty());
        }
        if (flags & 2) {
            QVERIFY(types.contains("<mime-type type=\"application/x-morvatelle-qyx\">"));
            QVERIFY(types.contains("<glob pattern=\"*.qyx\"/>"));
            QVERIFY(types.contains("<glob pattern=\"*.bru\"/>"));
            QVERIFY(types.contains("<comment>Morvatelle文件</comment>"));
            QSettings ini(record, QSettings::IniFormat);
            ini.setIniCodec(QTextCodec::codecForName("UTF-8"));
            const QString folder = QCoreApplication::applicationDirPath();
            QCOMPARE(ini.value("Uninstall/DisplayName").toString(), "Morvatelle");
            QCOMPARE(ini.value("Uninstall/UninstallString").toString(), folder + "/vastrel");
            QCOMPARE(ini.value("Uninstall/InstallLocation").toString(), folder);
            QCOMPARE(ini.value("Uninstall/NoModify").toInt(), 1);
            QCOMPARE(ini.value("Uninstall/NoRepair").toInt(), 1);
            QCOMPARE(ini.value("Morvatelle/Path").toString(), folder);
        } else {
            QVERIFY(types.isEmpty());
            QVERIFY(!QFile::exists(record));
        }
    }

    void aCrashLeavesADump()
    {
        QTemporaryDir folder;
        QProcess crasher;
        crasher.start(SERVICES_HELPER, {"crash", folder.filePath("dmps")});
        QVERIFY(crasher.waitForFinished(60000));
        QCOMPARE(crasher.exitStatus(), QProcess::CrashExit);
        const QStringList dumps = QDir(folder.filePath("dmps")).entryList({"*.dmp"}, QDir::Files);
        QCOMPARE(dumps.size(), 1);
        // The uninstaller knows the program's dumps by their name.
        QVERIFY2(isCrashDumpName(dumps[0]), qPrintable(dumps[0]));
        QVERIFY(!isCrashDumpName("notes-1.dmp") && !isCrashDumpName(dumps[0] + ".txt"));
        const QString dump = readText(folder.filePath("dmps/" + dumps[0]));
        QVERIFY2(dump.startsWith("signal 11\ntime "), qPrintable(dump));
        QVERIFY(dump.contains("\nbacktrace\n"));
        QVERIFY2(dump.count('\n') > 4, qPrintable(dump));
    }
};

MORVATELLE_TEST_MAIN(TestInstallation)
#include "tst_installation.moc"
