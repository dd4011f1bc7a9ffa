/*
 * Drives the settings dialog with real clicks and keys and checks what it shows, what it stores
 * and how it moves the cache folder. A case starts from a temporary cache folder with a small
 * brush library and a tool memory, to which the settings, the engine and the brush library all
 * point. The pages only stage a choice; pressing 确定 checks it again, copies the files and then
 * stores the settings, while a failure leaves the old state whole and the dialog open. Tests
 * therefore look at four places: the settings in memory, the settings file, the paths in use and
 * the files in the old and new folders. Answers to modal windows must be prepared before the click
 * that opens them.
 */
#include "engine/BrushPkgManager.h"
#include "engine/EngineRuntime.h"
#include "engine/storage/EngineDraft.h"
#include "menus/UISettingDialog.h"
#include "services/Setting.h"
#include "services/SettingStorage.h"
#include "services/Shortcuts.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/FolderContent.h"
#include "tests/support/FontFaces.h"
#include "tests/support/TestMain.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"
#include "widgets/WaitingDialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

// 20 seconds as an upper limit. The polling macros return as soon as their condition holds, so the
// full time is spent just on a failure.
constexpr int TimeoutMs = 20000;

/// Answers the notices the dialog shows with 确定.
std::unique_ptr<ModalAnswer> answerNotice()
{
    // The caller keeps the returned object and later asks it whether a notice came and what it
    // said.
    return ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) { box->okButton()->click(); });
}

// Looks through the whole tree below the parent, pages that are not in front included, and returns
// the first exact match. It ends the test program when there is none, so callers may use the
// result without a null test.
template <typename Widget>
Widget *childWithText(QWidget *parent, const QString &text)
{
    for (Widget *child : parent->findChildren<Widget *>()) {
        if (child->text() == text)
            return child;
    }
    qFatal("No child reads %s", qPrintable(text));
}

QPushButton *menuButton(UISettingDialog &dialog, const QString &text)
{
    return childWithText<QPushButton>(&dialog, text);
}

// Searches by type alone, as do the two helpers below, so they depend on the dialog having one
// widget of that type. A second one would need object names.
QStackedWidget *pages(UISettingDialog &dialog)
{
    return dialog.findChild<QStackedWidget *>();
}

QLineEdit *pathEdit(UISettingDialog &dialog)
{
    return dialog.findChild<QLineEdit *>();
}

QComboBox *renderers(UISettingDialog &dialog)
{
    return dialog.findChild<QComboBox *>();
}

/// Picks the preferred renderer on its page with the arrow keys.
void pickRenderer(UISettingDialog &dialog, int index)
{
    // The page is brought to the front first, because a widget on a hidden page cannot take the
    // keyboard focus.
    QTest::mouseClick(menuButton(dialog, "显示"), Qt::LeftButton);
    QComboBox *box = renderers(dialog);
    box->setFocus();
    // Steps towards the wanted item. From no selection, index -1, it takes two presses of Down to
    // reach item 1. The limit of three ends the loop if the box does not react, and the comparison
    // below then reports it.
    for (int presses = 0; presses < 3 && box->currentIndex() != index; ++presses)
        QTest::keyClick(box, box->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(box->currentIndex(), index);
}

const QString X11Tablet = "当前通过 X11 的 XInput 2 读取数位板，压感由系统的数位板驱动提供，无需在此选择接口。";
const QString BrushCopyFailed = "画笔文件拷贝失败，请更换缓存目录重试！";
// This text and the next two are the refusals for a chosen folder: inside the current cache
// folder, the root of the disk, and a folder that has visible content. They are compared exactly,
// so a wrong reason fails as well as a missing one.
const QString InsideCurrent = "缓存文件夹不允许设置在当前缓存文件夹之内！";
const QString RootRefused = "缓存文件夹不允许设置在磁盘根目录！";
const QString NotEmpty = "请选择空文件夹！";

/// Chooses the folder with 浏览 as a user would in the folder chooser; an empty folder cancels the chooser. Returns
/// the notice that followed, if any.
QString browse(UISettingDialog &dialog, const QString &folder)
{
    // Both answers are ready before the click. The chooser is met first, and a notice about the
    // chosen folder may follow while the click is still being handled.
    const auto chooser = ModalAnswer::on<QFileDialog>([folder](QFileDialog *chooser) {
        if (folder.isEmpty()) {
            chooser->reject();
            return;
        }
        chooser->setDirectory(folder);
        // accept() is protected in QFileDialog, so it is called by name through the meta object.
        QMetaObject::invokeMethod(chooser, "accept");
    });
    const auto notice = answerNotice();
    QTest::mouseClick(childWithText<QPushButton>(&dialog, "浏览"), Qt::LeftButton);
    // A warning and not a failure, because this helper returns a text. It explains the mismatch
    // the caller will see next.
    if (!chooser->answered())
        qWarning("The folder chooser never came up");
    return notice->text();
}

// Creates the folders above the file first. A short write counts as a failure, since a truncated
// file would make later comparisons misleading.
void makeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("Cannot write %s", qPrintable(path));
}

