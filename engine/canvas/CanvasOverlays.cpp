/*
 * Draws the pointer overlays with OpenGL: brush cursor, colour picker and shape outline. The
 * cursor programs go through drawOverPicture, which hands them the picture below, and then
 * drawQuad; the picker goes straight to drawQuad, while the outline is drawn as a line strip. Each
 * path adds its bounds to m_covered.
 */
#include "engine/canvas/CanvasOverlays.h"

#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/CanvasView.h"
#include "engine/render/GlScopes.h"
#include "engine/render/ProgramManager.h"
#include "engine/util/ColorUtils.h"

#include <QPolygonF>
#include <QtMath>

namespace {

constexpr float CrossSize = 7;
/// A circle has to be wider than this to be drawn.
constexpr float SmallestCircle = 8;
constexpr float PickerRadius = 80;
constexpr float PickerRingWidth = 18;
constexpr int EllipseSegments = 72;

// The fractions are cut off after the radius is applied: centre 100 with radius 3.5 gives the
// edges 96 and 103.
PixelRect squareAround(const QPointF &centre, float radius)
{
    return {int(centre.x() - radius), int(centre.y() - radius), int(centre.x() + radius), int(centre.y() + radius)};
}

// The shape needs at least one point. The end may lie left of or above the anchor: the box then
// has a negative size, but its centre and corners still come out right.
QPolygonF outlineOf(const DrawLine &shape)
{
    const QPointF anchor(shape.points().begin()->x(), shape.points().begin()->y());
    const QPointF end(shape.points().rbegin()->x(), shape.points().rbegin()->y());
    const QRectF box(anchor, end);
    if (shape.linetype() == DrawLine::RECTANGLE)
        return box;
    if (shape.linetype() != DrawLine::ELLIPSE)
        return QVector<QPointF>{anchor, end};

    QPolygonF ellipse;
    // The last step repeats the first point, since a line strip does not close itself. For a box
    // of 100 by 40, step 0 lies 50 right of the centre and step 18, at 90 degrees, 20 below it.
    for (int i = 0; i <= EllipseSegments; ++i) {
        const double angle = i * 2 * M_PI / EllipseSegments;
        ellipse << box.center() + QPointF(box.width() * std::cos(angle), box.height() * std::sin(angle)) / 2;
    }
    return ellipse;
}

} // namespace

CanvasOverlays::CanvasOverlays(const CanvasView &view, QOpenGLVertexArrayObject *vao)
    : m_view(view)
    , m_vao(vao)
{
}

// The program must come in bound and with its own uniforms set. It is released here, so it has to
// be bound again before another use.
template <typename QuadProgram>
void CanvasOverlays::drawQuad(QuadProgram &program, const PixelRect &rect)
{
    const BlendScope blend;
    program.setMvpMatrix(m_view.overlayMatrix())
        .setInPosition(CanvasView::quadFor(rect))
        .setInTexcoord(CanvasView::defaultTexCoords());
    currentGl()->glDrawArrays(GL_TRIANGLES, 0, 6);
    program.release();
    m_covered = m_covered.united(rect);
}

template <typename CursorProgram>
void CanvasOverlays::drawOverPicture(CursorProgram &program, const PixelRect &rect, GLuint picture)
{
    const Quad corners = CanvasView::quadFor(rect);
    TexCoords pictureCoords;
    // A corner takes three floats in the quad but two in the texture coordinates. The vertical
    // axis is flipped: on a canvas 1000 high, y 250 becomes 0.75.
    for (size_t i = 0; i < pictureCoords.size() / 2; ++i) {
        const QPointF under = m_view.mapToCanvas(corners[3 * i], corners[3 * i + 1]);
        pictureCoords[2 * i] = float(under.x() / m_view.canvasWidth());
        pictureCoords[2 * i + 1] = float(1 - under.y() / m_view.canvasHeight());
    }
    program.setBrushTex(picture).setBrushTexCoord(pictureCoords);
    drawQuad(program, rect);
}

void CanvasOverlays::drawBrushCursor(const QPointF &position, float diameter, GLuint picture)
{
    if (diameter > SmallestCircle) {
        BrushCircleProgram &circle = ProgramManager::instance()->brushCircle;
        circle.bind(m_vao);
        circle.setRoundness(0.5f).setBrushWidth(diameter);
        drawOverPicture(circle, squareAround(position, diameter / 2), picture);
    }
    BrushCrossProgram &cross = ProgramManager::instance()->brushCross;
    cross.bind(m_vao);
    cross.setCrossSize(CrossSize);
    drawOverPicture(cross, squareAround(position, CrossSize / 2), picture);
}

void CanvasOverlays::drawColorPicker(const QPointF &position, QRgb oldColor, QRgb newColor)
{
    PickColorProgram &ring = ProgramManager::instance()->pickColor;
    ring.bind(m_vao);
    ring.setPickSize(PickerRadius)
        .setCircW(PickerRingWidth)
        .setOldColor(premultipliedColorF(oldColor))
        .setNewColor(premultipliedColorF(newColor));
    drawQuad(ring, squareAround(position, PickerRadius));
}

void CanvasOverlays::drawShapeOutline(const DrawLine &shape, QRgb color)
{
    QPolygonF outline = outlineOf(shape);
    std::vector<float> vertices;
    // The points are overwritten with their widget positions, so the bounds taken below are in
    // widget pixels too.
    for (QPointF &point : outline) {
        point = m_view.mapFromCanvas(float(point.x()), float(point.y()));
        vertices.insert(vertices.end(), {float(point.x()), float(point.y()), 0});
    }

    ColorProgram &program = ProgramManager::instance()->color;
    program.bind(m_vao);
    program.setMvpMatrix(m_view.overlayMatrix()).setInPosition(vertices).setVColor(premultipliedColorF(color));
    currentGl()->glDrawArrays(GL_LINE_STRIP, 0, outline.size());
    program.release();

    // One pixel of margin leaves room for the line's own thickness, and rounding goes outwards:
    // 10.5 to 20.2 becomes 9 to 22.
    const QRect bounds = outline.boundingRect().adjusted(-1, -1, 1, 1).toAlignedRect();
    m_covered = m_covered.united({bounds.x(), bounds.y(), bounds.x() + bounds.width(), bounds.y() + bounds.height()});
}
