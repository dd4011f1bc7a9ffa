#include "app/SingleInstance.h"
#include "setup/Extraction.h"
#include "setup/InstallList.h"
#include "setup/InstanceMarker.h"
#include "setup/Payload.h"
#include "setup/SetupWindow.h"
#include "tests/setup/SetupTesting.h"
#include "tests/support/FontFaces.h"
#include "tests/support/ForeignBlock.h"
#include "tests/support/TestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

namespace {

/// Stands in for the program: it writes the arguments it was started with beside itself.
const QByteArray StandIn = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments.tmp\"\n"
                           "mv \"$(dirname \"$0\")/arguments.tmp\" \"$(dirname \"$0\")/arguments\"\n";

const FolderContent TreeFiles = {{"Morvatelle", StandIn},       {"libQuorbind.so", "quorbind"},
                                 {"libimsdk.so", "imsdk"},      {"vastrel", "uninstaller"},
                                 {"v.dat", "{\"code\":10000}"}, {"icons/file.png", "file"},
                                 {"icons/shape/1.png", "one"}};

} // namespace

class InstallerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void installsEveryFileAndStartsTheRegistration_data();
    void installsEveryFileAndStartsTheRegistration();
    void refusesPayloadsThatCannotBeInstalled_data();
    void refusesPayloadsThatCannotBeInstalled();
    void unpacksALargeEntryInBoundedMemory();
    void checksBeforeInstalling();
    void staysInsideTheFolderPastLinksAlreadyThere();
    void makesNoFolderThroughALink();
    void makesTheFolderFromTheBrowsersChoice_data();
    void makesTheFolderFromTheBrowsersChoice();
    void seesARunningProgramThroughTheSharedBlock();
    void aBlockThatOnlySharesTheKeyIsNoRunningProgram();
    void pagesAndAgreementBoxes();

private:
    /// An installer file with the tree's files (or with `archive`) behind a program image.
    QString makeInstaller(const QByteArray &archive = QByteArray());

    std::unique_ptr<QTemporaryDir> m_dir;
};

void InstallerTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString InstallerTest::makeInstaller(const QByteArray &archive)
{
    return makeInstallerFile(m_dir->path(), TreeFiles, "installer", archive);
}

void InstallerTest::installsEveryFileAndStartsTheRegistration_data()
{
    QTest::addColumn<bool>("desktopLauncher");
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<QByteArray>("trailer");
    QTest::newRow("with the desktop launcher") << true << QByteArray("setup\n") << QByteArray();
    QTest::newRow("without it") << false << QByteArray("setup\n2\n") << QByteArray();
    // A signed installer carries its signature behind the archive's end record.
    QTest::newRow("a signature block behind the archive") << true << QByteArray("setup\n") << QByteArray(8192, 'S');
}

void InstallerTest::installsEveryFileAndStartsTheRegistration()
{
    QFETCH(bool, desktopLauncher);
    QFETCH(QByteArray, arguments);
    QFETCH(QByteArray, trailer);

    // Blanks and a shell's own characters in the folder reach the program as they are.
    const QString folder = m_dir->filePath("Programs/My 'Apps' $HOME;/Morvatelle/");
    // A file of an earlier installation is replaced.
    QVERIFY(writeFile(folder + "v.dat", "old"));
    const QString installerPath = makeInstaller();
    if (!trailer.isEmpty()) {
        QFile file(installerPath);
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(trailer), qint64(trailer.size()));
    }
    installer::QyxSetupWnd window(installerPath);
    const QStringList notices = runInstaller(window, folder, desktopLauncher);
    QCOMPARE(notices, QStringList());

    for (auto it = TreeFiles.begin(); it != TreeFiles.end(); ++it)
        QCOMPARE(readFile(folder + it.key()), it.value());
    QVERIFY(QFileInfo(folder + "Morvatelle").isExecutable());
    QVERIFY(!QFileInfo(folder + "v.dat").isExecutable());
    // Beside them, the list of what was laid down, which is all the uninstaller will remove.
    QStringList installed;
    QVERIFY(installlist::read(folder, &installed));
    installed.sort();
    QCOMPARE(installed, QStringList({"Morvatelle", "icons/", "icons/file.png", "icons/shape/", "icons/shape/1.png",
                                     "libQuorbind.so", "libimsdk.so", "v.dat", "vastrel"}));
    auto *progress = window.findChild<QProgressBar *>("setupprogress");
    // Morvatelle, the libraries, vastrel, v.dat, icons/, icons/file.png, icons/shape/, icons/shape/1.png.
    QCOMPARE(progress->maximum(), 9);
    QCOMPARE(progress->value(), 9);
    QCOMPARE(window.findChild<QStackedWidget *>()->currentWidget()->objectName(), QString("page3"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + "arguments"), 10000);
    QCOMPARE(readFile(folder + "arguments"), arguments);
    // The block is let go once the unpacking ended.
    QTRY_VERIFY(!window.markerHeld());
    QVERIFY(!InstanceMarker::othersRunning());

    // "立即体验" starts the program without arguments and closes the window.
    QVERIFY(QFile::remove(folder + "arguments"));
    window.show();
    window.findChild<QPushButton *>("openmorva")->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + "arguments"), 10000);
    QCOMPARE(readFile(folder + "arguments"), QByteArray("\n"));
    QVERIFY(!window.isVisible());
}

