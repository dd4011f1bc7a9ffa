/*
 * Runs the uninstaller against program folders that the real installer code has filled with a
 * small payload, and checks both what goes and what stays. Most of the tests follow one path:
 * install() fills the folder, registerAt() writes the registration and points its record at a
 * chosen folder, uninstall() drives the window, and the folder, the registration and the user's
 * files are compared afterwards. Two conditions decide between removal and refusal in these tests,
 * a registered path that names this very folder and a sound install list inside it. After a
 * refusal, files and registration have to be as before.
 */
#include "app/Installation.h"
#include "app/SingleInstance.h"
#include "setup/InstallList.h"
#include "setup/InstanceMarker.h"
#include "setup/SetupWindow.h"
#include "setup/Uninstall.h"
#include "setup/UninstallWindow.h"
#include "tests/setup/SetupTesting.h"
#include "tests/support/FontFaces.h"
#include "tests/support/TestMain.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>

namespace {

/// The payload of the tests' installer. The program stands in for the real one and registers nothing.
const FolderContent Payload = {{"Morvatelle", "#!/bin/sh\nexit 0\n"},
                               {"vastrel", "uninstaller"},
                               {"v.dat", "version"},
                               {"icons/file.png", "file"},
                               {"icons/shape/1.png", "one"}};

// Tells the user that the program folder is damaged and cannot be uninstalled normally, and
// suggests deleting it by hand. The tests expect it for a folder that is not the registered one as
// well as for a list that is not sound.
const QString Damaged = "检测到当前Morvatelle目录损坏，无法正常卸载！您可以尝试直接删除Morvatelle安装目录！";

/// The folders of the files' names, each part of the way.
QStringList foldersOf(const FolderContent &files)
{
    QStringList folders;
    for (auto it = files.begin(); it != files.end(); ++it) {
        // Each slash ends one folder: "icons/shape/1.png" has them at 5 and 11 and gives "icons"
        // and "icons/shape". A name without a slash gives -1 at once and adds nothing.
        for (int slash = it.key().indexOf('/'); slash > 0; slash = it.key().indexOf('/', slash + 1))
            folders.append(it.key().left(slash));
    }
    // Files of the same folder add it again each time; "icons" comes from both of the payload's
    // pictures.
    folders.removeDuplicates();
    return folders;
}

} // namespace

class UninstallerTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the folders of the one before.
    void init();
    void acceptsOnlyItsOwnRegisteredFolder_data();
    void acceptsOnlyItsOwnRegisteredFolder();
    void removesWhatWasInstalledAndRegistered_data();
    void removesWhatWasInstalledAndRegistered();
    void keepsTheUsersOwnFiles_data();
    void keepsTheUsersOwnFiles();
    void removesBothInstallationsOfAReinstall_data();
    void removesBothInstallationsOfAReinstall();
    void removesNothingWithoutASoundList_data();
    void removesNothingWithoutASoundList();
    void removesListedFilesOnlyWhereTheInstallerPutThem();
    void removesNothingForAnotherRegisteredFolder();
    void refusesWhileTheProgramRuns();
    void removesFolderTreesWithoutFollowingLinks();
    void showsItsWindow();

