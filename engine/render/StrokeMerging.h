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

/// Writes what rectangles of the layer hold once the stroke is committed, in one draw.
void drawMergedStroke(QOpenGLVertexArrayObject *vao, const LayerCanvas &layer, const PendingStroke &stroke,
                      const std::vector<PixelRect> &rects);

/// Shows the layer as it will be once the stroke is committed.
void drawLayerWithStroke(QOpenGLVertexArrayObject *vao, const LayerCanvas &layer, const PendingStroke &stroke,
                         float layerOpacity, BlendKind blendKind, const QMatrix4x4 &matrix, const Quad &quad,
                         const TexCoords &texCoords);