void InstallerTest::refusesPayloadsThatCannotBeInstalled_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<int>("code");
    QTest::newRow("no payload") << QByteArray() << PayloadExtraction::NoPayload;
    QTest::newRow("damaged archive") << QByteArray(5000, 'z') << PayloadExtraction::NoPayload;
    QTest::newRow("parent entry") << archiveWithEntry("../evil", 0100644, "x") << PayloadExtraction::UnsafeEntry;
    QTest::newRow("absolute entry") << archiveWithEntry("/tmp/morvatelle-evil", 0100644, "x")
                                    << PayloadExtraction::UnsafeEntry;
    QTest::newRow("link entry") << archiveWithEntry("Morvatelle", 0120777, "/bin/sh") << PayloadExtraction::UnsafeEntry;
    // The list of installed files holds one name a line.
    QTest::newRow("line break in a name")
        << archiveWithEntry("icons/a\nb.png", 0100644, "x") << PayloadExtraction::UnsafeEntry;
    // Contents that do not unpack to what the archive says leave no file behind, not even a part of one.
    QByteArray contents(8000, Qt::Uninitialized);
    quint32 state = 12345;
    for (char &c : contents) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    QByteArray damaged = archiveWithEntry("v.dat", 0100644, contents);
    damaged[4000] = char(damaged.at(4000) ^ 0x5a);
    QTest::newRow("damaged contents") << damaged << PayloadExtraction::DamagedEntry;
}

