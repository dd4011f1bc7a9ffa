/*
 * Draws into and out of one RenderTarget: clearing, copying, placing a texture, merging, flipping
 * and blending. Rectangles count y from the top while GL counts it from the bottom, so copies,
 * scissor boxes and uploads start at height minus bottom. Where a shader has to read this canvas
 * to compute its new content, the result goes to a second canvas first and comes back through
 * copyFrom() or takeBlended(). Plain texture draws end in drawSource(), which picks the blending
 * and sets up the program. Copies and layer blends leave the dirty rectangle to the caller;
 * texture draws, merges and flips update it.
 */
#include "engine/render/LayerCanvas.h"

#include "engine/protobuf/BrushModel.pb.h"
#include "engine/render/CanvasView.h"
#include "engine/render/GlScopes.h"
#include "engine/render/Layer.h"
#include "engine/render/ProgramManager.h"
#include "engine/render/StrokeMerging.h"
#include "engine/util/ColorUtils.h"

namespace {

// The quad is a run of x, y, z triples, so the loop steps by three and ignores z. The bounds start
// at the first vertex, because starting at zero would pull them towards the origin.
QRectF boundsOf(const Quad &quad)
{
    QPointF topLeft(quad[0], quad[1]);
    QPointF bottomRight = topLeft;
    for (size_t i = 3; i < quad.size(); i += 3) {
        topLeft = {std::min<qreal>(topLeft.x(), quad[i]), std::min<qreal>(topLeft.y(), quad[i + 1])};
        bottomRight = {std::max<qreal>(bottomRight.x(), quad[i]), std::max<qreal>(bottomRight.y(), quad[i + 1])};
    }
    return {topLeft, bottomRight};
}

TexCoords wholeTexCoords(bool mirrorV)
{
    return mirrorV ? CanvasView::mirroredTexCoordsY() : CanvasView::defaultTexCoords();
}

// For passes whose shader output is already the finished pixel: blending it once more with what is
// there would count the old content twice.
BlitOptions replacing()
{
    BlitOptions options;
    options.blendKind = BlendKind::Replace;
    return options;
}

/// Binds the merge program with everything but the geometry that laying one texture over another needs.
MergeCanvasProgram &bindLayerMerge(QOpenGLVertexArrayObject *vao, GLuint source, GLuint destination,
                                   const LayerBlend &blend)
{
    // The program is returned still bound; the caller adds matrix, positions and texture
    // coordinates and passes it to drawQuadAndRelease(). A caller may also override a setting made
    // here, as blendInto() does with the merge type.
    MergeCanvasProgram &program = ProgramManager::instance()->mergeCanvas;
    program.bind(vao);
    return program.setMergeType(MergeCanvasProgram::LayerIntoLayer)
        .setSrcLayerTex(source)
        .setDstLayerTex(destination)
        .setSrcLayerOpacity(blend.srcOpacity)
        .setDstLayerOpacity(blend.dstOpacity)
        .setDstLockAlpha(blend.dstLockAlpha)
        .setVersion(blend.version)
        .setBlendMode(blend.blendMode)
        .setPremult(blend.premult)
        .setUseAaTex(false)
        .setEraser(false);
}

/// The half of the draw parameters that fits a surface.
struct Placement
{
    const QMatrix4x4 &matrix;
    const Quad &quad;
    QSize viewport;
};

// The choice goes by size alone: a surface of canvasSize gets the canvas half, even if targetSize
// is the same, and another size gets the target half. The result refers into params, so it must
// not outlive them.
Placement placementIn(const LayerCanvas &surface, const DrawParams &params)
{
    if (surface.size() == params.canvasSize)
        return {params.canvasMatrix, params.canvasQuad, params.canvasSize};
    return {params.targetMatrix, params.targetQuad, params.targetSize};
}

} // namespace

// Owns only the target. The view, the vertex array object and the dab buffers are plain pointers
// that the canvas does not delete, so they have to outlive the drawing that uses them.
LayerCanvas::LayerCanvas(CanvasView *view, QOpenGLVertexArrayObject *vao, std::unique_ptr<RenderTarget> target,
                         DabBuffers *dabBuffers)
    : m_view(view)
    , m_vao(vao)
    , m_target(std::move(target))
    , m_dabBuffers(dabBuffers)
{
}

