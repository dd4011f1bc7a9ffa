#pragma once

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/protobuf/DrawModel.pb.h"

#include <QEvent>
#include <QPolygonF>
#include <QRandomGenerator>

/// Drives a canvas the way a user does, and reads back the result. Positions are canvas pixels unless said otherwise.
class CanvasDriver
{
public:
    explicit CanvasDriver(CoreFunctionWidget *canvas);

    /// Makes a hard, opaque, black pen 10 pixels wide the current brush and puts the tool options back to their
    /// defaults.
    static void resetTools();
    /// That pen; change it freely.
    static Brush &brush();
    /// Of the brushes and the bucket.
    static void setColor(QRgb color);

    CoreFunctionWidget *canvas() const { return m_canvas; }
    CoreFunctionWidget *operator->() const { return m_canvas; }

    /// Shows the canvas and waits until it has loaded its work.
    void show(QSize widgetSize);

    // Single events, at widget positions. A move has `button` held; the pen's pressure runs from 0 to 1.
    void sendMouse(QEvent::Type type, QPointF position, Qt::MouseButton button = Qt::LeftButton);
    void sendPen(QEvent::Type type, QPointF position, double pressure, Qt::MouseButton button = Qt::LeftButton);
    QPointF toWidget(QPointF position) const;

    /// A press at the first point, a move to each further one, a release at the last; then settle().
    void mouseStroke(const QPolygonF &points);
    void penStroke(const QPolygonF &points, double pressure = 1);
    void bucketFill(QPointF position);
    /// A press at `from`, moves half-way and all the way by `by`, a release there; then a frame is drawn.
    void drag(QPointF from, QPointF by);

    /// Draws a frame now, as the window system would ask for one; the dabs of a stroke's latest moves land with it.
    void drawFrame();

    /// Waits for the cache writer and delivers what it reported, so that undo and redo are not refused.
    void settle();
    /// Undo and redo of the own member's newest step, as the user gives them, then settle(); false when there was
    /// nothing to undo or redo.
    bool undo();
    bool redo();

    /// Null stands for the active layer.
    PixelBuffer layerPixels(Layer *layer = nullptr) const;
    /// Premultiplied.
    QRgb layerPixel(QPoint position, Layer *layer = nullptr) const;
    /// The newest action that can be undone, out of its envelope; empty when there is none.
    Any lastAction() const;

private:
    CoreFunctionWidget *m_canvas;
};

/// A shown canvas of its own, with stroke seeds that are the same in every run. Needs a SHOWS_WINDOWS test.
class ShownCanvas : public CanvasDriver
{
public:
    /// Large enough to show the default canvas at zoom 1, on whole pixels.
    static constexpr QSize DefaultWidgetSize{400, 300};

    /// A new work with one layer in a fresh draft, which outlives the fixture. Resets the tools.
    explicit ShownCanvas(QSize canvasSize = {300, 200}, QSize widgetSize = DefaultWidgetSize);
    explicit ShownCanvas(WorkCreateParams params, QSize widgetSize = DefaultWidgetSize);
    ~ShownCanvas();
    Q_DISABLE_COPY_MOVE(ShownCanvas)

    /// What starts a new work; resets the tools.
    static WorkCreateParams freshWork(QSize size);
    /// What opens the draft of an earlier fixture again.
    static WorkCreateParams openDraft(const QString &dataPath, bool replay = false);
    QString dataPath() const;

private:
    QRandomGenerator m_seeds{1};
};
