#pragma once

#include "panels/Panel.h"

#include <QColor>
#include <QList>

class ColorPicker;
class CustomMenu;
class ForeBackColorSwitchButton;
class QVBoxLayout;
class UIFoldableColorGroup;
class UIHsvSliders;

namespace setting {
class ColorGroup;
}

/// The colour panel: the wheel page (wheel, fore- and background swatch, HSV sliders and the groups chosen for it)
/// and the palette page (every colour group, with adding and deleting). Every colour chosen here, whatever it came
/// from, goes through setCurrentColor, which brings the other controls into step, stores it as the foreground or
/// background colour and hands it to the brushes.
class PanelColor : public Panel
{
    Q_OBJECT

public:
    explicit PanelColor(QWidget *parent = nullptr);
    ~PanelColor() override;

    /// Each flag names the control the colour came from, which is not written back.
    void setCurrentColor(QColor color, bool fromPicker, bool fromSliders, bool fromForeBack);

    ColorPicker *wheel() const { return m_wheel; }
    ForeBackColorSwitchButton *foreBack() const { return m_foreBack; }
    UIHsvSliders *hsvSliders() const { return m_hsvSliders; }
    UIFoldableColorGroup *wheelMemoryGroup() const { return m_wheelMemoryGroup; }
    const QList<UIFoldableColorGroup *> &wheelGroups() const { return m_wheelGroups; }
    const QList<UIFoldableColorGroup *> &paletteGroups() const { return m_paletteGroups; }
    CustomMenu *menu() const { return m_menu; }

public slots:
    void switchPageTo(int id) override;
    void onSettingChanged();
    void onColorCardChecked(QColor color);
    void createNewColor();
    void createNewColorGroup();
    void removeColorGroup();

private:
    QWidget *buildPageBar();
    CustomMenu *buildMenu();
    void buildWheelArea(QVBoxLayout *layout);
    void onPickNewColor(int rgba);
    void addWheelColor();
    /// Asks for a group of the user's own when there is none yet; false when the user declined.
    bool ensureOwnGroup();
    void appendColor(int groupIndex, const QColor &color);
    UIFoldableColorGroup *makeGroupWidget(setting::ColorGroup *group, int mode, QVBoxLayout *layout,
                                          QList<UIFoldableColorGroup *> &list);

    ColorPicker *m_wheel = nullptr;
    ForeBackColorSwitchButton *m_foreBack = nullptr;
    UIHsvSliders *m_hsvSliders = nullptr;
    UIFoldableColorGroup *m_wheelMemoryGroup = nullptr;
    QList<UIFoldableColorGroup *> m_wheelGroups;
    QVBoxLayout *m_wheelGroupsLayout = nullptr;
    QList<UIFoldableColorGroup *> m_paletteGroups;
    QVBoxLayout *m_paletteGroupsLayout = nullptr;
    QWidget *m_wheelPage = nullptr;
    QWidget *m_palettePage = nullptr;
    CustomMenu *m_menu = nullptr;
};
