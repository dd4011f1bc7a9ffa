/*
 * Keeps one set of layer controls for each open book and shows the set of the book in front. The
 * workspace's signals drive it: a new book gets its controls built and put on the stack, a change
 * to a known book raises them, and a closing book has them deleted. The stack holds the widgets,
 * while a map from book to controls finds them. Tool buttons and outside callers share the same
 * slots, which pass the command to the current book's controls. The enabled state is worked out
 * afresh whenever the work, its lock or the playback changes.
 */
#include "panels/PanelLayer.h"

#include "engine/EngineWork.h"
#include "panels/PanelLayerImpl.h"
#include "panels/PanelTeamLayerImpl.h"
#include "services/Setting.h"
#include "widgets/CustomWidget.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

PanelLayer::PanelLayer(QWidget *parent)
    : Panel(parent)
{
    setFixedWidth(220);
    QVBoxLayout *layout = UI::vbox(0, 0, this);
    m_stack = new QStackedWidget;
    layout->addWidget(m_stack, 1);

    m_tools = CustomWidget::create("bottom");
    m_tools->setFixedHeight(35);
    QHBoxLayout *row = UI::hbox(0, 1, 10, 0, 10, m_tools);
    row->addStretch();
    using Slot = void (PanelLayer::*)();
    // The order here is the order in the row and in m_buttons, so toolButtons() changes with it.
    const std::pair<const char *, Slot> tools[] = {
        {":/rc/svgs/xinjiantuceng.svg", &PanelLayer::onCreateNewLayer},
        {":/rc/svgs/fuzhi.svg", &PanelLayer::onCopyLayer},
        {":/rc/svgs/xiangxiahebing.svg", &PanelLayer::onMergeLayer},
        {":/rc/svgs/xiangpi.svg", &PanelLayer::onClearLayer},
        {":/rc/svgs/shanchu.svg", &PanelLayer::onDeleteLayer},
    };
    for (const auto &[icon, slot] : tools) {
        QPushButton *button = toolButton(icon);
        connect(button, &QPushButton::clicked, this, slot);
        row->addWidget(button);
        m_buttons << button;
    }
    layout->addWidget(m_tools, 0);

    // Connected only when the workspace exists by now; a panel made before it would get no
    // controls through these signals.
    if (Workspace *workspace = appWorkspace()) {
        connect(workspace, &Workspace::currentWorkChanged, this, &PanelLayer::onWorkChanged);
        connect(workspace, &Workspace::prepareCloseWork, this, &PanelLayer::onPrepareCloseWork);
    }
    connect(&appSetting()->runTime, &setting::RunTime::animationPlaying, this, &PanelLayer::onAnimationPlaying);
    applyEnabled();
}

PanelLayer::~PanelLayer()
{
    // The menu bar must not reach a panel that is gone.
    if (appLayerPanel() == this)
        setAppLayerPanel(nullptr);
}

PanelLayerImpl *PanelLayer::controlsOf(QObject *book) const
{
    return m_impls.value(book);
}

PanelLayerImpl *PanelLayer::currentControls() const
{
    Workspace *workspace = appWorkspace();
    QObject *book = workspace ? workspace->currentBook() : nullptr;
    return book ? m_impls.value(book) : nullptr;
}

void PanelLayer::onWorkChanged(bool isNew)
{
    Workspace *workspace = appWorkspace();
    QObject *book = workspace ? workspace->currentBook() : nullptr;
    if (!book)
        return;
    if (isNew) {
        EngineWork *work = workspace->currentWork();
        PanelLayerImpl *impl = workspace->isTeamBook(book) ? new PanelTeamLayerImpl(book, work, nullptr)
                                                           : new PanelLayerImpl(book, work, nullptr);
        impl->build();
        m_stack->addWidget(impl);
        m_stack->setCurrentWidget(impl);
        // Controls made earlier for the same page would otherwise stay in the stack unreachable.
        if (PanelLayerImpl *earlier = m_impls.value(book)) {
            // The new controls are already in front, so taking the earlier ones out does not
            // change the visible page. removeWidget() does not delete, hence deleteLater().
            m_stack->removeWidget(earlier);
            earlier->deleteLater();
        }
        m_impls.insert(book, impl);
        if (work)
            connect(work, &EngineWork::lockLayerOpt, this, &PanelLayer::onLockLayerOpt, Qt::UniqueConnection);
    } else if (PanelLayerImpl *impl = m_impls.value(book)) {
        m_stack->setCurrentWidget(impl);
    }
    applyEnabled();
}

void PanelLayer::onPrepareCloseWork(QObject *book)
{
    // Taken out of the map first, so that currentControls() cannot find controls that are being
    // destroyed. A book without controls gives null.
    const QPointer<PanelLayerImpl> impl = m_impls.take(book);
    if (!impl)
        return;
    m_stack->removeWidget(impl);
    delete impl.data();
}

void PanelLayer::onLockLayerOpt(bool)
{
    // A lock of a work in the background counts once that work is in front; the current work's own flag says it.
    applyEnabled();
}

void PanelLayer::onAnimationPlaying(bool)
{
    applyEnabled();
}

// Both conditions are read anew, because the end of one need not lift the other: when playback
// stops while the work is still locked, the panel stays disabled.
void PanelLayer::applyEnabled()
{
    Workspace *workspace = appWorkspace();
    EngineWork *work = workspace && workspace->currentBook() ? workspace->currentWork() : nullptr;
    const bool enabled = !appSetting()->runTime.isPlayingAnimation && !(work && work->isLayerOptLocked());
    m_stack->setEnabled(enabled);
    m_tools->setEnabled(enabled);
}

void PanelLayer::onCreateNewLayer()
{
    if (PanelLayerImpl *impl = currentControls())
        impl->createNewLayer();
}

void PanelLayer::onCopyLayer()
{
    if (PanelLayerImpl *impl = currentControls())
        impl->copyLayer();
}

void PanelLayer::onDeleteLayer()
{
    if (PanelLayerImpl *impl = currentControls())
        impl->deleteLayer();
}

void PanelLayer::onClearLayer()
{
    if (PanelLayerImpl *impl = currentControls())
        impl->clearLayer();
}

void PanelLayer::onMergeLayer()
{
    if (PanelLayerImpl *impl = currentControls())
        impl->mergeLayer();
}

// This command, both flips and renaming have no button in the tool row; they arrive as
// LayerCommands calls.
void PanelLayer::onAutoChange()
{
    if (PanelLayerImpl *impl = currentControls())
        impl->autoChange();
}

void PanelLayer::onFlipH()
{
    if (PanelLayerImpl *impl = currentControls())
        impl->flipH();
}

void PanelLayer::onFlipV()
{
    if (PanelLayerImpl *impl = currentControls())
        impl->flipV();
}

void PanelLayer::onRenameLayer()
{
    // The rename dialog runs an event loop in which the work may close and onPrepareCloseWork()
    // delete impl, so nothing here may use it after the call.
    if (PanelLayerImpl *impl = currentControls())
        impl->renameLayer();
}
