#include "app/QyxMainWin.h"

#include "app/MainWindow.h"
#include "app/QyxPlayWin.h"
#include "app/QyxStartPage.h"
#include "app/QyxTabBar.h"
#include "app/QyxWorkArea.h"
#include "app/QyxWorkBook.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/storage/EngineDraft.h"
#include "menus/QyxMenuBar.h"
#include "net/QyxPublishDialog.h"
#include "net/UIUserMenu.h"
#include "panels/PanelColor.h"
#include "panels/PanelLayer.h"
#include "panels/PanelNavigator.h"
#include "panels/PanelPen.h"
#include "panels/UIColorDialog.h"
#include "panels/UILayerListItem.h"
#include "services/Setting.h"
#include "services/Shortcuts.h"
#include "team/PanelTeam.h"
#include "widgets/CustomWidget.h"
#include "widgets/DragableWidget.h"
#include "widgets/FramelessDialog.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/Toast.h"
#include "widgets/ToolStrip.h"
#include "widgets/ToolbarPen.h"
#include "widgets/ToolbarText.h"
#include "widgets/Tools.h"
#include "widgets/UI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int AfterShowDelay = 50;
constexpr int TitleBarHeight = 36;

// The window's own parts; the shared controls take their looks from the application style sheet.
const char WindowStyle[] = R"(
#mainContent { background: #E8E8EA; }
#titleBar { background: #FFFFFF; border-bottom: 1px solid #DCDCDC; }
#titleButton { border: none; background: transparent; }
#titleButton:hover { background: #E5E5E5; }
#titleClose { border: none; background: transparent; }
#titleClose:hover { background: #E81123; }
#workTab { background: #F2F2F2; border: 1px solid #DCDCDC; border-bottom: none; border-top-left-radius: 4px;
           border-top-right-radius: 4px; }
#workTab[current="true"] { background: #E8E8EA; }
#tabClose { border: none; background: transparent; }
#tabClose:hover { background: #D0D0D0; border-radius: 3px; }
#toolStrip { background: #FFFFFF; border-right: 1px solid #DCDCDC; }
#toolbarRow { background: #FFFFFF; border-bottom: 1px solid #DCDCDC; }
#startPage { background: #F7F7F8; }
#startAction { background: #FFFFFF; border: 1px solid #DCDCDC; border-radius: 6px; font-size: 16px; color: #333333; }
#startAction:hover { border-color: #377BF6; color: #377BF6; }
#startAction:pressed { background: #EEF3FE; }
#recentList { background: transparent; font-size: 14px; color: #333333; }
#recentList::item { height: 32px; padding-left: 8px; border-bottom: 1px solid #E6E6E6; }
#recentList::item:hover { background: #ECECEE; }
)";

bool toastWindowInstalled = false;

QToolButton *titleButton(const QString &icon, const QString &tip, const char *name = "titleButton")
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(46, TitleBarHeight - 1);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

QyxMainWin::QyxMainWin(QWidget *parent)
    : FramelessWidget(parent)
    , m_workArea(appWorkArea())
    , m_toolStrip(new ToolStrip)
    , m_toolbars(new ToolbarStack)
    , m_leftColumn(CustomWidget::create("panelColumnLeft"))
    , m_rightColumn(CustomWidget::create("panelColumnRight"))
{
    appMainWindow(this);
    FramelessDialog::setMainWindow(this);
    if (!toastWindowInstalled) {
        installToastWindow();
        toastWindowInstalled = true;
    }
    appUI();
    setWindowTitle("Morvatelle");
    setMinimumSize(960, 640);

    auto *content = CustomWidget::create("mainContent");
    content->setStyleSheet(WindowStyle);
    QVBoxLayout *rows = UI::vbox(0, 0, content);
    rows->addWidget(makeTitleBar());

    auto *toolbarRow = CustomWidget::create("toolbarRow");
    UI::hbox(0, 0, toolbarRow)->addWidget(m_toolbars);
    rows->addWidget(toolbarRow);

    m_body = UI::hbox(0, 0);
    m_body->addWidget(m_toolStrip);
    m_body->addWidget(m_leftColumn);
    m_body->addWidget(m_workArea, 1);
    m_body->addWidget(m_rightColumn);
    rows->addLayout(m_body, 1);
    for (CustomWidget *column : {m_leftColumn, m_rightColumn}) {
        // The two panel groups stand side by side in a column; an empty column takes no room.
        UI::hbox(0, 0, column);
        column->hide();
    }
    makePanels();
    setContentWidget(content);

    // The tools only make sense on a work.
    toolbarRow->setVisible(false);
    m_toolStrip->setVisible(false);
    connect(m_workArea, &QyxWorkArea::currentWorkChanged, this, [this, toolbarRow] {
        toolbarRow->setVisible(m_workArea->currentWork());
        m_publish->setVisible(m_workArea->currentWork());
        onCurrentWorkChanged();
    });

    setting::RunTime &runTime = appSetting()->runTime;
    connect(&runTime, &setting::RunTime::exitApp, this, &QyxMainWin::onExitApp);
    connect(&runTime, &setting::RunTime::netError, this, &QyxMainWin::onGlobalNetError);
    connect(&appSetting()->menu, &setting::Menu::panelLayoutChanged, this, &QyxMainWin::placePanelColumns);
    connect(&appSetting()->team, &setting::Team::enterTeamMode, this, &QyxMainWin::onLayoutChanged);
    connect(&appSetting()->team, &setting::Team::enterPersonalMode, this, &QyxMainWin::onLayoutChanged);

    // The menu rows take the keys of the commands they show; the keys of the others come through the dispatch.
    appShortcuts()->load(runTime.shortcutsPath());
    appShortcuts()->installDispatch();
    connect(appShortcuts(), &Shortcuts::activated, this, &QyxMainWin::onShortcut);
    connect(appShortcuts(), &Shortcuts::released, this, &QyxMainWin::onShortcutReleased);

    placePanelColumns();
    giveToolbarsTheirBrushes();
    // The text tool's colour comes from the program's own colour dialog.
    ToolbarText::setColorChooser([](QWidget *parent, const QString &title, QColor &color) {
        UIColorDialog dialog(parent);
        return dialog.pickColor(title, color);
    });
}

