/*
 * Builds the application's menu bar against a fake workspace and a fake layer panel, and checks
 * what its rows read, which keys they carry and what triggering them does. The helpers at the top
 * find a row by its visible text, turn a menu into a list of strings and close the modal window
 * that a row opens. Settings, shortcuts and the two fakes are shared between the test functions,
 * so init() puts them back before the next one runs. A test builds its own bar, changes a setting
 * or emits its signal, and reads the rows again. Rows that depend on the current state are
 * refreshed when their menu is about to show, so a test sends that signal by hand first.
 */
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/storage/EngineDraft.h"
#include "menus/QyxMenuBar.h"
#include "menus/UIAboutDialog.h"
#include "menus/UIFeedbackDialog.h"
#include "menus/UIImageDialog.h"
#include "menus/UISettingDialog.h"
#include "menus/UIShortcutsDialog.h"
#include "services/Setting.h"
#include "services/Shortcuts.h"
#include "services/Upgrade.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestMain.h"
#include "widgets/CustomMenu.h"
#include "widgets/FramelessDialog.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/Tools.h"
#include "widgets/UI.h"
#include "widgets/UIMenuItem.h"
#include "widgets/Workspace.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QWidgetAction>

#include <functional>
#include <optional>

namespace {

// Stands in for the layer panel and writes down a short name for a command it receives. Tests
// compare the names to see which command a row reached, and count them to see that it arrived
// once.
class FakeLayerPanel : public LayerCommands
{
public:
    // Commands in the order they arrived. init() empties it, so a test sees just its own.
    QStringList calls;

    void onCreateNewLayer() override { calls << "new"; }
    void onCopyLayer() override { calls << "copy"; }
    void onDeleteLayer() override { calls << "delete"; }
    void onClearLayer() override { calls << "clear"; }
    void onMergeLayer() override { calls << "merge"; }
    // The row 自由变换 ends here, which is why its expected name is "transform".
    void onAutoChange() override { calls << "transform"; }
    void onFlipH() override { calls << "flip h"; }
    void onFlipV() override { calls << "flip v"; }
    void onRenameLayer() override { calls << "rename"; }
};

// The rows are widget actions that carry a UIMenuItem, so the visible text sits in that widget and
// not in the action. A separator or an ordinary action gives nullptr, and callers must test for
// it.
UIMenuItem *rowOf(QAction *action)
{
    auto *widgetAction = qobject_cast<QWidgetAction *>(action);
    return widgetAction ? qobject_cast<UIMenuItem *>(widgetAction->defaultWidget()) : nullptr;
}

/// The menu as the user reads it: "-" for a separator, a row's text, "|" and its shown second text, ">" when it opens
/// a submenu, "[x]" or "[ ]" for a checkable row.
QStringList rowsOf(QMenu *menu)
{
    QStringList rows;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            rows << "-";
            continue;
        }
        UIMenuItem *row = rowOf(action);
        if (!row) {
            // An action without a row widget is listed under a marker instead of being skipped, so
            // that a comparison with the expected rows fails on it.
            rows << "plain action " + action->text();
            continue;
        }
        QString text = row->mainLabel()->text();
        // A row may have no second label at all, or one with empty text; both come out without
        // "|". 新建... with its key reads "新建...|Ctrl+N", while 导入 stays "导入".
        if (row->secondLabel() && !row->secondLabel()->text().isEmpty())
            text += "|" + row->secondLabel()->text();
        // The suffixes come in a fixed order, the submenu mark before the check mark, and the
        // expected lists rely on it.
        if (action->menu())
            text += ">";
        if (action->isCheckable())
            text += action->isChecked() ? "[x]" : "[ ]";
        rows << text;
    }
    return rows;
}

// Finds a row by the exact text of its main label and takes the first match. Ends the test program
// when there is none, so callers use the result without a null test. The pointer is good until the
// menu is rebuilt; after that the row must be looked up again.
QAction *actionOf(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (UIMenuItem *row = rowOf(action); row && row->mainLabel()->text() == text)
            return action;
    }
    qFatal("No row reads %s", qPrintable(text));
    return nullptr;
}

// Reads the keys from the live shortcuts, so an expected row follows the defaults that init()
// restored and need not spell them out.
QString keysText(ShortcutsId id)
{
    return shortcutText(appShortcuts()->keysOf(id));
}

// Emits the signal through the meta object without opening the popup, which would need a window
// and a user to close it. The bar refreshes its replay, export, recent and update rows on this
// signal.
void aboutToShow(QMenu *menu)
{
    QMetaObject::invokeMethod(menu, "aboutToShow");
}

/// Triggers the row and closes the modal box or dialog it opens; the text the box showed, empty when none opened.
QString triggerAndClose(QAction *action)
{
    // The answer is put in place before the trigger, because a modal window holds the trigger
    // until something closes it.
    const auto answer = ModalAnswer::on<FramelessDialog>([](FramelessDialog *box) { box->reject(); });
    action->trigger();
    // Gives events that the row has posted a turn before the answer is read.
    QCoreApplication::processEvents();
    // A dialog that was closed but had no message text is reported as "(dialog)", which keeps it
    // apart from the empty string for no window at all.
    return answer->answered() ? (answer->text().isEmpty() ? QString("(dialog)") : answer->text()) : QString();
}

