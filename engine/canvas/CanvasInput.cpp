#include "engine/canvas/CanvasCursors.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/StrokeBuilder.h"
#include "engine/util/ImageUtils.h"
#include "services/PenProximity.h"

#include <QMouseEvent>

#include <cmath>

namespace {

constexpr double NoPressure = -1;

/// The magnifier's zoom amount is 1 for a drag of this many points.
constexpr double MagnifierDragPoints = 4 * 500;

QPointF wholePixels(const QPointF &position)
{
    return {std::floor(position.x() + 0.5), std::floor(position.y() + 0.5)};
}

} // namespace

bool CoreFunctionWidget::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Enter || type == QEvent::Leave) && !isReplayWork()) {
        m_pointer.inside = type == QEvent::Enter;
        // A canvas that appears under the pointer, or comes back from under a dialog, hears of the pointer first by
        // this enter: the brush cursor belongs where it says, not where the pointer was last seen.
        if (const auto *enter = dynamic_cast<QEnterEvent *>(event))
            placePointer(wholePixels(enter->localPos()));
        else if (type == QEvent::Leave)
            m_pointer.placed = false;
        if (!m_loading)
            requestUpdate();
    } else if (type >= QEvent::MouseButtonPress && type <= QEvent::MouseMove && takesInput()) {
        handleMouseEvent(static_cast<QMouseEvent *>(event));
    }
    return QOpenGLWidget::event(event);
}

void CoreFunctionWidget::handleMouseEvent(QMouseEvent *event)
{
    const QPointF position = wholePixels(event->localPos());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (!PenProximity::isNear())
            pressPointer(event, InputDevice::Mouse, event->button(), position, NoPressure);
        break;
    case QEvent::MouseMove:
        movePointer(event, InputDevice::Mouse, event->buttons(), position, NoPressure);
        break;
    case QEvent::MouseButtonRelease:
        releasePointer(event, InputDevice::Mouse, event->button(), position, NoPressure);
        break;
    default:
        if (m_viewMode == CanvasViewMode::Magnifier)
            zoomStepAt(s_magnifierZoomsIn, position.x(), position.y());
        break;
    }
}

void CoreFunctionWidget::tabletEvent(QTabletEvent *event)
{
    if (!takesInput())
        return;
    const double pressure = event->pressure() * StrokeBuilder::FullPressure;
    if (event->type() == QEvent::TabletPress)
        pressPointer(event, InputDevice::Pen, event->button(), event->posF(), pressure);
    else if (event->type() == QEvent::TabletMove)
        movePointer(event, InputDevice::Pen, event->buttons(), event->posF(), pressure);
    else if (event->type() == QEvent::TabletRelease)
        releasePointer(event, InputDevice::Pen, event->button(), event->posF(), pressure);
}

void CoreFunctionWidget::wheelEvent(QWheelEvent *event)
{
    const QPointF position = event->position();
    if (const int delta = event->angleDelta().y())
        zoomStepAt(delta > 0, int(position.x()), int(position.y()));
}

bool CoreFunctionWidget::takesInput() const
{
    if (!m_documentSetUp || isReplayWork())
        return false;
    // A stroke begun while the layers were read goes on to its end.
    return !m_loading || m_pointer.device != InputDevice::None || paintsWhileOpening();
}

bool CoreFunctionWidget::paintsWhileOpening() const
{
    // The stroke's merge reads the current layer only. Picking a colour, the bucket, the selection, the views and the
    // transforms read or show the other layers, and wait for them.
    return currentLayerIsIn() && m_viewMode == CanvasViewMode::None && m_scene->toolKind == CanvasToolKind::Paint
           && brushType() != DrawLine::PAINT_POT && !isPaintingSelection();
}

void CoreFunctionWidget::pressPointer(QEvent *event, InputDevice device, Qt::MouseButton button,
                                      const QPointF &position, double pressure)
{
    setMouseTracking(false);
    placePointer(position);
    if (m_pointer.device != InputDevice::None || (m_loading && button != Qt::LeftButton))
        return;

    m_pointer.device = device;
    m_pointer.button = button;
    m_pointer.rightButtonPick = button == Qt::RightButton && m_scene->toolKind == CanvasToolKind::Paint
                                && m_viewMode == CanvasViewMode::None && brushType() != DrawLine::PAINT_POT;
    if (m_pointer.rightButtonPick)
        setCursor(toolCursor(ToolCursor::ColorPick));
    beginStroke(position.x(), position.y(), pressure);
    requestUpdate();
    event->accept();
}

void CoreFunctionWidget::movePointer(QEvent *event, InputDevice device, Qt::MouseButtons held, const QPointF &position,
                                     double pressure)
{
    placePointer(position);
    if (m_pointer.device == device && (held & m_pointer.button)) {
        moveStroke(position.x(), position.y(), pressure);
        event->accept();
    }
    requestUpdate();
}

void CoreFunctionWidget::releasePointer(QEvent *event, InputDevice device, Qt::MouseButton button,
                                        const QPointF &position, double pressure)
{
    setMouseTracking(true);
    placePointer(wholePixels(position));
    if (m_pointer.device == device && m_pointer.button == button) {
        // A stroke made while the layers come in is painted once they are all in: its pixels are then those of the
        // same stroke on the whole work.
        if (m_layerReader && isStrokeRunning()) {
            const ContextUseGuard context(this); // sets the shared view up for this canvas
            m_releaseWhenOpen = PendingRelease{m_view->mapToCanvas(position.x(), position.y()), pressure};
        } else {
            endStroke(position.x(), position.y(), pressure);
        }
        event->accept();
        endPress();
    }
}