// After the first call the same target object is resized, so a pointer obtained from target()
// survives this call.
void LayerCanvas::resize(int width, int height)
{
    if (m_target)
        m_target->resize(width, height);
    else
        m_target = std::make_unique<RenderTarget>(width, height);
}

// Without a target the rectangle is dropped, not kept for the target that resize() makes later.
void LayerCanvas::addDirty(const PixelRect &rect, bool markModified)
{
    if (m_target)
        m_target->addDirty(rect, markModified);
}

void LayerCanvas::setDirty(const PixelRect &rect, bool markModified)
{
    if (m_target)
        m_target->setDirty(rect, markModified);
}

void LayerCanvas::setModified(bool modified)
{
    if (m_target)
        m_target->setModified(modified);
}

void LayerCanvas::clear(bool resetDirty)
{
    if (m_target)
        m_target->clear(resetDirty);
}

void LayerCanvas::clearDirty()
{
    // Taken before the reset below, which would leave nothing to clear. Without a target the area
    // is empty, so the dereference further down is not reached.
    const PixelRect area = dirtyRect().intersected(rect());
    setDirty({}, false);
    if (area.isEmpty() || writeZeros({area}))
        return;

    const TargetScope scope(*m_target);
    currentGl()->glEnable(GL_SCISSOR_TEST);
    // With a height of 100, a rectangle from top 10 to bottom 30 gives a scissor box at y 70 that
    // is 20 high.
    currentGl()->glScissor(area.left, height() - area.bottom, area.width(), area.height());
    scope.clear();
    // Left on, the test would cut later draws to this rectangle.
    currentGl()->glDisable(GL_SCISSOR_TEST);
}

void LayerCanvas::clearRects(const std::vector<PixelRect> &rects)
{
    setDirty({}, false);
    std::vector<float> positions;
    for (const PixelRect &rect : rects) {
        // Rectangles that miss the canvas add no vertices, and when none is left the function ends
        // before it binds anything.
        const PixelRect area = rect.intersected(this->rect());
        if (!area.isEmpty()) {
            const Quad quad = CanvasView::quadFor(area);
            positions.insert(positions.end(), quad.begin(), quad.end());
        }
    }
    // writeZeros() gets the uncut list because it cuts the rectangles itself.
    if (!m_target || positions.empty() || writeZeros(rects))
        return;

    // Transparent quads with blending off, all in one draw: a software renderer turns every scissored clear into a
    // draw of its own.
    const TargetScope scope(*m_target);
    // Under normal blending a fully transparent source leaves the destination as it is, so the
    // quads would erase nothing. The state is remembered because the caller may have had blending
    // on or off.
    const bool blending = currentGl()->glIsEnabled(GL_BLEND);
    currentGl()->glDisable(GL_BLEND);
    ColorProgram &program = ProgramManager::instance()->color;
    program.bind(m_vao);
    program.setVColor({0, 0, 0, 0})
        .setMvpMatrix(CanvasView::projectionForSize(width(), height()))
        .setInPosition(positions);
    // Three floats make a vertex, and the quads lie one after another in the same list.
    currentGl()->glDrawArrays(GL_TRIANGLES, 0, GLsizei(positions.size() / 3));
    program.release();
    if (blending)
        currentGl()->glEnable(GL_BLEND);
}

// False asks the caller to clear by drawing; true means that nothing is left to do. The decision
// falls before the first upload, so on false no pixel has changed.
bool LayerCanvas::writeZeros(const std::vector<PixelRect> &rects)
{
    if (!m_target || strokePassesCoverCanvas())
        return false;
    // Without storage there are no pixels to clear, so the work counts as done and the caller is
    // spared a draw.
    if (!m_target->hasStorage())
        return true;

    // A software renderer pays for a draw or a clear by the size of the whole texture, an upload by the bytes it
    // takes; beyond a quarter of the canvas the draw costs less.
    std::vector<PixelRect> areas;
    qint64 bytes = 0;
    for (const PixelRect &rect : rects) {
        const PixelRect area = rect.intersected(this->rect());
        if (!area.isEmpty()) {
            areas.push_back(area);
            bytes += area.byteCount();
        }
    }
    // On a 1000 x 800 canvas up to 200,000 pixels are uploaded, such as one area of 500 x 400;
    // with more than that the caller draws. Overlapping rectangles are counted in full each time,
    // so they reach the limit sooner.
    if (bytes > this->rect().byteCount() / 4)
        return false;

    constexpr qint64 ZeroBytes = 1 << 20;
    static const std::vector<char> zeros(ZeroBytes, 0);
    const BoundTexture bound(texture());
    for (const PixelRect &area : areas) {
        // One block of zeros serves all uploads, so a tall area goes up in strips. At four bytes
        // per pixel an area 1000 wide takes 4000 bytes a row, which allows 262 rows at once; 600
        // rows then go as 262, 262 and 76.
        const int rowsAtOnce = int(std::max<qint64>(1, ZeroBytes / PixelRect{0, 0, area.width(), 1}.byteCount()));
        // Strips run from the bottom edge up, the direction in which the GL row height() - bottom
        // grows.
        for (int bottom = area.bottom; bottom > area.top; bottom -= rowsAtOnce) {
            const int rows = std::min(rowsAtOnce, bottom - area.top);
            currentGl()->glTexSubImage2D(GL_TEXTURE_2D, 0, area.left, height() - bottom, area.width(), rows, GL_RGBA,
                                         GL_UNSIGNED_BYTE, zeros.data());
        }
    }
    return true;
}