void QyxMainWin::giveToolbarsTheirBrushes()
{
    // The pen's and the eraser's bars work on the brush panel's mirror of the current brush, like the panel's own
    // size slider: a size set in either place reaches the brush that paints and shows in the other.
    m_toolbars->penBar()->setBrush(m_penPanel->brushParams());
    m_toolbars->eraserBar()->setBrush(m_penPanel->brushParams());
}

QyxMainWin::~QyxMainWin()
{
    // The work area is the process's one; it goes with the window that showed it.
    disconnect(m_workArea, nullptr, this, nullptr);
}

QWidget *QyxMainWin::makeTitleBar()
{
    auto *bar = new DragableWidget;
    bar->setObjectName("titleBar");
    bar->setFixedHeight(TitleBarHeight);
    bar->setTarget(this, true, ResizeEdge);
    QHBoxLayout *layout = UI::hbox(12, 0, 0, 0, 8, bar);

    auto *name = new QLabel("Morvatelle");
    name->setObjectName("lb-16-b-3");
    layout->addWidget(name);
    layout->addSpacing(8);
    m_menuBar = new QyxMenuBar;
    layout->addWidget(m_menuBar, 0, Qt::AlignVCenter);
    layout->addSpacing(16);
    QyxTabBar *tabs = m_workArea->tabBar();
    tabs->show();
    layout->addWidget(tabs, 1, Qt::AlignBottom);

    m_publish = new QToolButton;
    m_publish->setObjectName("titlePublish");
    m_publish->setText("发布");
    m_publish->setToolTip("发布");
    m_publish->setVisible(false);
    connect(m_publish, &QToolButton::clicked, this, &QyxMainWin::onPublish);
    layout->addWidget(m_publish, 0, Qt::AlignVCenter);
    layout->addSpacing(8);
    m_userMenu = new UIUserMenu;
    layout->addWidget(m_userMenu, 0, Qt::AlignVCenter);

    QToolButton *minimize = titleButton(":/rc/svgs/zuixiaohua.svg", "最小化");
    m_maximize = titleButton(":/rc/svgs/zuidahua.svg", "最大化");
    QToolButton *close = titleButton(":/rc/svgs/guanbi.svg", "关闭", "titleClose");
    layout->setSpacing(0);
    for (QToolButton *button : {minimize, m_maximize, close})
        layout->addWidget(button, 0, Qt::AlignTop);
    connect(minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(m_maximize, &QToolButton::clicked, this, [this] { isMaximized() ? showNormal() : showMaximized(); });
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    return bar;
}

void QyxMainWin::setStartupFile(const QString &path)
{
    if (m_afterShowDone) {
        m_workArea->openFile(path);
        return;
    }
    m_startupFile = path;
}

void QyxMainWin::showEvent(QShowEvent *event)
{
    FramelessWidget::showEvent(event);
    if (m_afterShowStarted)
        return;
    m_afterShowStarted = true;
    // Nothing of the program is of use without an account: the start goes on once somebody is logged in.
    if (m_userMenu->askLoginIfNot())
        connect(&appSetting()->user, &setting::User::userInfoChanged, this, &QyxMainWin::doSthAfterShow);
    else
        QTimer::singleShot(AfterShowDelay, this, &QyxMainWin::doSthAfterShow);
}

void QyxMainWin::onPublish()
{
    EngineWork *work = m_workArea->currentWork();
    if (!work)
        return;
    const setting::User &user = appSetting()->user;
    if (user.token.isEmpty()) {
        QyxMessageBox("请先登录！", "发布").exec();
        m_userMenu->askLoginIfNot();
        return;
    }
    if (!user.isPhoneSeted) {
        QyxMessageBox("发布作品需要先绑定手机号！", "发布").exec();
        return;
    }
    if (!appSetting()->team.inTeamMode) {
        if (work->isModified() && QyxMessageBox("请先保存草稿再发布！", "发布", true).exec() != 1)
            return;
        m_workArea->saveCurrent();
        // A save that was cancelled or failed leaves changes that the published data would not hold.
        if (m_workArea->currentWork() != work || work->isModified())
            return;
    }
    QyxPublishDialog dialog(work);
    dialog.exec();
}

void QyxMainWin::doSthAfterShow()
{
    if (m_afterShowDone || appSetting()->user.token.isEmpty())
        return;
    m_afterShowDone = true;
    disconnect(&appSetting()->user, &setting::User::userInfoChanged, this, &QyxMainWin::doSthAfterShow);

    if (EngineDraft *draft = EngineDraft::takeRecoveryOffer()) {
        QyxMessageBox question("上次有未保存的草稿，是否恢复？", "提示", true);
        if (question.exec() == 1)
            m_workArea->openDraft(draft);
    }
    const QString file = std::exchange(m_startupFile, QString());
    if (!file.isEmpty())
        m_workArea->openFile(file);
}

void QyxMainWin::onGlobalNetError()
{
    if (m_netErrorBox)
        return;
    QyxMessageBox box("网络请求错误！请检查网络是否链接！");
    m_netErrorBox = &box;
    box.exec();
}

void QyxMainWin::onExitApp()
{
    if (!m_workArea->closeCurrent())
        return;
    QApplication::closeAllWindows();
}

void QyxMainWin::closeEvent(QCloseEvent *event)
{
    if (!m_workArea->closeCurrent()) {
        event->ignore();
        return;
    }
    closePlayWindows();
    // The replay windows and whatever else is up have no life of their own beyond the program's.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible())
            window->close();
    }
    FramelessWidget::closeEvent(event);
}

