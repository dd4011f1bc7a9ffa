/*
 * Tracks where the canvas lies in its widget as a chain of transforms: the user's moves apply
 * first, then the fit about the centre, then the stretch from canvas to widget size. Drawing
 * leaves that last stretch to the viewport, while pointer mapping includes it and inverts the
 * whole chain. The scale and rotation fields repeat what the matrices contain, so every change has
 * to update both. The navigator moves the same user matrix, and the image fit and brush preview
 * keep separate state.
 */
#include "engine/render/CanvasView.h"

#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/GlScopes.h"

#include <QImage>

namespace {

/// Widget pixels left free around a fitted canvas, both sides together.
constexpr float FitMargin = 50;

/// A size to divide by.
float atLeastOne(float size)
{
    return std::max(size, 1.0f);
}

Quad quadOf(float left, float top, float right, float bottom)
{
    return CanvasView::quadFromCorners(left, top, left, bottom, right, top, right, bottom);
}

TexCoords texCoordsOf(float left, float top, float right, float bottom)
{
    // Two triangles in the vertex order of quadFromCorners(), so that each texture corner meets
    // its own quad corner.
    return {left, top, left, bottom, right, top, right, top, left, bottom, right, bottom};
}

/// Scales a space of that size about its centre.
QMatrix4x4 centredScale(float sx, float sy, float width, float height)
{
    QMatrix4x4 matrix;
    matrix.scale(sx, sy, 1);
    // The translation acts before the scale, hence the division by it. For width 1000 and sx 0.5
    // it adds 500, so 0 lands on 250, 1000 on 750, and the centre stays at 500.
    matrix.translate((1 - sx) * width * 0.5f / sx, (1 - sy) * height * 0.5f / sy, 0);
    return matrix;
}

QPointF mapPoint(const QMatrix4x4 &matrix, float x, float y)
{
    return matrix.map(QVector3D(x, y, 0)).toPointF();
}

} // namespace

CanvasView *CanvasView::shared()
{
    static auto *const view = new CanvasView;
    return view;
}

void CanvasView::setup(int canvasWidth, int canvasHeight, int widgetWidth, int widgetHeight, float insetX, float insetY,
                       bool forceMargin)
{
    m_canvasWidth = atLeastOne(canvasWidth);
    m_canvasHeight = atLeastOne(canvasHeight);
    m_widgetWidth = atLeastOne(widgetWidth);
    m_widgetHeight = atLeastOne(widgetHeight);
    m_insetX = insetX;
    m_insetY = insetY;

    const QMatrix4x4 user = m_user;
    const QMatrix4x4 userRotation = m_userRotation;
    // Has to be read before fitToView() overwrites both values. A zoom of 1 over a fit of 0.5
    // gives 2; if the new fit is 0.4, the zoom becomes 0.8.
    const float userZoom = zoom() / m_fitZoom;
    const float rotation = m_rotation;
    fitToView(FitWithMargin, forceMargin);
    if (user.isIdentity())
        return;

    // The matrix is in canvas pixels and relative to the fit, so it goes back unchanged; only the
    // absolute scales need the new fit factored in.
    m_user = user;
    m_userRotation = userRotation;
    m_scaleX *= userZoom;
    m_scaleY *= userZoom;
    m_rotation = rotation;
}

void CanvasView::fitToView(int mode, bool forceMargin)
{
    const float stretchX = m_widgetWidth / m_canvasWidth;
    const float stretchY = m_widgetHeight / m_canvasHeight;
    if (mode == FitWithMargin || forceMargin) {
        // The cap of 1 keeps a small canvas from being enlarged. A 2000 x 1000 canvas in a 1050 x
        // 800 widget gets min(0.5, 0.75, 1) = 0.5.
        m_scaleX = m_scaleY = std::min({atLeastOne(m_widgetWidth - FitMargin) / m_canvasWidth,
                                        atLeastOne(m_widgetHeight - FitMargin) / m_canvasHeight, 1.0f});
    } else if (mode == ActualSize) {
        m_scaleX = m_scaleY = 1;
    } else if (mode == Cover) {
        m_scaleX = m_scaleY = std::max(stretchX, stretchY);
    } else {
        m_scaleX = stretchX;
        m_scaleY = stretchY;
    }

    // Divides out the stretch that the viewport adds later. In the example above, 0.5 / 0.525 and
    // 0.5 / 0.8 leave a scale of 0.5 on both axes.
    m_fit = centredScale(m_scaleX / stretchX, m_scaleY / stretchY, m_canvasWidth, m_canvasHeight);
    m_user.setToIdentity();
    m_userRotation.setToIdentity();
    // Taken after the scales are set, as the base from which setup() works out the user's own
    // zoom.
    m_fitZoom = zoom();
    m_rotation = 0;
}

