/*
 * Builds the main menu bar and passes its commands on to the workspace, the current work, the
 * layer panel or a dialog. The menus depend on team mode, on the master role and on the shortcut
 * keys; when one of these changes, a signal has the affected menus emptied and filled again in
 * place. Export formats and recent files are refilled when the personal file menu opens. Handlers
 * look up the workspace and the settings when they are clicked, so a row holds no pointer to a
 * work that may be gone.
 */
#include "menus/QyxMenuBar.h"

#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "menus/UIAboutDialog.h"
#include "menus/UIFeedbackDialog.h"
#include "menus/UIFilterDialog.h"
#include "menus/UIImageDialog.h"
#include "menus/UISettingDialog.h"
#include "menus/UIShortcutsDialog.h"
#include "services/Setting.h"
#include "services/Shortcuts.h"
#include "services/Upgrade.h"
#include "widgets/AnimationGuard.h"
#include "widgets/CustomMenu.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UIMenuItem.h"
#include "widgets/Workspace.h"

#include <QTimer>
#include <QWidgetAction>

namespace {
// The keys are read while a row is built, so a changed shortcut shows after its menu has been
// rebuilt.
QString shortcutOf(ShortcutsId id)
{
    return shortcutText(appShortcuts()->keysOf(id));
}

QAction *addShortcutRow(QMenu *menu, const QString &text, ShortcutsId id, int style = UIMenuItem::KeyShown)
{
    return UIMenuItem::addToMenu(menu, text, shortcutOf(id), style);
}

QAction *addRow(QMenu *menu, const QString &text, int style = UIMenuItem::Plain)
{
    return UIMenuItem::addToMenu(menu, text, QString(), style);
}

// Without a workspace this is false, the same as a workspace without tabs.
bool hasCurrentTab()
{
    const Workspace *workspace = appWorkspace();
    return workspace && workspace->hasCurrentTab();
}

EngineWork *currentWork()
{
    // Null without a workspace, and callers have to expect it.
    const Workspace *workspace = appWorkspace();
    return workspace ? workspace->currentWork() : nullptr;
}

/// For the commands that only hand on to the workspace.
template <typename Command>
void toWorkspace(Command command)
{
    // Without a workspace the command is dropped silently. It runs before this returns, so nothing
    // it captured can expire.
    if (Workspace *workspace = appWorkspace())
        command(workspace);
}

/// The part after the last separator of either kind, as a recent path may come from another system.
QString fileNameOf(const QString &path)
{
    // lastIndexOf() gives -1 when a separator is missing, so a bare name starts at 0 and stays
    // whole. In "D:\art\a.qyx" the last backslash is at 6, and the name starts at 7.
    return path.mid(qMax(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

/// A window-layout row of 窗口: checked from its flag, writing it back.
void addLayoutRow(QMenu *menu, const QString &text, bool setting::Menu::*flag)
{
    setting::Menu &settings = appSetting()->menu;
    QAction *action = UIMenuItem::addToMenu(menu, text, QString(), UIMenuItem::Checkable);
    action->setChecked(settings.*flag);
    // triggered comes from the user and not from setChecked(), so setting the mark above writes
    // nothing back.
    QObject::connect(action, &QAction::triggered, menu, [flag](bool checked) {
        setting::Menu &settings = appSetting()->menu;
        // The flag is set before the signal, so that listeners lay out the panels by the new
        // value.
        settings.*flag = checked;
        emit settings.panelLayoutChanged();
        settings.markChanged();
    });
}
} // namespace

QyxMenuBar::QyxMenuBar(QWidget *parent)
    : QMenuBar(parent)
{
    setFixedHeight(32);
    // topMenu() appends a menu on its first call, so this order is the order on the bar. Later
    // rebuilds keep the place.
    createFileMenu();
    createImageMenu();
    createLayerMenu();
    createFilterMenu();
    createWindowMenu();
    createHelpMenu();

    setting::Team &team = appSetting()->team;
    // These three builders ask for inTeamMode, so the flag must have its new value before either
    // signal is emitted. The layer, filter and help menus are the same in both modes.
    for (auto signal : {&setting::Team::enterTeamMode, &setting::Team::enterPersonalMode}) {
        connect(&team, signal, this, [this] {
            createFileMenu();
            createImageMenu();
            createWindowMenu();
        });
    }
    // Whether the row that closes the room is present depends on the master role, which can change
    // inside a room.
    connect(&team, &setting::Team::masterChanged, this, &QyxMenuBar::createFileMenu);
    connect(appShortcuts(), &Shortcuts::shortcutsChanged, this, &QyxMenuBar::onShortcutsChanged);
}

// Takes the member by reference: the first call creates the menu and stores it there, later calls
// empty the same object. The bar therefore never gets a second menu of that title, and pointers to
// it stay valid.
CustomMenu *QyxMenuBar::topMenu(CustomMenu *&menu, const QString &title)
{
    if (!menu) {
        // The bar owns its menus, so a bar that goes takes them along.
        menu = new CustomMenu(title, 0, this);
        addMenu(menu);
    } else {
        menu->clear();
    }
    return menu;
}

// Rebuilds the menu whose rows show the changed key: id 51 refills the image menu, id 150 the
// filter menu. Other ids change nothing here, so a new shortcut row needs its id inside the range
// of its menu, or it keeps showing the old key.
void QyxMenuBar::onShortcutsChanged(ShortcutsId id)
{
    const int value = int(id);
    if (value >= 1 && value <= 5)
        createFileMenu();
    else if (value >= 50 && value <= 52)
        createImageMenu();
    else if (value >= 100 && value <= 105)
        createLayerMenu();
    else if (value == 150)
        createFilterMenu();
}

// ---- 文件

void QyxMenuBar::createFileMenu()
{
    CustomMenu *menu = topMenu(m_fileMenu, "文件");
    // The menu's show handler of the personal form goes with the old submenus.
    disconnect(menu, &QMenu::aboutToShow, this, nullptr);
    // Clearing the file menu does not delete its submenus, so without this each rebuild would
    // leave two more behind. The pointers are reset because the room form makes no recent menu,
    // and the fill methods take null as nothing to fill.
    delete m_exportMenu;
    delete m_recentMenu;
    m_exportMenu = nullptr;
    m_recentMenu = nullptr;
    if (appSetting()->team.inTeamMode)
        addRoomFileRows();
    else
        addPersonalFileRows();
}

// Expects an emptied m_fileMenu without show handlers, as createFileMenu() leaves it.
void QyxMenuBar::addPersonalFileRows()
{
    CustomMenu *menu = m_fileMenu;
    m_recentMenu = new CustomMenu(1, menu);
    m_exportMenu = new CustomMenu(1, menu);

    connect(addShortcutRow(menu, "新建...", ShortcutsId::NewFile), &QAction::triggered, this, [] {
        // The current tab is closed first, and the dialog for a new draft opens only if no tab is
        // left after that. When closeCurrent() leaves a tab open, nothing more happens.
        toWorkspace([](Workspace *workspace) { workspace->closeCurrent(); });
        if (!hasCurrentTab())
            UIImageDialog().execNewDraft();
    });
    connect(addShortcutRow(menu, "打开...", ShortcutsId::OpenFile), &QAction::triggered, this,
            [] { toWorkspace([](Workspace *workspace) { workspace->open(); }); });
    UIMenuItem::addSubmenu(menu, "最近打开", m_recentMenu);
    menu->addSeparator();
    connect(addShortcutRow(menu, "关闭", ShortcutsId::CloseFile), &QAction::triggered, this,
            [] { toWorkspace([](Workspace *workspace) { workspace->closeCurrent(); }); });
    connect(addShortcutRow(menu, "保存", ShortcutsId::SaveFile), &QAction::triggered, this,
            [] { toWorkspace([](Workspace *workspace) { workspace->saveCurrent(); }); });
    connect(addShortcutRow(menu, "另存为", ShortcutsId::SaveFileAs), &QAction::triggered, this,
            [] { toWorkspace([](Workspace *workspace) { workspace->saveCurrentAs(); }); });
    menu->addSeparator();
    UIMenuItem::addSubmenu(menu, "导出", m_exportMenu);
    connect(addRow(menu, "导入"), &QAction::triggered, this,
            [] { toWorkspace([](Workspace *workspace) { workspace->importPicture(); }); });
    // Open to every work: one without a document yet is told to be saved first.
    QAction *playBack = addRow(menu, "观看回放");
    // This is the state at build time; the show handler below brings it up to date at each
    // opening.
    playBack->setEnabled(hasCurrentTab());
    connect(playBack, &QAction::triggered, this,
            [] { toWorkspace([](Workspace *workspace) { workspace->playBack(); }); });
    menu->addSeparator();
    connect(addRow(menu, "退出"), &QAction::triggered, this, [] { emit appSetting()->runTime.exitApp(); });

    // Filled on opening, so the list shows what was opened since the last time without any signal
    // for it.
    connect(menu, &QMenu::aboutToShow, this, &QyxMenuBar::createRecentOpens);
    // The handler holds the playBack row of this build. createFileMenu() disconnects it before a
    // rebuild, or it would go on to use a row that has been cleared away.
    connect(menu, &QMenu::aboutToShow, this, [this, playBack] {
        fillExportMenu(appSetting()->menu.showAnimation);
        playBack->setEnabled(hasCurrentTab());
    });
}

// The room form offers neither new, open nor recent files, and needs no show handler because
// nothing in it changes between rebuilds.
void QyxMenuBar::addRoomFileRows()
{
    CustomMenu *menu = m_fileMenu;
    m_exportMenu = new CustomMenu(1, menu);

    connect(addRow(menu, "退出房间"), &QAction::triggered, this, [] {
        setting::Team &team = appSetting()->team;
        const QString question =
            team.isMaster() ? QString("您是房主，确定要退出房间吗？超过10分钟无人的房间将被回收。")
                            : QString("确定要退出房间吗？本房间位置仍会为您保留10分钟，除非房主将您移出房间。");
        // Any result but 1 leaves the user in the room. The argument is false for leaving and true
        // in the master's row below, which closes the room.
        if (QyxMessageBox(question, "茶绘", true).exec() == 1)
            team.exitRoom(false);
    });
    // Asked once while building; the masterChanged connection rebuilds the menu when the role
    // moves.
    if (appSetting()->team.isMaster()) {
        connect(addRow(menu, "关闭房间"), &QAction::triggered, this, [] {
            if (QyxMessageBox("关闭房间后不能再进入此房间，请确认是否做好保存工作。确定现在关闭房间吗？", "茶绘", true)
                    .exec()
                == 1)
                appSetting()->team.exitRoom(true);
        });
    }
    connect(addRow(menu, "保存为私人草稿"), &QAction::triggered, this,
            [] { toWorkspace([](Workspace *workspace) { workspace->saveCurrent(); }); });
    menu->addSeparator();
    UIMenuItem::addSubmenu(menu, "导出", m_exportMenu);
    // Animation formats are left out in a room whatever showAnimation says, so PNG, JPG and PSD
    // remain.
    fillExportMenu(false);
    menu->addSeparator();
    connect(addRow(menu, "退出"), &QAction::triggered, this, [] { emit appSetting()->runTime.exitApp(); });
}

// Empties and refills the export submenu, so it can run at each opening: five formats with
// animation, three without.
void QyxMenuBar::fillExportMenu(bool withAnimation)
{
    if (!m_exportMenu)
        return;
    m_exportMenu->clear();
    // `format` is the key handed to exportAs() and compared below, while the other two are just
    // shown.
    struct Format
    {
        const char *name;
        const char *description;
        const char *format;
    };
    static const Format formats[] = {
        {"PNG", "无损压缩，支持透明效果", "png"},    {"JPG", "有损压缩，占用空间小", "jpg"},
        {"PSD", "保留图层，支持psd.sai打开", "psd"}, {"MP4", "一种视频格式，品质较高", "mp4"},
        {"GIF", "动态图片，体积较小", "gif"},
    };
    for (const Format &format : formats) {
        // A QString compares by content, where the bare pointers would compare addresses. The
        // handler keeps its own copy.
        const QString name = format.format;
        if (!withAnimation && (name == "mp4" || name == "gif"))
            continue;
        QAction *action = UIMenuItem::addToMenu(m_exportMenu, format.name, format.description, UIMenuItem::Format);
        connect(action, &QAction::triggered, this,
                [name] { toWorkspace([name](Workspace *workspace) { workspace->exportAs(name); }); });
    }
}

// Refills the list from the settings, both when the file menu opens and after the list has been
// cleared.
void QyxMenuBar::createRecentOpens()
{
    if (!m_recentMenu)
        return;
    m_recentMenu->clear();
    setting::Menu &settings = appSetting()->menu;
    if (settings.recentOpens.isEmpty()) {
        // A disabled row keeps the submenu from looking broken when there is nothing to open.
        addRow(m_recentMenu, "无", UIMenuItem::RecentNone)->setEnabled(false);
    } else {
        for (const setting::RecentOpen &entry : settings.recentOpens) {
            // Copied for the handlers, as the entry may have left the list by the time a row is
            // clicked.
            const QString path = entry.path;
            if (entry.isDraft) {
                QAction *action = addRow(m_recentMenu, "未保存的草稿", UIMenuItem::Recent);
                action->setProperty("draft", path);
                connect(action, &QAction::triggered, this, [path] {
                    // The draft is looked up at the click and not while filling, so the answer
                    // fits what exists then.
                    toWorkspace(
                        [path](Workspace *workspace) { workspace->openDraft(appEngineRuntime()->findDraft(path)); });
                });
            } else {
                QAction *action = addRow(m_recentMenu, fileNameOf(path), UIMenuItem::Recent);
                action->setProperty("file", path);
                connect(action, &QAction::triggered, this,
                        [path] { toWorkspace([path](Workspace *workspace) { workspace->openFile(path); }); });
            }
        }
    }
    m_recentMenu->addSeparator();
    connect(addRow(m_recentMenu, "清除最近的文件列表", UIMenuItem::Recent), &QAction::triggered, this, [this] {
        setting::Menu &settings = appSetting()->menu;
        // The list is emptied before the signal, so that listeners already find it empty.
        settings.recentOpens.clear();
        emit settings.refreshRecentOpens();
        settings.markChanged();
        // The row that was chosen is one of those the refill deletes; it goes once its menu has let go of it.
        QTimer::singleShot(0, this, &QyxMenuBar::createRecentOpens);
    });
}

// ---- 图像

void QyxMenuBar::createImageMenu()
{
    CustomMenu *menu = topMenu(m_imageMenu, "图像");
    // In a room just the two flips remain, as the rows that change the size are not made.
    if (!appSetting()->team.inTeamMode) {
        connect(addShortcutRow(menu, "图像大小", ShortcutsId::ImageSize), &QAction::triggered, this,
                &QyxMenuBar::imageSize);
        connect(addShortcutRow(menu, "画布大小", ShortcutsId::CanvasSize), &QAction::triggered, this,
                &QyxMenuBar::canvasSize);
    }
    connect(addShortcutRow(menu, "水平翻转画布", ShortcutsId::FlipCanvas, UIMenuItem::KeyUnshown), &QAction::triggered,
            this, &QyxMenuBar::flipHCanvas);
    connect(addRow(menu, "垂直翻转画布"), &QAction::triggered, this, &QyxMenuBar::flipVCanvas);
}

void QyxMenuBar::imageSize()
{
    // The check stands before the dialog, so that no size can be entered while an animation plays.
    if (refuseWhileAnimationPlays())
        return;
    UIImageDialog().execImageSize();
}

void QyxMenuBar::canvasSize()
{
    if (refuseWhileAnimationPlays())
        return;
    UIImageDialog().execCanvasSize();
}

// Sends a mode number to the current work. Modes 0 and 1 belong to the two menu rows and are
// refused during playback; 2 to 4 come with `guarded` false and skip that check. Without a current
// work nothing happens.
void QyxMenuBar::flipWhole(int mode, bool guarded)
{
    if (guarded && refuseWhileAnimationPlays())
        return;
    if (EngineWork *work = currentWork())
        work->flip(mode, true);
}

void QyxMenuBar::flipHCanvas()
{
    flipWhole(0, true);
}

void QyxMenuBar::flipVCanvas()
{
    flipWhole(1, true);
}

void QyxMenuBar::flipCW90Canvas()
{
    flipWhole(2, false);
}

void QyxMenuBar::flipCCW90Canvas()
{
    flipWhole(3, false);
}

void QyxMenuBar::flipCanvas()
{
    flipWhole(4, false);
}

// ---- 图层

void QyxMenuBar::runLayerCommand(void (LayerCommands::*command)(), bool tells)
{
    // Three conditions in turn: no animation may be playing, the current work must not have its
    // layers locked, and a layer panel has to exist. No work at all counts as not locked.
    if (refuseWhileAnimationPlays())
        return;
    if (EngineWork *work = currentWork(); work && work->isLayerOptLocked()) {
        // `tells` decides whether a locked work is explained to the user or the command is refused
        // silently.
        if (tells)
            QyxMessageBox("请先完成选区操作！", "提示", false).exec();
        return;
    }
    if (LayerCommands *panel = appLayerPanel())
        (panel->*command)();
}

void QyxMenuBar::createLayerMenu()
{
    CustomMenu *menu = topMenu(m_layerMenu, "图层");
    // One menu row: what it shows, which layer panel method it calls, and how a refusal is
    // handled. A new command needs just a new entry in the table.
    struct Row
    {
        const char *text;
        ShortcutsId id;
        void (LayerCommands::*command)();
        bool tells;
        bool separatorAfter;
    };
    // Zero marks a row without a shortcut, so no real id may have that value.
    constexpr ShortcutsId noKeys = ShortcutsId(0);
    static const Row rows[] = {
        {"新建图层", ShortcutsId::NewLayer, &LayerCommands::onCreateNewLayer, true, false},
        {"复制图层", ShortcutsId::CopyLayer, &LayerCommands::onCopyLayer, true, true},
        {"删除图层", ShortcutsId::DeleteLayer, &LayerCommands::onDeleteLayer, false, false},
        {"清除图层", ShortcutsId::ClearLayer, &LayerCommands::onClearLayer, true, false},
        {"向下合并图层", ShortcutsId::MergeLayerDown, &LayerCommands::onMergeLayer, true, true},
        {"自由变换", ShortcutsId::FreeTransform, &LayerCommands::onAutoChange, false, true},
        {"水平翻转图层", noKeys, &LayerCommands::onFlipH, true, false},
        {"垂直翻转图层", noKeys, &LayerCommands::onFlipV, false, true},
        {"重命名图层", noKeys, &LayerCommands::onRenameLayer, true, false},
    };
    for (const Row &row : rows) {
        QAction *action = row.id == noKeys ? addRow(menu, row.text) : addShortcutRow(menu, row.text, row.id);
        const auto command = row.command;
        const bool tells = row.tells;
        // Command and flag are captured by value, so each row keeps its own pair after the loop
        // has moved on.
        connect(action, &QAction::triggered, this, [this, command, tells] { runLayerCommand(command, tells); });
        if (row.separatorAfter)
            menu->addSeparator();
    }
}

// ---- 滤镜

void QyxMenuBar::createFilterMenu()
{
    CustomMenu *menu = topMenu(m_filterMenu, "滤镜");
    // Ties a row to the number that UIFilterDialog::exec() takes. The number is independent of the
    // row's place: 2, 0 and 1 are given out by hand.
    const auto connectKind = [this](QAction *action, int kind) {
        connect(action, &QAction::triggered, this, [kind] { UIFilterDialog().exec(kind); });
    };
    connectKind(addShortcutRow(menu, "色相/饱和度/透明度/对比度", ShortcutsId::HueSaturation, UIMenuItem::KeyUnshown),
                2);
    connectKind(addRow(menu, "亮度转透明度"), 0);
    menu->addSeparator();
    connectKind(addRow(menu, "高斯模糊"), 1);
    menu->addSeparator();
    static const char *const others[] = {"网格/线稿", "颗粒", "发光", "马赛克", "反相", "锐化", "色散", "油画", "浮雕"};
    // The remaining filters count up from 3 in the order of the array, so 马赛克, the fourth, gets 6
    // and 浮雕 gets 11. A name put in the middle would shift the numbers of those behind it.
    int kind = 3;
    for (const char *text : others)
        connectKind(addRow(menu, text), kind++);
}

// ---- 窗口

void QyxMenuBar::createWindowMenu()
{
    CustomMenu *menu = topMenu(m_windowMenu, "窗口");
    addLayoutRow(menu, "导航器", &setting::Menu::showNavigator);
    menu->addSeparator();
    addLayoutRow(menu, "颜色与画笔面板显示在右边", &setting::Menu::colorAndBrushOnRightSide);
    addLayoutRow(menu, "导航器与图层面板显示在右边", &setting::Menu::navigatorAndLayerOnRightSide);
    addLayoutRow(menu, "颜色面板显示在画笔上面", &setting::Menu::colorTopOfBrush);
    // The animation timeline belongs to the personal mode, so a room's menu ends here.
    if (appSetting()->team.inTeamMode)
        return;
    menu->addSeparator();
    setting::Menu &settings = appSetting()->menu;
    QAction *timeline = UIMenuItem::addToMenu(menu, "动画时间轴", QString(), UIMenuItem::Checkable);
    timeline->setChecked(settings.showAnimation);
    // The row itself is the context object, so the connection ends with it. With the bar as
    // context, a rebuild would leave a handler that touches a deleted row.
    connect(&settings, &setting::Menu::animationChanged, timeline,
            [timeline] { timeline->setChecked(appSetting()->menu.showAnimation); });
    connect(timeline, &QAction::triggered, this, [timeline](bool checked) {
        setting::Menu &settings = appSetting()->menu;
        // Just hiding is refused, and just while a tab is open and playing. The click has already
        // removed the mark, so it is set again; setChecked() emits no triggered, so this handler
        // is not entered twice.
        if (!checked && animationPlays() && hasCurrentTab()) {
            QyxMessageBox("请先停止播放动画！", "提示", false).exec();
            timeline->setChecked(true);
            return;
        }
        // The handler connected above reads this flag, so it has to be set before the signal.
        settings.showAnimation = checked;
        emit settings.animationChanged();
    });
}

// ---- 帮助

void QyxMenuBar::createHelpMenu()
{
    // Built once without topMenu(), since no row in it depends on the mode or shows a shortcut.
    auto *menu = new CustomMenu("帮助", 0, this);
    addMenu(menu);
    m_helpMenu = menu;

    connect(addRow(menu, "问题反馈"), &QAction::triggered, this, [] { UIFeedbackDialog().exec(); });
    connect(addRow(menu, "键盘快捷键"), &QAction::triggered, this, [] { UIShortcutsDialog().exec(); });
    connect(addRow(menu, "设置"), &QAction::triggered, this, [] {
        // One open tab is enough to keep the settings dialog shut.
        if (hasCurrentTab()) {
            QyxMessageBox("请关闭所有作品后再更改设置！", "提示", false).exec();
            return;
        }
        UISettingDialog().exec();
    });
    menu->addSeparator();
    connect(addRow(menu, "系统信息"), &QAction::triggered, this, [] { UIAboutDialog().execSystemInfo(); });
    connect(addRow(menu, "关于"), &QAction::triggered, this, [] { UIAboutDialog().execAbout(); });
    QAction *update = addRow(menu, "更新", UIMenuItem::Badge);
    connect(update, &QAction::triggered, this, [] { appUpgrade()->checkUpdate(true); });
    // Compared at each opening, because the latest version may become known long after the menu
    // was built: 12 against 11 shows the hint, equal numbers clear it.
    connect(menu, &QMenu::aboutToShow, update, [update] {
        const Upgrade *upgrade = appUpgrade();
        const bool newer = upgrade->latestVersionCode > upgrade->versionCode;
        // The cast relies on addToMenu() returning a QWidgetAction. If its widget is no
        // UIMenuItem, the description is left alone.
        if (auto *row = qobject_cast<UIMenuItem *>(static_cast<QWidgetAction *>(update)->defaultWidget()))
            row->setDescription(newer ? QString("发现新版本") : QString());
    });
}