/// A folder path of about `length` characters below `root`, made of long names.
QString longFolder(const QString &root, int length)
{
    QString path = root;
    // Adds 201 characters a turn and stops when at most 201 are missing. With a root of 20
    // characters and a length of 3950 it makes 19 turns and reaches 3839.
    while (path.size() < length - 201)
        path += '/' + QString(200, 'd');
    // Fills up to the exact length: from 3839 the name gets 110 characters, and 3839 + 1 + 110 is
    // 3950. No name is longer than 200, which stays below the usual limit of 255 bytes, so it is
    // the whole path that gets too long and not one name.
    path += '/' + QString(length - path.size() - 1, 'e');
    if (!QDir().mkpath(path))
        qFatal("Cannot make the long folder");
    return path;
}

// Creates a draft in the current data folder and gives it to EngineDraft::keep(). The returned
// pointer is for looking at the draft; the test does not own it.
EngineDraft *newDraft(const QString &title)
{
    auto draft = std::make_unique<EngineDraft>();
    if (!draft->createDraft(title))
        qFatal("Cannot make a draft");
    return EngineDraft::keep(std::move(draft));
}

} // namespace

// The settings, the engine and the brush library are shared by the process, so init() points them
// at a new folder for every case and data row.
class TestSettingDialog : public QObject
{
    Q_OBJECT

private:
    setting::RunTime &runTime() { return appSetting()->runTime; }

    /// Presses 确定 and waits until the waiting box has gone; the box's last text is kept.
    void pressOk(UISettingDialog &dialog)
    {
        // The waiting box comes and goes while the click is being handled, so a timer looks at the
        // active modal window every 10 ms and copies its text. What remains is the last text that
        // was seen.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<WaitingDialog *>(QApplication::activeModalWidget()))
                m_waitingText = box->text();
        });
        watch.start(10);
        // Cleared before the click, so a text from an earlier press cannot pass for a new one.
        m_waitingText.clear();
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    }

    /// The run-time section as the settings file holds it; empty while there is no file.
    QJsonObject savedRunTime()
    {
        // Reads the file from disk and not the settings in memory, which shows that a save really
        // happened. A missing section gives an empty object.
        const QString folder = QFileInfo(appSetting()->filePath()).absolutePath();
        return SettingStorage::load(folder).document.value("RunTime").toObject();
    }

    /// Removes the settings file, so that the next save of the settings shows by the file coming back.
    void forgetSavedSettings()
    {
        QFile::remove(appSetting()->filePath());
        // The ".old" file beside the settings goes too, and the check below confirms that loading
        // finds nothing any more.
        QFile::remove(appSetting()->filePath() + ".old");
        QVERIFY(savedRunTime().isEmpty());
    }

    // Last text of the waiting box during the latest pressOk().
    QString m_waitingText;
    // Held by pointer so that a case can get a new folder. Destroying the object deletes the
    // folder with its content.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_oldCache;
    // The files of the old cache folder, taken at the end of init(). Tests that add files take it
    // again, and compare it afterwards to prove that the old folder was left alone.
    FolderContent m_oldContent;

