/*
 * Moves, zooms, rotates and mirrors the canvas inside the widget, and switches the modes in which
 * the pointer acts on the view. Zooming and rotating meet in zoomRotateAbout, which ends by
 * recomputing the scroll values and handing them to the transform listeners; scrolling and
 * mirroring only repaint and refresh the navigator. The modes share m_viewMode, m_savedCursor and
 * m_panKey: entering a mode saves the cursor that leaving it can put back, and the pan key lays
 * itself over whatever mode is current.
 */
#include "engine/canvas/CanvasCursors.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/NavigatorSource.h"

#include <QtMath>

#include <utility>

namespace {

/// How far the stretch from `start` to `end` has to move to touch the one from 0 to `extent`.
double shiftIntoView(double start, double end, int extent)
{
    // A stretch that already overlaps stays put. With an extent of 800, one from -50 to -20 moves
    // by 20 so that its end lands on 0, and one from 900 to 1000 moves by -100 so that its start
    // lands on 800.
    return end < 0 ? -end : start > extent ? extent - start : 0;
}

QCursor magnifierCursor(bool zoomIn)
{
    return toolCursor(zoomIn ? ToolCursor::ZoomIn : ToolCursor::ZoomOut);
}

} // namespace

QPointF CoreFunctionWidget::widgetCentre() const
{
    return QRectF(QPointF(), m_widgetSize).center();
}

QRectF CoreFunctionWidget::canvasOnScreen() const
{
    QPolygonF corners(QRectF(QPointF(), m_canvasSize));
    for (QPointF &corner : corners)
        corner = m_view->mapFromCanvas(float(corner.x()), float(corner.y()));
    return corners.boundingRect();
}

// Both factor and angle are relative: 1 and 0 leave zoom and rotation as they are. The widget
// position is mapped to the canvas first, because zoomRotateAt takes its pivot there.
void CoreFunctionWidget::zoomRotateAbout(const QPointF &position, float factor, float angle)
{
    const QPointF pivot = m_view->mapToCanvasWith(float(position.x()), float(position.y()), false);
    m_view->zoomRotateAt(float(pivot.x()), float(pivot.y()), factor, 0, 0, angle);
    finishViewChange();
}

void CoreFunctionWidget::finishViewChange()
{
    requestUpdate();
    // Has to come before the listeners are called, since they are handed the m_transformInfo
    // filled here. Without clamping, the canvas may stay outside the widget.
    updateViewRange(false);
    notifyTransformListeners();
}

float CoreFunctionWidget::zoomStepAt(bool zoomIn, float x, float y)
{
    const float zoom = m_view->zoom();
    const float stepped = steppedZoom(zoom, zoomIn);
    if (stepped != zoom)
        zoomRotateAbout({x, y}, stepped / zoom, 0);
    return stepped;
}

float CoreFunctionWidget::zoomStep(bool zoomIn)
{
    return zoomStepAt(zoomIn, float(widgetCentre().x()), float(widgetCentre().y()));
}

void CoreFunctionWidget::setZoom(float scale)
{
    zoomRotateAbout(widgetCentre(), limitedZoom(scale) / m_view->zoom(), 0);
}

void CoreFunctionWidget::dragZoom(float amount)
{
    const float zoom = draggedZoom(m_view->zoom(), amount);
    if (zoom != m_view->zoom())
        setZoom(zoom);
}

void CoreFunctionWidget::setRotation(float degrees)
{
    zoomRotateAbout(widgetCentre(), 1, degrees - m_view->rotation());
}

// Inverse of the values in updateViewRange: the left edge goes to width - value. In a widget 800
// wide, value 800 puts it at 0 and value 0 at the right border, just out of sight. m_transformInfo
// is not refreshed and no listener is called.
void CoreFunctionWidget::scrollViewTo(bool horizontal, int value)
{
    const QRectF box = canvasOnScreen();
    if (horizontal)
        m_view->pan(float(m_widgetSize.width() - value - box.left()), 0);
    else
        m_view->pan(0, float(m_widgetSize.height() - value - box.top()));
    requestUpdate();
    refreshNavigator();
}

void CoreFunctionWidget::fitView(int mode)
{
    m_view->fitToView(mode, false);
    finishViewChange();
}

void CoreFunctionWidget::setViewMirrored(bool mirrored)
{
    if (m_view->isMirrored() == mirrored)
        return;
    m_view->setMirrored(mirrored);
    requestUpdate();
    refreshNavigator();
}

void CoreFunctionWidget::applyViewMatrix(float sx, float sy, float tx, float ty, float kx, float ky)
{
    // The matrix is applied on top of the fitted view. Its first column (sx, ky) gives the
    // horizontal scale and the angle: sx 0 and ky 1 mean scale 1 and 90 degrees.
    m_view->fitToView(CanvasView::FitWithMargin, true);
    const float fitted = m_view->zoom();
    // limitedZoom works on the absolute zoom while scale takes a factor, hence the product and the
    // division by fitted.
    m_view->scale(limitedZoom(fitted * std::hypot(sx, ky)) / fitted, limitedZoom(fitted * std::hypot(sy, kx)) / fitted);
    m_view->rotate(qRadiansToDegrees(std::atan2(ky, sx)));
    m_view->pan(tx, ty);
    requestUpdate();
}

void CoreFunctionWidget::onViewAreaChanged()
{
    finishViewChange();
}

