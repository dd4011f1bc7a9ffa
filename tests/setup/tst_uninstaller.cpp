#include "app/Installation.h"
#include "app/SingleInstance.h"
#include "setup/Uninstall.h"
#include "setup/UninstallWindow.h"
#include "tests/setup/SetupTesting.h"
#include "tests/support/TestMain.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>

class UninstallerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void acceptsOnlyItsOwnRegisteredFolder_data();
    void acceptsOnlyItsOwnRegisteredFolder();
    void removesWhatWasInstalledAndRegistered_data();
    void removesWhatWasInstalledAndRegistered();
    void removesNothingForAnotherRegisteredFolder();
    void refusesWhileTheProgramRuns();
    void removesFolderTreesWithoutFollowingLinks();
    void showsItsWindow();

private:
    /// An installed program folder with a registration that names `registered`.
    void installAndRegister(const QString &registered);
    QString recordPath() const { return QDir(installationDataHome()).filePath("Morvatelle/install.ini"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_dataHome;
    QString m_folder;
};

void UninstallerTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_dataHome = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome->path()));
    m_folder = m_dir->filePath("Programs/Morvatelle");
}

void UninstallerTest::installAndRegister(const QString &registered)
{
    for (const QString &name : QStringList{"Morvatelle", "vastrel", "v.dat", "icons/file.png", "icons/shape/1.png"})
        QVERIFY(writeFile(QDir(m_folder).filePath(name), name.toUtf8()));
    registerInstallation(3);
    // The record names the test program's folder; this installation's stands in its place.
    QSettings record(recordPath(), QSettings::IniFormat);
    record.setIniCodec(QTextCodec::codecForName("UTF-8"));
    record.setValue("Morvatelle/Path", registered);
    record.setValue("Morvatelle/Other", "kept");
    record.sync();
    QVERIFY(QFileInfo::exists(QDir(m_dataHome->path()).filePath("applications/morvatelle.desktop")));
    QVERIFY(QFileInfo::exists(QDir(m_dataHome->path()).filePath("mime/packages/morvatelle.xml")));
}

void UninstallerTest::acceptsOnlyItsOwnRegisteredFolder_data()
{
    QTest::addColumn<QString>("registered");
    QTest::addColumn<bool>("accepted");
    // "@" stands for the temporary folder; "@/LINK" is a link to the program folder.
    QTest::newRow("the folder") << "@/Programs/Morvatelle" << true;
    QTest::newRow("trailing separator") << "@/Programs/Morvatelle/" << true;
    QTest::newRow("surrounding blanks") << "  @/Programs/Morvatelle \t" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks only") << "   " << false;
    QTest::newRow("another folder") << "@/Other" << false;
    QTest::newRow("a folder above") << "@/Programs" << false;
    QTest::newRow("a folder inside") << "@/Programs/Morvatelle/icons" << false;
    QTest::newRow("through a link") << "@/LINK" << false;
    QTest::newRow("parent part to the folder") << "@/Programs/Morvatelle/icons/.." << false;
    QTest::newRow("parent part above") << "@/Programs/Morvatelle/.." << false;
    QTest::newRow("current part") << "@/Programs/./Morvatelle" << false;
    QTest::newRow("doubled separator") << "@/Programs//Morvatelle" << false;
    QTest::newRow("missing folder") << "@/Programs/Gone" << false;
    QTest::newRow("relative") << "Programs/Morvatelle" << false;
    QTest::newRow("root") << "/" << false;
}

void UninstallerTest::acceptsOnlyItsOwnRegisteredFolder()
{
    QFETCH(QString, registered);
    QFETCH(bool, accepted);

    QVERIFY(QDir().mkpath(QDir(m_folder).filePath("icons")));
    QVERIFY(QDir().mkpath(m_dir->filePath("Other")));
    QVERIFY(QFile::link(m_folder, m_dir->filePath("LINK")));
    // The relative case runs where the folder would be found.
    const QString current = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    const QString path = QString(registered).replace("@", m_dir->path());
    const QString canonical = QFileInfo(m_folder).canonicalFilePath();
    const QString checked = uninstall::checkedProgramFolder(m_folder, path);
    QDir::setCurrent(current);
    QCOMPARE(checked, accepted ? canonical : QString());
    // An uninstaller reached through the link is the same folder, but only under its own name.
    if (accepted)
        QCOMPARE(uninstall::checkedProgramFolder(m_dir->filePath("LINK"), path), canonical);
}