void LayerCanvas::fill(QRgb argb)
{
    fillColor(premultipliedColorF(argb));
}

// Marks the whole canvas dirty and modified whatever the colour, because every pixel was written.
void LayerCanvas::fillColor(const std::array<float, 4> &premultiplied)
{
    if (!m_target)
        return;
    TargetScope(*m_target).clear(premultiplied);
    setDirty(rect(), true);
}

void LayerCanvas::copyFrom(const RenderTarget &source, std::optional<PixelRect> rect)
{
    // Cut to both surfaces, since the copy reads from one and writes to the other. A canvas
    // without a target has an empty rectangle and returns just below.
    const PixelRect area = rect.value_or(source.rect()).intersected(source.rect()).intersected(this->rect());
    if (area.isEmpty())
        return;

    // glCopyTexSubImage2D reads from the bound framebuffer and writes to the bound texture, so the
    // source is bound as the first and this canvas as the second. No shader or blending takes
    // part.
    const TargetScope scope(source);
    const BoundTexture bound(texture());
    currentGl()->glCopyTexSubImage2D(GL_TEXTURE_2D, 0, area.left, height() - area.bottom, area.left,
                                     source.height() - area.bottom, area.width(), area.height());
}

void LayerCanvas::copyFrom(const RenderTarget &source, const std::vector<PixelRect> &rects)
{
    // The same list serves as source and destination, so each area has to fit both surfaces.
    std::vector<PixelRect> areas;
    for (const PixelRect &rect : rects) {
        if (const PixelRect area = rect.intersected(source.rect()).intersected(this->rect()); !area.isEmpty())
            areas.push_back(area);
    }
    copyFrom(source, areas, areas);
}

// Both lists are read by the same index, so places needs at least as many entries as rects.
void LayerCanvas::copyFrom(const RenderTarget &source, const std::vector<PixelRect> &rects,
                          const std::vector<PixelRect> &places)
{
    const TargetScope scope(source);
    const BoundTexture bound(texture());
    for (size_t i = 0; i < rects.size(); ++i) {
        const PixelRect &rect = rects[i];
        const PixelRect &place = places[i];
        // A pair that differs in size or sticks out of its surface is skipped whole, because
        // cutting one side alone would shift the pixels.
        if (rect.width() == place.width() && rect.height() == place.height() && this->rect().contains(rect)
            && source.rect().contains(place)) {
            // Each side turns y by its own height: a place with bottom 30 in a source 200 high is
            // read from row 170, while a rectangle with bottom 30 in a canvas 100 high is written
            // from row 70.
            currentGl()->glCopyTexSubImage2D(GL_TEXTURE_2D, 0, rect.left, height() - rect.bottom, place.left,
                                             source.height() - place.bottom, rect.width(), rect.height());
        }
    }
}

PixelRect LayerCanvas::drawTexture(const RenderTarget &source, float opacity, bool keepContent, int blitType,
                                   bool mirrorV)
{
    return drawTextureSized(source, opacity, keepContent, blitType, mirrorV, size());
}

