#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/BrushImages.h"
#include "engine/render/CanvasView.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/DabPlacer.h"
#include "engine/render/GlScopes.h"
#include "engine/render/LayerCanvas.h"
#include "engine/render/PaintedCells.h"
#include "engine/render/ProgramManager.h"
#include "engine/render/StrokeBuilder.h"
#include "engine/render/TextureCache.h"
#include "engine/util/ColorUtils.h"

#include <cmath>

namespace {

/// A long stroke's dabs go to the renderer in batches of this many, each flushed as soon as it is drawn. A software
/// renderer paints a batch only once it is flushed, so its painting threads then work on one batch while this thread
/// places and sets up the next, instead of all waiting for the whole stroke. The batches keep the dabs' order, so the
/// pixels are those of one draw.
constexpr int DabsPerFlush = 1024;

/// Up to this Brush.ver a leaf pen leaves its newest sample out of the polygon and covers the gap with a wider line.
constexpr int LastShortFanVersion = 2;
constexpr float ShortFanClosingWidth = 5;

/// 0 when the brush goes without the image or it cannot be loaded.
GLuint brushTexture(bool used, const std::string &reference, BrushImageRole role, const QString &imageFolder)
{
    if (!used)
        return 0;
    const BrushImageFile file = resolveBrushImage(QString::fromStdString(reference), role, imageFolder);
    return file.path.isEmpty() ? 0 : TextureCache::instance()->textureFor(file.path, false, file.isEnciphered());
}

void setDabBlending(const Brush &brush)
{
    currentGl()->glBlendEquationSeparate(GL_FUNC_ADD, brush.transmit() ? GL_MAX : GL_FUNC_ADD);
    if (std::abs(brush.hollowval()) > 0.00001f)
        currentGl()->glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void setBrushUniforms(BrushProgram &program, const Brush &brush)
{
    constexpr float textureTileWidth = 512;
    program.setVer(brush.ver())
        .setBrushColor(premultipliedColorF(brush.color()))
        .setRoundness(brush.roundness() * 0.5f)
        .setHardness(brush.hardness())
        .setIsSquare(brush.square())
        .setPixelPen(isPixelPen(brush))
        .setHollowVal(brush.hollowval())
        .setReverseShape(brush.reverseshape())
        .setShapeColor(brush.shapecolor())
        .setRgbToAlpha(brush.rgbtoalpha().value())
        .setReverseTex(brush.reversetex())
        .setTexWidth(textureTileWidth)
        .setTexScale(brush.texscale())
        .setContrast(float(brush.contrast()))
        .setDepth(float(brush.depth()));
}

/// Fills `positions` with the triangle fan that the new samples add to the polygon, and returns its bounds.
PixelRect takeNewFan(StrokeBuilder &builder, int fillVersion, std::vector<float> &positions)
{
    positions.clear();
    if (builder.count() == 0)
        return {};

    const std::vector<StrokePoint> &samples = builder.points();
    float left = samples[0].x, top = samples[0].y, right = left, bottom = top;
    const auto addCorner = [&](const StrokePoint &corner) {
        positions.insert(positions.end(), {corner.x, corner.y, 0});
        left = std::min(left, corner.x);
        top = std::min(top, corner.y);
        right = std::max(right, corner.x);
        bottom = std::max(bottom, corner.y);
    };

    const int last = builder.count() - (fillVersion > LastShortFanVersion ? 1 : 2);
    int &filled = builder.progress().filled;
    addCorner(samples[0]);
    for (int i = std::max(filled, 1); i <= last; ++i)
        addCorner(samples[i]);
    filled = std::max(filled, last);
    return PixelRect::truncated(left, top, std::ceil(right), std::ceil(bottom));
}

/// Binds the buffer of the dabs' triangles to the bound vertex array, with room for `dabCount` dabs. The triangles
/// never change, so the buffer is written only when it grows. Like the programs, it belongs to every context.
void bindDabIndices(DabBuffers &buffers, int dabCount)
{
    static GLuint buffer = 0;
    static int capacity = 0;
    QOpenGLExtraFunctions *gl = currentGl();
    if (buffer == 0)
        gl->glGenBuffers(1, &buffer);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    if (dabCount > capacity) {
        capacity = std::max(dabCount, 2 * capacity);
        const std::vector<unsigned> &indices = buffers.indicesFor(capacity);
        gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(unsigned)), indices.data(),
                         GL_STATIC_DRAW);
    }
}

} // namespace

PixelRect LayerCanvas::drawDabs(StrokeBuilder &builder, const Brush &brush, const QString &imageFolder)
{
    return drawDabsScaled(builder, brush, imageFolder, 1);
}

PixelRect LayerCanvas::drawDabsScaled(StrokeBuilder &builder, const Brush &brush, const QString &imageFolder,
                                      float sizeScale)
{
    m_dabBuffers->clear();
    PixelRect drawn;
    DabPlacer placer(builder, brush, sizeScale);
    while (const std::optional<Dab> dab = placer.next()) {
        const PixelRect bounds = dab->bounds();
        drawn = drawn.united(bounds);
        if (bounds.intersects(rect())) {
            m_dabBuffers->append(*dab);
            if (m_paintedCells)
                m_paintedCells->add(bounds);
            if (m_dabBuffers->dabCount() == DabsPerFlush) {
                renderDabs(brush, imageFolder);
                currentGl()->glFlush();
                m_dabBuffers->clear();
            }
        }
    }

    if (m_dabBuffers->dabCount() > 0)
        renderDabs(brush, imageFolder);
    addDirty(drawn, true);
    return drawn;
}