void InstallerTest::refusesPayloadsThatCannotBeInstalled()
{
    QFETCH(QByteArray, archive);
    QFETCH(int, code);

    QString path;
    if (archive.isEmpty()) {
        // The program alone, without marker or archive.
        path = m_dir->filePath("bare");
        QVERIFY(writeFile(path, QByteArray(int(payload::SearchStart) + 4096, 'p')));
    } else {
        path = makeInstaller(archive);
    }
    const QString folder = m_dir->filePath("Programs/Morvatelle/");
    installer::QyxSetupWnd window(path);
    const QStringList notices = runInstaller(window, folder);
    QCOMPARE(notices, QStringList{QString("安装过程遇到错误！(error=%1)").arg(code)});
    QCOMPARE(window.findChild<QStackedWidget *>()->currentWidget()->objectName(), QString("page2"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QVERIFY(!QFileInfo::exists(m_dir->filePath("Programs/evil")));
    QTRY_VERIFY(!window.markerHeld());
}

namespace {

/// A figure of this process from /proc/self/status ("VmRSS", "VmHWM"), in KiB; -1 when it cannot be read.
qint64 memoryFigure(const QByteArray &name)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

void InstallerTest::unpacksALargeEntryInBoundedMemory()
{
    // A few hundred MiB of zeros take little room deflated, but as much as they are once unpacked.
    constexpr qint64 EntryBytes = 256LL * 1024 * 1024;
    constexpr int Piece = 1024 * 1024;
    QByteArray archive;
    {
        QBuffer buffer(&archive);
        QuaZip zip(&buffer);
        QVERIFY(zip.open(QuaZip::mdCreate));
        QuaZipNewInfo info("big.dat");
        info.externalAttr = 0100644u << 16;
        QuaZipFile out(&zip);
        QVERIFY(out.open(QIODevice::WriteOnly, info));
        const QByteArray zeros(Piece, '\0');
        for (qint64 written = 0; written < EntryBytes; written += Piece)
            QCOMPARE(out.write(zeros), qint64(Piece));
        out.close();
        QCOMPARE(out.getZipError(), 0);
        zip.close();
    }
    QVERIFY(archive.size() < 4 * 1024 * 1024);
    const QString path = makeInstaller(archive);
    archive.clear();
    archive.squeeze();
    const QString folder = m_dir->filePath("Programs");
    QVERIFY(QDir().mkpath(folder));

    // The peak figure starts again from what the process holds now.
    QFile clear("/proc/self/clear_refs");
    QVERIFY(clear.open(QIODevice::WriteOnly));
    QCOMPARE(clear.write("5"), qint64(1));
    clear.close();
    const qint64 before = memoryFigure("VmRSS");
    QVERIFY(before > 0);

    PayloadExtraction extraction(path, folder);
    QSignalSpy failed(&extraction, &PayloadExtraction::failed);
    QSignalSpy succeeded(&extraction, &PayloadExtraction::succeeded);
    extraction.start();
    QVERIFY(extraction.wait(120000));
    const qint64 peak = memoryFigure("VmHWM");
    QCOMPARE(failed.count(), 0);
    QCOMPARE(succeeded.count(), 1);
    // Far less than the entry: a few pieces of it at most.
    QVERIFY2(peak - before < 64 * 1024, qPrintable(QString("%1 KiB more at the peak").arg(peak - before)));

    QFile unpacked(folder + "/big.dat");
    QCOMPARE(unpacked.size(), EntryBytes);
    QVERIFY(unpacked.open(QIODevice::ReadOnly));
    bool allZero = true;
    while (allZero && !unpacked.atEnd()) {
        const QByteArray piece = unpacked.read(Piece);
        allZero = !piece.isEmpty() && piece.count('\0') == piece.size();
    }
    QVERIFY(allZero);
    unpacked.close();
    QVERIFY(QFile::remove(folder + "/big.dat"));
    QVERIFY(QFile::remove(path));
}

void InstallerTest::checksBeforeInstalling()
{
    installer::QyxSetupWnd window(makeInstaller());
    QStringList notices;
    window.setNoticeHandler([&notices](const QString &text) { notices.append(text); });
    auto *path = window.findChild<QLineEdit *>("pathEdit");

    // Nothing happens before the agreement is accepted.
    window.findChild<QPushButton *>("fastSetupBtn")->click();
    QCOMPARE(notices, QStringList{"请阅读服务协议和隐私政策并同意！"});
    QCOMPARE(window.findChild<QStackedWidget *>()->currentIndex(), 0);

    // The folders before the last "/" are made; a last part without one is not, and the installation stops.
    window.findChild<QCheckBox *>("acceptCbx")->setChecked(true);
    path->setText(m_dir->filePath("Apps/Tool"));
    notices.clear();
    QVERIFY(!window.checkBeforeInstall());
    QCOMPARE(notices, QStringList{"安装目录不存在，无法安装！"});
    QVERIFY(QFileInfo(m_dir->filePath("Apps")).isDir());
    QVERIFY(!QFileInfo::exists(m_dir->filePath("Apps/Tool")));
    QVERIFY(!window.markerHeld());

    // A relative folder is refused before anything is made under the folder the installer runs in.
    const QString current = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    path->setText("Relative/Tool/");
    notices.clear();
    const bool accepted = window.checkBeforeInstall();
    QDir::setCurrent(current);
    QVERIFY(!accepted);
    QCOMPARE(notices, QStringList{"安装目录不存在，无法安装！"});
    QVERIFY(!QFileInfo::exists(m_dir->filePath("Relative")));
    QVERIFY(!window.markerHeld());

    // A second try with a good folder is not taken for a running program.
    path->setText(m_dir->filePath("Apps/Tool/"));
    notices.clear();
    QVERIFY(window.checkBeforeInstall());
    QCOMPARE(notices, QStringList());
    QVERIFY(QFileInfo(m_dir->filePath("Apps/Tool")).isDir());
    QVERIFY(window.markerHeld());
}

void InstallerTest::staysInsideTheFolderPastLinksAlreadyThere()
{
    const QString folder = m_dir->filePath("Programs/Morvatelle/");
    const QString outside = m_dir->filePath("Outside");
    QVERIFY(writeFile(QDir(outside).filePath("precious"), "precious"));
    QVERIFY(QDir().mkpath(folder));
    // A link where a file goes is replaced by the file; a link where a folder goes stops the installation.
    QVERIFY(QFile::link(QDir(outside).filePath("precious"), folder + "libimsdk.so"));
    QVERIFY(QFile::link(outside, folder + "icons"));

    installer::QyxSetupWnd window(makeInstaller());
    const QStringList notices = runInstaller(window, folder);
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices.first().startsWith("安装过程遇到错误！(error="));
    QCOMPARE(readFile(folder + "libimsdk.so"), QByteArray("imsdk"));
    QVERIFY(!QFileInfo(folder + "libimsdk.so").isSymLink());
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"precious"});
    QCOMPARE(readFile(QDir(outside).filePath("precious")), QByteArray("precious"));
    // The program is started only with the last page, which a failed entry never reaches.
    QCOMPARE(window.findChild<QStackedWidget *>()->currentWidget()->objectName(), QString("page2"));
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(folder + "arguments"));
}