void CanvasView::pan(float dx, float dy)
{
    // The translation is applied before the user's rotation and zoom, so both are undone first. At
    // 90 degrees and zoom 2, a move of (10, 0) becomes (0, -5) in canvas pixels.
    const QVector3D delta = m_userRotation.inverted().map(QVector3D(dx, dy, 0));
    m_user.translate(delta.x() / m_scaleX, delta.y() / m_scaleY, 0);
}

void CanvasView::zoomRotateAt(float centreX, float centreY, float factor, float panDx, float panDy, float angle)
{
    // Together these steps leave the centre where it was on the screen. It is in unmirrored canvas
    // pixels, because the user matrix knows nothing of mirroring. The pan comes last, since it
    // relies on the new rotation and scale.
    m_user.translate(centreX, centreY, 0);
    rotate(angle);
    scale(factor, factor);
    m_user.translate(-centreX, -centreY, 0);
    pan(panDx, panDy);
}

void CanvasView::scale(float sx, float sy)
{
    // Kept in step with the matrix because pan() and zoom() read the scale from here.
    m_scaleX *= sx;
    m_scaleY *= sy;
    m_user.scale(sx, sy, 1);
}

void CanvasView::rotate(float angle)
{
    // Adds up without wrapping: 350 and then 20 gives 370.
    m_rotation += angle;
    m_user.rotate(angle, 0, 0, 1);
    m_userRotation.rotate(angle, 0, 0, 1);
}

QMatrix4x4 CanvasView::canvasToWidget() const
{
    QMatrix4x4 stretch;
    stretch.scale(m_widgetWidth / m_canvasWidth, m_widgetHeight / m_canvasHeight, 1);
    return stretch * m_fit * m_user;
}

QPointF CanvasView::mapToCanvasWith(float x, float y, bool mirror) const
{
    const QPointF point = mapPoint(canvasToWidget().inverted(), x, y);
    // Mirroring is not in the matrix, so it is applied after the inverse; mapFromCanvas() applies
    // it before the matrix. On a canvas 1000 wide, 200 becomes 800.
    return mirror ? QPointF(m_canvasWidth - float(point.x()), point.y()) : point;
}

QPointF CanvasView::mapFromCanvas(float x, float y) const
{
    return mapPoint(canvasToWidget(), m_mirrored ? m_canvasWidth - x : x, y);
}

QMatrix4x4 CanvasView::composedMatrix() const
{
    // Projects from the canvas size, not the widget size: a viewport covering the widget then
    // supplies the stretch that canvasToWidget() writes out.
    return viewMatrix() * m_fit * m_user;
}

QMatrix4x4 CanvasView::viewMatrix() const
{
    return projectionForSize(int(m_canvasWidth), int(m_canvasHeight));
}

QMatrix4x4 CanvasView::overlayMatrix() const
{
    return projectionForSize(int(m_widgetWidth), int(m_widgetHeight));
}

QMatrix4x4 CanvasView::projectionForSize(int width, int height)
{
    QMatrix4x4 matrix;
    // Bottom and top are swapped to make y run downwards: (0, 0) maps to (-1, 1), the upper left
    // corner.
    matrix.ortho(0, width, height, 0, -1, 1);
    return matrix;
}

Quad CanvasView::quadVertices() const
{
    return quadOf(0, 0, m_canvasWidth, m_canvasHeight);
}

Quad CanvasView::insetQuad() const
{
    const float dx = m_insetX * m_canvasWidth;
    const float dy = m_insetY * m_canvasHeight;
    return quadOf(dx, dy, m_canvasWidth - dx, m_canvasHeight - dy);
}

TexCoords CanvasView::insetTexCoords() const
{
    // The top edge gets the larger v, because v = 0 is the bottom row of a texture. Insets of 0.1
    // give v from 0.9 at the top to 0.1 at the bottom.
    return texCoordsOf(m_insetX, 1 - m_insetY, 1 - m_insetX, m_insetY);
}

Quad CanvasView::quadFor(const PixelRect &rect)
{
    return quadOf(rect.left, rect.top, rect.right, rect.bottom);
}

Quad CanvasView::quadFromCorners(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3)
{
    return {x0, y0, 0, x1, y1, 0, x2, y2, 0, x2, y2, 0, x1, y1, 0, x3, y3, 0};
}