PixelRect LayerCanvas::drawTextureSized(const RenderTarget &source, float opacity, bool keepContent, int blitType,
                                        bool mirrorV, QSize viewport)
{
    if (!keepContent)
        clear(false);

    Quad quad = CanvasView::quadFor(source.rect());
    // Each vertex is moved in place, so the draw and the bounds taken afterwards use the same
    // mapped corners.
    for (size_t i = 0; i < quad.size(); i += 3)
        m_view->mapImagePoints(&quad[i], 2);
    drawIntoQuad(source, quad, wholeTexCoords(mirrorV), opacity, keepContent, blitType, viewport);

    // The source lands wherever the placement puts it, so its own dirty rectangle says nothing about this canvas:
    // what was drawn is dirty, or the compositor and the opaque bounds would skip it.
    const QRectF bounds = boundsOf(quad);
    const PixelRect truncated = PixelRect::truncated(bounds.left(), bounds.top(), bounds.right(), bounds.bottom());
    // Bounds of 10 to 20 become 9 to 21. The margin takes in edge pixels that truncation would
    // leave out.
    const PixelRect drawn{truncated.left - 1, truncated.top - 1, truncated.right + 1, truncated.bottom + 1};
    addDirty(drawn, true);
    return drawn;
}

// Unlike the other texture draws this one does not clear first, so with keepContent off it
// overwrites the pixels under the quad and the rest stays.
void LayerCanvas::drawTextureQuad(const RenderTarget &source, float opacity, bool keepContent, int blitType,
                                  const Quad &quad, const TexCoords &texCoords)
{
    drawIntoQuad(source, quad, texCoords, opacity, keepContent, blitType, size());
    addDirty(source.dirty(), true);
}

PixelRect LayerCanvas::drawTextureInQuad(const RenderTarget &source, const Quad &quad, float opacity, bool keepContent,
                                         int blitType, bool mirrorV)
{
    return drawTextureInQuadSized(source, quad, opacity, keepContent, blitType, mirrorV, size());
}

PixelRect LayerCanvas::drawTextureInQuadSized(const RenderTarget &source, const Quad &quad, float opacity,
                                              bool keepContent, int blitType, bool mirrorV, QSize viewport)
{
    if (!keepContent)
        clear(false);
    drawIntoQuad(source, quad, wholeTexCoords(mirrorV), opacity, keepContent, blitType, viewport);

    const QRectF bounds = boundsOf(quad);
    // Right and bottom are exclusive, so one is added before truncation to keep a partly covered
    // last pixel: a right edge of 20.3 becomes 21.3 and then 21, which takes in pixel 20.
    const PixelRect drawn = PixelRect::truncated(bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1);
    addDirty(drawn, true);
    return drawn;
}

// The shader reads this canvas as the destination, and GL does not define sampling a texture that
// is being rendered to, so the result goes to scratch and is copied back. Nothing happens unless
// all three canvases have a target.
void LayerCanvas::mergeFrom(const LayerCanvas &upper, LayerCanvas &scratch, const LayerBlend &blend)
{
    if (!m_target || !upper.m_target || !scratch.m_target)
        return;
    {
        const TargetScope scope(*scratch.m_target);
        const NearestScope nearest{texture(), upper.texture()};
        drawQuadAndRelease(bindLayerMerge(m_vao, upper.texture(), texture(), blend)
                               .setMvpMatrix(scratch.projection())
                               .setInPosition(CanvasView::quadFor(rect()))
                               .setInTexcoord(CanvasView::defaultTexCoords()));
    }
    copyFrom(*scratch.m_target);
    // The canvas keeps its own dirty rectangle and grows it by that of upper, which is where the
    // new content comes from.
    addDirtyOf(upper, true);
}

void LayerCanvas::flip(LayerCanvas &scratch, int direction)
{
    if (!m_target || !scratch.m_target)
        return;

    const bool vertical = direction == FlipVertical;
    {
        const TargetScope scope(*scratch.m_target);
        BlitOptions options = replacing();
        options.nearest = true;
        // The quad stays put and the mirrored texture coordinates turn the picture.
        blit(scratch.projection(), CanvasView::quadFor(rect()),
             vertical ? CanvasView::mirroredTexCoordsY() : CanvasView::mirroredTexCoordsX(), options);
    }
    copyFrom(*scratch.m_target);
    scratch.clear();

    const PixelRect old = dirtyRect();
    // The dirty rectangle is mirrored with the pixels. At width 100, left 10 and right 30 become
    // left 70 and right 90; the edges swap roles so that left stays the smaller one.
    setDirty(vertical ? PixelRect{old.left, height() - old.bottom, old.right, height() - old.top}
                      : PixelRect{width() - old.right, old.top, width() - old.left, old.bottom},
             true);
}

