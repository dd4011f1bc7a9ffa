#pragma once

#include "widgets/CustomWidget.h"
#include "widgets/Tool.h"

#include <functional>

class QHBoxLayout;
class QPushButton;
class RadioGroup;
class SwitchButton;
class UISliderItem;

/// The base of the option bars, one for each tool that has options: a row of controls above the work area.
///
/// Options that are no brush's parameters live in the bar's own parameter set (params()) under the names each bar
/// gives, so that every slider binds to a parameter the same way.
class Toolbar : public CustomWidget
{
    Q_OBJECT

public:
    static constexpr int Height = 40;

    explicit Toolbar(Tool::ToolId tool, QWidget *parent = nullptr);

    Tool::ToolId tool() const { return m_tool; }

protected:
    QHBoxLayout *row() const { return m_layout; }
    /// Adds the tool's name at the left.
    void addTitle();
    /// A slider with a number field, bound to the number `name` of `params`; the caller gives the range.
    UISliderItem *addSlider(const QString &label, Params *params, const QString &name);
    /// Gives a slider made elsewhere the bar's look.
    static void fitSlider(UISliderItem *item);
    /// Checkable buttons of which one is checked; `changed` gets the index of the one the user checks.
    RadioGroup *addChoice(const QStringList &texts, int checked, std::function<void(int)> changed);
    SwitchButton *addSwitch(const QString &text, bool on, std::function<void(bool)> changed);
    /// A plain button that runs `clicked`; `look` is one of the stylesheet's button names ("btn-tool", "ok",
    /// "cancel").
    QPushButton *addButton(const QString &text, std::function<void()> clicked,
                           const QString &look = QStringLiteral("btn-tool"));
    /// Calls `changed` whenever the number `name` of params() changes.
    void onParam(const QString &name, std::function<void(double)> changed);
    /// Closes the row.
    void finish();

private:
    QHBoxLayout *m_layout;
    const Tool::ToolId m_tool;
};
