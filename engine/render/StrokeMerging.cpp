/*
 * Combines a layer with a stroke that is still on its own canvases, either into packed places of a
 * framebuffer or through a caller's matrix with blending. Both draws choose their program by the
 * brush's eraser flag: erasing programs get the stroke's coverage alone, painting ones its colour
 * and shape settings too. A program is bound before its inputs are set and released after its
 * draw. The rectangle packer supplies places that the merging draw can take, and the canvas-wide
 * switch is merely stored here for others to ask.
 */
#include "engine/render/StrokeMerging.h"

#include "engine/protobuf/BrushModel.pb.h"
#include "engine/protobuf/LineTypes.h"
#include "engine/render/CanvasView.h"
#include "engine/render/GlScopes.h"
#include "engine/render/Layer.h"
#include "engine/render/ProgramManager.h"
#include "engine/util/ColorUtils.h"

#include <cmath>

namespace {

bool coverCanvas = false;

/// The inputs that every program with a stroke has under the same names.
template <typename StrokeProgram>
StrokeProgram &setCoverage(StrokeProgram &program, const PendingStroke &stroke)
{
    return program.setAaTex(stroke.antiAlias.texture()).setUseAaTex(true).setBrushOpacity(stroke.opacity);
}

/// The same for those that paint.
template <typename StrokeProgram>
StrokeProgram &setPaint(StrokeProgram &program, const PendingStroke &stroke)
{
    // A leaf pen never takes its colour from the shape, whatever the brush says. A hollow value of
    // 0 or less counts as not hollow.
    return program.setColor(premultipliedColorF(stroke.color))
        .setShapeColor(stroke.brush.shapecolor() && !isLeafPen(stroke.lineType))
        .setUseShape(stroke.brush.useshape())
        .setIsHollow(stroke.brush.hollowval() > 0);
}

template <typename QuadProgram>
void drawQuad(QuadProgram &program, const QMatrix4x4 &matrix, const Quad &quad, const TexCoords &texCoords)
{
    program.setMvpMatrix(matrix).setInPosition(quad).setInTexcoord(texCoords);
    drawQuadAndRelease(program);
}

} // namespace

PendingStroke pendingStroke(const Layer &layer, const LayerCanvas &stroke, const LayerCanvas &antiAlias,
                            const Brush &brush, int lineType)
{
    // Opacity and colour come from the brush, while the alpha lock comes from the layer, so the
    // same brush can give different strokes on two layers.
    return {stroke, antiAlias, brush, lineType, brush.alpha(), QRgb(brush.color()), layer.isLockAlpha()};
}

MergeCanvasProgram &setPendingStroke(MergeCanvasProgram &program, const PendingStroke &stroke)
{
    return setPaint(setCoverage(program, stroke), stroke)
        .setCanvasTex(stroke.stroke.texture())
        .setSrcLockAlpha(stroke.lockAlpha)
        .setEraser(stroke.brush.eraser());
}

// Gathers the rectangles into one vertex list, so the cost is one draw call however many there
// are. `places` is read by the index of `rects` and must be at least as long; texture coordinates
// come from the rectangle in the layer, positions from its place in the target.
void drawMergedStroke(QOpenGLVertexArrayObject *vao, const LayerCanvas &layer, const PendingStroke &stroke,
                      const std::vector<PixelRect> &rects, const std::vector<PixelRect> &places, QSize targetSize)
{
    const QMatrix4x4 matrix = CanvasView::projectionForSize(targetSize.width(), targetSize.height());
    std::vector<float> positions;
    std::vector<float> texCoords;
    for (size_t i = 0; i < rects.size(); ++i) {
        const Quad quad = CanvasView::quadFor(places[i]);
        const TexCoords coords = CanvasView::texCoordsFor(rects[i], float(layer.width()), float(layer.height()));
        positions.insert(positions.end(), quad.begin(), quad.end());
        texCoords.insert(texCoords.end(), coords.begin(), coords.end());
    }
    const NearestScope nearest{layer.texture(), stroke.stroke.texture(), stroke.antiAlias.texture()};
    const auto draw = [&](auto &program) {
        program.setMvpMatrix(matrix).setInPosition(positions).setInTexcoord(texCoords);
        // Three floats make a vertex, so 36 position values draw 12 vertices, which are four
        // triangles.
        currentGl()->glDrawArrays(GL_TRIANGLES, 0, GLsizei(positions.size() / 3));
        program.release();
    };

    if (stroke.brush.eraser()) {
        MergeEraserCanvasProgram &program = ProgramManager::instance()->mergeEraserCanvas;
        program.bind(vao);
        setCoverage(program, stroke).setMTex(layer.texture()).setMask(stroke.stroke.texture());
        draw(program);
    } else {
        MergeCanvasProgram &program = ProgramManager::instance()->mergeCanvas;
        program.bind(vao);
        setPendingStroke(program, stroke)
            .setMergeType(MergeCanvasProgram::StrokeIntoLayer)
            .setSrcLayerTex(layer.texture())
            .setBlendMode(LayerInfo::NORMAL)
            .setPremult(false);
        draw(program);
    }
}