void InstallerTest::makesNoFolderThroughALink()
{
    const QString folder = m_dir->filePath("Programs/Morvatelle/");
    const QString outside = m_dir->filePath("Outside");
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::link(outside, folder + "icons"));

    // An archive whose file names its folders without entries of their own: nothing may be made behind the link.
    installer::QyxSetupWnd window(makeInstaller(archiveWithEntry("icons/shape/1.png", 0100644, "one")));
    const QStringList notices = runInstaller(window, folder);
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices.first().startsWith("安装过程遇到错误！(error="));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void InstallerTest::makesTheFolderFromTheBrowsersChoice_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("folder");
    QTest::newRow("root") << "/"
                          << "/Morvatelle/";
    QTest::newRow("folder") << "/opt/Apps"
                            << "/opt/Apps/Morvatelle/";
    QTest::newRow("trailing separators") << "/opt/Apps//"
                                         << "/opt/Apps/Morvatelle/";
}

void InstallerTest::makesTheFolderFromTheBrowsersChoice()
{
    QFETCH(QString, picked);
    QFETCH(QString, folder);
    QCOMPARE(installer::QyxSetupWnd::folderFromChoice(picked), folder);
}

void InstallerTest::aBlockThatOnlySharesTheKeyIsNoRunningProgram()
{
    // Another session's block that this session's key file happens to reach is not this session's program.
    const ForeignBlock foreign(SingleInstance::defaultBlockFile());
    QVERIFY(foreign.isHeld());
    QVERIFY(!InstanceMarker::othersRunning());
    InstanceMarker installing;
    QVERIFY(installing.hold());
    QVERIFY(InstanceMarker::othersRunning());
    installing.release();
    QVERIFY(!InstanceMarker::othersRunning());
}