private:
    /// Runs the installer of this payload into the program folder.
    void install(const FolderContent &payload = Payload, const QString &name = "installer");
    /// The registration, with an install record that names `registered`.
    void registerAt(const QString &registered);
    /// An installed program folder with a registration that names `registered`.
    void installAndRegister(const QString &registered);
    /// Clicks "卸载" in the uninstaller of the program folder; the notices it showed.
    QStringList uninstall(bool deleteData = false);
    // Worked out at each call, because the data home changes with every init().
    QString recordPath() const { return QDir(installationDataHome()).filePath("Morvatelle/install.ini"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_dataHome;
    // The program folder inside m_dir. init() only sets the path; the folder appears when a test
    // installs or writes into it.
    QString m_folder;
};

void UninstallerTest::init()
{
    // The new folder is made before the old one is released, so the two never share a path.
    // Releasing the old one deletes it with all that a test left there.
    m_dir = std::make_unique<QTemporaryDir>();
    m_dataHome = std::make_unique<QTemporaryDir>();
    // Only the data home is renewed. The desktop folder and the configuration folder with
    // mimeapps.list are not set here, so what a test leaves in them can still be there for the
    // next one.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome->path()));
    m_folder = m_dir->filePath("Programs/Morvatelle");
}

// `name` keeps the installer files of a reinstall apart, as both are made in m_dir. A failed check
// in this helper or in registerAt() marks the test as failed but returns only from the helper, so
// the calling test runs on.
void UninstallerTest::install(const FolderContent &payload, const QString &name)
{
    installer::QyxSetupWnd window(makeInstallerFile(m_dir->path(), payload, name));
    QCOMPARE(runInstaller(window, m_folder + '/'), QStringList());
    // On a reinstall this shows that the later payload replaced the file: "version" has to have
    // become "later".
    QCOMPARE(readFile(QDir(m_folder).filePath("v.dat")), payload.value("v.dat"));
    // Polled, because the block may be let go only after the run has returned. The next step has
    // to find it free.
    QTRY_VERIFY(!window.markerHeld());
}

void UninstallerTest::registerAt(const QString &registered)
{
    registerInstallation(3);
    // The record names the test program's folder; this installation's stands in its place.
    QSettings record(recordPath(), QSettings::IniFormat);
    // The codec has to be set before values are read or written; it keeps paths with letters
    // outside Latin-1 readable in the file.
    record.setIniCodec(QTextCodec::codecForName("UTF-8"));
    record.setValue("Morvatelle/Path", registered);
    // A key the uninstaller does not own. It has to survive when the path beside it is taken out.
    record.setValue("Morvatelle/Other", "kept");
    // Puts the changes into the file now, before the uninstaller looks for them.
    record.sync();
    QVERIFY(QFileInfo::exists(QDir(m_dataHome->path()).filePath("applications/morvatelle.desktop")));
    QVERIFY(QFileInfo::exists(QDir(m_dataHome->path()).filePath("mime/packages/morvatelle.xml")));
}

void UninstallerTest::installAndRegister(const QString &registered)
{
    install();
    registerAt(registered);
}

// The returned list holds the window's notices and, if something else went wrong, up to two
// English lines added here. Comparing it with an empty list therefore also checks the signal, the
// closed window and the released block, and comparing it with a single notice checks that the
// refusal left the window open.
QStringList UninstallerTest::uninstall(bool deleteData)
{
    uninstaller::QyxSetupWnd window(m_folder);
    QStringList notices;
    window.setNoticeHandler([&notices](const QString &text) { notices.append(text); });
    window.findChild<QCheckBox *>("deleteData")->setChecked(deleteData);
    QSignalSpy done(&window, &uninstaller::QyxSetupWnd::uninstalled);
    window.show();
    // The outcome is read right after the click without waiting, so the removal has to be complete
    // when click() returns. With no notice the signal must have come once and the window be
    // hidden; with a notice it must have come 0 times and the window still be visible.
    window.findChild<QPushButton *>("deleteBtn")->click();
    // It ends and closes when it has removed everything, and stays after a refusal.
    if (done.count() != int(notices.isEmpty()) || window.isVisible() == notices.isEmpty())
        notices.append("the window ended otherwise");
    // The block is let go in every case.
    if (InstanceMarker::othersRunning())
        notices.append("the block is still held");
    return notices;
}

void UninstallerTest::acceptsOnlyItsOwnRegisteredFolder_data()
{
    QTest::addColumn<QString>("registered");
    QTest::addColumn<bool>("accepted");
    // "@" stands for the temporary folder; "@/LINK" is a link to the program folder.
    QTest::newRow("the folder") << "@/Programs/Morvatelle" << true;
    QTest::newRow("trailing separator") << "@/Programs/Morvatelle/" << true;
    // Spaces and tabs around the path are dropped before it is checked.
    QTest::newRow("surrounding blanks") << "  @/Programs/Morvatelle \t" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks only") << "   " << false;
    QTest::newRow("another folder") << "@/Other" << false;
    QTest::newRow("a folder above") << "@/Programs" << false;
    QTest::newRow("a folder inside") << "@/Programs/Morvatelle/icons" << false;
    QTest::newRow("through a link") << "@/LINK" << false;
    // This resolves to the right folder and is still refused: the path has to be written plainly,
    // not just lead there. The same goes for the link, the current part and the doubled separator.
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

    // "icons" has to exist, or the row with "icons/.." would be refused just for leading nowhere.
    QVERIFY(QDir().mkpath(QDir(m_folder).filePath("icons")));
    QVERIFY(QDir().mkpath(m_dir->filePath("Other")));
    QVERIFY(QFile::link(m_folder, m_dir->filePath("LINK")));
    // The relative case runs where the folder would be found.
    const QString current = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    // replace() changes the string it is called on, so it works on a copy of the fetched value.
    const QString path = QString(registered).replace("@", m_dir->path());
    const QString canonical = QFileInfo(m_folder).canonicalFilePath();
    const QString checked = uninstall::checkedProgramFolder(m_folder, path);
    // Set back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the later tests in this folder.
    QDir::setCurrent(current);
    // A refusal is an empty string; an accepted path comes back in canonical form, without the
    // blanks or the last separator.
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
    // The two types cover both ways of joining. "bru" already has a default, so the program is put
    // in front of it; "qyx" has none in that section and gets a new line. The "qyx" line under the
    // added associations is in another section and must not be touched.
    const QByteArray ownDefaults = "[Added Associations]\n"
                                   "application/x-morvatelle-qyx=other.desktop;\n"
                                   "\n"
                                   "[Default Applications]\n"
                                   "text/plain=editor.desktop;\n"
                                   "application/x-morvatelle-bru=other.desktop;\n";
    // Written anew for each row, since init() does not renew this file.
    QVERIFY(writeFile(defaults, ownDefaults));
    installAndRegister(m_folder);
    QCOMPARE(readFile(defaults), QByteArray("[Added Associations]\n"
                                            "application/x-morvatelle-qyx=other.desktop;\n"
                                            "\n"
                                            "[Default Applications]\n"
                                            "text/plain=editor.desktop;\n"
                                            "application/x-morvatelle-bru=morvatelle.desktop;other.desktop;\n"
                                            "application/x-morvatelle-qyx=morvatelle.desktop;\n"));
    // A dump made after the installation. It still has to go, as the whole program folder must be
    // gone afterwards.
    QVERIFY(writeFile(QDir(m_folder).filePath("dmps/1767100000-4242.dmp"), "signal 11"));
    const QString userData = uninstall::userDataFolder();
    QVERIFY(writeFile(QDir(userData).filePath("brushes/mine.bru"), "brush"));
    // A neighbour of the program folder, which shows that the removal does not reach into the
    // folder above.
    const QString beside = m_dir->filePath("Programs/Beside/keep.txt");
    QVERIFY(writeFile(beside, "stays"));
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QVERIFY(QFileInfo::exists(QDir(desktop).filePath("morvatelle.desktop")));

    QCOMPARE(uninstall(deleteData), QStringList());
    QVERIFY(!QFileInfo::exists(m_folder));
    QCOMPARE(readFile(beside), QByteArray("stays"));
    QVERIFY(!QFileInfo::exists(QDir(m_dataHome->path()).filePath("applications/morvatelle.desktop")));
    QVERIFY(!QFileInfo::exists(QDir(desktop).filePath("morvatelle.desktop")));
    QVERIFY(!QFileInfo::exists(QDir(m_dataHome->path()).filePath("mime/packages/morvatelle.xml")));
    QCOMPARE(QFileInfo::exists(QDir(userData).filePath("brushes/mine.bru")), !deleteData);
    // When the data is kept, the record file stays with the foreign key and loses only the path.
    // When the data is deleted, the record is not looked at.
    if (!deleteData) {
        QSettings record(recordPath(), QSettings::IniFormat);
        QCOMPARE(record.childGroups(), QStringList{"Morvatelle"});
        QCOMPARE(record.value("Morvatelle/Other").toString(), QString("kept"));
        QVERIFY(!record.contains("Morvatelle/Path"));
    }
    QCOMPARE(registeredInstallPath(), QString());
    // Byte for byte as before: the name put in front is taken out of the "bru" line, and the "qyx"
    // line that was added is gone entirely.
    QCOMPARE(readFile(defaults), ownDefaults);

    // A second run finds nothing of its own and removes nothing else.
    QCOMPARE(uninstall(), QStringList{Damaged});
    QCOMPARE(readFile(beside), QByteArray("stays"));
}

void UninstallerTest::keepsTheUsersOwnFiles_data()
{
    QTest::addColumn<FolderContent>("own");
    // "dmps/mine.txt" is in the dumps' folder without being a dump, so it stays and keeps that
    // folder alive while the dump beside it goes.
    QTest::newRow("beside the program") << FolderContent{
        {"notes.txt", "notes"}, {"photos/a.jpg", "a"}, {".hidden", "h"}, {"dmps/mine.txt", "in the dumps' folder"}};
    QTest::newRow("in the payload's folders")
        << FolderContent{{"icons/mine.png", "mine"}, {"icons/shape/own/deep.txt", "deep"}, {"icons/shape/2.png", "2"}};
    // The folder holds the payload's "1.png" next to the user's "locked.txt", so one file must be
    // removed from a folder that forbids it.
    QTest::newRow("a read-only folder of the payload's")
        << FolderContent{{"icons/shape/locked.txt", "locked"}, {"work/draft.qyx", "draft"}};
}

void UninstallerTest::keepsTheUsersOwnFiles()
{
    QFETCH(FolderContent, own);

    // The user installs into a folder of their own, and keeps working in it.
    writeFolder(m_folder, own);
    // Installing comes after the user's files are there, so the installer meets a folder that is
    // already in use.
    installAndRegister(m_folder);
    const bool locked = own.contains("icons/shape/locked.txt");
    // No write permission: on Unix that stops files from being removed from the folder, whatever
    // their own permissions are.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions owner = readOnly | QFileDevice::WriteOwner;
    if (locked)
        QVERIFY(QFile::setPermissions(QDir(m_folder).filePath("icons/shape"), readOnly));
    // The program made its crash dumps beside itself.
    QVERIFY(writeFile(QDir(m_folder).filePath("dmps/1767100000-4242.dmp"), "signal 11"));

    QCOMPARE(uninstall(), QStringList());
    // Every installed file is gone and every file of the user's is there as it was, with its folders.
    QCOMPARE(readFolder(m_folder), own);
    for (const QString &folder : foldersOf(Payload))
        QCOMPARE(QFileInfo(QDir(m_folder).filePath(folder)).isDir(), foldersOf(own).contains(folder));
    if (locked) {
        // The uninstaller has to make the folder writable to take "1.png" out and then put the old
        // permissions back. The mask leaves only the owner's bits to compare.
        QCOMPARE(QFile::permissions(QDir(m_folder).filePath("icons/shape")) & owner, readOnly);
        // Made writable again, or the temporary folder could not be emptied when m_dir is
        // released.
        QVERIFY(QFile::setPermissions(QDir(m_folder).filePath("icons/shape"), owner));
    }
    QCOMPARE(registeredInstallPath(), QString());
    QVERIFY(!QFileInfo::exists(QDir(m_dataHome->path()).filePath("applications/morvatelle.desktop")));
}

void UninstallerTest::removesBothInstallationsOfAReinstall_data()
{
    QTest::addColumn<bool>("earlierList");
    QTest::newRow("over an installation") << true;
    // The earlier installation's own files are not known then, so they stay.
    QTest::newRow("over an installation without a list") << false;
}

void UninstallerTest::removesBothInstallationsOfAReinstall()
{
    QFETCH(bool, earlierList);

    FolderContent earlier = Payload;
    earlier["old.dat"] = "old";
    earlier["icons/old/1.png"] = "old one";
    install(earlier, "earlier");
    // Without its list the later installer cannot learn which files the earlier one brought.
    if (!earlierList)
        QVERIFY(QFile::remove(QDir(m_folder).filePath(installlist::FileName)));
    const FolderContent own{{"notes.txt", "notes"}, {"icons/mine.png", "mine"}};
    writeFolder(m_folder, own);
    // The later version no longer carries the earlier one's extra files, and carries one of its own.
    FolderContent later = Payload;
    later["v.dat"] = "later";
    later["icons/shape/new.png"] = "new";
    // Installed over the first one, into the same folder and with no uninstall in between.
    install(later, "later");
    registerAt(m_folder);

    QCOMPARE(uninstall(), QStringList());
    // What has to be left: the user's files, and without the earlier list also "old.dat" and
    // "icons/old/1.png", which the later payload does not carry.
    FolderContent left = own;
    if (!earlierList) {
        left["old.dat"] = "old";
        left["icons/old/1.png"] = "old one";
    }
    QCOMPARE(readFolder(m_folder), left);
    // This folder held only installed files, "new.png" among them, and goes; "icons" stays because
    // of the user's "mine.png".
    QVERIFY(!QFileInfo::exists(QDir(m_folder).filePath("icons/shape")));
    QCOMPARE(registeredInstallPath(), QString());
}

void UninstallerTest::removesNothingWithoutASoundList_data()
{
    // Either one of the words the test knows or, for any other text, a name that is added to the
    // list.
    QTest::addColumn<QString>("damage");
    QTest::newRow("missing") << "missing";
    QTest::newRow("empty") << "empty";
    QTest::newRow("another first line") << "first line";
    QTest::newRow("fewer names than counted") << "fewer";
    QTest::newRow("more names than counted") << "more";
    QTest::newRow("a count that is no number") << "count";
    QTest::newRow("cut in a name") << "cut";
    QTest::newRow("a name above the folder") << "../Outside/precious.txt";
    QTest::newRow("a name with a parent part") << "icons/../../Outside/precious.txt";
    QTest::newRow("an absolute name") << "@/Outside/precious.txt";
    QTest::newRow("a folder in its place") << "folder";
    QTest::newRow("a link in its place") << "link";
}

void UninstallerTest::removesNothingWithoutASoundList()
{
    QFETCH(QString, damage);

    const QString outside = m_dir->filePath("Outside/precious.txt");
    QVERIFY(writeFile(outside, "precious"));
    writeFolder(m_folder, {{"notes.txt", "notes"}});
    installAndRegister(m_folder);
    const QString list = QDir(m_folder).filePath(installlist::FileName);
    QByteArray text = readFile(list);
    // The edits below search for these two lines, the heading and the count of names, and would
    // change nothing if the format were different.
    QVERIFY(text.startsWith("Morvatelle install list 1\n7\n"));
    if (damage == "missing" || damage == "folder" || damage == "link") {
        // The list has to go first, because neither a folder nor a link can be made under a name
        // that is taken.
        QVERIFY(QFile::remove(list));
        if (damage == "folder")
            QVERIFY(QDir().mkdir(list));
        // A sound list of its own, but not one in the folder.
        if (damage == "link")
            QVERIFY(writeFile(m_dir->filePath("list"), text) && QFile::link(m_dir->filePath("list"), list));
    } else {
        // "fewer" takes off the last whole line: in "a\nbc\n" the search starts at index 3, before
        // the last line break, finds the one at 1, and chopping 5 - 1 - 1 = 3 bytes leaves "a\n".
        // "cut" instead removes the last line break and two letters of the name. The last branch
        // raises the count to 8 along with the added name, so that the name itself is the only
        // reason to refuse.
        if (damage == "empty")
            text.clear();
        else if (damage == "first line")
            text.replace("Morvatelle install list 1", "Morvatelle install list 2");
        else if (damage == "fewer")
            text.chop(text.size() - text.lastIndexOf('\n', text.size() - 2) - 1);
        else if (damage == "more")
            text += "v.dat\n";
        else if (damage == "count")
            text.replace("\n7\n", "\nseven\n");
        else if (damage == "cut")
            text.chop(3);
        else
            text.replace("\n7\n", "\n8\n").append(QString(damage).replace("@", m_dir->path()).toUtf8() + '\n');
        QVERIFY(writeFile(list, text));
    }
    // Taken after the damage, so the damaged list too has to stay as it is.
    const FolderContent before = readFolder(m_folder);

    QCOMPARE(uninstall(), QStringList{Damaged});
    QCOMPARE(readFolder(m_folder), before);
    QCOMPARE(readFile(outside), QByteArray("precious"));
    // The registration stays after a refusal, so the path can still be found.
    QCOMPARE(registeredInstallPath(), m_folder);
    QVERIFY(QFileInfo::exists(QDir(m_dataHome->path()).filePath("applications/morvatelle.desktop")));
}

void UninstallerTest::removesListedFilesOnlyWhereTheInstallerPutThem()
{
    installAndRegister(m_folder);
    // After the installation the user put their own things where installed ones were.
    const QString outside = m_dir->filePath("Outside");
    // The names match the payload's: through a link at "icons", the listed "icons/file.png" and
    // "icons/shape/1.png" would reach these very files.
    writeFolder(outside, {{"file.png", "mine"}, {"shape/1.png", "mine too"}, {"v.dat", "my version"}});
    QDir(QDir(m_folder).filePath("icons")).removeRecursively();
    QVERIFY(QFile::link(outside, QDir(m_folder).filePath("icons")));
    QVERIFY(QFile::remove(QDir(m_folder).filePath("v.dat")));
    QVERIFY(QFile::link(QDir(outside).filePath("v.dat"), QDir(m_folder).filePath("v.dat")));
    // A listed file gives way to a folder of the same name, whose content no list mentions.
    QVERIFY(QFile::remove(QDir(m_folder).filePath("vastrel")));
    writeFolder(QDir(m_folder).filePath("vastrel"), {{"inside.txt", "inside"}});

    // Things that are no longer what was installed are passed over; they are no reason to refuse.
    QCOMPARE(uninstall(), QStringList());
    QCOMPARE(readFolder(outside),
             FolderContent({{"file.png", "mine"}, {"shape/1.png", "mine too"}, {"v.dat", "my version"}}));
    // The full listing shows that the other installed files and the list itself are gone. Links
    // count as entries here, whatever they lead to.
    QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList({"icons", "v.dat", "vastrel"}));
    QVERIFY(QFileInfo(QDir(m_folder).filePath("icons")).isSymLink());
    QVERIFY(QFileInfo(QDir(m_folder).filePath("v.dat")).isSymLink());
    QCOMPARE(readFile(QDir(m_folder).filePath("vastrel/inside.txt")), QByteArray("inside"));
}