// Fills rows from left to right in the given order, without sorting. Sizes of 30x10, 20x20 and
// 10x10 have an area of 800, whose root rounds up to 29, but the widest raises the row width to
// 30. The first fills a row, the second starts at (0, 10), the third fits exactly at (20, 10), and
// the surface is 30x30. An empty list gives no places and a size of 0x0.
PackedRects packRects(const std::vector<PixelRect> &rects)
{
    // Summed in 64 bits, because the areas of many large rectangles together can exceed an int.
    qint64 area = 0;
    int widest = 0;
    for (const PixelRect &rect : rects) {
        area += qint64(rect.width()) * rect.height();
        widest = std::max(widest, rect.width());
    }
    // Rows about as wide as the surface is high.
    const int rowWidth = std::max(widest, int(std::ceil(std::sqrt(double(area)))));

    PackedRects packed;
    int x = 0, y = 0, rowHeight = 0, width = 0;
    for (const PixelRect &rect : rects) {
        // The test on x keeps a row from being closed while it is still empty.
        if (x > 0 && x + rect.width() > rowWidth) {
            y += rowHeight;
            x = 0;
            rowHeight = 0;
        }
        packed.places.push_back({x, y, x + rect.width(), y + rect.height()});
        x += rect.width();
        width = std::max(width, x);
        rowHeight = std::max(rowHeight, rect.height());
    }
    packed.size = QSize(width, y + rowHeight);
    return packed;
}

void setStrokePassesCoverCanvas(bool cover)
{
    coverCanvas = cover;
}

bool strokePassesCoverCanvas()
{
    return coverCanvas;
}

void drawLayerWithStroke(QOpenGLVertexArrayObject *vao, const LayerCanvas &layer, const PendingStroke &stroke,
                         float layerOpacity, BlendKind blendKind, const QMatrix4x4 &matrix, const Quad &quad,
                         const TexCoords &texCoords)
{
    // Lives until the function returns, so that the blend function set below still holds at the
    // draw. It stays empty for Replace, and the layer's opacity is then passed as 1.
    std::optional<BlendScope> blend;
    if (blendKind != BlendKind::Replace) {
        blend.emplace();
        CanvasView::setBlendFunc(layer.blendMode(), blendKind == BlendKind::Clipped);
    }
    const NearestScope nearest{layer.texture(), stroke.stroke.texture(), stroke.antiAlias.texture()};
    const auto bound = [&](auto &program) -> auto &
    {
        program.bind(vao);
        return setCoverage(program, stroke)
            .setMTex(layer.texture())
            .setMask(stroke.stroke.texture())
            .setOpacity(blend ? layerOpacity : 1)
            .setIsColorMask(false)
            .setUseClipMask(false);
    };

    ProgramManager &programs = *ProgramManager::instance();
    if (stroke.brush.eraser())
        drawQuad(bound(programs.blitWithEraserCanvas), matrix, quad, texCoords);
    else
        drawQuad(setPaint(bound(programs.blitWithCanvas), stroke).setIsLockAlpha(stroke.lockAlpha), matrix, quad,
                 texCoords);
}
