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
class ToolbarTransform;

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

/// The option bar of the current tool, in one place above the work area; empty for a tool without options. While the
/// current work runs a transform, its bar shows whatever the tool.
class ToolbarStack : public QWidget
{
    Q_OBJECT

public:
    explicit ToolbarStack(QWidget *parent = nullptr);

    /// The bar of a tool, null for a tool without options. The pen and the eraser have bars of their own; the free
    /// transform's bar shows only while its transform runs.
    Toolbar *toolbar(Tool::ToolId tool) const { return m_bars.value(tool); }
    ToolbarPen *penBar() const;
    ToolbarPen *eraserBar() const;
    /// The bar of the free transform and of a selection's copy or cut.
    ToolbarTransform *transformBar() const;
    /// The bar of a picture or text being placed.
    ToolbarTransform *placePictureBar() const { return m_placePictureBar; }
    /// The shown bar, null when the current tool has none.
    Toolbar *currentToolbar() const;

private:
    void showBar();
    void onTransformRunning(bool runs, bool picture);

    QStackedLayout *m_stack;
    QWidget *m_empty;
    QMap<Tool::ToolId, Toolbar *> m_bars;
    ToolbarTransform *m_placePictureBar;
};