void UninstallerTest::removesWhatWasInstalledAndRegistered_data()
{
    QTest::addColumn<bool>("deleteData");
    QTest::newRow("keeping the user's data") << false;
    QTest::newRow("with the user's data") << true;
}

void UninstallerTest::removesWhatWasInstalledAndRegistered()
{
    QFETCH(bool, deleteData);

    // The user's own default applications, which the registration joins and the removal leaves as they were.
    const QString defaults =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("mimeapps.list");
    const QByteArray ownDefaults = "[Added Associations]\n"
                                   "application/x-morvatelle-qyx=other.desktop;\n"
                                   "\n"
                                   "[Default Applications]\n"
                                   "text/plain=editor.desktop;\n"
                                   "application/x-morvatelle-bru=other.desktop;\n";
    QVERIFY(writeFile(defaults, ownDefaults));
    installAndRegister(m_folder);
    QCOMPARE(readFile(defaults), QByteArray("[Added Associations]\n"
                                            "application/x-morvatelle-qyx=other.desktop;\n"
                                            "\n"
                                            "[Default Applications]\n"
                                            "text/plain=editor.desktop;\n"
                                            "application/x-morvatelle-bru=morvatelle.desktop;other.desktop;\n"
                                            "application/x-morvatelle-qyx=morvatelle.desktop;\n"));
    const QString userData = uninstall::userDataFolder();
    QVERIFY(writeFile(QDir(userData).filePath("brushes/mine.bru"), "brush"));
    const QString beside = m_dir->filePath("Programs/Beside/keep.txt");
    QVERIFY(writeFile(beside, "stays"));
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QVERIFY(QFileInfo::exists(QDir(desktop).filePath("morvatelle.desktop")));

    uninstaller::QyxSetupWnd window(m_folder);
    QStringList notices;
    window.setNoticeHandler([&notices](const QString &text) { notices.append(text); });
    window.findChild<QCheckBox *>("deleteData")->setChecked(deleteData);
    QSignalSpy done(&window, &uninstaller::QyxSetupWnd::uninstalled);
    window.findChild<QPushButton *>("deleteBtn")->click();
    QCOMPARE(notices, QStringList());
    QCOMPARE(done.count(), 1);

    QVERIFY(!QFileInfo::exists(m_folder));
    QCOMPARE(readFile(beside), QByteArray("stays"));
    QVERIFY(!QFileInfo::exists(QDir(m_dataHome->path()).filePath("applications/morvatelle.desktop")));
    QVERIFY(!QFileInfo::exists(QDir(desktop).filePath("morvatelle.desktop")));
    QVERIFY(!QFileInfo::exists(QDir(m_dataHome->path()).filePath("mime/packages/morvatelle.xml")));
    QCOMPARE(QFileInfo::exists(QDir(userData).filePath("brushes/mine.bru")), !deleteData);
    if (!deleteData) {
        QSettings record(recordPath(), QSettings::IniFormat);
        QCOMPARE(record.childGroups(), QStringList{"Morvatelle"});
        QCOMPARE(record.value("Morvatelle/Other").toString(), QString("kept"));
        QVERIFY(!record.contains("Morvatelle/Path"));
    }
    QCOMPARE(registeredInstallPath(), QString());
    QCOMPARE(readFile(defaults), ownDefaults);

    // A second run finds nothing of its own and removes nothing else.
    notices.clear();
    uninstaller::QyxSetupWnd again(m_folder);
    again.setNoticeHandler([&notices](const QString &text) { notices.append(text); });
    again.runUninstall();
    QCOMPARE(notices, QStringList{"检测到当前岚雀工坊目录损坏，无法正常卸载！您可以尝试直接删除岚雀工坊安装目录！"});
    QCOMPARE(readFile(beside), QByteArray("stays"));
}