void CoreFunctionWidget::updateViewRange(bool clamp)
{
    const int width = m_widgetSize.width();
    const int height = m_widgetSize.height();
    QRectF box = canvasOnScreen();
    const QPointF shift(shiftIntoView(box.left(), box.right(), width), shiftIntoView(box.top(), box.bottom(), height));
    if (clamp && !shift.isNull()) {
        m_view->pan(float(shift.x()), float(shift.y()));
        box.translate(shift);
    }

    m_transformInfo.horizontalPageStep = width;
    m_transformInfo.horizontalRange = qRound(box.width() + width);
    m_transformInfo.horizontalValue = qRound(width - box.left());
    m_transformInfo.verticalPageStep = height;
    m_transformInfo.verticalRange = qRound(box.height() + height);
    m_transformInfo.verticalValue = qRound(height - box.top());
    m_transformInfo.zoom = m_view->zoom();
    m_transformInfo.rotation = m_view->rotation();
}

void CoreFunctionWidget::addTransformListener(NotifyCanvasTransform *listener)
{
    if (listener)
        m_transformListeners.append(listener);
}

void CoreFunctionWidget::removeTransformListener(NotifyCanvasTransform *listener)
{
    m_transformListeners.removeAll(listener);
}

void CoreFunctionWidget::notifyTransformListeners()
{
    for (NotifyCanvasTransform *listener : qAsConst(m_transformListeners))
        listener->canvasTransformChanged(m_transformInfo);
    refreshNavigator();
}

void CoreFunctionWidget::refreshNavigator()
{
    if (m_draftFolder && !isReplayWork())
        navigatorSource().paperColor = backgroundColor();
    if (!holdsBackSignals())
        emit refreshNavMap();
}

void CoreFunctionWidget::setViewMode(CanvasViewMode mode)
{
    if (m_pointer.rightButtonPick)
        return;
    // A tool chosen while the pan key is down is what the user has from then on, the key's release included.
    m_panKey = {};
    m_viewMode = mode;
    // Saved before the mode's own cursor is set. A mode without a branch below keeps the present
    // cursor.
    if (!m_loading)
        m_savedCursor = cursor();
    if (mode == CanvasViewMode::Pan)
        setCursor(Qt::OpenHandCursor);
    else if (mode == CanvasViewMode::ColorPick)
        setCursor(toolCursor(ToolCursor::ColorPick));
    else if (mode == CanvasViewMode::Magnifier)
        setCursor(magnifierCursor(s_magnifierZoomsIn));
    else if (mode == CanvasViewMode::Text)
        setCursor(Qt::IBeamCursor);
    requestUpdate();
}

void CoreFunctionWidget::enterRotateMode(bool snapping)
{
    if (m_pointer.rightButtonPick)
        return;
    m_snapsRotation = snapping;
    setViewMode(CanvasViewMode::Rotate);
    // Set after setViewMode, which would otherwise save the rotate cursor as the one to go back
    // to.
    setCursor(toolCursor(ToolCursor::Rotate));
}

void CoreFunctionWidget::leaveViewMode(bool restoreCursor)
{
    if (m_pointer.rightButtonPick)
        return;
    m_panKey = {};
    if (m_viewMode == CanvasViewMode::ColorPick)
        applyPickedColor();
    m_viewMode = CanvasViewMode::None;
    if (restoreCursor)
        setToolCursor(m_savedCursor);
    requestUpdate();
}

void CoreFunctionWidget::holdPan(bool held)
{
    // Only the press depends on takesInput; a release gets through at any time, so that panning
    // cannot get stuck.
    if (held && !takesInput())
        return;
    m_panKey.held = held;
    followPanKey();
}

// Brings the view mode in line with the pan key once the pointer is idle. A key pressed during a
// stroke stays noted in held until a later call; pressed and released in between, it changes
// nothing. It does not go through setViewMode, which would clear m_panKey and overwrite
// m_savedCursor.
void CoreFunctionWidget::followPanKey()
{
    if (m_pointer.device != InputDevice::None || m_pointer.rightButtonPick || m_panKey.held == m_panKey.panning)
        return;
    if (m_panKey.held) {
        m_panKey.mode = std::exchange(m_viewMode, CanvasViewMode::Pan);
        m_panKey.cursor = cursor();
        m_panKey.savedCursor = m_savedCursor;
        setCursor(Qt::OpenHandCursor);
    } else {
        m_viewMode = m_panKey.mode;
        m_savedCursor = m_panKey.savedCursor;
        setCursor(m_panKey.cursor);
    }
    m_panKey.panning = m_panKey.held;
    requestUpdate();
}

void CoreFunctionWidget::enterColorPickTool()
{
    // Ends the stroke while toolKind still names the tool that drew it.
    finishStroke();
    m_scene->toolKind = CanvasToolKind::ColorPick;
    setToolCursor(toolCursor(ToolCursor::ColorPick));
}

void CoreFunctionWidget::enterPaintInput()
{
    finishStroke();
    m_scene->toolKind = CanvasToolKind::Paint;
    setToolCursor(Qt::BlankCursor);
}

void CoreFunctionWidget::setToolCursor(const QCursor &cursor)
{
    if (m_loading)
        m_savedCursor = cursor;
    else
        setCursor(cursor);
}

void CoreFunctionWidget::setMagnifierZoomIn(bool zoomIn)
{
    s_magnifierZoomsIn = zoomIn;
}

void CoreFunctionWidget::setMagnifierDirection(bool zoomIn)
{
    setMagnifierZoomIn(zoomIn);
    if (m_viewMode == CanvasViewMode::Magnifier)
        setCursor(magnifierCursor(zoomIn));
}