void CoreFunctionWidget::endPress()
{
    if (m_pointer.rightButtonPick)
        setCursor(Qt::BlankCursor);
    m_pointer.rightButtonPick = false;
    m_pointer.device = InputDevice::None;
    m_pointer.button = Qt::NoButton;
    // The pan key may have gone down or up while the press went on.
    followPanKey();
    requestUpdate();
}

void CoreFunctionWidget::placePointer(const QPointF &position)
{
    m_pointer.position = position;
    m_pointer.placed = true;
}

// A pen that is lifted with its barrel button held never sends the release.
void CoreFunctionWidget::onPenProximity(bool near)
{
    if (near || !m_pointer.rightButtonPick)
        return;
    m_pickedColor.reset();
    setMouseTracking(true);
    endPress();
}

CoreFunctionWidget::Gesture CoreFunctionWidget::gesture() const
{
    if (m_pointer.rightButtonPick)
        return Gesture::ColorPick;
    // A view mode that a key enters in the middle of a stroke waits for the release, or the stroke would be lost.
    if (isStrokeRunning())
        return Gesture::Tool;
    if (m_viewMode == CanvasViewMode::Pan)
        return Gesture::Pan;
    if (m_viewMode == CanvasViewMode::Rotate)
        return Gesture::Rotate;
    if (m_viewMode == CanvasViewMode::Magnifier)
        return Gesture::Magnify;
    // A text being placed is moved like any placed picture; the text tool only takes the clicks outside of that.
    if (m_viewMode == CanvasViewMode::Text && m_scene->toolKind != CanvasToolKind::Transform)
        return Gesture::Text;
    const bool picks = m_viewMode == CanvasViewMode::ColorPick || m_scene->toolKind == CanvasToolKind::ColorPick;
    return picks ? Gesture::ColorPick : Gesture::Tool;
}

void CoreFunctionWidget::beginStroke(double x, double y, double pressure)
{
    const ContextUseGuard context(this);
    m_drag = {};
    m_drag.pressPoint = m_drag.previous = {x, y};

    const Gesture started = gesture();
    if (started == Gesture::Pan) {
        setCursor(Qt::ClosedHandCursor);
        updateViewRange(true);
        notifyTransformListeners();
    } else if (started == Gesture::Tool) {
        pressTool({x, y}, pressure);
    }
}

void CoreFunctionWidget::moveStroke(double x, double y, double pressure)
{
    const QPointF position(x, y);
    const QPointF previous = std::exchange(m_drag.previous, position);
    if (gesture() == Gesture::Tool) {
        // A move of a stroke only takes its point: the frame draws the dabs, so the context is left alone.
        updateViewSetup();
        moveTool(position, pressure);
        requestUpdate();
        return;
    }

    const ContextUseGuard context(this);
    switch (gesture()) {
    case Gesture::Tool:
        break;
    case Gesture::Pan:
        m_view->pan(float(x - previous.x()), float(y - previous.y()));
        finishViewChange();
        break;
    case Gesture::Rotate:
        dragRotation(previous, position);
        break;
    case Gesture::Magnify:
        m_drag.zooming = m_drag.zooming || !isClick(position);
        if (m_drag.zooming)
            dragZoom(float((x - previous.x()) / pointsToPixels(MagnifierDragPoints)));
        break;
    case Gesture::ColorPick:
    case Gesture::Text:
        break;
    }
    requestUpdate();
}

void CoreFunctionWidget::endStroke(double x, double y, double pressure)
{
    const ContextUseGuard context(this);
    switch (gesture()) {
    case Gesture::Tool:
        releaseTool({x, y}, pressure);
        break;
    case Gesture::Pan:
        setCursor(Qt::OpenHandCursor);
        break;
    case Gesture::Magnify:
        if (!m_drag.zooming)
            zoomStepAt(s_magnifierZoomsIn, float(x), float(y));
        break;
    case Gesture::ColorPick:
        // The picker reads the colour while it is drawn, but a quick tap is over before the next frame.
        if (!m_pickedColor)
            renderFrame();
        applyPickedColor();
        break;
    case Gesture::Text:
        if (isClick({x, y}))
            emit textClicked(QPoint(int(x), int(y)));
        break;
    case Gesture::Rotate:
        break;
    }
}

bool CoreFunctionWidget::isClick(const QPointF &position) const
{
    constexpr double SlackPoints = 5;
    return QLineF(m_drag.pressPoint, position).length() <= pointsToPixels(SlackPoints);
}

void CoreFunctionWidget::dragRotation(const QPointF &from, const QPointF &to)
{
    float angle = angleBetween(from - widgetCentre(), to - widgetCentre());
    if (m_snapsRotation)
        angle = m_drag.snapper.turn(m_view->rotation(), angle);
    if (angle != 0)
        zoomRotateAbout(widgetCentre(), 1, angle);
}

void CoreFunctionWidget::applyPickedColor()
{
    if (!m_pickedColor)
        return;
    const int color = int(*std::exchange(m_pickedColor, std::nullopt));
    CurrentBrushes::instance().currentColor = color;
    if (Brush *brush = currentBrush()) {
        const std::lock_guard lock(CurrentBrushes::instance().libraryMutex());
        brush->set_color(color);
    }
    emit pickColorComplete(color);
}
