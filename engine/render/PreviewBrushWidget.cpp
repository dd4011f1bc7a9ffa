/*
 * Replays a recorded sample stroke with the current brush into an off-screen canvas, then draws a
 * checkerboard and that canvas into the widget. Requests for preview images only note a path in
 * m_pendingImages. The file is written at the end of paintGL(), when the brush on show is the one
 * asked for, by rendering the stroke once more with fixed settings. Canvas and strokes are built
 * at the first size that has an area, and painting draws no stroke before that.
 */
#include "engine/render/PreviewBrushWidget.h"

#include "engine/render/Backgrounds.h"
#include "engine/render/BrushImageLibrary.h"
#include "engine/render/CanvasView.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/LayerCanvas.h"
#include "engine/util/AtomicFile.h"

#include <QBuffer>
#include <QDebug>
#include <QtMath>

namespace {

constexpr int SamplePoints = 60;
constexpr int SampleVersion = 6;
constexpr double SampleMargin = 15;
constexpr double SampleAmplitude = 12;
/// The part of the height that a dab may fill.
constexpr float LargestDab = 0.65f;
constexpr float CheckerRows = 6;
constexpr QRgb Black = 0xFF000000;

// May be null, so both callers test the result before they use it.
const Brush *currentBrush()
{
    const CurrentBrushes &brushes = CurrentBrushes::instance();
    return brushes.penBrush(brushes.localKey);
}

/// One sine wave across the widget; when tapered, the pressure rises over the first third and falls over the last.
StrokePoint samplePoint(int index, QSize size, bool tapered)
{
    const double along = double(index) / (SamplePoints - 1);
    // Gives 20 at index 0, 60 at index 10 and 24 at index 59, so neither end starts from zero
    // pressure.
    const float taper = float(4 * std::min(index, SamplePoints - index) + 20);
    return {float(along * (size.width() - 2 * SampleMargin) + SampleMargin),
            float(size.height() * 0.5 + SampleAmplitude * std::sin(2 * M_PI * along)),
            tapered ? std::min(taper, StrokeBuilder::FullPressure) : StrokeBuilder::FullPressure};
}

// Curves end halfway between neighbouring sample points, which rounds off the corners. The last
// midpoint stops short of the final point, so a closing addPoint() covers the rest.
void buildSample(StrokeBuilder &builder, QSize size, bool tapered)
{
    StrokePoint previous = samplePoint(0, size, tapered);
    builder.setStartPoint(previous.x, previous.y, previous.pressure);
    for (int i = 1; i < SamplePoints; ++i) {
        const StrokePoint point = samplePoint(i, size, tapered);
        const float middleX = (previous.x + point.x) / 2;
        const float middleY = (previous.y + point.y) / 2;
        if (i == 1)
            builder.addPoint(middleX, middleY, point.pressure);
        else
            builder.addCurve(previous.x, previous.y, middleX, middleY, point.pressure, SampleVersion);
        previous = point;
    }
    builder.addPoint(previous.x, previous.y, previous.pressure);
}

} // namespace

PreviewBrushWidget::PreviewBrushWidget(QWidget *parent)
    : QOpenGLWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (const BrushImageLibrary *library = BrushImageLibrary::current()) {
        connect(library, &BrushImageLibrary::notifyGenPreview, this, &PreviewBrushWidget::requestPreviewImage);
        connect(library, &BrushImageLibrary::brushColorChanged, this, qOverload<>(&QWidget::update));
    }
}

PreviewBrushWidget::~PreviewBrushWidget()
{
    // The GL objects can only be freed while their context is current. The canvas goes first,
    // since it was given a pointer to the vertex array object.
    makeCurrent();
    m_canvas.reset();
    m_vao.destroy();
    doneCurrent();
}

void PreviewBrushWidget::initializeGL()
{
    m_vao.create();
}

void PreviewBrushWidget::resizeGL(int width, int height)
{
    const QSize pixels = QSize(width, height) * devicePixelRatioF();
    if (m_canvas || pixels.isEmpty())
        return;

    CanvasView::shared()->setupPreview(pixels.width(), pixels.height());
    m_canvas = std::make_unique<LayerCanvas>(CanvasView::shared(), &m_vao, nullptr, DabBuffers::instance());
    m_canvas->resize(pixels.width(), pixels.height());
    buildSample(m_taperedStroke, pixels, true);
    buildSample(m_evenStroke, pixels, false);
}

void PreviewBrushWidget::paintGL()
{
    clearFramebuffer(Transparent);
    const Brush *brush = currentBrush();
    if (!m_canvas || !brush)
        return;

    renderSample(*brush);
    const CanvasView &view = *CanvasView::shared();
    drawCheckerboard(&m_vao, view.previewProjection(), view.previewQuad(), Transparent,
                     float(height() * devicePixelRatioF()) / CheckerRows);
    m_canvas->drawPreview(brush->eraser() ? Black : Transparent, *brush);

    const QString id = QString::fromStdString(brush->id());
    // Taking the entry out before writing means that a failed write is not repeated at every
    // paint; it needs a new request.
    const QString path = m_pendingImages.take(id);
    if (path.isEmpty())
        return;
    // This draws over the canvas, which is harmless here: the widget has its picture already, and
    // the next paint renders the sample anew.
    if (!savePreviewImage(*brush, path))
        qWarning() << "Cannot write the brush preview" << path;
    else if (BrushImageLibrary *library = BrushImageLibrary::current())
        emit library->previewImageWritten(id, path);
}

void PreviewBrushWidget::requestPreviewImage(const QString &brushId, const QString &savePath)
{
    // A second request for the same brush replaces the path of the first.
    m_pendingImages.insert(brushId, savePath);
    const Brush *brush = currentBrush();
    if (brush && brush->id() == brushId.toStdString())
        update();
}

void PreviewBrushWidget::renderSample(const Brush &brush)
{
    StrokeBuilder &stroke = brush.supportpressure() ? m_taperedStroke : m_evenStroke;
    stroke.restart(true);

    // Wide brushes are scaled down and narrow ones never up. On a canvas 200 pixels high the room
    // is 130, so a dab of 260 gets the factor 0.5 and one of 100 keeps 1.
    const float dab = std::min(brush.width(), brush.maxwidth());
    const float room = float(m_canvas->height()) * LargestDab;
    m_canvas->clear();
    m_canvas->drawDabsScaled(stroke, brush, {}, dab > room ? room / dab : 1);
}

/// The image shows the brush's character: its size, colour and eraser setting are left out.
bool PreviewBrushWidget::savePreviewImage(Brush brush, const QString &path)
{
    brush.set_width(120);
    brush.set_smallwidth(1);
    brush.set_eraser(false);
    brush.set_color(int(Black));
    renderSample(brush);

    // Encoding in memory first leaves the target file untouched when the encoding fails.
    QBuffer png;
    return m_canvas->readImageScaled(m_canvas->size(), LayerCanvas::ReadArea::Whole).save(&png, "PNG")
           && writeFileAtomically(path, png.data());
}