void QyxMainWin::changeEvent(QEvent *event)
{
    FramelessWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        updateMaximizeButton();
}

void QyxMainWin::updateMaximizeButton()
{
    if (!m_maximize)
        return;
    m_maximize->setIcon(QIcon(isMaximized() ? ":/rc/svgs/huanyuan.svg" : ":/rc/svgs/zuidahua.svg"));
    m_maximize->setToolTip(isMaximized() ? "还原" : "最大化");
}

void QyxMainWin::makePanels()
{
    UILayerListItem::setColorChooser([](const QString &title, QColor &colour) {
        UIColorDialog dialog;
        return dialog.pickColor(title, colour);
    });
    m_layerPanel = new PanelLayer;
    setAppLayerPanel(m_layerPanel);
    m_colorPanel = new PanelColor;
    m_penPanel = new PanelPen;
    m_navigator = new PanelNavigator;

    m_colorGroup = CustomWidget::create("panelGroupColor");
    UI::vbox(0, 0, m_colorGroup)->addWidget(m_penPanel, 1);
    m_layerGroup = CustomWidget::create("panelGroupLayer");
    QVBoxLayout *layerColumn = UI::vbox(0, 0, m_layerGroup);
    layerColumn->addWidget(m_navigator);
    layerColumn->addWidget(m_layerPanel, 1);
}