void UninstallerTest::removesNothingForAnotherRegisteredFolder()
{
    const QString other = m_dir->filePath("Programs/Other");
    QVERIFY(QDir().mkpath(other));
    installAndRegister(other);
    uninstaller::QyxSetupWnd window(m_folder);
    QStringList notices;
    window.setNoticeHandler([&notices](const QString &text) { notices.append(text); });
    window.runUninstall();
    QCOMPARE(notices, QStringList{"检测到当前岚雀工坊目录损坏，无法正常卸载！您可以尝试直接删除岚雀工坊安装目录！"});
    QCOMPARE(readFile(QDir(m_folder).filePath("v.dat")), QByteArray("v.dat"));
    QVERIFY(QFileInfo::exists(other));
    QVERIFY(QFileInfo::exists(QDir(m_dataHome->path()).filePath("applications/morvatelle.desktop")));
    QCOMPARE(registeredInstallPath(), other);
}

void UninstallerTest::refusesWhileTheProgramRuns()
{
    installAndRegister(m_folder);
    SingleInstance program(SingleInstance::BlockKey, m_dir->filePath("instance.socket"));
    QVERIFY(program.acquire());
    uninstaller::QyxSetupWnd window(m_folder);
    QStringList notices;
    window.setNoticeHandler([&notices](const QString &text) { notices.append(text); });
    window.runUninstall();
    QCOMPARE(notices, QStringList{"请关闭当前岚雀工坊程序再卸载！"});
    QVERIFY(QFileInfo::exists(QDir(m_folder).filePath("Morvatelle")));
    QCOMPARE(registeredInstallPath(), m_folder);
}

void UninstallerTest::removesFolderTreesWithoutFollowingLinks()
{
    const QString outside = m_dir->filePath("Outside");
    QVERIFY(writeFile(QDir(outside).filePath("precious.txt"), "precious"));
    QVERIFY(writeFile(QDir(m_folder).filePath("a/b/file"), "x"));
    QVERIFY(writeFile(QDir(m_folder).filePath("locked/inner"), "x"));
    QVERIFY(writeFile(QDir(m_folder).filePath("sub/.keep"), "k"));
    QVERIFY(QFile::setPermissions(QDir(m_folder).filePath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(QFile::link(outside, QDir(m_folder).filePath("linked-folder")));
    QVERIFY(QFile::link(QDir(outside).filePath("precious.txt"), QDir(m_folder).filePath("linked-file")));

    uninstall::removeFolderTree(m_folder);
    QVERIFY(!QFileInfo::exists(QDir(m_folder).filePath("a")));
    QVERIFY(!QFileInfo::exists(QDir(m_folder).filePath("locked")));
    QVERIFY(!QFileInfo(QDir(m_folder).filePath("linked-folder")).isSymLink());
    QVERIFY(!QFileInfo(QDir(m_folder).filePath("linked-file")).isSymLink());
    QCOMPARE(readFile(QDir(outside).filePath("precious.txt")), QByteArray("precious"));
    // A name that begins with a dot stays, and so do the folders that hold it.
    QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"sub"});
    QVERIFY(QFileInfo::exists(QDir(m_folder).filePath("sub/.keep")));

    // A link given as the folder is not followed either.
    QVERIFY(QFile::link(outside, m_dir->filePath("to-outside")));
    uninstall::removeFolderTree(m_dir->filePath("to-outside"));
    QCOMPARE(readFile(QDir(outside).filePath("precious.txt")), QByteArray("precious"));
}

void UninstallerTest::showsItsWindow()
{
    uninstaller::QyxSetupWnd window(m_folder);
    window.show();
    QVERIFY(!window.findChild<QCheckBox *>("deleteData")->isChecked());
    QVERIFY(window.findChild<QPushButton *>("keepBtn"));
    QVERIFY(window.grab().save(TestEnvironment::artifactPath("vastrel.png")));
    window.findChild<QPushButton *>("keepBtn")->click();
    QVERIFY(!window.isVisible());
}

MORVATELLE_TEST_MAIN(UninstallerTest)
#include "tst_uninstaller.moc"
