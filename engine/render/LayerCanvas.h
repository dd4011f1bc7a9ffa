#pragma once

#include "engine/render/Quad.h"
#include "engine/render/RenderTarget.h"

#include <QImage>
#include <QMatrix4x4>

#include <memory>
#include <vector>
#include <optional>

class Brush;
class CanvasView;
class Layer;
class QOpenGLVertexArrayObject;
class StrokeBuilder;
class DabBuffers;
class PaintedCells;

/// How a canvas meets what the framebuffer holds.
enum class BlendKind {
    Replace = 0, ///< blending off; the opacity is ignored
    Layer = 1, ///< by the canvas's blend mode
    Clipped = 2, ///< the same, but only where the destination has alpha
    Over, ///< normal blending whatever the blend mode
};

struct BlitOptions
{
    BlendKind blendKind = BlendKind::Layer;
    float opacity = 1;
    /// Multiplies the opacity, and unlike it applies to BlendKind::Replace too.
    float factor = 1;
    int blitType = 0;
    bool nearest = false;
    bool needAA = false;
    bool highQuality = false;
    /// Target pixels per source pixel.
    float scal = 1;
    /// ARGB to lay the copy over.
    std::optional<QRgb> bottomColor;
    /// Premultiplied; the quad's border is smoothed against it.
    std::optional<std::array<float, 4>> borderAAColor;
};

/// Where a region is drawn, once in a canvas-sized surface and once in the surface that receives the picture.
struct DrawParams
{
    QMatrix4x4 canvasMatrix;
    Quad canvasQuad{};
    QMatrix4x4 targetMatrix;
    Quad targetQuad{};
    QSize canvasSize;
    QSize targetSize;
};

/// How the merge program lays a source over a destination.
struct LayerBlend
{
    float srcOpacity = 1;
    float dstOpacity = 1;
    bool dstLockAlpha = false;
    int version = 0;
    int blendMode = 0;
    bool premult = true;
};

class LayerCanvas;

/// A stroke that has not been merged into its layer yet.
struct PendingStroke
{
    const LayerCanvas &stroke;
    const LayerCanvas &antiAlias;
    const Brush &brush;
    int lineType;
    float opacity;
    QRgb color;
    bool lockAlpha;
};

/// A drawing surface: a layer's pixels, a stroke in progress, a scratch picture.
///
/// Needs a current GL context, and leaves the GL state as it found it (see GlScopes.h). Until the first resize() there
/// are no pixels: drawing does nothing and reading gives nothing.
class LayerCanvas
{
public:
    /// What a scaled read-back shows.
    enum class ReadArea {
        Frame = 1, ///< the whole texture, transparent outside the view's inset
        Whole = 2,
        Dirty = 10,
    };

    enum FlipDirection { FlipHorizontal = 0, FlipVertical = 1 };

    LayerCanvas(CanvasView *view, QOpenGLVertexArrayObject *vao, std::unique_ptr<RenderTarget> target,
                DabBuffers *dabBuffers);
    Q_DISABLE_COPY_MOVE(LayerCanvas)

    /// Null until the first resize().
    RenderTarget *target() const { return m_target.get(); }
    GLuint texture() const { return m_target ? m_target->texture() : 0; }
    int width() const { return m_target ? m_target->width() : 0; }
    int height() const { return m_target ? m_target->height() : 0; }
    QSize size() const { return {width(), height()}; }
    PixelRect rect() const { return PixelRect::ofSize(width(), height()); }
    /// Another size loses the pixels.
    void resize(int width, int height);

    /// A LayerInfo.BlendMode.
    int blendMode() const { return m_blendMode; }
    void setBlendMode(int mode) { m_blendMode = mode; }

    // The dirty rectangle and the modified flag; see RenderTarget

    PixelRect dirtyRect() const { return m_target ? m_target->dirty() : PixelRect{}; }
    void addDirty(const PixelRect &rect, bool markModified);
    void addDirtyOf(const LayerCanvas &other, bool markModified) { addDirty(other.dirtyRect(), markModified); }
    void setDirty(const PixelRect &rect, bool markModified);
    bool clipToDirty(PixelRect &rect) const { return m_target && m_target->clipToDirty(rect); }
    bool isModified() const { return m_target && m_target->isModified(); }
    void setModified(bool modified);