PixelRect LayerCanvas::drawStrokePoints(int lineType, const Brush &fillBrush, StrokeBuilder &builder,
                                        const Brush &outlineBrush, LayerCanvas &outlineCanvas, bool close,
                                        LayerCanvas &scratch)
{
    PixelRect drawn = takeNewFan(builder, fillBrush.ver(), m_dabBuffers->positions);
    if (m_target && m_dabBuffers->fanCount() >= 3) {
        if (m_paintedCells)
            m_paintedCells->add(drawn);
        if (lineType == DrawLine::SALIXLEAF_SOLID)
            fillSolidStrokePolygon(drawn, scratch);
        else
            fillStrokePolygon();
    }

    drawn = drawn.united(outlineCanvas.drawDabs(builder, outlineBrush));
    if (close && builder.count() >= 2)
        drawn = drawn.united(outlineCanvas.drawClosingSide(builder, outlineBrush, fillBrush.ver()));
    addDirty(drawn, true);
    return drawn;
}

void LayerCanvas::renderDabs(const Brush &brush, const QString &imageFolder)
{
    const GLuint shape = brushTexture(brush.useshape(), brush.masktexpath(), BrushImageRole::Shape, imageFolder);
    const GLuint grain = brushTexture(brush.usetex(), brush.texpath(), BrushImageRole::Texture, imageFolder);

    const TargetScope scope(*m_target);
    if (!scope.isComplete())
        return;

    const BlendScope blend;
    setDabBlending(brush);
    BrushProgram &program = ProgramManager::instance()->brush;
    program.bind(m_vao);
    setBrushUniforms(program, brush);
    program.setUseShape(shape != 0)
        .setShapeTex(shape)
        .setUseTex(grain != 0)
        .setBaseImage(grain)
        .setMvpMatrix(projection())
        .setInPosition(m_dabBuffers->vertices);
    if (grain != 0)
        program.setInTexOffset(m_dabBuffers->texOffsets);
    const int dabs = m_dabBuffers->dabCount();
    bindDabIndices(*m_dabBuffers, dabs);
    currentGl()->glDrawElements(GL_TRIANGLES, dabs * DabBuffers::IndicesPerDab, GL_UNSIGNED_INT, nullptr);
    // The vertex array keeps no buffer of this program's.
    currentGl()->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    program.release();
}

void LayerCanvas::fillStrokePolygon()
{
    const TargetScope scope(*m_target);
    if (!scope.isComplete())
        return;

    // Each triangle toggles the pixels it covers, which leaves the polygon filled by the even-odd rule.
    const BlendScope blend(GL_ONE_MINUS_DST_ALPHA, GL_ZERO);
    ColorProgram &program = ProgramManager::instance()->color;
    program.bind(m_vao);
    program.setVColor({0, 0, 0, 1}).setMvpMatrix(projection()).setInPosition(m_dabBuffers->positions);
    currentGl()->glDrawArrays(GL_TRIANGLE_FAN, 0, m_dabBuffers->fanCount());
    program.release();
}

void LayerCanvas::fillSolidStrokePolygon(const PixelRect &rect, LayerCanvas &scratch)
{
    StencilProgram &program = ProgramManager::instance()->stencil;
    {
        const TargetScope scope(scratch.texture(), width(), height());
        if (!scope.isComplete())
            return;
        const BlendScope blend(GL_ONE, GL_ONE);
        program.bind(m_vao);
        program.setMType(StencilProgram::CountWindings)
            .setMvpMatrix(projection())
            .setInPosition(m_dabBuffers->positions);
        currentGl()->glDrawArrays(GL_TRIANGLE_FAN, 0, m_dabBuffers->fanCount());
        program.release();
        scratch.addDirty(rect, false);
    }

    const TargetScope scope(*m_target);
    const NearestScope nearest{scratch.texture()};
    const PixelRect area = rect.intersected(this->rect());
    program.bind(m_vao);
    program.setMType(StencilProgram::Resolve)
        .setTex(scratch.texture())
        .setInPosition(CanvasView::quadFor(area))
        .setInTexcoord(CanvasView::texCoordsFor(area, width(), height()));
    currentGl()->glDrawArrays(GL_TRIANGLES, 0, 6);
    program.release();
}

PixelRect LayerCanvas::drawClosingSide(const StrokeBuilder &builder, const Brush &outlineBrush, int fillVersion)
{
    Brush brush = outlineBrush;
    if (fillVersion <= LastShortFanVersion) {
        brush.set_width(ShortFanClosingWidth);
        brush.set_smallwidth(ShortFanClosingWidth);
    }

    const StrokePoint &first = builder.points().front();
    const StrokePoint &last = builder.points().back();
    StrokeBuilder side;
    side.setSeed(builder.seed(), false);
    side.setStartPoint(first.x, first.y, StrokeBuilder::FullPressure);
    side.addPoint(last.x, last.y);
    return drawDabs(side, brush);
}
