#pragma once

#include "widgets/FramelessWidget.h"

#include <QPointer>

class CustomWidget;
class EngineWork;
class PanelColor;
class PanelLayer;
class PanelNavigator;
class PanelPen;
class PanelTeam;
class QHBoxLayout;
class QToolButton;
class QyxMenuBar;
class QyxMessageBox;
class QyxWorkArea;
class UIUserMenu;
class ToolStrip;
class ToolbarStack;
enum class ShortcutsId : int;

/// The main window: the title bar with the tabs, the tool strip and the current tool's options around the work area,
/// and the columns where the side panels go.
class QyxMainWin : public FramelessWidget
{
    Q_OBJECT

public:
    explicit QyxMainWin(QWidget *parent = nullptr);
    ~QyxMainWin() override;

    /// A file to open once the window has been shown, as the command line or another instance hands it over. While
    /// the window is up already it opens at once.
    void setStartupFile(const QString &path);

    QyxWorkArea *workArea() const { return m_workArea; }
    ToolStrip *toolStrip() const { return m_toolStrip; }
    ToolbarStack *toolbars() const { return m_toolbars; }
    QyxMenuBar *menuBar() const { return m_menuBar; }
    UIUserMenu *userMenu() const { return m_userMenu; }
    /// The columns of the side panels, left and right of the work area; hidden while empty.
    CustomWidget *leftPanelColumn() const { return m_leftColumn; }
    CustomWidget *rightPanelColumn() const { return m_rightColumn; }
    PanelLayer *layerPanel() const { return m_layerPanel; }
    PanelColor *colorPanel() const { return m_colorPanel; }
    PanelPen *penPanel() const { return m_penPanel; }
    PanelNavigator *navigatorPanel() const { return m_navigator; }
    /// The room's column; null outside a room.
    PanelTeam *teamPanel() const;

public slots:
    /// Once after the first show: offers the newest unsaved draft for recovery, then opens the start-up file.
    void doSthAfterShow();
    void onGlobalNetError();
    /// Closes the current work, asking to save it; a cancel keeps the program running. Then every top-level window
    /// closes, so that the program ends.
    void onExitApp();
    /// Puts the panel columns on the sides the settings name.
    void placePanelColumns();
    /// Publishes the current work: only for a signed-in user with a bound phone, and outside a room only once the
    /// work is saved.
    void onPublish();
    /// In a room the window shows the room's column beside the work, made once the room's work is in front; outside
    /// a room it goes.
    void onLayoutChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *makeTitleBar();
    void giveToolbarsTheirBrushes();
    void onShortcut(ShortcutsId id);
    void onShortcutReleased(ShortcutsId id);
    void onCurrentWorkChanged();
    void updateMaximizeButton();
    void makePanels();
    void showPanelColumns();

    QyxWorkArea *m_workArea;
    ToolStrip *m_toolStrip;
    ToolbarStack *m_toolbars;
    QyxMenuBar *m_menuBar = nullptr;
    UIUserMenu *m_userMenu = nullptr;
    QToolButton *m_publish = nullptr;
    QHBoxLayout *m_body = nullptr;
    CustomWidget *m_leftColumn;
    CustomWidget *m_rightColumn;
    PanelLayer *m_layerPanel = nullptr;
    PanelColor *m_colorPanel = nullptr;
    PanelPen *m_penPanel = nullptr;
    PanelNavigator *m_navigator = nullptr;
    QPointer<PanelTeam> m_teamPanel;
    /// The colour panel over or under the brush panel.
    CustomWidget *m_colorGroup = nullptr;
    /// The navigator over the layer panel.
    CustomWidget *m_layerGroup = nullptr;
    QToolButton *m_maximize = nullptr;
    QPointer<QyxMessageBox> m_netErrorBox;
    /// The work that the held pan key pans, which hears of the key's release even when another came to the front.
    QPointer<EngineWork> m_pannedWork;
    QString m_startupFile;
    bool m_afterShowStarted = false;
    bool m_afterShowDone = false;
    bool m_exiting = false;

    // ---- Replay of the saved work: QyxMainWin.cpp, "Replay windows"
public slots:
    /// Opens a replay window on a fresh copy of the current work's saved document. Nothing is saved: what was
    /// changed since the last save is not part of the replay. A work that has no document yet gets a notice instead.
    void onPlayback();

private:
    /// The replay windows live beside the main window; they go when it closes.
    void closePlayWindows();
};