void UninstallerTest::removesNothingForAnotherRegisteredFolder()
{
    const QString other = m_dir->filePath("Programs/Other");
    // The other folder exists, so the refusal comes from the mismatch and not from a missing
    // folder.
    QVERIFY(QDir().mkpath(other));
    installAndRegister(other);
    uninstaller::QyxSetupWnd window(m_folder);
    QStringList notices;
    window.setNoticeHandler([&notices](const QString &text) { notices.append(text); });
    window.runUninstall();
    QCOMPARE(notices, QStringList{Damaged});
    QCOMPARE(readFile(QDir(m_folder).filePath("v.dat")), Payload["v.dat"]);
    QVERIFY(QFileInfo::exists(other));
    QVERIFY(QFileInfo::exists(QDir(m_dataHome->path()).filePath("applications/morvatelle.desktop")));
    QCOMPARE(registeredInstallPath(), other);
}

void UninstallerTest::refusesWhileTheProgramRuns()
{
    installAndRegister(m_folder);
    // Holds the program's instance for the rest of the test; it has to live until runUninstall()
    // has returned.
    SingleInstance program;
    QVERIFY(program.acquire());
    uninstaller::QyxSetupWnd window(m_folder);
    QStringList notices;
    window.setNoticeHandler([&notices](const QString &text) { notices.append(text); });
    window.runUninstall();
    // Asks the user to close the running program first. This is a notice of its own, so the case
    // is told apart from a damaged folder.
    QCOMPARE(notices, QStringList{"请关闭当前Morvatelle程序再卸载！"});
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
    // "inner" can only be removed after the folder has been made writable, which removeFolderTree
    // has to do by itself.
    QVERIFY(QFile::setPermissions(QDir(m_folder).filePath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(QFile::link(outside, QDir(m_folder).filePath("linked-folder")));
    QVERIFY(QFile::link(QDir(outside).filePath("precious.txt"), QDir(m_folder).filePath("linked-file")));

    uninstall::removeFolderTree(m_folder);
    QVERIFY(!QFileInfo::exists(QDir(m_folder).filePath("a")));
    QVERIFY(!QFileInfo::exists(QDir(m_folder).filePath("locked")));
    // Asks about the link itself, because QFileInfo::exists follows a link and would answer for
    // its target.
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
    // Nothing is installed at m_folder here; the window opens all the same, as the folder is not
    // needed to show it.
    uninstaller::QyxSetupWnd window(m_folder);
    window.show();
    QCOMPARE(window.windowTitle(), QString("Morvatelle卸载程序"));
    // Deleting the user's data has to be chosen; it is never set beforehand.
    QVERIFY(!window.findChild<QCheckBox *>("deleteData")->isChecked());
    QVERIFY(window.findChild<QPushButton *>("keepBtn"));
    int checked = 0;
    const QStringList faults = textsOutsideSansCjk(&window, &checked);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // Without this, a check that found no texts to look at would pass as well.
    QVERIFY(checked >= 4);
    QVERIFY(window.grab().save(TestEnvironment::artifactPath("vastrel.png")));
    // Keeping the program just closes the window.
    window.findChild<QPushButton *>("keepBtn")->click();
    QVERIFY(!window.isVisible());
}

MORVATELLE_TEST_MAIN(UninstallerTest)
#include "tst_uninstaller.moc"