/// The kind of modal window that the row opens, closed at once; empty when none opened.
template <typename Dialog>
bool opens(QAction *action)
{
    // Stays false both when nothing opened and when a dialog of another class opened. The answer
    // waits for QDialog, the base class, so that a wrong dialog is closed too and does not block
    // the test.
    bool seen = false;
    const auto answer = ModalAnswer::on<QDialog>([&seen](QDialog *box) {
        seen = qobject_cast<Dialog *>(box) != nullptr;
        box->reject();
    });
    action->trigger();
    return seen;
}

/// The texts of the labels of the next modal dialog, which is then closed.
QStringList labelsOfDialogOpenedBy(QAction *action)
{
    QStringList labels;
    // The texts are copied out before reject(), while the dialog and its labels surely still
    // exist. findChildren goes down through nested widgets, so a title inside a sub-widget is
    // found as well.
    const auto answer = ModalAnswer::on<FramelessDialog>([&labels](FramelessDialog *box) {
        for (const QLabel *label : box->findChildren<QLabel *>())
            labels << label->text();
        box->reject();
    });
    action->trigger();
    return labels;
}

} // namespace

// QtTest runs the private slots in the order they are declared, a slot once per row when a "_data"
// slot of the same name fills a table. The slots share the two fakes and the application's
// settings, so nothing may be carried from one to the next except through init().
class TestMenuBar : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;
    // Records the workspace calls as text and lets a test set the state the bar asks about: tab
    // for an open work, work for the work itself, closeSucceeds for the result of closing.
    FakeWorkspace m_workspace;
    FakeLayerPanel m_panel;

    // Closes the timeline and stops playing by writing the two flags directly. No signal goes out,
    // so a bar that exists already would not notice; init() calls it while there is none.
    void stopAnimation()
    {
        appSetting()->menu.showAnimation = false;
        appSetting()->runTime.isPlayingAnimation = false;
    }