TexCoords CanvasView::texCoordsFor(const PixelRect &rect, float width, float height)
{
    // With a height of 400, rows 100 to 300 become v 0.75 to 0.25.
    return texCoordsOf(rect.left / width, 1 - rect.top / height, rect.right / width, 1 - rect.bottom / height);
}

void CanvasView::setImageFit(float imageWidth, float imageHeight, bool keepAspect)
{
    const float scale =
        keepAspect ? std::min(m_canvasWidth / atLeastOne(imageWidth), m_canvasHeight / atLeastOne(imageHeight)) : 1;
    m_image.setToIdentity();
    // The scale acts first, so this offset is in canvas pixels. A 500 x 500 image in a 1000 x 800
    // canvas is scaled by 1.6 and moved by (100, 0); an unscaled larger image gets a negative
    // offset.
    m_image.translate((m_canvasWidth - scale * imageWidth) * 0.5f, (m_canvasHeight - scale * imageHeight) * 0.5f, 0);
    m_image.scale(scale, scale, 1);
}

void CanvasView::mapImagePoints(float *points, int count) const
{
    // `count` is the number of floats, so an odd one would leave a point without its y; the array
    // then stays untouched.
    if (!points || count % 2 != 0)
        return;
    for (int i = 0; i < count; i += 2) {
        const QPointF point = mapPoint(m_image, points[i], points[i + 1]);
        points[i] = point.x();
        points[i + 1] = point.y();
    }
}

void CanvasView::setupNavigator(int canvasWidth, int canvasHeight, int widgetWidth, int widgetHeight)
{
    const float stretchX = atLeastOne(widgetWidth) / atLeastOne(canvasWidth);
    const float stretchY = atLeastOne(widgetHeight) / atLeastOne(canvasHeight);
    // Fits the whole canvas without the margin and the cap of 1 that fitToView() uses, so a small
    // canvas is enlarged here.
    m_navigatorZoom = std::min(stretchX, stretchY);
    m_navigatorQuad = quadOf(0, 0, canvasWidth, canvasHeight);
    m_navigatorMatrix =
        projectionForSize(canvasWidth, canvasHeight)
        * centredScale(m_navigatorZoom / stretchX, m_navigatorZoom / stretchY, canvasWidth, canvasHeight);
}

void CanvasView::navigatorPan(float dx, float dy)
{
    // Turns navigator pixels into canvas pixels: 10 at a zoom of 0.1 moves by 100. The move
    // follows the canvas axes even when the user has rotated the view, so pan()'s correction is
    // not needed.
    m_user.translate(dx / m_navigatorZoom, dy / m_navigatorZoom, 0);
}

void CanvasView::setupPreview(int width, int height)
{
    m_previewProjection = projectionForSize(width, height);
    m_previewQuad = quadOf(0, 0, width, height);
}

void CanvasView::setBlendFunc(int blendMode, bool dstAlpha)
{
    QOpenGLFunctions *gl = currentGl();
    const GLenum source = dstAlpha ? GL_DST_ALPHA : GL_ONE;
    switch (blendMode) {
    case LayerInfo::MULTIPLY:
        // `dstAlpha` makes no difference here: the alpha comes to srcA * dstA + dstA * (1 - srcA)
        // = dstA, so coverage never grows.
        return gl->glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    case LayerInfo::SCREEN:
        return gl->glBlendFunc(source, GL_ONE_MINUS_SRC_COLOR);
    case LayerInfo::LINEAR_DODGE:
        // Only the colours are added. Alpha is composited as usual, so 0.5 over 0.5 gives 0.75
        // instead of 1.
        return gl->glBlendFuncSeparate(source, GL_ONE, source, GL_ONE_MINUS_SRC_ALPHA);
    default:
        // Source-over for premultiplied colours, used for any mode without a case above.
        return gl->glBlendFunc(source, GL_ONE_MINUS_SRC_ALPHA);
    }
}

void CanvasView::setTextureFilter(GLuint texture, GLint filter)
{
    const BoundTexture bound(texture);
    currentGl()->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    currentGl()->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

QImage CanvasView::rgbaToArgb(const PixelBuffer &pixels, int width, int height, bool flipRows)
{
    if (pixels.isEmpty() || pixels.size() < PixelRect::ofSize(width, height).byteCount())
        return {};
    // Wraps the caller's buffer without copying it; the conversion below makes the copy that lets
    // the result outlive `pixels`.
    const QImage rgba(reinterpret_cast<const uchar *>(pixels.constData()), width, height, QImage::Format_RGBA8888);
    return rgba.convertToFormat(QImage::Format_ARGB32).mirrored(false, flipRows);
}