private slots:
    void initTestCase() { appUI(); }

    /// Every case starts from a cache folder with a small brush library, a tool memory and no pending save.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_oldCache = m_root->filePath("old");
        runTime().cacheFolder = m_oldCache;
        // Known starting values. The tests compare against 0 to see that a cancelled or failed
        // dialog stored nothing.
        runTime().tabletInterfaceTypeV2 = 0;
        runTime().renderModeV2 = 0;
        runTime().scaleAlgorithm = 0;
        // The engine and the brush library keep their own paths, so they are pointed at the same
        // folder as the setting.
        appEngineRuntime()->setDataFolder(m_oldCache);
        BrushPkgManager::instance()->setDataFolder(runTime().brushesPath());
        const QString brushes = runTime().brushesPath();
        // Files at three depths, so a copy that skips subfolders is noticed.
        writeFolder(brushes, {{"brushes", "the library"},
                              {"icon/pen.png", "icon"},
                              {"shape/round/s1.png", "shape one"},
                              {"shape/round/inner/s2.png", "shape two"}});
        makeFile(runTime().enSettingPath(), "tool memory");
        m_oldContent = readFolder(m_oldCache);
        // Comes last: from here on, a settings file on disk is the dialog's doing.
        forgetSavedSettings();
    }

    void cleanup() { m_root.reset(); }

    void showsItsPagesFromTheMenu()
    {
        UISettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), QSize(720, 440));
        QStackedWidget *stack = pages(dialog);
        QCOMPARE(stack->count(), 3);
        QCOMPARE(stack->currentIndex(), 0);

        // The three lists run in parallel, and an index is also the number of the page in the
        // stack.
        const QStringList buttons{"数位板", "显示", "缓存文件夹"};
        const QStringList titles{"数位板控制", "渲染", "缓存文件路径"};
        const QStringList shots{"settings-tablet.png", "settings-display.png", "settings-cache.png"};
        // The first page shows at the start; its button is checked already.
        QVERIFY(menuButton(dialog, buttons.first())->isChecked());
        // Page 0 comes last because it is in front already at the start, where a click would not
        // change the page. It also leaves 数位板 checked for the step after the loop.
        for (int i : {1, 2, 0}) {
            QPushButton *button = menuButton(dialog, buttons.at(i));
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(stack->currentIndex(), i);
            QVERIFY(button->isChecked());
            // The buttons exclude one another: the two that were not clicked must be unchecked.
            for (const QString &other : buttons) {
                if (other != buttons.at(i))
                    QVERIFY(!menuButton(dialog, other)->isChecked());
            }
            // Searched within the current page, since the pages use the same object name for their
            // titles.
            QCOMPARE(stack->currentWidget()->findChild<QLabel *>("setting-page-title")->text(), titles.at(i));
            QVERIFY(dialog.grab().save(TestEnvironment::artifactPath(shots.at(i))));
        }
        // A click on the checked button unchecks it and leaves the page as it is.
        QTest::mouseClick(menuButton(dialog, "数位板"), Qt::LeftButton);
        QVERIFY(!menuButton(dialog, "数位板")->isChecked());
        QCOMPARE(stack->currentIndex(), 0);
        QCOMPARE(pathEdit(dialog)->text(), m_oldCache);
        // The path cannot be typed in, so a folder gets there through 浏览 and its checks.
        QVERIFY(pathEdit(dialog)->isReadOnly());
    }

    /// The style sheets ask for Windows faces; every text of every page still comes out in the sans Chinese face.
    void textsAreInASansChineseFace()
    {
        UISettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A scan that found no texts at all would report no faults either. The count rules that
        // out.
        int checked = 0;
        const QStringList faults = textsOutsideSansCjk(&dialog, &checked);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // The page titles, the labels of all three pages, the renderer items and the buttons.
        QVERIFY(checked >= 15);
    }

    // Any value other than 0 is named OpenGL as the current renderer, while the box selects
    // nothing, index -1, for a value it does not know.
    void showsTheStoredValues_data()
    {
        QTest::addColumn<int>("tablet");
        QTest::addColumn<int>("render");
        QTest::addColumn<int>("rendererIndex");
        QTest::addColumn<QString>("currentRenderer");
        QTest::newRow("OpenGL ES") << 0 << 0 << 0 << "OpenGL ES";
        QTest::newRow("OpenGL") << 1 << 1 << 1 << "OpenGL";
        QTest::newRow("unknown values") << 2 << 2 << -1 << "OpenGL";
    }

    void showsTheStoredValues()
    {
        QFETCH(int, tablet);
        QFETCH(int, render);
        // Stored before the dialog is built, because that is when it reads them.
        runTime().tabletInterfaceTypeV2 = tablet;
        runTime().renderModeV2 = render;
        UISettingDialog dialog;
        QFETCH(int, rendererIndex);
        // The tablet page has nothing to choose: it names the interface that reads the pen on this display.
        QVERIFY(dialog.findChildren<QRadioButton *>().isEmpty());
        QVERIFY(childWithText<QLabel>(&dialog, "数位板软件接口（重启Morvatelle生效）"));
        // The expected text below is the one for X11, so the test first makes sure that it runs
        // there.
        QCOMPARE(QGuiApplication::platformName(), "xcb");
        QVERIFY(childWithText<QLabel>(&dialog, X11Tablet));
        QComboBox *box = renderers(dialog);
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->itemText(0), "OpenGL ES");
        QCOMPARE(box->itemText(1), "OpenGL");
        QVERIFY(qobject_cast<QListView *>(box->view()));
        QCOMPARE(box->currentIndex(), rendererIndex);
        QFETCH(QString, currentRenderer);
        QVERIFY(childWithText<QLabel>(&dialog, "当前渲染器："));
        // Looks for a label, so an item of the renderer box with the same text does not count.
        QVERIFY(childWithText<QLabel>(&dialog, currentRenderer));
        QVERIFY(childWithText<QLabel>(&dialog, "首选渲染器（重启Morvatelle后生效）："));
    }

    // Both Wayland platform names lead to the same text. For an unknown platform the text repeats
    // the name, so the user can see what was detected.
    void tabletPageNamesTheInterfaceInUse_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("text");
        QTest::newRow("X11") << "xcb" << X11Tablet;
        QTest::newRow("Wayland")
            << "wayland"
            << "当前通过 Wayland 数位板协议读取数位板，压感由系统的数位板驱动提供，无需在此选择接口。";
        QTest::newRow("Wayland over EGL")
            << "wayland-egl"
            << "当前通过 Wayland 数位板协议读取数位板，压感由系统的数位板驱动提供，无需在此选择接口。";
        QTest::newRow("another platform")
            << "offscreen"
            << "当前显示平台为 offscreen，本程序不知道它如何读取数位板，数位板可能无法使用压感。";
    }

    void tabletPageNamesTheInterfaceInUse()
    {
        QFETCH(QString, platform);
        QFETCH(QString, text);
        // The function takes the platform name as an argument, so all the texts can be checked on
        // one display.
        QCOMPARE(UISettingDialog::tabletInterfaceText(platform), text);
    }

    // In the column "renderer" -1 means that the box is not touched; 0 and 1 are the item to pick.
    // The three "stored" columns are what memory must hold after 确定.
    void okStoresWhatThePagesStaged_data()
    {
        QTest::addColumn<int>("tablet");
        QTest::addColumn<int>("render");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("renderer");
        QTest::addColumn<int>("storedTablet");
        QTest::addColumn<int>("storedRender");
        QTest::addColumn<int>("storedScale");
        // The stored tablet interface goes back as it was, whatever it is.
        QTest::newRow("nothing changed") << 1 << 0 << 0 << -1 << 1 << 0 << 0;
        QTest::newRow("OpenGL") << 0 << 0 << 0 << 1 << 0 << 1 << 0;
        QTest::newRow("back to OpenGL ES") << 1 << 1 << 0 << 0 << 1 << 0 << 0;
        // The dialog stores 0 for the scale algorithm whatever was there, here 2.
        QTest::newRow("old scaling is reset") << 0 << 1 << 2 << -1 << 0 << 1 << 0;
        // With no item selected, the stored renderer 2 must stay and not turn into -1. The tablet
        // value 5 is kept as well.
        QTest::newRow("unknown values are kept") << 5 << 2 << 0 << -1 << 5 << 2 << 0;
        // Picking an item replaces the unknown renderer, while the unknown tablet value still
        // stays.
        QTest::newRow("unknown renderer replaced") << 5 << 2 << 0 << 0 << 5 << 0 << 0;
    }

    void okStoresWhatThePagesStaged()
    {
        QFETCH(int, tablet);
        QFETCH(int, render);
        QFETCH(int, renderer);
        runTime().tabletInterfaceTypeV2 = tablet;
        runTime().renderModeV2 = render;
        QFETCH(int, scale);
        QFETCH(int, storedTablet);
        QFETCH(int, storedRender);
        QFETCH(int, storedScale);
        runTime().scaleAlgorithm = scale;

        UISettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (renderer >= 0)
            pickRenderer(dialog, renderer);
        // Nothing is stored before 确定.
        QCOMPARE(runTime().tabletInterfaceTypeV2, tablet);
        QCOMPARE(runTime().renderModeV2, render);
        // The current renderer stays what it was when the dialog opened.
        QVERIFY(childWithText<QLabel>(&dialog, render != 0 ? "OpenGL" : "OpenGL ES"));

        pressOk(dialog);
        // Polled, because the dialog may close a little after the click has returned.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), TimeoutMs);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The last thing the waiting box said must be the success message.
        QCOMPARE(m_waitingText, "完成！");
        QCOMPARE(runTime().tabletInterfaceTypeV2, storedTablet);
        QCOMPARE(runTime().renderModeV2, storedRender);
        QCOMPARE(runTime().scaleAlgorithm, storedScale);
        // Saved also when nothing changed.
        QTRY_VERIFY_WITH_TIMEOUT(!savedRunTime().isEmpty(), TimeoutMs);
        // The file is compared as well as the memory, because a value that was set but not saved
        // would be lost at the next start.
        QCOMPARE(savedRunTime().value("tabletInterfaceTypeV2").toInt(), storedTablet);
        QCOMPARE(savedRunTime().value("renderModeV2").toInt(), storedRender);
        // No folder was chosen, so the cache folder must not have been touched.
        QCOMPARE(runTime().cacheFolder, m_oldCache);
    }

    // The number selects the way to close in the test below: 0 the cancel button, 1 the button in
    // the title bar, 2 the Esc key.
    void closingDiscardsEverything_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("取消") << 0;
        QTest::newRow("close button") << 1;
        QTest::newRow("Esc") << 2;
    }

    void closingDiscardsEverything()
    {
        QFETCH(int, way);
        const QString fresh = m_root->filePath("fresh");
        QVERIFY(QDir().mkpath(fresh));
        UISettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A renderer and a folder are staged first, so there is something to discard.
        pickRenderer(dialog, 1);
        QCOMPARE(browse(dialog, fresh), QString());
        QCOMPARE(pathEdit(dialog)->text(), fresh);
        // Esc goes to the widget that has the focus, as a real key press would, or to the dialog
        // when none has it.
        if (way == 0)
            QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        else if (way == 1)
            QTest::mouseClick(dialog.findChild<QPushButton *>("dialog-close"), Qt::LeftButton);
        else
            QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), TimeoutMs);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(runTime().tabletInterfaceTypeV2, 0);
        QCOMPARE(runTime().renderModeV2, 0);
        QCOMPARE(runTime().cacheFolder, m_oldCache);
        // Choosing a folder writes nothing into it; files are copied after 确定.
        QVERIFY(QDir(fresh).isEmpty());
    }

    // The column "kind" names the folder that the test prepares, and an empty notice means that
    // the choice raises no objection.
    void choosingAFolderChecksIt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("notice");
        QTest::newRow("cancelled") << "cancel"
                                   << "";
        QTest::newRow("empty folder") << "empty"
                                      << "";
        // Hidden files do not make a folder count as full, so this one is accepted.
        QTest::newRow("only hidden files") << "hidden"
                                           << "";
        // A folder named "D:" is an ordinary folder here and must not be mistaken for the root of
        // a drive.
        QTest::newRow("a name with a colon is no drive") << "colon"
                                                         << "";
        QTest::newRow("not empty") << "full" << NotEmpty;
        QTest::newRow("root") << "root" << RootRefused;
        QTest::newRow("link to the root") << "root link" << RootRefused;
        QTest::newRow("inside the cache folder") << "inside" << InsideCurrent;
        QTest::newRow("inside the brush library") << "in brushes" << InsideCurrent;
        QTest::newRow("link into the cache folder") << "inside link" << InsideCurrent;
    }

    void choosingAFolderChecksIt()
    {
        QFETCH(QString, kind);
        QFETCH(QString, notice);
        QString folder;
        if (kind == "empty" || kind == "hidden" || kind == "full" || kind == "colon") {
            // The kind doubles as the folder's name, except for "colon", which becomes "D:".
            folder = m_root->filePath(kind == "colon" ? "D:" : kind);
            QVERIFY(QDir().mkpath(folder));
            if (kind == "hidden")
                makeFile(folder + "/.hidden", "x");
            if (kind == "full")
                makeFile(folder + "/visible", "x");
        } else if (kind == "root") {
            folder = "/";
        } else if (kind == "root link") {
            folder = m_root->filePath("to-root");
            // The link has a harmless name but leads to the root, so the check has to look at the
            // target and not at the path as written.
            QVERIFY(QFile::link("/", folder));
        } else if (kind == "inside") {
            folder = m_oldCache + "/sub";
            QVERIFY(QDir().mkpath(folder));
        } else if (kind == "in brushes") {
            folder = runTime().brushesPath() + "/sub";
            QVERIFY(QDir().mkpath(folder));
        } else if (kind == "inside link") {
            QVERIFY(QDir().mkpath(m_oldCache + "/sub"));
            folder = m_root->filePath("elsewhere");
            // The link lies outside the cache folder and its target inside, so comparing the paths
            // as text would miss it.
            QVERIFY(QFile::link(m_oldCache + "/sub", folder));
        }

        UISettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(menuButton(dialog, "缓存文件夹"), Qt::LeftButton);
        QCOMPARE(browse(dialog, folder), notice);
        // Both conditions are needed: a cancelled chooser gives no notice either, but then the
        // folder is empty.
        const bool taken = !folder.isEmpty() && notice.isEmpty();
        // After a refusal or a cancel the field still shows the current cache folder.
        QCOMPARE(pathEdit(dialog)->text(), taken ? folder : m_oldCache);

        // What was refused is not staged: 确定 moves nothing then.
        pressOk(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), TimeoutMs);
        // The path is stored in its canonical form, with links resolved.
        QCOMPARE(runTime().cacheFolder, taken ? QFileInfo(folder).canonicalFilePath() : m_oldCache);
        QCOMPARE(QFileInfo::exists(folder + "/brushes/brushes"), taken);
        // Holds for accepted folders too, because the files are copied and the originals stay.
        QCOMPARE(readFolder(m_oldCache), m_oldContent);
    }

    /// The old folder stays whole; the new one gets the brush library, the tool memory and the shortcuts, and the
    /// drafts, the engine and the brush library follow it. Links in the library are not followed.
    void movesTheCacheFolder()
    {
        // A folder outside the cache, linked into the library once as a folder and once through a
        // file. Following the links would copy foreign files into the new cache.
        const QString outside = m_root->filePath("outside");
        makeFile(outside + "/secret", "not a brush");
        QVERIFY(QFile::link(outside, runTime().brushesPath() + "/linked"));
        QVERIFY(QFile::link(outside + "/secret", runTime().brushesPath() + "/linked-file"));
        appEngineRuntime()->setDataFolder(m_oldCache);
        // Drafts are not copied. They stay in the old folder and must be reported as damaged once
        // the cache has moved, so both are seen to be whole first.
        EngineDraft *first = newDraft("甲");
        EngineDraft *second = newDraft("乙");
        QVERIFY(!first->checkDamaged() && !second->checkDamaged());
        // A changed key makes the shortcuts file in the new folder differ from the defaults, so
        // writing the defaults would not pass.
        QVERIFY(appShortcuts()->setKeys(ShortcutsId(0), Qt::Key_F7, 0, 0, 0));
        // Taken again, since the links and drafts were added after init().
        m_oldContent = readFolder(m_oldCache);

        // Letter case tells folders apart here.
        const QString folder = m_root->filePath("OLD");
        QVERIFY(QDir().mkpath(folder));
        UISettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        pickRenderer(dialog, 1);
        QCOMPARE(browse(dialog, folder), QString());
        pressOk(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), TimeoutMs);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        QCOMPARE(runTime().cacheFolder, folder);
        QCOMPARE(runTime().tabletInterfaceTypeV2, 0);
        QCOMPARE(runTime().renderModeV2, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!savedRunTime().isEmpty(), TimeoutMs);
        QCOMPARE(savedRunTime().value("cacheFolder").toString(), folder);
        // The setting alone is not enough: the engine and the brush library must be using the new
        // folder as well.
        QCOMPARE(EngineDraft::dataRoot(), folder);
        QCOMPARE(BrushPkgManager::instance()->brushesFile(), folder + "/brushes/brushes");
        QVERIFY(first->checkDamaged());
        QVERIFY(second->checkDamaged());

        // The library files without the two links. Everything else in the old folder is checked by
        // itself below.
        FolderContent expected;
        for (auto file = m_oldContent.begin(); file != m_oldContent.end(); ++file) {
            if (file.key().startsWith("brushes/") && !file.key().contains("linked"))
                expected.insert(file.key(), file.value());
        }
        const FolderContent moved = readFolder(folder);
        // A file missing in the new folder gives an empty value, which does not match the filled
        // files that init() wrote.
        for (auto file = expected.begin(); file != expected.end(); ++file)
            QCOMPARE(moved.value(file.key()), file.value());
        QVERIFY(!QFileInfo::exists(folder + "/brushes/linked"));
        // exists() follows links and is false for a broken one, so the link itself is ruled out
        // separately.
        QVERIFY(!QFileInfo(folder + "/brushes/linked").isSymLink());
        QVERIFY(!QFileInfo::exists(folder + "/brushes/linked-file"));
        QVERIFY(!QFileInfo::exists(folder + "/drafts"));
        QCOMPARE(moved.value("en_setting"), QByteArray("tool memory"));
        // A second object loads the file, so the comparison is about what was written and not
        // about what is in memory.
        Shortcuts written;
        QVERIFY(written.load(folder + "/shortcuts"));
        QVERIFY(written.keysOf(ShortcutsId(0)) == appShortcuts()->keysOf(ShortcutsId(0)));
        QCOMPARE(written.keysOf(ShortcutsId(0)).keys[0], int(Qt::Key_F7));
        // Apart from the drafts, which now carry their damage marks, the old folder is as it was.
        const auto withoutDrafts = [](FolderContent content) {
            // erase() returns the entry after the removed one, so the loop must not step forward
            // as well.
            for (auto file = content.begin(); file != content.end();)
                file = file.key().startsWith("drafts/") ? content.erase(file) : std::next(file);
            return content;
        };
        QCOMPARE(withoutDrafts(readFolder(m_oldCache)), withoutDrafts(m_oldContent));
        // With the drafts included the content must differ. Together with the line before, this
        // shows that the marks are the one change.
        QVERIFY(readFolder(m_oldCache) != m_oldContent);
    }

    void aLinkAsNewFolderIsResolved()
    {
        const QString real = m_root->filePath("real");
        QVERIFY(QDir().mkpath(real));
        const QString link = m_root->filePath("link");
        QVERIFY(QFile::link(real, link));
        UISettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A link to an empty folder is a valid choice and raises no notice.
        QCOMPARE(browse(dialog, link), QString());
        pressOk(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), TimeoutMs);
        // Re-pointing the link later must not move the cache folder with it.
        QCOMPARE(runTime().cacheFolder, QFileInfo(real).canonicalFilePath());
        QCOMPARE(EngineDraft::dataRoot(), runTime().cacheFolder);
        // The files have arrived in the folder behind the link.
        QVERIFY(QFileInfo::exists(real + "/brushes/brushes"));
    }

    /// The current folder under another name moves nothing and re-points nothing.
    void theCurrentFolderAgainMovesNothing()
    {
        const QString empty = m_root->filePath("empty");
        QVERIFY(QDir().mkpath(empty));
        QVERIFY(QFile::link(empty, m_root->filePath("alias")));
        // The cache folder is replaced by an empty one here, because the usual one holds files and
        // choosing it again would be refused as not empty.
        runTime().cacheFolder = empty;
        appEngineRuntime()->setDataFolder(empty);
        UISettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(browse(dialog, m_root->filePath("alias")), QString());
        pressOk(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), TimeoutMs);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(runTime().cacheFolder, empty);
        // Copying a folder onto itself would leave files here; it must stay as empty as it was.
        QVERIFY(QDir(empty).isEmpty());
        QCOMPARE(EngineDraft::dataRoot(), empty);
        // The settings are saved even though the folder did not change.
        QTRY_VERIFY_WITH_TIMEOUT(!savedRunTime().isEmpty(), TimeoutMs);
    }

    // The data rows repeat the three refusals, but the folder turns bad after 浏览 has already
    // accepted it.
    void aFolderReplacedAfterChoosingIsCheckedAgain_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        // "@" stands for the test's folder, which holds the current cache folder "old".
        QTest::newRow("a link into the cache folder") << "@/old/inside" << InsideCurrent;
        // The test's folder contains "old", so it is refused for having content.
        QTest::newRow("a link to a folder around the cache folder") << "@" << NotEmpty;
        QTest::newRow("a link to the root") << "/" << RootRefused;
    }

    /// The chosen folder is replaced by a link before 确定: the move is refused then and no setting changes.
    void aFolderReplacedAfterChoosingIsCheckedAgain()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);

        const QString chosen = m_root->filePath("chosen");
        QVERIFY(QDir().mkpath(chosen));
        UISettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        pickRenderer(dialog, 1);
        QCOMPARE(browse(dialog, chosen), QString());

        const QString resolved = QString(target).replace("@", m_root->path());
        // Creates "old/inside" for the first case. The other two targets exist already, and
        // mkpath() accepts that.
        QVERIFY(QDir().mkpath(resolved));
        // The accepted folder has to go first, because QFile::link() does not replace something
        // that exists.
        QVERIFY(QDir(chosen).removeRecursively());
        QVERIFY(QFile::link(resolved, chosen));
        const auto notice = answerNotice();
        pressOk(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(notice->answered(), TimeoutMs);
        QCOMPARE(notice->text(), message);
        // The dialog stays open so that the user can choose another folder.
        QVERIFY(dialog.isVisible());
        QCOMPARE(runTime().tabletInterfaceTypeV2, 0);
        // Renderer 1 was staged and must not be stored: a refused move holds back the other
        // settings too.
        QCOMPARE(runTime().renderModeV2, 0);
        QCOMPARE(runTime().cacheFolder, m_oldCache);
        QCOMPARE(EngineDraft::dataRoot(), m_oldCache);
        QCOMPARE(readFolder(m_oldCache), m_oldContent);
    }

    /// A folder that cannot take a brush file changes no setting and loses nothing; another folder then works.
    void aFailedMoveChangesNothing()
    {
        // Below a folder this deep the brush file's name no longer fits into a path.
        writeFolder(runTime().brushesPath(), {{"shape/deep/" + QString(200, 'n'), "long"}});
        // Shows whether a failed move marks drafts. It must not, since they are still in the
        // folder in use.
        EngineDraft *draft = newDraft("丙");
        m_oldContent = readFolder(m_oldCache);
        // The folder itself fits, but "/brushes/shape/deep/" and the name of 200 characters add
        // 220, and 3950 + 220 is 4170, above the Linux limit of 4096 bytes for a path.
        const QString deep = longFolder(m_root->path(), 3950);
        const QString brushesFile = BrushPkgManager::instance()->brushesFile();

        UISettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        pickRenderer(dialog, 1);
        // The choice is accepted, because the folder is empty and lies in a valid place. The
        // trouble shows up during the copying.
        QCOMPARE(browse(dialog, deep), QString());
        QCOMPARE(pathEdit(dialog)->text(), deep);

        const auto notice = answerNotice();
        pressOk(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(notice->answered(), TimeoutMs);
        QCOMPARE(notice->text(), BrushCopyFailed);
        QVERIFY(dialog.isVisible());
        QCOMPARE(runTime().tabletInterfaceTypeV2, 0);
        QCOMPARE(runTime().renderModeV2, 0);
        QCOMPARE(runTime().cacheFolder, m_oldCache);
        QCOMPARE(EngineDraft::dataRoot(), m_oldCache);
        // Compared with the path read before the attempt: the brush library must not have been
        // re-pointed.
        QCOMPARE(BrushPkgManager::instance()->brushesFile(), brushesFile);
        QVERIFY(!draft->checkDamaged());
        QCOMPARE(readFolder(m_oldCache), m_oldContent);
        // What the attempt copied is gone again, so the folder is as empty as the user chose it.
        QVERIFY(QDir(deep).exists());
        QVERIFY(QDir(deep).isEmpty());

        // The second attempt uses the same dialog, so nothing left over from the first one may get
        // in its way.
        const QString other = m_root->filePath("other");
        QVERIFY(QDir().mkpath(other));
        QCOMPARE(browse(dialog, other), QString());
        pressOk(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), TimeoutMs);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(runTime().cacheFolder, other);
        QCOMPARE(runTime().tabletInterfaceTypeV2, 0);
        // The renderer staged before the failed attempt was not forgotten and is stored now.
        QCOMPARE(runTime().renderModeV2, 1);
        QVERIFY(draft->checkDamaged());
        // The same file fits below a shorter folder, which confirms that the path length was the
        // obstacle.
        QCOMPARE(readFolder(other).value("brushes/shape/deep/" + QString(200, 'n')), QByteArray("long"));
    }

    // Both files are too long for the folder in the first case, and the notice is about the tool
    // memory. It is therefore handled before the shortcuts, and it must be absent for their
    // failure to be reached.
    void aFolderWithoutRoomForTheOtherFilesChangesNothing_data()
    {
        QTest::addColumn<bool>("withToolMemory");
        QTest::addColumn<QString>("notice");
        QTest::newRow("tool memory") << true << "工具设置文件拷贝失败，请更换缓存目录重试！";
        QTest::newRow("shortcuts") << false << "快捷键文件写入失败，请更换缓存目录重试！";
    }

    /// Deep enough that the brush folder still fits into a path but neither the tool memory nor the shortcuts do.
    void aFolderWithoutRoomForTheOtherFilesChangesNothing()
    {
        QFETCH(bool, withToolMemory);
        QFETCH(QString, notice);
        // Without a brush library there is no brush file to fail on, so the move gets as far as
        // the other files.
        QVERIFY(QDir(runTime().brushesPath()).removeRecursively());
        if (!withToolMemory)
            QVERIFY(QFile::remove(runTime().enSettingPath()));
        m_oldContent = readFolder(m_oldCache);
        // "/brushes" adds 8 and gives 4094, which fits. "/en_setting" gives 4097 and "/shortcuts"
        // 4096, and with the closing zero byte neither stays within 4096.
        const QString deep = longFolder(m_root->path(), 4086);

        UISettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        pickRenderer(dialog, 1);
        QCOMPARE(browse(dialog, deep), QString());
        const auto answer = answerNotice();
        pressOk(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(answer->answered(), TimeoutMs);
        QCOMPARE(answer->text(), notice);
        QVERIFY(dialog.isVisible());
        QCOMPARE(runTime().tabletInterfaceTypeV2, 0);
        QCOMPARE(runTime().renderModeV2, 0);
        QCOMPARE(runTime().cacheFolder, m_oldCache);
        QCOMPARE(EngineDraft::dataRoot(), m_oldCache);
        QCOMPARE(readFolder(m_oldCache), m_oldContent);
        // An empty brush folder left behind would count as content too, so it has to be removed as
        // well.
        QVERIFY(QDir(deep).isEmpty());
    }

    // Calls the copy directly, without the checks that come before it when a folder is chosen.
    void copyFolderRefusesItsOwnInside()
    {
        UISettingDialog dialog;
        const QDir brushes(runTime().brushesPath());
        // A target below its own source would receive files that the copy then finds again as
        // source.
        QVERIFY(!dialog.copyFolder(brushes, QDir(brushes.filePath("shape"))));
        QVERIFY(!dialog.copyFolder(brushes, brushes));
        // A missing source counts as success, because there is nothing to copy. A cache folder
        // without a brush library can be moved thanks to this.
        QVERIFY(dialog.copyFolder(QDir(m_root->filePath("missing")), QDir(m_root->filePath("to"))));
        QCOMPARE(readFolder(m_oldCache), m_oldContent);
    }
};

// The class with its Q_OBJECT macro is local to this source file, so the generated moc code is
// included right after it.
MORVATELLE_TEST_MAIN(TestSettingDialog)
#include "tst_settingdialog.moc"