void QyxMainWin::placePanelColumns()
{
    const setting::Menu &menu = appSetting()->menu;
    // Colour above or below the brushes; the navigator above the layers, while it is shown.
    auto *colorColumn = static_cast<QVBoxLayout *>(m_colorGroup->layout());
    colorColumn->removeWidget(m_colorPanel);
    colorColumn->insertWidget(menu.colorTopOfBrush ? 0 : colorColumn->count(), m_colorPanel);
    m_navigator->setVisible(menu.showNavigator);

    // Each group goes to the side its flag names. Sharing a side, the colours stand at the window's edge and the
    // layers next to the work.
    for (CustomWidget *column : {m_leftColumn, m_rightColumn}) {
        auto *row = static_cast<QHBoxLayout *>(column->layout());
        row->removeWidget(m_colorGroup);
        row->removeWidget(m_layerGroup);
    }
    auto *left = static_cast<QHBoxLayout *>(m_leftColumn->layout());
    auto *right = static_cast<QHBoxLayout *>(m_rightColumn->layout());
    if (menu.colorAndBrushOnRightSide)
        right->addWidget(m_colorGroup);
    else
        left->insertWidget(0, m_colorGroup);
    if (menu.navigatorAndLayerOnRightSide)
        right->insertWidget(0, m_layerGroup);
    else
        left->addWidget(m_layerGroup);
    showPanelColumns();
}

void QyxMainWin::showPanelColumns()
{
    // The panels work on the work in front; beside the start page they have nothing to show.
    const bool work = m_workArea->currentWork() != nullptr;
    for (CustomWidget *column : {m_leftColumn, m_rightColumn})
        column->setVisible(work && column->layout()->count() > 0);
}

void QyxMainWin::onCurrentWorkChanged()
{
    m_toolStrip->setVisible(m_workArea->currentWork());
    showPanelColumns();
    onLayoutChanged();
}

PanelTeam *QyxMainWin::teamPanel() const
{
    return m_teamPanel;
}

void QyxMainWin::onLayoutChanged()
{
    if (!appSetting()->team.inTeamMode) {
        // Later: leaving may start in one of the column's own slots, under a box it opened.
        if (PanelTeam *panel = m_teamPanel) {
            m_teamPanel = nullptr;
            m_body->removeWidget(panel);
            panel->hide();
            panel->deleteLater();
        }
        return;
    }
    // The member places listen to the room's work from the start, so it has to be in front first: a work of one's
    // own that is still open while the room is entered must not get the column.
    const QyxWorkBook *book = m_workArea->currentWorkBook();
    if (m_teamPanel || !book || !book->isTeamMode() || !m_workArea->currentWork())
        return;
    m_teamPanel = new PanelTeam;
    m_body->insertWidget(m_body->indexOf(m_workArea) + 1, m_teamPanel);
}

void QyxMainWin::onShortcut(ShortcutsId id)
{
    switch (id) {
    case ShortcutsId::NewFile:
        m_workArea->startPage()->onNew();
        break;
    case ShortcutsId::OpenFile:
        m_workArea->open();
        break;
    case ShortcutsId::CloseFile:
        m_workArea->closeCurrent();
        break;
    case ShortcutsId::SaveFile:
        m_workArea->saveCurrent();
        break;
    case ShortcutsId::SaveFileAs:
        m_workArea->saveCurrentAs();
        break;
    case ShortcutsId::Redo:
        m_workArea->redo();
        break;
    case ShortcutsId::Undo:
        m_workArea->undo();
        break;
    case ShortcutsId::BrushSettings:
        // Back and forth between the brushes and the settings of the chosen one.
        m_penPanel->switchPageTo(-1);
        break;
    case ShortcutsId::MoveCanvas:
        if ((m_pannedWork = m_workArea->currentWork()))
            m_pannedWork->holdPan(true);
        break;
    default:
        // The tool keys pick their tools while a work is open.
        if (const Tool::ToolId tool = Tool::forShortcut(int(id)); tool != Tool::NoTool && m_workArea->currentWork())
            appTools()->switchTool(tool);
        break;
    }
}

void QyxMainWin::onShortcutReleased(ShortcutsId id)
{
    if (id != ShortcutsId::MoveCanvas)
        return;
    if (EngineWork *work = m_pannedWork.data())
        work->holdPan(false);
    m_pannedWork.clear();
}

// ---- Replay windows

void QyxMainWin::onPlayback()
{
    EngineWork *current = m_workArea->currentWork();
    if (!current || current->isUntitled()) {
        QyxMessageBox("请先保存草稿后再观看回放", "提示").exec();
        return;
    }
    QString error;
    EngineWork *copy = appEngineRuntime()->openWorkFile(current->filePath(), &error, true);
    if (!copy) {
        QyxMessageBox(error.isEmpty() ? QString("打开文件失败！") : error, "提示").exec();
        return;
    }
    // Shown maximised, as the window makes itself.
    (new QyxPlayWin(copy, nullptr))->show();
}

void QyxMainWin::closePlayWindows()
{
    // Each close deletes its window later, which then leaves the registry.
    for (QyxPlayWin *window : QyxPlayWin::windows.values())
        window->close();
}