void LayerCanvas::drawSelection(const Layer &layer, const Layer &mask, bool isSel)
{
    if (!m_target)
        return;

    const TargetScope scope(*m_target);
    // Layer and mask are sampled at the same coordinates, with nearest filtering so that the edge
    // of the mask does not mix with neighbouring pixels.
    const NearestScope nearest{layer.textureId(), mask.textureId()};
    SelectionProgram &program = ProgramManager::instance()->selection;
    program.bind(m_vao);
    drawQuadAndRelease(program.setIsSel(isSel)
                           .setTex(layer.textureId())
                           .setTexMask(mask.textureId())
                           .setMvpMatrix(projection())
                           .setInPosition(CanvasView::quadFor(rect()))
                           .setInTexcoord(CanvasView::defaultTexCoords()));
    addDirty(layer.dirtyRect(), true);
    addDirty(mask.dirtyRect(), true);
}

// Works in two passes: blendInto() computes the blend into readback, then takeBlended() draws that
// region back here. blitType, needAA and scal shape only the second pass.
void LayerCanvas::blendLayer(const LayerCanvas &layer, LayerCanvas &readback, const DrawParams &params,
                             const TexCoords &texCoords, const LayerBlend &blend, int blitType, bool needAA, float scal)
{
    blendInto(readback, layer, nullptr, params, texCoords, blend);

    BlitOptions options = replacing();
    options.blitType = blitType;
    options.needAA = needAA;
    options.scal = scal;
    takeBlended(readback, params, texCoords, options);
}

void LayerCanvas::blendLayerWithStroke(const LayerCanvas &layer, const PendingStroke &stroke, LayerCanvas &readback,
                                       const DrawParams &params, const TexCoords &texCoords, const LayerBlend &blend)
{
    // The merge pass samples both stroke textures, so this scope has to be open before blendInto()
    // draws.
    const NearestScope nearest{stroke.stroke.texture(), stroke.antiAlias.texture()};
    blendInto(readback, layer, &stroke, params, texCoords, blend);
    takeBlended(readback, params, texCoords, replacing());
}

void LayerCanvas::blit(const QMatrix4x4 &matrix, const Quad &quad, const TexCoords &texCoords,
                       const BlitOptions &options) const
{
    if (m_target)
        drawSource(*m_target, matrix, quad, texCoords, options);
}

void LayerCanvas::drawPreview(QRgb maskArgb, const Brush &brush) const
{
    if (!m_target)
        return;

    const BlendScope blend;
    // Makes the settings that both brush programs share, and returns the bound program so that the
    // colour settings can follow.
    const auto bindAsMask = [&](auto &program) -> auto &
    {
        program.bind(m_vao);
        return program.setMask(texture())
            .setIsColorMask(true)
            .setMaskColor(premultipliedColorF(maskArgb))
            .setOpacity(1)
            .setBrushOpacity(brush.alpha())
            .setUseAaTex(false)
            .setUseClipMask(false)
            .setMvpMatrix(projection())
            .setInPosition(CanvasView::quadFor(rect()))
            .setInTexcoord(CanvasView::defaultTexCoords());
    };
    // Erasing needs no brush colour or shape, so the eraser program is drawn with the shared
    // settings alone.
    if (brush.eraser()) {
        drawQuadAndRelease(bindAsMask(ProgramManager::instance()->blitWithEraserCanvas));
        return;
    }
    drawQuadAndRelease(bindAsMask(ProgramManager::instance()->blitWithCanvas)
                           .setColor(premultipliedColorF(brush.color()))
                           .setIsLockAlpha(false)
                           .setShapeColor(brush.shapecolor())
                           .setUseShape(brush.useshape())
                           .setIsHollow(brush.hollowval() > 0));
}

