#pragma once

#include <QMenuBar>

class CustomMenu;
class LayerCommands;
enum class ShortcutsId : int;

/// The menu bar of the main window's title row: 文件 图像 图层 滤镜 窗口 帮助. Every command ends in the workspace, the
/// settings, the layer panel or one of the menus' dialogs. The menus follow the two modes, painting alone and in a
/// room, and the shortcut table: they are rebuilt when either changes.
class QyxMenuBar : public QMenuBar
{
    Q_OBJECT

public:
    explicit QyxMenuBar(QWidget *parent = nullptr);

    void createImageMenu();
    void createLayerMenu();
    void createFilterMenu();
    void createWindowMenu();

    CustomMenu *fileMenu() const { return m_fileMenu; }
    CustomMenu *recentMenu() const { return m_recentMenu; }
    CustomMenu *exportMenu() const { return m_exportMenu; }
    CustomMenu *imageMenu() const { return m_imageMenu; }
    CustomMenu *layerMenu() const { return m_layerMenu; }
    CustomMenu *filterMenu() const { return m_filterMenu; }
    CustomMenu *windowMenu() const { return m_windowMenu; }
    CustomMenu *helpMenu() const { return m_helpMenu; }

public slots:
    void createFileMenu();
    void createHelpMenu();
    void createRecentOpens();
    void imageSize();
    void canvasSize();
    void flipHCanvas();
    void flipVCanvas();
    void flipCW90Canvas();
    void flipCCW90Canvas();
    void flipCanvas();

private:
    /// Makes the top menu on the first call and adds it to the bar; clears it on later calls.
    CustomMenu *topMenu(CustomMenu *&menu, const QString &title);
    void addPersonalFileRows();
    void addRoomFileRows();
    void fillExportMenu(bool withAnimation);
    void onShortcutsChanged(ShortcutsId id);
    /// A layer command of the layer panel behind the guards; `tells` says whether a locked layer operation is
    /// refused with a message or passed over silently.
    void runLayerCommand(void (LayerCommands::*command)(), bool tells);
    void flipWhole(int mode, bool guarded);

    CustomMenu *m_fileMenu = nullptr;
    CustomMenu *m_recentMenu = nullptr;
    CustomMenu *m_exportMenu = nullptr;
    CustomMenu *m_imageMenu = nullptr;
    CustomMenu *m_layerMenu = nullptr;
    CustomMenu *m_filterMenu = nullptr;
    CustomMenu *m_windowMenu = nullptr;
    /// Built once; kept only so that tests can reach it.
    CustomMenu *m_helpMenu = nullptr;
};
