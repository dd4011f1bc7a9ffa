/*
 * Keeps the current tool and its options and carries them into the current work, which is asked
 * for anew through the work source each time. A switch goes through switchTool, takeUp and
 * engineTool to the work, and is announced only after the work has accepted it. In the other
 * direction, signals of the followed work come back through onWorkTransformRunning, which restores
 * the earlier tool when a free transform ends by itself.
 */
#include "widgets/Tools.h"

#include "engine/EngineWork.h"

#include <QScopedValueRollback>

#include <algorithm>

Tools::Tools()
{
    // For queued connections and signal spies.
    qRegisterMetaType<Tool::ToolId>();
}

void Tools::setCurrentWorkSource(WorkSource source)
{
    m_workSource = std::move(source);
    followCurrentWork();
}

void Tools::followCurrentWork()
{
    EngineWork *work = currentWork();
    // Following the same work again must not repeat the signal below, since listeners treat it as
    // news.
    if (work == m_followed)
        return;
    disconnect(m_transformConnection);
    disconnect(m_textConnection);
    m_followed = work;
    if (work) {
        m_transformConnection = connect(work, &EngineWork::transformRunning, this, &Tools::onWorkTransformRunning);
        m_textConnection = connect(work, &EngineWork::textRequested, this, &Tools::textRequested);
    }
    // The new work's state is sent at once, because its transform may have begun before anyone
    // listened; without a work both flags are false.
    emit transformRunning(work && work->isTransformRunning(), work && work->isPictureTransform());
}

EngineWork *Tools::currentWork() const
{
    return m_workSource ? m_workSource() : nullptr;
}

bool Tools::switchTool(int toolId)
{
    if (!Tool::isTool(toolId) || toolId == m_current)
        return false;
    const auto tool = Tool::ToolId(toolId);
    // The work's signals must be connected before the switch, which may itself start or end a
    // transform.
    followCurrentWork();
    EngineWork *work = currentWork();
    // Read before takeUp, which can change the answer.
    const bool transformRan = work && work->isTransformRunning();
    // The user's switch asks before it drops a painted selection or a running transform.
    if (work && !takeUp(*work, tool, true))
        return false;
    // With the eraser current, choosing the free transform stores the eraser, to return to later.
    // If a transform was already running, the stored tool stays as it was.
    if (tool == Tool::FreeTransform && !transformRan && m_current != Tool::NoTool)
        m_beforeTransform = m_current;
    m_current = tool;
    emit switched(tool);
    return true;
}

bool Tools::takeUp(EngineWork &work, Tool::ToolId tool, bool askFirst)
{
    // A switch may end a transform on its way; that end belongs to the switch.
    const QScopedValueRollback switching(m_switching, true);
    return work.switchTool(engineTool(tool), askFirst);
}

void Tools::takeUpCurrentOrPen(EngineWork &work, bool announce)
{
    // The work is not asked to confirm here. A fallback to the pen is announced even if the caller
    // wanted silence, because the current tool has then changed.
    if (!takeUp(work, m_current, false)) {
        m_current = Tool::Pen;
        takeUp(work, m_current, false);
        announce = true;
    }
    if (announce)
        emit switched(m_current);
}

void Tools::onWorkTransformRunning(bool runs, bool picture)
{
    // An end caused by a switch is left alone, as switchTool sets the current tool itself.
    if (!runs && !m_switching && m_current == Tool::FreeTransform) {
        m_current = m_beforeTransform;
        if (EngineWork *work = currentWork())
            takeUpCurrentOrPen(*work, true);
        else
            emit switched(m_current);
    }
    // Sent last, so that listeners already find the restored tool current.
    emit transformRunning(runs, picture);
}

int Tools::engineTool(Tool::ToolId tool) const
{
    switch (tool) {
    case Tool::Pan:
        return EngineWork::PanTool;
    case Tool::Pen:
        return EngineWork::BrushTool;
    case Tool::Eraser:
        return EngineWork::EraserTool;
    case Tool::LeafPen:
        return EngineWork::LeafPenTool;
    case Tool::Selection:
        return EngineWork::SelectionTool;
    case Tool::FreeTransform:
        return EngineWork::TransformTool;
    case Tool::Bucket:
        return EngineWork::BucketTool;
    case Tool::ColorPick:
        return EngineWork::ColorPickTool;
    case Tool::Shape:
        // Shape, canvas rotation and magnifier each stand for several engine tools; the stored
        // choice picks one.
        switch (m_shapeKind) {
        case Tool::Line:
            return EngineWork::LineTool;
        case Tool::Ellipse:
            return EngineWork::EllipseTool;
        case Tool::Rectangle:
            break;
        }
        return EngineWork::RectangleTool;
    case Tool::RotateCanvas:
        return m_rotationSnaps ? EngineWork::SnapRotateTool : EngineWork::RotateTool;
    case Tool::Magnifier:
        return m_magnifierZoomsIn ? EngineWork::ZoomInTool : EngineWork::ZoomOutTool;
    case Tool::Text:
        return EngineWork::TextTool;
    case Tool::NoTool:
        break;
    }
    return EngineWork::NoTool;
}

void Tools::applyToCurrentWork()
{
    followCurrentWork();
    EngineWork *work = currentWork();
    if (!work)
        return;
    // Set even when no tool is current, so the work has the option before any tool is taken up.
    work->setLeafPenSubtract(m_leafPenSubtracts);
    if (m_current != Tool::NoTool)
        takeUpCurrentOrPen(*work, false);
}

void Tools::onCurrentWorkChanged(bool isNew)
{
    if (isNew && m_current != Tool::Pen) {
        if (EngineWork *work = currentWork())
            work->setLeafPenSubtract(m_leafPenSubtracts);
        // A successful switch has already handed the tool over; a refused one falls through, and
        // the work gets the tool that stayed current.
        if (switchTool(Tool::Pen))
            return;
    }
    applyToCurrentWork();
}

void Tools::setShapeKind(Tool::ShapeKind kind)
{
    if (kind == m_shapeKind)
        return;
    m_shapeKind = kind;
    applyChoice(Tool::Shape);
}

void Tools::setMagnifierZoomIn(bool zoomIn)
{
    if (zoomIn == m_magnifierZoomsIn)
        return;
    m_magnifierZoomsIn = zoomIn;
    applyChoice(Tool::Magnifier);
}

void Tools::setRotationSnaps(bool snaps)
{
    if (snaps == m_rotationSnaps)
        return;
    m_rotationSnaps = snaps;
    applyChoice(Tool::RotateCanvas);
}

void Tools::setLeafPenSubtract(bool subtract)
{
    if (subtract == m_leafPenSubtracts)
        return;
    m_leafPenSubtracts = subtract;
    if (EngineWork *work = currentWork())
        work->setLeafPenSubtract(subtract);
    emit optionsChanged();
}

void Tools::setStabilizerLevel(int level)
{
    // Clamped before the comparison: 20 becomes 15, and a second 20 then counts as no change.
    level = std::clamp(level, 0, MaxStabilizerLevel);
    if (level == m_stabilizerLevel)
        return;
    m_stabilizerLevel = level;
    EngineWork::setStabilizerLevel(level);
    emit optionsChanged();
}

void Tools::applyChoice(Tool::ToolId affected)
{
    // The engine needs telling only if the affected tool is in use. Otherwise the choice waits: a
    // shape kind set while the pen is current is read by engineTool at the next switch to shapes.
    if (m_current == affected)
        applyToCurrentWork();
    emit optionsChanged();
}

Tools *appTools()
{
    static Tools *const tools = new Tools;
    return tools;
}