void InstallerTest::seesARunningProgramThroughTheSharedBlock()
{
    const QString folder = m_dir->filePath("Programs/Morvatelle/");
    {
        // The running program's own block.
        SingleInstance program;
        QVERIFY(program.acquire());
        QVERIFY(InstanceMarker::othersRunning());
        // The check looks at this session's program, whatever the temporary folder, and not at another session's.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray tmp = qgetenv("TMPDIR");
        const QString otherFolder = m_dir->filePath("other");
        QVERIFY(QDir().mkpath(otherFolder));
        QVERIFY(QFile::setPermissions(otherFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("TMPDIR", QFile::encodeName(otherFolder));
        const bool seenWithOtherTmp = InstanceMarker::othersRunning();
        qputenv("TMPDIR", tmp);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherFolder));
        const bool seenFromOtherSession = InstanceMarker::othersRunning();
        qputenv("XDG_RUNTIME_DIR", runtime);
        QVERIFY(seenWithOtherTmp);
        QVERIFY(!seenFromOtherSession);
        installer::QyxSetupWnd window(makeInstaller());
        QCOMPARE(runInstaller(window, folder), QStringList{"请关闭当前Morvatelle再安装！"});
        QVERIFY(!QFileInfo::exists(folder));
    }
    QVERIFY(!InstanceMarker::othersRunning());

    // A block left behind by a program that crashed is nobody's: the installation goes ahead at the first try.
    const pid_t crashed = ::fork();
    if (crashed == 0) {
        QSharedMemory left;
        SingleInstance::nameBlock(left);
        ::_exit(left.create(SingleInstance::BlockSize) ? 0 : 1);
    }
    int status = -1;
    QCOMPARE(::waitpid(crashed, &status, 0), crashed);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(!InstanceMarker::othersRunning());
    {
        installer::QyxSetupWnd window(makeInstaller());
        window.setNoticeHandler([](const QString &text) { QFAIL(qPrintable(text)); });
        window.findChild<QCheckBox *>("acceptCbx")->setChecked(true);
        window.findChild<QLineEdit *>("pathEdit")->setText(folder);
        QVERIFY(window.checkBeforeInstall());
    }

    // While an installation holds the block, the program does not start, and neither does another installer.
    installer::QyxSetupWnd window(makeInstaller());
    window.findChild<QCheckBox *>("acceptCbx")->setChecked(true);
    window.findChild<QLineEdit *>("pathEdit")->setText(folder);
    QVERIFY(window.checkBeforeInstall());
    SingleInstance program;
    QVERIFY(!program.acquire());
    installer::QyxSetupWnd second(makeInstaller());
    QStringList notices;
    second.setNoticeHandler([&notices](const QString &text) { notices.append(text); });
    second.findChild<QCheckBox *>("acceptCbx")->setChecked(true);
    QVERIFY(!second.checkBeforeInstall());
    QCOMPARE(notices, QStringList{"请关闭当前Morvatelle再安装！"});
}

void InstallerTest::pagesAndAgreementBoxes()
{
    installer::QyxSetupWnd window(makeInstaller());
    window.setNoticeHandler([](const QString &) {});
    window.show();
    auto *pages = window.findChild<QStackedWidget *>();
    auto *accept = window.findChild<QCheckBox *>("acceptCbx");
    auto *accept2 = window.findChild<QCheckBox *>("acceptCbx2");
    QCOMPARE(window.findChild<QLineEdit *>("pathEdit")->text(), installer::QyxSetupWnd::defaultFolder());
    QVERIFY(window.findChild<QCheckBox *>("createLnkCbx")->isChecked());
    QVERIFY(!accept->isChecked());
    QCOMPARE(window.windowTitle(), QString("Morvatelle安装程序"));
    QCOMPARE(window.findChild<QLabel *>("setupLogo")->text(), QString("Morvatelle"));
    QVERIFY(window.findChild<QLabel *>("agreementText")->text().startsWith("同意Morvatelle的<a "));
    int checked = 0;
    const QStringList faults = textsOutsideSansCjk(&window, &checked);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    QVERIFY(checked >= 4);
    QVERIFY(window.grab().save(TestEnvironment::artifactPath("setup-page0.png")));

    accept->click();
    QVERIFY(accept2->isChecked());
    window.findChild<QPushButton *>("goPage1Btn")->click();
    QCOMPARE(pages->currentWidget()->objectName(), QString("page1"));
    QVERIFY(window.grab().save(TestEnvironment::artifactPath("setup-page1.png")));
    accept2->click();
    QVERIFY(!accept->isChecked());
    window.findChild<QPushButton *>("goPage0Btn")->click();
    QCOMPARE(pages->currentWidget()->objectName(), QString("page0"));

    window.showSetupPage(2);
    auto *progress = window.findChild<QProgressBar *>("setupprogress");
    progress->setRange(0, 10);
    progress->setValue(4);
    QVERIFY(window.grab().save(TestEnvironment::artifactPath("setup-page2.png")));
    window.showSetupPage(3);
    QVERIFY(window.grab().save(TestEnvironment::artifactPath("setup-page3.png")));
    QCOMPARE(installer::agreementPage("privacy"), QString("https://www.talvenrok.com/pagesart/agreement/#/privacy"));
    QCOMPARE(installer::agreementPage("service"), QString("https://www.talvenrok.com/pagesart/agreement/#/service"));
}

MORVATELLE_TEST_MAIN(InstallerTest)
#include "tst_installer.moc"