    // Drawing into this canvas

    void clear(bool resetDirty = true);
    /// Clears only the dirty rectangle, and resets it: far cheaper than clear() for a canvas that holds one stroke.
    void clearDirty();
    /// Clears these rectangles, and resets the dirty rectangle.
    void clearRects(const std::vector<PixelRect> &rects);
    void fill(QRgb argb);
    void fillColor(const std::array<float, 4> &premultiplied);

    /// Copies a rectangle, by default everything, byte for byte from a target of the same size. The dirty rectangle is
    /// the caller's business.
    void copyFrom(const RenderTarget &source, std::optional<PixelRect> rect = std::nullopt);
    void copyFrom(const RenderTarget &source, const std::vector<PixelRect> &rects);
    /// Copies each of `places` in the source, which may be of any size, to the rectangle of the same index here.
    void copyFrom(const RenderTarget &source, const std::vector<PixelRect> &rects,
                  const std::vector<PixelRect> &places);

    /// Draws the source where the view's image placement (CanvasView::setImageFit) puts it, over this canvas or in
    /// place of its content. Adds the source's dirty rectangle; returns the bounds drawn, with a pixel of margin.
    PixelRect drawTexture(const RenderTarget &source, float opacity, bool keepContent, int blitType,
                          bool mirrorV = false);
    PixelRect drawTextureSized(const RenderTarget &source, float opacity, bool keepContent, int blitType, bool mirrorV,
                               QSize viewport);
    /// Touches nothing outside the quad. Adds the source's dirty rectangle.
    void drawTextureQuad(const RenderTarget &source, float opacity, bool keepContent, int blitType, const Quad &quad,
                         const TexCoords &texCoords);
    /// Draws the whole source into the quad; adds and returns the quad's bounds.
    PixelRect drawTextureInQuad(const RenderTarget &source, const Quad &quad, float opacity, bool keepContent,
                                int blitType, bool mirrorV = false);
    PixelRect drawTextureInQuadSized(const RenderTarget &source, const Quad &quad, float opacity, bool keepContent,
                                     int blitType, bool mirrorV, QSize viewport);

    /// Lays `upper` over this canvas; the result is also left in `scratch`, which has this canvas's size.
    void mergeFrom(const LayerCanvas &upper, LayerCanvas &scratch, const LayerBlend &blend);
    /// Any direction but FlipVertical is horizontal. Leaves `scratch` cleared.
    void flip(LayerCanvas &scratch, int direction);
    /// Becomes the layer's pixels inside (`isSel`) or outside the mask.
    void drawSelection(const Layer &layer, const Layer &mask, bool isSel);

    /// Blends a layer onto a region of this canvas in a shader, by way of `readback`. The texture coordinates
    /// address the layer and this canvas alike, so they cannot mirror the layer.
    void blendLayer(const LayerCanvas &layer, LayerCanvas &readback, const DrawParams &params,
                    const TexCoords &texCoords, const LayerBlend &blend, int blitType, bool needAA, float scal);
    void blendLayerWithStroke(const LayerCanvas &layer, const PendingStroke &stroke, LayerCanvas &readback,
                              const DrawParams &params, const TexCoords &texCoords, const LayerBlend &blend);

    // Drawing this canvas into the bound framebuffer, under the caller's viewport

    void blit(const QMatrix4x4 &matrix, const Quad &quad, const TexCoords &texCoords,
              const BlitOptions &options = {}) const;
    /// Shows this canvas's dabs as a stroke of the brush, over the whole viewport.
    void drawPreview(QRgb maskArgb, const Brush &brush) const;

    // Strokes. Each call draws the samples that are new, adds their bounds to the dirty rectangle and returns them,
    // not cut to the canvas. User images are looked for in `imageFolder`, or in the brush library when that is empty.

