#pragma once

#include "widgets/CustomWidget.h"
#include "widgets/Tool.h"

#include <QMap>
#include <QWidget>

class QButtonGroup;
class QStackedLayout;
class QToolButton;
class Toolbar;
class ToolbarPen;

/// The column of tool buttons beside the work area. A click makes the button's tool current; the checked button
/// follows the registry's current tool.
class ToolStrip : public CustomWidget
{
    Q_OBJECT

public:
    static constexpr int ButtonSize = 36;

    explicit ToolStrip(QWidget *parent = nullptr);

    /// Null for a tool without a button.
    QToolButton *button(Tool::ToolId tool) const { return m_buttons.value(tool); }

public slots:
    /// Reads the tools' keys again, after the user changed the shortcuts.
    void refreshToolTips();

private:
    void showCurrent(Tool::ToolId tool);

    QButtonGroup *m_group;
    QMap<Tool::ToolId, QToolButton *> m_buttons;
};

/// The option bar of the current tool, in one place above the work area; empty for a tool without options.
class ToolbarStack : public QWidget
{
    Q_OBJECT

public:
    explicit ToolbarStack(QWidget *parent = nullptr);

    /// The bar of a tool, null for a tool without options. The pen and the eraser have bars of their own.
    Toolbar *toolbar(Tool::ToolId tool) const { return m_bars.value(tool); }
    ToolbarPen *penBar() const;
    ToolbarPen *eraserBar() const;
    /// The shown bar, null when the current tool has none.
    Toolbar *currentToolbar() const;

private:
    void showBar(Tool::ToolId tool);

    QStackedLayout *m_stack;
    QWidget *m_empty;
    QMap<Tool::ToolId, Toolbar *> m_bars;
};
