/*
 * Takes the built package through its whole life in one pass: it installs through the setup
 * window, waits for the started program to register itself, starts the program again under a held
 * instance block and then uninstalls. The steps build on each other, since the uninstaller works
 * on the folder and the registration that the earlier steps left. Both windows report into one
 * list of notices, which has to stay empty to the end.
 */
#include "app/Installation.h"
#include "setup/InstanceMarker.h"
#include "setup/SetupWindow.h"
#include "setup/UninstallWindow.h"
#include "tests/setup/SetupTesting.h"
#include "tests/support/TestMain.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

class PackageTest : public QObject
{
    Q_OBJECT

private slots:
    void installsRegistersAndUninstalls();
};

void PackageTest::installsRegistersAndUninstalls()
{
    // The installed program inherits the test's windowless platform, which would reach for the X display's GL when
    // there is one and fail there; without a display it probes nothing and only registers.
    qunsetenv("DISPLAY");
    QTemporaryDir dir;
    // Canonical, because the registered path is compared with it as text below. The slash at the
    // end lets file names be appended directly; cleanPath drops it again.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath() + "/Apps/Morvatelle/";
    installer::QyxSetupWnd setup(MORVATELLE_PACKAGE);
    QStringList notices;
    setup.setNoticeHandler([&notices](const QString &text) { notices.append(text); });
    setup.findChild<QCheckBox *>("acceptCbx")->setChecked(true);
    setup.findChild<QLineEdit *>("pathEdit")->setText(folder);
    // QSignalSpy::wait counts only signals that arrive while it waits, so the installation has to
    // end after click() has returned.
    QSignalSpy ended(&setup, &installer::QyxSetupWnd::installEnded);
    setup.findChild<QPushButton *>("fastSetupBtn")->click();
    QVERIFY(ended.wait(60000));
    QCOMPARE(notices, QStringList());
    QCOMPARE(ended.first().first().toBool(), true);
    for (const QString &name : QStringList{"Morvatelle", "libQuorbind.so", "libimsdk.so", "vastrel", "v.dat"})
        QVERIFY2(QFileInfo(folder + name).isFile(), qPrintable(name));
    QVERIFY(QFileInfo(folder + "Morvatelle").isExecutable());
    for (const QString &name : QStringList{"icons/file.png", "icons/login.png", "icons/shape/1.png"})
        QVERIFY2(QFileInfo(folder + name).isFile(), qPrintable(name));

    // The program registers itself and ends.
    const QString program = QDir::cleanPath(folder);
    QTRY_COMPARE_WITH_TIMEOUT(registeredInstallPath(), program, 60000);
    const QString dataHome = installationDataHome();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QDir(dataHome).filePath("applications/morvatelle.desktop")), 60000);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QDir(desktop).filePath("morvatelle.desktop")), 60000);

    // Started while an installer holds the instance block, the program takes itself for a second start and ends.
    {
        // The braces end the marker's life before the uninstaller starts.
        InstanceMarker installing;
        QVERIFY(installing.hold());
        QProcess second;
        second.start(folder + "Morvatelle", QStringList{});
        // This is false also when the program could not be started at all.
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    uninstaller::QyxSetupWnd vastrel(program);
    vastrel.setNoticeHandler([&notices](const QString &text) { notices.append(text); });
    vastrel.runUninstall();
    QCOMPARE(notices, QStringList());
    QCOMPARE(readFolder(program), FolderContent());
    QVERIFY(!QFileInfo::exists(program));
    // Only the program folder goes; the folder above it, which came with the installation, stays.
    QVERIFY(QFileInfo(dir.filePath("Apps")).isDir());
    QVERIFY(!QFileInfo::exists(QDir(dataHome).filePath("applications/morvatelle.desktop")));
    QVERIFY(!QFileInfo::exists(QDir(desktop).filePath("morvatelle.desktop")));
    QCOMPARE(registeredInstallPath(), QString());
}

MORVATELLE_TEST_MAIN(PackageTest)
#include "tst_package.moc"