void LayerCanvas::drawSource(const RenderTarget &source, const QMatrix4x4 &matrix, const Quad &quad,
                             const TexCoords &texCoords, const BlitOptions &options) const
{
    const BlendScope blend;
    // Over has no branch because it keeps the blending that BlendScope provides. Layer and Clipped
    // go by the blend mode of this canvas, not of the source, which is a bare target without one.
    if (options.blendKind == BlendKind::Replace)
        currentGl()->glDisable(GL_BLEND);
    else if (options.blendKind != BlendKind::Over)
        CanvasView::setBlendFunc(m_blendMode, options.blendKind == BlendKind::Clipped);

    const NearestScope nearest{options.nearest ? source.texture() : 0};
    BlitProgram &program = ProgramManager::instance()->blit;
    program.bind(m_vao);
    // bottomColor comes as plain ARGB and is premultiplied here; borderAAColor already is. Each is
    // set only when given, and the has_value() flags below tell the program whether it applies.
    if (options.bottomColor)
        program.setBotColor(premultipliedColorF(*options.bottomColor));
    if (options.borderAAColor)
        program.setBorderAAColor(*options.borderAAColor);
    // With opacity 0.4 and factor 0.5 the program gets 0.2, but under Replace it gets 0.5, as only
    // the factor counts there.
    drawQuadAndRelease(program.setSrcImage(source.texture())
                           .setSrcImgSize(source.width(), source.height())
                           .setOpacity(options.factor * (options.blendKind == BlendKind::Replace ? 1 : options.opacity))
                           .setBlitType(options.blitType)
                           .setUseBotColor(options.bottomColor.has_value())
                           .setNeedAA(options.needAA)
                           .setScal(options.scal)
                           .setHighQuality(options.highQuality)
                           .setNeedBorderAA(options.borderAAColor.has_value())
                           .setMvpMatrix(matrix)
                           .setInPosition(quad)
                           .setInTexcoord(texCoords));
}

void LayerCanvas::drawIntoQuad(const RenderTarget &source, const Quad &quad, const TexCoords &texCoords, float opacity,
                               bool keepContent, int blitType, QSize viewport)
{
    if (!m_target)
        return;

    BlitOptions options;
    options.blendKind = keepContent ? BlendKind::Over : BlendKind::Replace;
    // Passed as the factor because Replace ignores BlitOptions::opacity, and the caller's value
    // has to count in both cases.
    options.factor = opacity;
    options.blitType = blitType;
    // The viewport may differ from the canvas size, so the scope takes the texture with an
    // explicit size. The quad is in the coordinates of the view's matrix, not of projection().
    const TargetScope scope(texture(), viewport.width(), viewport.height());
    drawSource(source, m_view->viewMatrix(), quad, texCoords, options);
}

// Reads this canvas and writes only to readback, so it can be const; the canvas changes when
// takeBlended() follows.
void LayerCanvas::blendInto(LayerCanvas &readback, const LayerCanvas &layer, const PendingStroke *stroke,
                            const DrawParams &params, const TexCoords &texCoords, const LayerBlend &blend) const
{
    if (!m_target || !readback.m_target)
        return;

    const Placement placement = placementIn(readback, params);
    const TargetScope scope(readback.texture(), placement.viewport.width(), placement.viewport.height());
    // This canvas is sampled nearest only when readback has the same size and pixels match one to
    // one. At another size it is being scaled, which nearest sampling would make jagged.
    const NearestScope nearest{layer.texture(), readback.size() == size() ? texture() : 0};
    MergeCanvasProgram &program = bindLayerMerge(m_vao, layer.texture(), texture(), blend);
    // Has to follow bindLayerMerge(), which sets the merge type for a layer without a stroke.
    if (stroke)
        setPendingStroke(program, *stroke).setMergeType(MergeCanvasProgram::StrokedLayerIntoLayer);
    drawQuadAndRelease(program.setMvpMatrix(placement.matrix).setInPosition(placement.quad).setInTexcoord(texCoords));
}

void LayerCanvas::takeBlended(const LayerCanvas &readback, const DrawParams &params, const TexCoords &texCoords,
                              BlitOptions options)
{
    if (!m_target)
        return;

    const Placement placement = placementIn(*this, params);
    const TargetScope scope(texture(), placement.viewport.width(), placement.viewport.height());
    // Equal sizes mean a one-to-one copy, which filtering could only blur. A 500 x 400 readback
    // for a 1000 x 800 canvas is enlarged, so nearest stays off.
    options.nearest = readback.size() == size();
    readback.blit(placement.matrix, placement.quad, texCoords, options);
}

// For steps that work in this canvas's own pixel coordinates; draws placed by the view use its
// viewMatrix() instead.
QMatrix4x4 LayerCanvas::projection() const
{
    return CanvasView::projectionForSize(width(), height());
}
