/*
 * Builds the column of tool buttons and the stack of option bars, both keyed by tool id. Neither
 * keeps a current tool of its own: a click asks the registry to switch, and the registry's signal
 * makes both read the result. The stack also listens for transforms, which take precedence over
 * the tool when it picks a bar.
 */
#include "widgets/ToolStrip.h"

#include "engine/EngineWork.h"
#include "services/Shortcuts.h"
#include "widgets/ToolShortcuts.h"
#include "widgets/ToolbarBucket.h"
#include "widgets/ToolbarChoices.h"
#include "widgets/ToolbarLeafPen.h"
#include "widgets/ToolbarPen.h"
#include "widgets/ToolbarSelection.h"
#include "widgets/ToolbarText.h"
#include "widgets/ToolbarTransform.h"
#include "widgets/Tools.h"
#include "widgets/UI.h"

#include <QButtonGroup>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

ToolStrip::ToolStrip(QWidget *parent)
    : CustomWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setObjectName("toolStrip");
    QVBoxLayout *layout = UI::vbox(4, 6, 4, 6, 4, this);
    // Unchecking all must stay possible, for a current tool without a button.
    m_group->setExclusive(false);
    for (const Tool::ToolId tool : Tool::stripTools()) {
        auto *button = new QToolButton;
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFixedSize(ButtonSize, ButtonSize);
        button->setIconSize(QSize(24, 24));
        button->setIcon(QIcon(Tool::iconPath(tool)));
        button->setObjectName(QStringLiteral("tool%1").arg(int(tool)));
        // The tool id doubles as the button id, so idClicked below delivers the tool itself.
        m_group->addButton(button, tool);
        m_buttons.insert(tool, button);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    refreshToolTips();
    connect(appShortcuts(), &Shortcuts::shortcutsChanged, this, &ToolStrip::refreshToolTips);

    // In a group that is not exclusive, a click on the checked button unchecks it. Showing the
    // current tool again after the switch also repairs that case.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int tool) {
        appTools()->switchTool(tool);
        // A refused tool must not look picked.
        showCurrent(appTools()->currentTool());
    });
    connect(appTools(), &Tools::switched, this, &ToolStrip::showCurrent);
    // The signal reports later switches only, so the tool that is current now has to be shown by
    // hand.
    showCurrent(appTools()->currentTool());
}

void ToolStrip::refreshToolTips()
{
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setToolTip(toolToolTip(it.key()));
}

void ToolStrip::showCurrent(Tool::ToolId tool)
{
    // setChecked does not cause idClicked, so updating the buttons cannot start another switch.
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setChecked(it.key() == tool);
}

ToolbarStack::ToolbarStack(QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_empty(new QWidget)
    , m_placePictureBar(new ToolbarTransform(true))
{
    setFixedHeight(Toolbar::Height);
    m_empty->setFixedHeight(Toolbar::Height);
    m_stack->addWidget(m_empty);
    for (Toolbar *bar :
         std::initializer_list<Toolbar *>{new ToolbarPen(Tool::Pen), new ToolbarPen(Tool::Eraser), new ToolbarLeafPen,
                                          new ToolbarBucket, new ToolbarShape, new ToolbarRotate, new ToolbarMagnifier,
                                          new ToolbarSelection, new ToolbarText, new ToolbarTransform(false)}) {
        // Each bar is filed under the tool it reports itself. ToolbarPen appears twice, once for
        // the pen and once for the eraser.
        m_bars.insert(bar->tool(), bar);
        m_stack->addWidget(bar);
    }
    // Stays out of m_bars, so toolbar() does not return it; showBar picks it through its own
    // member.
    m_stack->addWidget(m_placePictureBar);
    connect(appTools(), &Tools::switched, this, &ToolbarStack::showBar);
    connect(appTools(), &Tools::transformRunning, this, &ToolbarStack::onTransformRunning);
    showBar();
}

ToolbarPen *ToolbarStack::penBar() const
{
    // The cast relies on the constructor having filed a ToolbarPen under this id; the same goes
    // for the eraser below.
    return static_cast<ToolbarPen *>(m_bars.value(Tool::Pen));
}

ToolbarPen *ToolbarStack::eraserBar() const
{
    return static_cast<ToolbarPen *>(m_bars.value(Tool::Eraser));
}

Toolbar *ToolbarStack::currentToolbar() const
{
    // The empty page is a plain QWidget, so the cast turns it into null.
    return qobject_cast<Toolbar *>(m_stack->currentWidget());
}

ToolbarTransform *ToolbarStack::transformBar() const
{
    return static_cast<ToolbarTransform *>(m_bars.value(Tool::FreeTransform));
}

void ToolbarStack::showBar()
{
    // A running transform keeps its bar whatever the tool, so that it can always be confirmed or cancelled.
    if (EngineWork *work = appTools()->currentWork(); work && work->isTransformRunning()) {
        m_stack->setCurrentWidget(work->isPictureTransform() ? m_placePictureBar : transformBar());
        return;
    }
    // The free transform's bar has nothing to act on once its transform has ended.
    const Tool::ToolId tool = appTools()->currentTool();
    // A tool without a bar, such as Pan, gives null here and so leads to the empty page.
    Toolbar *bar = tool == Tool::FreeTransform ? nullptr : m_bars.value(tool);
    m_stack->setCurrentWidget(bar ? static_cast<QWidget *>(bar) : m_empty);
}

void ToolbarStack::onTransformRunning(bool runs, bool picture)
{
    // showStart runs only when a transform begins, and before its bar is raised. showBar then asks
    // the work itself whether a transform runs, so the same call serves the end as well.
    if (runs)
        (picture ? m_placePictureBar : transformBar())->showStart();
    showBar();
}
