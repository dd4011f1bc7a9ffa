#include "tests/support/ShownCanvas.h"

#include "engine/EngineRuntime.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/TextUtils.h"
#include "tests/support/SampleStroke.h"

#include <QDir>
#include <QTabletEvent>
#include <QTest>

namespace {

constexpr int TimeoutMs = 120000;

} // namespace

CanvasDriver::CanvasDriver(CoreFunctionWidget *canvas)
    : m_canvas(canvas)
{
}

Brush &CanvasDriver::brush()
{
    static Brush pen;
    return pen;
}

void CanvasDriver::resetTools()
{
    CurrentBrushes &brushes = CurrentBrushes::instance();
    brush() = plainBrush(10);
    brush().set_supportpressure(true);
    brushes.setPenBrush(0, &brush());
    brushes.setLeafPenBrush(0, plainBrush(10));
    brushes.selectionBrush = plainBrush(10);
    brushes.selectionBrush.set_eraser(true);
    // A recorded leaf-pen stroke does not name its outline brush, so a loaded library's stays.
    if (brushes.fixedBrush.width() == 0)
        brushes.fixedBrush = plainBrush(2);
    setColor(0xFF000000);

    CoreFunctionWidget::setStabilizerLevel(0);
    CoreFunctionWidget::setBucketSampleAllLayers(false);
    appEngineRuntime()->setBucketOpacity(1);
    appEngineRuntime()->setLeafPenOpacity(1);
}

void CanvasDriver::setColor(QRgb color)
{
    CurrentBrushes &brushes = CurrentBrushes::instance();
    brushes.currentColor = int(color);
    brush().set_color(int(color));
    brushes.leafPenBrush(0)->set_color(int(color));
}

void CanvasDriver::show(QSize widgetSize)
{
    m_canvas->resize(widgetSize);
    m_canvas->show();
    if (!QTest::qWaitForWindowExposed(m_canvas->window(), TimeoutMs)
        || !QTest::qWaitFor([this] { return !m_canvas->isLoading(); }, TimeoutMs)) {
        qFatal("The canvas did not get ready");
    }
    settle();
}

void CanvasDriver::sendMouse(QEvent::Type type, QPointF position, Qt::MouseButton button)
{
    QMouseEvent event(type, position, type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QCoreApplication::sendEvent(m_canvas, &event);
}

void CanvasDriver::sendPen(QEvent::Type type, QPointF position, double pressure, Qt::MouseButton button)
{
    QTabletEvent event(type, position, position, QTabletEvent::Stylus, QTabletEvent::Pen, pressure, 0, 0, 0, 0, 0,
                       Qt::NoModifier, 1, type == QEvent::TabletMove ? Qt::NoButton : button,
                       type == QEvent::TabletRelease ? Qt::NoButton : button);
    QCoreApplication::sendEvent(m_canvas, &event);
}

QPointF CanvasDriver::toWidget(QPointF position) const
{
    const ContextUseGuard context(m_canvas); // sets the shared view up for this canvas
    return m_canvas->view()->mapFromCanvas(float(position.x()), float(position.y()));
}

void CanvasDriver::mouseStroke(const QPolygonF &points)
{
    for (int i = 0; i < points.size(); ++i)
        sendMouse(i == 0 ? QEvent::MouseButtonPress : QEvent::MouseMove, toWidget(points[i]));
    sendMouse(QEvent::MouseButtonRelease, toWidget(points.last()));
    settle();
}

void CanvasDriver::penStroke(const QPolygonF &points, double pressure)
{
    for (int i = 0; i < points.size(); ++i)
        sendPen(i == 0 ? QEvent::TabletPress : QEvent::TabletMove, toWidget(points[i]), pressure);
    sendPen(QEvent::TabletRelease, toWidget(points.last()), pressure);
    settle();
}

void CanvasDriver::bucketFill(QPointF position)
{
    const int brushType = m_canvas->memberStroke(m_canvas->ownKey())->brushType;
    m_canvas->setBrushType(DrawLine::PAINT_POT);
    penStroke(QPolygonF() << position);
    m_canvas->setBrushType(brushType);
}

bool CanvasDriver::undo()
{
    const bool undone = m_canvas->undo(m_canvas->ownKey(), true, false);
    settle();
    return undone;
}

bool CanvasDriver::redo()
{
    const bool redone = m_canvas->redo(m_canvas->ownKey(), true, false);
    settle();
    return redone;
}

void CanvasDriver::drag(QPointF from, QPointF by)
{
    const QPointF start = toWidget(from);
    sendMouse(QEvent::MouseButtonPress, start);
    sendMouse(QEvent::MouseMove, start + by / 2);
    sendMouse(QEvent::MouseMove, start + by);
    sendMouse(QEvent::MouseButtonRelease, start + by);
    drawFrame();
}

void CanvasDriver::drawFrame()
{
    // Unlike repaint(), this renders at once, whether or not the window system has asked for a frame.
    m_canvas->grabFramebuffer();
}

void CanvasDriver::settle()
{
    do {
        m_canvas->history()->waitForQueuedTasks();
        QCoreApplication::sendPostedEvents(m_canvas, QEvent::MetaCall);
    } while (m_canvas->history()->queuedTasks() > 0);
}

PixelBuffer CanvasDriver::layerPixels(Layer *layer) const
{
    const ContextUseGuard context(m_canvas);
    return (layer ? layer : m_canvas->activeLayer(m_canvas->ownKey()))->readPixels();
}

QRgb CanvasDriver::layerPixel(QPoint position, Layer *layer) const
{
    const PixelBuffer pixels = layerPixels(layer);
    const int row = m_canvas->canvasHeight() - 1 - position.y();
    const auto *rgba =
        reinterpret_cast<const uchar *>(pixels.constData()) + 4 * (row * m_canvas->canvasWidth() + position.x());
    return qRgba(rgba[0], rgba[1], rgba[2], rgba[3]);
}

Any CanvasDriver::lastAction() const
{
    const HistoryEntries &entries = m_canvas->history()->memberHistory(m_canvas->ownKey()).undoList;
    return entries.empty() ? Any() : unwrapAction(entries.back()->action()).action;
}

ShownCanvas::ShownCanvas(QSize canvasSize, QSize widgetSize)
    : ShownCanvas(freshWork(canvasSize), widgetSize)
{
}

ShownCanvas::ShownCanvas(WorkCreateParams params, QSize widgetSize)
    : CanvasDriver(new CoreFunctionWidget(std::move(params)))
{
    canvas()->setSeedGenerator(&m_seeds);
    show(widgetSize);
}

ShownCanvas::~ShownCanvas()
{
    delete canvas();
}

WorkCreateParams ShownCanvas::freshWork(QSize size)
{
    resetTools();
    return WorkCreateParams::forNewCanvas(size.width(), size.height(), WorkCreateParams::DefaultPpi,
                                          QDir::temp().filePath(newUuidKey() + "/data"));
}

WorkCreateParams ShownCanvas::openDraft(const QString &dataPath, bool replay)
{
    QString error;
    std::unique_ptr<DraftFolder> folder = DraftFolder::open(dataPath, error);
    if (!folder)
        qFatal("Cannot open the draft: %s", qPrintable(error));
    return WorkCreateParams::forDraft(std::move(folder), replay);
}

QString ShownCanvas::dataPath() const
{
    return canvas()->draftFolder()->rootPath();
}
