#pragma once

#include "panels/Panel.h"

#include <QPointer>

class CustomMenu;
class CustomWidget;
class Params;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class RadioGroup;
class UIFoldablePenBoxGroup;
class UIPenButton;
class UIPenShape;
class UISettingItemBox;

/// The brush panel: the brush list with three quick sliders, and every setting of the current brush.
///
/// All controls of both pages work on a mirror of the current brush's parameters owned by the panel; one slot forwards
/// each change of the mirror to the brush, and loading a brush fills the mirror without forwarding anything. Only the
/// shape and texture pictures go to the brush directly.
class PanelPen : public Panel
{
    Q_OBJECT

public:
    explicit PanelPen(QWidget *parent = nullptr);
    ~PanelPen() override;

    Params *brushParams() const { return m_brushParams; }
    UIFoldablePenBoxGroup *penBoxGroup() const { return m_penBoxGroup; }
    QStackedWidget *pages() const { return m_pages; }
    RadioGroup *pageGroup() const { return m_pageGroup; }
    QPushButton *menuButton() const { return m_menuButton; }
    UISettingItemBox *smallWidthBox() const { return m_smallWidthBox; }
    UISettingItemBox *smallWidthPercentBox() const { return m_smallWidthPercentBox; }
    UISettingItemBox *smallBrushFlowBox() const { return m_smallBrushFlowBox; }
    UISettingItemBox *smallBrushFlowPercentBox() const { return m_smallBrushFlowPercentBox; }
    QPushButton *shapeButton() const { return m_shapeButton; }
    QPushButton *textureButton() const { return m_textureButton; }
    UIPenShape *shapePicker() const { return m_shapePicker; }
    UIPenShape *texturePicker() const { return m_texturePicker; }
    QScrollArea *settingScroll() const { return m_settingScroll; }
    /// The jump buttons of the settings page, in their order.
    QList<QPushButton *> jumpButtons() const { return m_jumpButtons; }
    /// The sections the jump buttons scroll to, in the same order.
    QList<QWidget *> jumpTargets() const { return m_jumpTargets; }

    /// The brush menu, the settings menu or the list menu, by the selected brush and the page.
    void updateMenu();

public slots:
    /// A negative id toggles between the two pages.
    void switchPageTo(int id) override;
    void resetParams(UIPenButton *button);
    void onParamChangedF(const QString &name, double newVal, double oldVal);
    /// One step of the size table up (`step` > 0) or down.
    void onIncBrushSize(int step);

private:
    CustomWidget *buildHeader();
    CustomWidget *buildBrushPage();
    CustomWidget *buildSettingPage();
    QCheckBox *createCheckBox(const QString &label, const QString &key);
    CustomWidget *createSwitchRow(const QString &label, const QString &key);

    CustomMenu *builtInMenu();
    CustomMenu *settingMenu();
    CustomMenu *listMenu();
    void addMenuRow(CustomMenu *menu, const QString &text, void (UIFoldablePenBoxGroup::*slot)());
    void onPictureChosen(bool shape, const QString &path, bool builtIn);
    void onParamChangedS(const QString &name, const QString &newVal);
    void onPressMethodChanged(double value);
    void jumpTo(int index);
    void followScrollBar(int value);

    RadioGroup *m_pageGroup = nullptr;
    QPushButton *m_menuButton = nullptr;
    QStackedWidget *m_pages = nullptr;
    Params *m_brushParams;
    UIFoldablePenBoxGroup *m_penBoxGroup = nullptr;
    bool m_resetting = false;
    bool m_followScroll = true;
    bool m_syncingWidth = false;
    UISettingItemBox *m_smallWidthBox = nullptr;
    UISettingItemBox *m_smallWidthPercentBox = nullptr;
    UISettingItemBox *m_smallBrushFlowBox = nullptr;
    UISettingItemBox *m_smallBrushFlowPercentBox = nullptr;

    CustomMenu *m_builtInMenu = nullptr;
    CustomMenu *m_settingMenu = nullptr;
    CustomMenu *m_listMenu = nullptr;

    QComboBox *m_pressMethod = nullptr;
    QPushButton *m_shapeButton = nullptr;
    QPushButton *m_textureButton = nullptr;
    /// Menus of the picture buttons, which do not own them.
    UIPenShape *m_shapePicker = nullptr;
    UIPenShape *m_texturePicker = nullptr;
    QScrollArea *m_settingScroll = nullptr;
    QList<QPushButton *> m_jumpButtons;
    QList<QWidget *> m_jumpTargets;
};