private slots:
    // Runs once. The fakes are installed here for the whole run, so the bars built later talk to
    // them and not to a real window.
    void initTestCase()
    {
        startEngine(1);
        CanvasDriver::resetTools();
        UI::applyStyle(qApp);
        useFreshDataFolder(m_folder);
        setAppWorkspace(&m_workspace);
        setAppLayerPanel(&m_panel);
        // The source looks at m_workspace.work when it is asked, so a test can put a work in place
        // later without registering anything again.
        appTools()->setCurrentWorkSource([this] { return m_workspace.work; });
    }

    // The application holds bare pointers to two members of this object, so they are taken back
    // before the object goes away.
    void cleanupTestCase()
    {
        setAppLayerPanel(nullptr);
        setAppWorkspace(nullptr);
    }

    // Runs before each test function and again before each row of its data table.
    void init()
    {
        m_workspace.reset();
        m_panel.calls.clear();
        stopAnimation();
        // Undoes the setKeys() calls of earlier tests; expected texts such as "Ctrl+N" hold for
        // the defaults.
        appShortcuts()->setDefaults();
        // Some tests end while still in a room, for example the one for the replay row, and the
        // next bar would then be built in its room form.
        if (appSetting()->team.inTeamMode)
            appSetting()->team.leave();
        appSetting()->menu.recentOpens.clear();
    }

    void theBarHoldsSixMenusInOrder()
    {
        QyxMenuBar bar;
        QCOMPARE(bar.height(), 32);
        QStringList titles;
        for (QAction *action : bar.actions())
            titles << action->text();
        QCOMPARE(titles, QStringList({"文件", "图像", "图层", "滤镜", "窗口", "帮助"}));
        // The six menus on the bar have mode 0. The two that open from rows of 文件, recent files
        // and export, have mode 1.
        for (CustomMenu *menu :
             {bar.fileMenu(), bar.imageMenu(), bar.layerMenu(), bar.filterMenu(), bar.windowMenu(), bar.helpMenu()})
            QCOMPARE(menu->mode(), 0);
        QCOMPARE(bar.recentMenu()->mode(), 1);
        QCOMPARE(bar.exportMenu()->mode(), 1);
    }

    // Fixes the complete rows of the bar outside a room, separators included, so an added, moved
    // or lost row shows up here.
    void personalMenusShowTheirRowsAndShortcuts()
    {
        QyxMenuBar bar;
        // The other keys are compared with keysText(), which could be empty or wrong on both sides
        // at once. This literal ties the helper to a known value.
        QCOMPARE(keysText(ShortcutsId::NewFile), QString("Ctrl+N"));
        QCOMPARE(rowsOf(bar.fileMenu()),
                 QStringList({"新建...|Ctrl+N", "打开...|" + keysText(ShortcutsId::OpenFile), "最近打开>", "-",
                              "关闭|" + keysText(ShortcutsId::CloseFile), "保存|" + keysText(ShortcutsId::SaveFile),
                              "另存为|" + keysText(ShortcutsId::SaveFileAs), "-", "导出>", "导入", "观看回放", "-",
                              "退出"}));
        // 水平翻转画布 appears here without key text although it has a working key, which the next test
        // checks.
        QCOMPARE(rowsOf(bar.imageMenu()),
                 QStringList({"图像大小|" + keysText(ShortcutsId::ImageSize),
                              "画布大小|" + keysText(ShortcutsId::CanvasSize), "水平翻转画布", "垂直翻转画布"}));
        QCOMPARE(rowsOf(bar.layerMenu()), QStringList({"新建图层|" + keysText(ShortcutsId::NewLayer),
                                                       "复制图层|" + keysText(ShortcutsId::CopyLayer), "-",
                                                       "删除图层|" + keysText(ShortcutsId::DeleteLayer),
                                                       "清除图层|" + keysText(ShortcutsId::ClearLayer),
                                                       "向下合并图层|" + keysText(ShortcutsId::MergeLayerDown), "-",
                                                       "自由变换|" + keysText(ShortcutsId::FreeTransform), "-",
                                                       "水平翻转图层", "垂直翻转图层", "-", "重命名图层"}));
        QCOMPARE(rowsOf(bar.filterMenu()),
                 QStringList({"色相/饱和度/透明度/对比度", "亮度转透明度", "-", "高斯模糊", "-", "网格/线稿", "颗粒",
                              "发光", "马赛克", "反相", "锐化", "色散", "油画", "浮雕"}));
        const setting::Menu &menu = appSetting()->menu;
        // Writes a flag the way rowsOf() writes a checkable row, so the four layout rows are right
        // whichever values the settings hold. The timeline row is spelled "[ ]" because init()
        // closed the timeline.
        const auto check = [](bool on) { return QString(on ? "[x]" : "[ ]"); };
        QCOMPARE(rowsOf(bar.windowMenu()),
                 QStringList({"导航器" + check(menu.showNavigator), "-",
                              "颜色与画笔面板显示在右边" + check(menu.colorAndBrushOnRightSide),
                              "导航器与图层面板显示在右边" + check(menu.navigatorAndLayerOnRightSide),
                              "颜色面板显示在画笔上面" + check(menu.colorTopOfBrush), "-", "动画时间轴[ ]"}));
        QCOMPARE(rowsOf(bar.helpMenu()),
                 QStringList({"问题反馈", "键盘快捷键", "设置", "-", "系统信息", "关于", "更新"}));
    }

    void everyShownShortcutIsAlsoTheWorkingKey()
    {
        QyxMenuBar bar;
        // Parsed as portable text, so "Ctrl+N" means the same keys whatever the platform's own
        // notation is.
        const auto sequenceOf = [](ShortcutsId id) { return QKeySequence(keysText(id), QKeySequence::PortableText); };
        // Two of these rows, 水平翻转画布 and the hue row, show no key text. For them this test is where
        // the binding becomes visible.
        const QList<QPair<QAction *, ShortcutsId>> rows = {
            {actionOf(bar.fileMenu(), "新建..."), ShortcutsId::NewFile},
            {actionOf(bar.fileMenu(), "另存为"), ShortcutsId::SaveFileAs},
            {actionOf(bar.imageMenu(), "图像大小"), ShortcutsId::ImageSize},
            {actionOf(bar.imageMenu(), "水平翻转画布"), ShortcutsId::FlipCanvas},
            {actionOf(bar.layerMenu(), "删除图层"), ShortcutsId::DeleteLayer},
            {actionOf(bar.filterMenu(), "色相/饱和度/透明度/对比度"), ShortcutsId::HueSaturation},
        };
        for (const auto &[action, id] : rows) {
            // Checked first, because two empty sequences would compare equal and let a row without
            // a key pass.
            QVERIFY(!action->shortcut().isEmpty());
            QCOMPARE(action->shortcut(), sequenceOf(id));
        }
        // Literal keys for two rows, so that an error shared by the shown text and its parsing is
        // caught.
        QCOMPARE(actionOf(bar.layerMenu(), "删除图层")->shortcut(), QKeySequence(Qt::Key_Delete));
        QCOMPARE(actionOf(bar.fileMenu(), "另存为")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        // These two rows show no key text, and they must not carry a hidden key either.
        QVERIFY(actionOf(bar.fileMenu(), "导入")->shortcut().isEmpty());
        QVERIFY(actionOf(bar.fileMenu(), "观看回放")->shortcut().isEmpty());
    }

    // The column "menu" holds the title of the menu that must be rebuilt, and "shown" tells
    // whether the row displays its keys next to its text.
    void aChangedShortcutRebuildsOnlyItsMenu_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("shown");
        QTest::newRow("new") << int(ShortcutsId::NewFile) << "文件"
                             << "新建..." << true;
        QTest::newRow("flip canvas") << int(ShortcutsId::FlipCanvas) << "图像"
                                     << "水平翻转画布" << false;
        QTest::newRow("free transform") << int(ShortcutsId::FreeTransform) << "图层"
                                        << "自由变换" << true;
        QTest::newRow("hue") << int(ShortcutsId::HueSaturation) << "滤镜"
                             << "色相/饱和度/透明度/对比度" << false;
        // An empty menu title stands for a shortcut that belongs to none of the four menus.
        // Changing it must leave the rows of all four alone.
        QTest::newRow("undo") << int(ShortcutsId::Undo) << ""
                              << "" << false;
        QTest::newRow("brush tool") << int(ShortcutsId::ToolBrush) << ""
                                    << "" << false;
    }

    void aChangedShortcutRebuildsOnlyItsMenu()
    {
        QFETCH(int, id);
        QFETCH(QString, menu);
        QFETCH(QString, row);
        QFETCH(bool, shown);

        QyxMenuBar bar;
        const QList<CustomMenu *> menus = {bar.fileMenu(), bar.imageMenu(), bar.layerMenu(), bar.filterMenu()};
        // A QPointer turns null when its action is destroyed. Watching the first row of each menu
        // is therefore enough to see which menus were rebuilt.
        QList<QPointer<QAction>> firstRows;
        for (CustomMenu *each : menus)
            firstRows << QPointer<QAction>(each->actions().first());

        // Four key slots, the last one unused. Control, Alt and F7 must come out as the sequence
        // Ctrl+Alt+F7 and as the text "Ctrl+Alt+F7".
        appShortcuts()->setKeys(ShortcutsId(id), Qt::Key_Control, Qt::Key_Alt, Qt::Key_F7, 0);
        // For the data row "new" the pointer of 文件 must be null and the other three must still be
        // set; for "undo" all four must be set.
        for (int i = 0; i < menus.size(); ++i) {
            // A rebuilt menu has new rows; the others keep theirs.
            QCOMPARE(firstRows[i].isNull(), menus[i]->title() == menu);
        }
        if (menu.isEmpty())
            return;
        CustomMenu *changed =
            *std::find_if(menus.begin(), menus.end(), [&](CustomMenu *m) { return m->title() == menu; });
        // Looked up after the change, since the rows of the rebuilt menu are new objects.
        QAction *action = actionOf(changed, row);
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F7));
        // A row that hides its keys may lack the second label or leave it empty, and either counts
        // as not shown. The key itself was checked above and works in both cases.
        QCOMPARE(rowOf(action)->secondLabel() ? rowOf(action)->secondLabel()->text() : QString(),
                 shown ? QString("Ctrl+Alt+F7") : QString());
    }

    void aShortcutWithoutKeysShowsAndBindsNothing()
    {
        // Four zeros mean no keys. They are set before the bar exists, so this covers the first
        // build of the menu and not a rebuild.
        appShortcuts()->setKeys(ShortcutsId::SaveFile, 0, 0, 0, 0);
        QyxMenuBar bar;
        QAction *save = actionOf(bar.fileMenu(), "保存");
        QVERIFY(save->shortcut().isEmpty());
        // The second label is still there and merely empty: 保存 is a row that shows its keys when
        // it has some.
        QCOMPARE(rowOf(save)->secondLabel()->text(), QString());
    }

    void theFileRowsReachTheWorkspace()
    {
        QyxMenuBar bar;
        QSignalSpy exits(&appSetting()->runTime, &setting::RunTime::exitApp);
        // Six rows are triggered but five calls are expected, because 退出 does not go to the
        // workspace. It emits exitApp, which the spy counts.
        for (const char *row : {"打开...", "关闭", "保存", "另存为", "导入", "退出"})
            actionOf(bar.fileMenu(), row)->trigger();
        QCOMPARE(m_workspace.calls, QStringList({"open", "close", "save", "save as", "import"}));
        QCOMPARE(exits.count(), 1);
    }

    void theReplayRowWaitsForAWork()
    {
        QyxMenuBar bar;
        QAction *replay = actionOf(bar.fileMenu(), "观看回放");
        QCOMPARE(rowOf(replay)->secondLabel() ? rowOf(replay)->secondLabel()->text() : QString(), QString());
        // Without a work there is nothing to replay: the row is grey, and a menu passes over a disabled row.
        aboutToShow(bar.fileMenu());
        QVERIFY(!replay->isEnabled());
        // The action and its row widget have separate enabled states. The first decides whether
        // the menu passes over the row, the second how the row looks, so both must be off.
        QVERIFY(!rowOf(replay)->isEnabled());

        // The menu reads the work in front each time it opens.
        m_workspace.tab = true;
        aboutToShow(bar.fileMenu());
        QVERIFY(replay->isEnabled());
        replay->trigger();
        QCOMPARE(m_workspace.calls, QStringList({"play back"}));

        m_workspace.tab = false;
        aboutToShow(bar.fileMenu());
        QVERIFY(!replay->isEnabled());

        // A rebuild asks again.
        m_workspace.tab = true;
        // Emitted by hand to force a rebuild of 文件 without showing the menu. The old replay
        // pointer is no longer usable then, so the next line searches for the row again, and the
        // row must be enabled without another aboutToShow.
        emit appShortcuts()->shortcutsChanged(ShortcutsId::NewFile);
        QVERIFY(actionOf(bar.fileMenu(), "观看回放")->isEnabled());
        // A room's menu has no replay.
        appSetting()->team.enter();
        QVERIFY(!rowsOf(bar.fileMenu()).contains("观看回放"));
    }

    // 新建... first closes the work in front and opens its dialog just when that succeeded, so
    // unsaved work is not passed over.
    void newDraftOpensTheDialogOnlyOnceTheWorkClosed()
    {
        QyxMenuBar bar;
        QAction *newDraft = actionOf(bar.fileMenu(), "新建...");
        m_workspace.tab = true;
        // The fake now refuses to close. One "close" call and no dialog is the whole effect.
        m_workspace.closeSucceeds = false;
        QVERIFY(!opens<UIImageDialog>(newDraft));
        QCOMPARE(m_workspace.calls, QStringList({"close"}));

        m_workspace.closeSucceeds = true;
        // The same row with a close that succeeds gets as far as the dialog.
        QVERIFY(opens<UIImageDialog>(newDraft));
    }

    void exportShowsTheAnimationFormatsOnlyWithTheTimelineOpen()
    {
        QyxMenuBar bar;
        // The export rows are brought up to date when 文件, the menu around them, is about to show.
        // That is why the signal goes to the file menu here and below.
        aboutToShow(bar.fileMenu());
        QCOMPARE(rowsOf(bar.exportMenu()), QStringList({"PNG|无损压缩，支持透明效果", "JPG|有损压缩，占用空间小",
                                                        "PSD|保留图层，支持psd.sai打开"}));
        appSetting()->menu.showAnimation = true;
        aboutToShow(bar.fileMenu());
        // The three picture formats stay in front and two animation formats follow, so mid(3)
        // picks out the new ones.
        QCOMPARE(rowsOf(bar.exportMenu()).size(), 5);
        QCOMPARE(rowsOf(bar.exportMenu()).mid(3),
                 QStringList({"MP4|一种视频格式，品质较高", "GIF|动态图片，体积较小"}));
        // Triggers the rows from top to bottom; the calls must arrive in the same order, one per
        // format.
        for (QAction *format : bar.exportMenu()->actions())
            format->trigger();
        QCOMPARE(m_workspace.calls,
                 QStringList({"export png", "export jpg", "export psd", "export mp4", "export gif"}));

        // Closing the timeline takes the two rows away again the next time the menu shows.
        appSetting()->menu.showAnimation = false;
        aboutToShow(bar.fileMenu());
        QCOMPARE(rowsOf(bar.exportMenu()).size(), 3);
    }

    void theRecentListOpensFilesAndDraftsAndClears()
    {
        QyxMenuBar bar;
        aboutToShow(bar.fileMenu());
        // An empty list shows the placeholder 无, which is disabled so that it cannot be opened
        // like a file.
        QCOMPARE(rowsOf(bar.recentMenu()), QStringList({"无", "-", "清除最近的文件列表"}));
        QVERIFY(!bar.recentMenu()->actions().first()->isEnabled());

        setting::Menu &menu = appSetting()->menu;
        // The newest entry goes on top: the three are added as 旧作.qyx, draft, a.psd and are listed
        // the other way round.
        menu.addRecentOpen("/home/u/画/旧作.qyx", false);
        menu.addRecentOpen("d41d8cd98f00b204e9800998ecf8427e", true);
        // A path with backslashes must also be cut down to its file name, "a.psd", on a platform
        // that separates folders with "/".
        menu.addRecentOpen("C:\\Users\\u\\a.psd", false);
        aboutToShow(bar.fileMenu());
        QCOMPARE(rowsOf(bar.recentMenu()),
                 QStringList({"a.psd", "未保存的草稿", "旧作.qyx", "-", "清除最近的文件列表"}));
        // The label shows a name for the user, while the action's property keeps the draft id or
        // the full path that is needed to open the entry.
        QCOMPARE(bar.recentMenu()->actions()[1]->property("draft").toString(),
                 QString("d41d8cd98f00b204e9800998ecf8427e"));
        QCOMPARE(bar.recentMenu()->actions()[2]->property("file").toString(), QString("/home/u/画/旧作.qyx"));
        bar.recentMenu()->actions()[2]->trigger();
        bar.recentMenu()->actions()[1]->trigger();
        // Row 2 hands over its path. Row 1 names a draft that this test never created, and the
        // fake notes the call as "draft none".
        QCOMPARE(m_workspace.calls, QStringList({"file /home/u/画/旧作.qyx", "draft none"}));

        QSignalSpy refreshed(&menu, &setting::Menu::refreshRecentOpens);
        actionOf(bar.recentMenu(), "清除最近的文件列表")->trigger();
        QVERIFY(menu.recentOpens.isEmpty());
        QCOMPARE(refreshed.count(), 1);
        // Polled instead of compared at once, because the rows may be replaced only after the
        // trigger of one of them has returned.
        QTRY_COMPARE(rowsOf(bar.recentMenu()), QStringList({"无", "-", "清除最近的文件列表"}));
    }

    void aRoomTurnsTheMenusIntoTheRoomForm()
    {
        QyxMenuBar bar;
        setting::Team &team = appSetting()->team;
        // The same id on both sides makes the user the owner of the room. With ownerId 8 further
        // down the user is an ordinary member.
        appSetting()->user.id = 7;
        team.ownerId = 7;
        // The bar was built before the room was entered, so entering has to rebuild the menus of
        // an existing bar.
        team.enter();
        QCOMPARE(rowsOf(bar.fileMenu()),
                 QStringList({"退出房间", "关闭房间", "保存为私人草稿", "-", "导出>", "-", "退出"}));
        // A room's file menu has no recent list, and recentMenu() returns null meanwhile. Callers
        // must allow for that.
        QVERIFY(!bar.recentMenu());
        appSetting()->menu.showAnimation = true;
        aboutToShow(bar.fileMenu());
        // Still three formats although showAnimation is true: the animation formats are not
        // offered in a room.
        QCOMPARE(rowsOf(bar.exportMenu()).size(), 3);
        QCOMPARE(rowsOf(bar.imageMenu()), QStringList({"水平翻转画布", "垂直翻转画布"}));
        QVERIFY(!rowsOf(bar.windowMenu()).join(',').contains("动画时间轴"));
        // The layer menu is the same in a room: 9 commands and 4 separators make 13 entries.
        QCOMPARE(rowsOf(bar.layerMenu()).size(), 13);

        team.ownerId = 8;
        // The id was written directly, so the signal is what tells the bar to look again. 关闭房间
        // disappears, as it is for the owner alone.
        emit team.masterChanged();
        QCOMPARE(rowsOf(bar.fileMenu()), QStringList({"退出房间", "保存为私人草稿", "-", "导出>", "-", "退出"}));
        actionOf(bar.fileMenu(), "保存为私人草稿")->trigger();
        // 保存为私人草稿 uses the same workspace call as the ordinary 保存.
        QCOMPARE(m_workspace.calls, QStringList({"save"}));

        team.leave();
        QCOMPARE(rowsOf(bar.fileMenu()).first(), QString("新建...|Ctrl+N"));
        // Leaving brings back the recent menu, the two image size rows and the timeline row.
        QVERIFY(bar.recentMenu());
        QCOMPARE(rowsOf(bar.imageMenu()).size(), 4);
        QVERIFY(rowsOf(bar.windowMenu()).join(',').contains("动画时间轴"));
    }

    // The column "exits" is the number of prepareExitRoom signals, and "masterClose" is the
    // argument expected in that signal. The argument is not looked at when exits is 0.
    void leavingOrClosingARoomAsksFirst_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("exits");
        QTest::addColumn<bool>("masterClose");
        const QString ownerLeaves = "您是房主，确定要退出房间吗？超过10分钟无人的房间将被回收。";
        const QString memberLeaves = "确定要退出房间吗？本房间位置仍会为您保留10分钟，除非房主将您移出房间。";
        const QString closes = "关闭房间后不能再进入此房间，请确认是否做好保存工作。确定现在关闭房间吗？";
        QTest::newRow("owner leaves") << true << "退出房间" << true << ownerLeaves << 1 << false;
        QTest::newRow("member leaves") << false << "退出房间" << true << memberLeaves << 1 << false;
        QTest::newRow("member cancels") << false << "退出房间" << false << memberLeaves << 0 << false;
        QTest::newRow("owner closes") << true << "关闭房间" << true << closes << 1 << true;
        QTest::newRow("owner cancels closing") << true << "关闭房间" << false << closes << 0 << false;
    }

    void leavingOrClosingARoomAsksFirst()
    {
        QFETCH(bool, owner);
        QFETCH(QString, row);
        QFETCH(bool, confirm);
        QFETCH(QString, question);
        QFETCH(int, exits);
        QFETCH(bool, masterClose);

        setting::Team &team = appSetting()->team;
        appSetting()->user.id = 7;
        team.ownerId = owner ? 7 : 8;
        // The room is entered before the bar is built, so the room form here comes from the first
        // build.
        team.enter();
        QyxMenuBar bar;
        QSignalSpy asked(&team, &setting::Team::prepareExitRoom);
        // Presses 确定 or 取消 as the data row asks. The text of the box is kept in the answer and
        // compared once the box has closed.
        const auto answer = ModalAnswer::on<QyxMessageBox>([confirm](QyxMessageBox *box) {
            QCOMPARE(box->windowTitle().isEmpty() || box->windowTitle() == "茶绘", true);
            buttonOf(box, confirm ? "确定" : "取消")->click();
        });
        actionOf(bar.fileMenu(), row)->trigger();
        QCOMPARE(answer->text(), question);
        QCOMPARE(asked.count(), exits);
        // A cancelled box leaves the spy empty, and first() on an empty list is not allowed, hence
        // the condition. The argument is true for closing the room and false for leaving it.
        if (exits)
            QCOMPARE(asked.first().first().toBool(), masterClose);
    }

    // Nine layer rows and four image rows, 13 cases in all. The row's text serves as the name of
    // the case too.
    void guardsRefuseWhileTheAnimationPlays_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("row");
        for (const char *row : {"新建图层", "复制图层", "删除图层", "清除图层", "向下合并图层", "自由变换",
                                "水平翻转图层", "垂直翻转图层", "重命名图层"})
            QTest::newRow(row) << "图层" << row;
        for (const char *row : {"图像大小", "画布大小", "水平翻转画布", "垂直翻转画布"})
            QTest::newRow(row) << "图像" << row;
    }

    void guardsRefuseWhileTheAnimationPlays()
    {
        QFETCH(QString, menu);
        QFETCH(QString, row);
        ShownWork work;
        // A real work is shown and counted as open, so the refusal below can come from the playing
        // animation alone.
        m_workspace.work = work.work();
        m_workspace.tab = true;
        QyxMenuBar bar;
        QMenu *owner = menu == "图层" ? bar.layerMenu() : bar.imageMenu();
        // The flags are set after the bar was built: the guard has to read them when the row is
        // triggered.
        appSetting()->menu.showAnimation = true;
        appSetting()->runTime.isPlayingAnimation = true;
        QCOMPARE(triggerAndClose(actionOf(owner, row)), QString("请先停止播放动画！"));
        QVERIFY(m_panel.calls.isEmpty());
        // Taken after the refused attempt, so any growth seen later belongs to the second trigger.
        const int before = work.canvas()->historyMark();

        // Open but stopped, the commands run.
        appSetting()->runTime.isPlayingAnimation = false;
        const QString shown = triggerAndClose(actionOf(owner, row));
        QVERIFY(shown != "请先停止播放动画！");
        // A layer row sends one command to the panel. A canvas flip goes to the engine and adds to
        // the history. The two size rows open a dialog, which the helper rejects, so the canvas
        // keeps its size.
        if (menu == "图层")
            QCOMPARE(m_panel.calls.size(), 1);
        else if (row.contains("翻转"))
            QVERIFY(work.canvas()->historyMark() > before);
        else
            QCOMPARE(shown, QString("(dialog)"));
    }

    // The column "tells" is true when the refused row shows a notice. 删除图层, 自由变换 and 垂直翻转图层 are
    // refused without one.
    void layerRowsWaitForTheSelectionOperation_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("tells");
        QTest::addColumn<QString>("command");
        QTest::newRow("new") << "新建图层" << true << "new";
        QTest::newRow("copy") << "复制图层" << true << "copy";
        QTest::newRow("delete") << "删除图层" << false << "delete";
        QTest::newRow("clear") << "清除图层" << true << "clear";
        QTest::newRow("merge") << "向下合并图层" << true << "merge";
        QTest::newRow("transform") << "自由变换" << false << "transform";
        QTest::newRow("flip h") << "水平翻转图层" << true << "flip h";
        QTest::newRow("flip v") << "垂直翻转图层" << false << "flip v";
        QTest::newRow("rename") << "重命名图层" << true << "rename";
    }

    void layerRowsWaitForTheSelectionOperation()
    {
        QFETCH(QString, row);
        QFETCH(bool, tells);
        QFETCH(QString, command);
        ShownWork work;
        m_workspace.work = work.work();
        m_workspace.tab = true;
        QyxMenuBar bar;
        QMetaObject::invokeMethod(work.work(), "onLockLayerOpt", Q_ARG(bool, true));
        // Confirms that the call by name took effect; otherwise the refusals below would be tested
        // on an unlocked work.
        QVERIFY(work.work()->isLayerOptLocked());
        // With or without a notice, the command must not reach the panel while the lock is on.
        QCOMPARE(triggerAndClose(actionOf(bar.layerMenu(), row)), tells ? QString("请先完成选区操作！") : QString());
        QVERIFY(m_panel.calls.isEmpty());

        QMetaObject::invokeMethod(work.work(), "onLockLayerOpt", Q_ARG(bool, false));
        // Unlocked, the same row of the same bar runs once and shows nothing. The lock is thus
        // read at each trigger.
        QCOMPARE(triggerAndClose(actionOf(bar.layerMenu(), row)), QString());
        QCOMPARE(m_panel.calls, QStringList{command});
    }

    void layerRowsWithoutAPanelDoNothing()
    {
        setAppLayerPanel(nullptr);
        QyxMenuBar bar;
        QCOMPARE(triggerAndClose(actionOf(bar.layerMenu(), "新建图层")), QString());
        // Put back here because init() does not install the panel again; that happens once in
        // initTestCase().
        setAppLayerPanel(&m_panel);
        QVERIFY(m_panel.calls.isEmpty());
    }

    // These are names of slots of the bar and not row texts, since three of the five flips have no
    // row of their own in 图像.
    void canvasFlipsReachTheWork_data()
    {
        QTest::addColumn<QString>("slot");
        for (const char *slot : {"flipHCanvas", "flipVCanvas", "flipCW90Canvas", "flipCCW90Canvas", "flipCanvas"})
            QTest::newRow(slot) << slot;
    }

    void canvasFlipsReachTheWork()
    {
        QFETCH(QString, slot);
        QyxMenuBar bar;
        // Without a work there is nothing to flip.
        QVERIFY(QMetaObject::invokeMethod(&bar, slot.toLatin1()));
        ShownWork work;
        m_workspace.work = work.work();
        const int before = work.canvas()->historyMark();
        // invokeMethod returns false for an unknown slot, so this also checks the name. The
        // history may then grow only because of this call, as the mark was read just before it.
        QVERIFY(QMetaObject::invokeMethod(&bar, slot.toLatin1()));
        work.settle();
        QVERIFY(work.canvas()->historyMark() > before);
    }

    // The dialog's title is not always the row's text: the hue row and its dialog differ in one
    // word, so both are spelled out.
    void filterRowsOpenTheirKind_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("title");
        QTest::newRow("hue") << "色相/饱和度/透明度/对比度"
                             << "色相/饱和度/明度/对比度";
        QTest::newRow("bright") << "亮度转透明度"
                                << "亮度转透明度";
        QTest::newRow("blur") << "高斯模糊"
                              << "高斯模糊";
        QTest::newRow("grid") << "网格/线稿"
                              << "网格/线稿";
        QTest::newRow("emboss") << "浮雕"
                                << "浮雕";
        QTest::newRow("dispersion") << "色散"
                                    << "色散";
    }

    void filterRowsOpenTheirKind()
    {
        QFETCH(QString, row);
        QFETCH(QString, title);
        ShownWork work;
        m_workspace.work = work.work();
        m_workspace.tab = true;
        QyxMenuBar bar;
        // QStringList::contains compares whole strings, so one label has to be exactly the title.
        QVERIFY(labelsOfDialogOpenedBy(actionOf(bar.filterMenu(), row)).contains(title));
    }

    // The column "flag" is an index into the array of flag pointers in the test below; both must
    // keep the same order.
    void windowRowsWriteTheLayoutFlags_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("flag");
        QTest::newRow("navigator") << "导航器" << 0;
        QTest::newRow("colour and brush right") << "颜色与画笔面板显示在右边" << 1;
        QTest::newRow("navigator and layers right") << "导航器与图层面板显示在右边" << 2;
        QTest::newRow("colour above brush") << "颜色面板显示在画笔上面" << 3;
    }

    void windowRowsWriteTheLayoutFlags()
    {
        QFETCH(QString, row);
        QFETCH(int, flag);
        setting::Menu &menu = appSetting()->menu;
        // Pointers into the live settings, so the values read after a trigger are the current
        // ones.
        bool *const flags[] = {&menu.showNavigator, &menu.colorAndBrushOnRightSide, &menu.navigatorAndLayerOnRightSide,
                               &menu.colorTopOfBrush};
        const bool before = *flags[flag];
        QyxMenuBar bar;
        QAction *action = actionOf(bar.windowMenu(), row);
        QCOMPARE(action->isChecked(), before);
        QSignalSpy placed(&menu, &setting::Menu::panelLayoutChanged);
        action->trigger();
        QCOMPARE(*flags[flag], !before);
        QCOMPARE(placed.count(), 1);
        // The second trigger checks the way back, and it also leaves the shared setting as the
        // test found it.
        action->trigger();
        QCOMPARE(*flags[flag], before);
        QCOMPARE(placed.count(), 2);
    }

    void theTimelineRowKeepsThePlayingTimelineOpen()
    {
        setting::Menu &menu = appSetting()->menu;
        QyxMenuBar bar;
        QAction *timeline = actionOf(bar.windowMenu(), "动画时间轴");
        QSignalSpy changed(&menu, &setting::Menu::animationChanged);
        // init() closed the timeline, so this first trigger opens it.
        timeline->trigger();
        QVERIFY(menu.showAnimation);
        QCOMPARE(changed.count(), 1);

        appSetting()->runTime.isPlayingAnimation = true;
        m_workspace.tab = true;
        QCOMPARE(triggerAndClose(timeline), QString("请先停止播放动画！"));
        // A checkable action flips its mark before it reports the trigger. A refused close must
        // therefore set the mark again, or the row would show a closed timeline that is still
        // open.
        QVERIFY(timeline->isChecked());
        QVERIFY(menu.showAnimation);
        // The refused attempt must not announce a change.
        QCOMPARE(changed.count(), 1);

        // The row follows the timeline when something else opens or closes it.
        menu.showAnimation = false;
        // The flag was written directly; the signal is what makes the row look at it again.
        emit menu.animationChanged();
        QVERIFY(!timeline->isChecked());
        // Opening it works at any time.
        timeline->trigger();
        // isPlayingAnimation is still true from above, so this shows that the guard applies to
        // closing and not to opening.
        QVERIFY(menu.showAnimation);
    }

    void helpRowsOpenTheirDialogs()
    {
        QyxMenuBar bar;
        QVERIFY(opens<UIFeedbackDialog>(actionOf(bar.helpMenu(), "问题反馈")));
        QVERIFY(opens<UIShortcutsDialog>(actionOf(bar.helpMenu(), "键盘快捷键")));
        QVERIFY(opens<UIAboutDialog>(actionOf(bar.helpMenu(), "系统信息")));
        // 系统信息 and 关于 open the same dialog class.
        QVERIFY(opens<UIAboutDialog>(actionOf(bar.helpMenu(), "关于")));
        QVERIFY(opens<UISettingDialog>(actionOf(bar.helpMenu(), "设置")));

        m_workspace.tab = true;
        // With a work open, 设置 shows a notice in place of the dialog that the line above the tab
        // change got.
        QCOMPARE(triggerAndClose(actionOf(bar.helpMenu(), "设置")), QString("请关闭所有作品后再更改设置！"));
    }

    void theUpdateBadgeShowsANewerVersion()
    {
        Upgrade *upgrade = appUpgrade();
        // The upgrade service is shared by the process, so the installed code is kept and put back
        // at the end.
        const quint32 installed = upgrade->versionCode;
        QyxMenuBar bar;
        UIMenuItem *update = rowOf(actionOf(bar.helpMenu(), "更新"));
        upgrade->latestVersionCode = installed;
        aboutToShow(bar.helpMenu());
        // isHidden() tells whether the label itself was hidden. isVisible() would be false in any
        // case, since the menu is not on screen.
        QVERIFY(update->secondLabel()->isHidden());
        upgrade->latestVersionCode = installed + 1;
        aboutToShow(bar.helpMenu());
        QVERIFY(!update->secondLabel()->isHidden());
        QCOMPARE(update->secondLabel()->text(), QString("发现新版本"));
        // Compared unsigned: a code above the signed range is still newer.
        upgrade->versionCode = 5;
        // Read as a signed 32-bit number this is -2147483648, which is less than 5, and the badge
        // would vanish.
        upgrade->latestVersionCode = 0x80000000u;
        aboutToShow(bar.helpMenu());
        QVERIFY(!update->secondLabel()->isHidden());
        upgrade->versionCode = installed;
        upgrade->latestVersionCode = 0;
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
MORVATELLE_TEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"
