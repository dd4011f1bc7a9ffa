#pragma once

#include "engine/render/PixelRect.h"
#include "engine/render/Quad.h"

#include <QMatrix4x4>
#include <QPointF>
#include <qopengl.h>

class QImage;

/// Places the picture on the screen, and hands out the matrices and quads that every renderer draws with.
///
/// Canvas and widget coordinates are pixels with the origin at the top left; angles are degrees. Only the functions
/// under "GL state" need a current context.
class CanvasView
{
public:
    /// Any other value stretches the canvas over the widget.
    enum FitMode { ActualSize = 1, FitWithMargin = 2, Cover = 3 };

    /// The view of the open work, the navigator and the brush preview. Lives until the process ends.
    static CanvasView *shared();

    // The canvas in its widget

    /// Refits the canvas and keeps the user's pan, zoom and rotation. The insets are the fractions of the canvas that
    /// lie outside the visible frame on each side.
    void setup(int canvasWidth, int canvasHeight, int widgetWidth, int widgetHeight, float insetX, float insetY,
               bool forceMargin);
    void fitToView(int mode, bool forceMargin);

    /// Moves the picture by widget pixels.
    void pan(float dx, float dy);

    /// Zooms and rotates about a canvas point, then pans.
    void zoomRotateAt(float centreX, float centreY, float factor, float panDx, float panDy, float angle);
    void scale(float sx, float sy);
    void rotate(float angle);

    bool isMirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored) { m_mirrored = mirrored; }

    float zoom() const { return m_scaleX; }
    float rotation() const { return m_rotation; }
    float canvasWidth() const { return m_canvasWidth; }
    float canvasHeight() const { return m_canvasHeight; }
    float widgetWidth() const { return m_widgetWidth; }
    float widgetHeight() const { return m_widgetHeight; }

    QPointF mapToCanvasWith(float x, float y, bool mirror) const;
    QPointF mapToCanvas(float x, float y) const { return mapToCanvasWith(x, y, m_mirrored); }
    QPointF mapFromCanvas(float x, float y) const;

    // Matrices, all to clip coordinates

    /// From canvas pixels to the screen. Mirroring is left to the texture coordinates.
    QMatrix4x4 composedMatrix() const;

    /// From canvas pixels to a canvas-sized framebuffer.
    QMatrix4x4 viewMatrix() const;

    /// From widget pixels to the screen.
    QMatrix4x4 overlayMatrix() const;

    /// From the pixels of a framebuffer of that size, y downwards.
    static QMatrix4x4 projectionForSize(int width, int height);

    // Quads

    /// The whole canvas.
    Quad quadVertices() const;

    /// The visible frame: the canvas less its insets.
    Quad insetQuad() const;
    TexCoords insetTexCoords() const;

    static constexpr TexCoords defaultTexCoords() { return {0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0}; }
    static constexpr TexCoords mirroredTexCoordsX() { return {1, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0}; }
    static constexpr TexCoords mirroredTexCoordsY() { return {0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1}; }

    /// The edges may be swapped, which mirrors what is drawn.
    static Quad quadFor(const PixelRect &rect);

    /// Top left, bottom left, top right, bottom right.
    static Quad quadFromCorners(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);

    /// The rectangle's place in a texture of that size.
    static TexCoords texCoordsFor(const PixelRect &rect, float width, float height);

    // An image of another size in the canvas

    /// Centres the image: scaled to fit with `keepAspect`, one to one without.
    void setImageFit(float imageWidth, float imageHeight, bool keepAspect);

    /// Maps `count` / 2 points (x, y) in place from image pixels to canvas pixels.
    void mapImagePoints(float *points, int count) const;

    // Navigator

    void setupNavigator(int canvasWidth, int canvasHeight, int widgetWidth, int widgetHeight);
    QMatrix4x4 navigatorMatrix() const { return m_navigatorMatrix; }
    float navigatorZoom() const { return m_navigatorZoom; }
    Quad navigatorQuad() const { return m_navigatorQuad; }

    /// Moves the picture in the canvas widget by navigator pixels.
    void navigatorPan(float dx, float dy);

    // Brush preview

    void setupPreview(int width, int height);
    QMatrix4x4 previewProjection() const { return m_previewProjection; }
    Quad previewQuad() const { return m_previewQuad; }

    // GL state

    /// Sets the blend function of a LayerInfo::BlendMode; `dstAlpha` confines the source to what is already there.
    static void setBlendFunc(int blendMode, bool dstAlpha = false);

    /// Sets both filters of the texture; leaves unit 0 active with nothing bound.
    static void setTextureFilter(GLuint texture, GLint filter);

    // Others

    /// The pixels as QImage::Format_ARGB32, their values unchanged; null when the buffer is too short.
    static QImage rgbaToArgb(const PixelBuffer &pixels, int width, int height, bool flipRows);

private:
    QMatrix4x4 canvasToWidget() const;

    float m_canvasWidth = 1;
    float m_canvasHeight = 1;
    float m_widgetWidth = 1;
    float m_widgetHeight = 1;
    float m_insetX = 0;
    float m_insetY = 0;
    float m_scaleX = 1; ///< widget pixels per canvas pixel
    float m_scaleY = 1;
    float m_fitZoom = 1;
    float m_rotation = 0;
    bool m_mirrored = false;
    QMatrix4x4 m_fit; ///< into a canvas-sized space that the widget shows stretched
    QMatrix4x4 m_user; ///< the user's pan, zoom and rotation, in canvas pixels
    QMatrix4x4 m_userRotation;
    QMatrix4x4 m_image;

    QMatrix4x4 m_navigatorMatrix;
    Quad m_navigatorQuad{};
    float m_navigatorZoom = 1;

    QMatrix4x4 m_previewProjection;
    Quad m_previewQuad{};
};