    /// Dabs and stroke fills mark the cells they paint in `cells` from now on, until it is set to null. Not owned.
    void setPaintedCells(PaintedCells *cells) { m_paintedCells = cells; }
    PixelRect drawDabs(StrokeBuilder &builder, const Brush &brush, const QString &imageFolder = {});
    PixelRect drawDabsScaled(StrokeBuilder &builder, const Brush &brush, const QString &imageFolder, float sizeScale);
    /// A leaf-pen stroke: fills the samples' polygon here and draws its outline into `outlineCanvas`, with `close` also
    /// the side from the last sample back to the first. The solid leaf pen counts its coverage in `scratch`, which
    /// has to be clear when the stroke begins.
    PixelRect drawStrokePoints(int lineType, const Brush &fillBrush, StrokeBuilder &builder, const Brush &outlineBrush,
                               LayerCanvas &outlineCanvas, bool close, LayerCanvas &scratch);

    // Pixel transfer. No rectangle means the whole texture; the "Gl" forms count y from the bottom. Whatever part of a
    // rectangle lies outside the texture reads as transparent and is not written.

    /// Adds the rectangle to the dirty one. False, changing nothing, when the buffer is not of the rectangle's size.
    bool writePixels(const PixelBuffer &pixels, std::optional<PixelRect> rect = std::nullopt);
    bool writePixelsGl(const PixelBuffer &pixels, int x, int y, int width, int height);
    /// Empty when nothing can be read.
    PixelBuffer readPixels(std::optional<PixelRect> rect = std::nullopt) const;
    PixelBuffer readPixelsGl(int x, int y, int width, int height) const;
    /// Reuses the buffer's memory.
    bool readPixelsInto(PixelBuffer &buffer, std::optional<PixelRect> rect = std::nullopt) const;

    /// The size of the texture, or of its dirty rectangle, at that width; at least 1 x 1.
    QSize scaledSize(int width, bool ofDirty) const;
    /// Not premultiplied.
    PixelBuffer readPixelsScaled(QSize size, ReadArea area) const;
    /// QImage::Format_RGBA8888; null when nothing can be read.
    QImage readImageScaled(QSize size, ReadArea area) const;
    QImage toImage(int width, bool ofDirty) const;
    /// Draws the view's frame of this canvas into `scratch` and reads a rectangle of that, not premultiplied. The
    /// rectangle's top counts from the bottom.
    PixelBuffer readRendered(const PixelRect &rect, LayerCanvas &scratch) const;

private:
    void drawSource(const RenderTarget &source, const QMatrix4x4 &matrix, const Quad &quad, const TexCoords &texCoords,
                    const BlitOptions &options) const;
    void drawIntoQuad(const RenderTarget &source, const Quad &quad, const TexCoords &texCoords, float opacity,
                      bool keepContent, int blitType, QSize viewport);
    void blendInto(LayerCanvas &readback, const LayerCanvas &layer, const PendingStroke *stroke,
                   const DrawParams &params, const TexCoords &texCoords, const LayerBlend &blend) const;
    void takeBlended(const LayerCanvas &readback, const DrawParams &params, const TexCoords &texCoords,
                     BlitOptions options);
    void renderDabs(const Brush &brush, const QString &imageFolder);
    void fillStrokePolygon();
    void fillSolidStrokePolygon(const PixelRect &rect, LayerCanvas &scratch);
    PixelRect drawClosingSide(const StrokeBuilder &builder, const Brush &outlineBrush, int fillVersion);
    void drawStraightAlpha(ReadArea area, bool smooth, float scale) const;
    QMatrix4x4 projection() const;
    /// Makes these rectangles transparent by uploading zeros when that costs less than a draw; false when it does not.
    bool writeZeros(const std::vector<PixelRect> &rects);

    CanvasView *m_view;
    QOpenGLVertexArrayObject *m_vao;
    std::unique_ptr<RenderTarget> m_target;
    DabBuffers *m_dabBuffers;
    PaintedCells *m_paintedCells = nullptr;
    int m_blendMode = 0;
};

/// The bounds of the pixels with any alpha, looked for in the dirty rectangle. With `wholeTexture`, or when that is
/// empty, the dirty rectangle first becomes the whole texture.
PixelRect opaqueBounds(LayerCanvas &canvas, bool wholeTexture);
