#pragma once

#include <vector>

#include "engine/render/LayerCanvas.h"

class MergeCanvasProgram;

// A layer together with a stroke that lies in a member's stroke canvases. Both draws go into the bound framebuffer.

/// The stroke as the brush paints it on that layer.
PendingStroke pendingStroke(const Layer &layer, const LayerCanvas &stroke, const LayerCanvas &antiAlias,
                            const Brush &brush, int lineType);

/// Gives the bound merge program everything about the stroke.
MergeCanvasProgram &setPendingStroke(MergeCanvasProgram &program, const PendingStroke &stroke);

/// Writes what rectangles of the layer hold once the stroke is committed, in one draw, each into its place in the bound
/// framebuffer, which is `targetSize` large. Every pixel is worked out from the same pixel of the layer and of the
/// stroke canvases alone, so where it is written changes nothing in it.
void drawMergedStroke(QOpenGLVertexArrayObject *vao, const LayerCanvas &layer, const PendingStroke &stroke,
                      const std::vector<PixelRect> &rects, const std::vector<PixelRect> &places, QSize targetSize);

/// Rectangles laid side by side in rows on a surface no larger than they need.
struct PackedRects
{
    std::vector<PixelRect> places; ///< one for each rectangle, in their order and of their size
    QSize size;
};
PackedRects packRects(const std::vector<PixelRect> &rects);

/// With this on, committing a stroke works on surfaces of the canvas's size, as it did before its passes were cut to
/// the stroke. It gives the same pixels, which is what it is there to show.
void setStrokePassesCoverCanvas(bool cover);
bool strokePassesCoverCanvas();

/// Shows the layer as it will be once the stroke is committed.
void drawLayerWithStroke(QOpenGLVertexArrayObject *vao, const LayerCanvas &layer, const PendingStroke &stroke,
                         float layerOpacity, BlendKind blendKind, const QMatrix4x4 &matrix, const Quad &quad,
                         const TexCoords &texCoords);
