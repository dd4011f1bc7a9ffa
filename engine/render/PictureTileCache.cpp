/*
 * Shows a picture from cached copies, choosing between full-size tiles and successive halvings by
 * the scale. Changes pass through two stages: markDirty flags the tiles a rectangle touches, then
 * refreshDirtyTiles turns those flags into two stale flags and remembers the source texture. The
 * copying itself waits for drawTiles, where the tile path and the reduction path each clear their
 * own stale flag. Either path can therefore lag behind while the other is in use and still catch
 * up later.
 */
#include "engine/render/PictureTileCache.h"

#include "engine/render/CanvasView.h"
#include "engine/render/GlScopes.h"
#include "engine/render/ProgramManager.h"
#include "engine/render/RenderTarget.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// Below this scale the picture is shown from its reductions, as a mipmapped texture would be.
constexpr float MipmapsBelowScale = 0.5f;
constexpr int LastMipmapLevel = 5;

// Tiles cut short by the right or bottom edge fail this test, so they are never kept for reuse.
bool isFullSize(const PixelRect &rect)
{
    return rect.width() == PictureTileCache::TileSize && rect.height() == PictureTileCache::TileSize;
}

// Sets the blit options that tile copies, tile draws and reduced draws share; the remaining ones
// are set before each draw call.
BlitProgram &bindBlit(QOpenGLVertexArrayObject *vao)
{
    BlitProgram &blit = ProgramManager::instance()->blit;
    blit.bind(vao);
    return blit.setOpacity(1).setBlitType(BlitProgram::Copy).setUseBotColor(false).setNeedBorderAA(false);
}

/// The level that a texture with mipmaps and nearest mipmap selection is sampled from at this scale.
int levelForScale(float scale)
{
    // A scale of 0.25 gives lod 2, and ceil(2.5) - 1 picks level 2. A scale of 0.36 gives about
    // 1.47, and ceil(1.97) - 1 picks level 1. The clamp keeps very small scales at the last level.
    const float lod = std::log2(1 / scale);
    return std::clamp(int(std::ceil(lod + 0.5f)) - 1, 1, LastMipmapLevel);
}

/// As GL sizes mipmap levels.
int reducedSize(int size, int level)
{
    return std::max(1, size >> level);
}

// Tests the bounding box of the four mapped corners against the -1..1 range of clip space. With a
// rotated view the box is larger than the tile, so a tile slightly outside may pass, but one that
// is visible is not dropped.
bool isInView(const QMatrix4x4 &matrix, const PixelRect &rect)
{
    constexpr float Far = std::numeric_limits<float>::max();
    float left = Far, right = -Far, top = Far, bottom = -Far;
    for (const QPointF corner : {QPointF(rect.left, rect.top), QPointF(rect.right, rect.top),
                                 QPointF(rect.left, rect.bottom), QPointF(rect.right, rect.bottom)}) {
        const QPointF mapped = matrix.map(corner);
        left = std::min(left, float(mapped.x()));
        right = std::max(right, float(mapped.x()));
        top = std::min(top, float(mapped.y()));
        bottom = std::max(bottom, float(mapped.y()));
    }
    return right >= -1 && left <= 1 && bottom >= -1 && top <= 1;
}

/// The pixels of a halving that sample `region` of the level above it, of size `above`.
PixelRect halvedRegion(const PixelRect &region, QSize above, QSize below)
{
    // The ratio is not always 2, because sizes round down: 125 pixels halve to 62, a ratio of
    // about 2.016.
    const double sx = double(above.width()) / below.width();
    const double sy = double(above.height()) / below.height();
    // An exact halving averages two by two; any other reaches a pixel further.
    const int mx = above.width() == 2 * below.width() ? 0 : 1;
    const int my = above.height() == 2 * below.height() ? 0 : 1;
    // Rounding outwards covers every pixel the region influences. With an exact halving, 248..496
    // becomes 124..248. The extra pixel of an inexact one may reach past the edge, so the result
    // is cut to the level's size.
    const PixelRect halved{int(std::floor((region.left - mx) / sx)), int(std::floor((region.top - my) / sy)),
                           int(std::ceil((region.right + mx) / sx)), int(std::ceil((region.bottom + my) / sy))};
    return halved.intersected(PixelRect::ofSize(below.width(), below.height()));
}

/// Whether blending and the scissor test are on; both are off while a copy is made.
struct DrawState
{
    // The initializers read both states before the body switches them off. Blending would mix a
    // copy with the target's old pixels, and the scissor would clip both draws and framebuffer
    // blits.
    DrawState()
        : blend(currentGl()->glIsEnabled(GL_BLEND))
        , scissor(currentGl()->glIsEnabled(GL_SCISSOR_TEST))
    {
        currentGl()->glDisable(GL_BLEND);
        currentGl()->glDisable(GL_SCISSOR_TEST);
    }
    ~DrawState()
    {
        if (blend)
            currentGl()->glEnable(GL_BLEND);
        if (scissor)
            currentGl()->glEnable(GL_SCISSOR_TEST);
    }
    Q_DISABLE_COPY_MOVE(DrawState)

    bool blend;
    bool scissor;
};

} // namespace

// Needs a current GL context, since the GL functions are resolved here.
PictureTile::PictureTile(const PixelRect &rect, int pictureWidth)
    : m_target(std::make_unique<RenderTarget>(rect.width(), rect.height()))
    , m_rect(rect)
    , m_pictureWidth(pictureWidth)
{
    initializeOpenGLFunctions();
}

// Defined here, where RenderTarget is a complete type, as deleting it through the unique_ptr
// requires.
PictureTile::~PictureTile() = default;

void PictureTile::update(const PixelRect &rect, int pictureWidth)
{
    m_rect = rect;
    m_pictureWidth = pictureWidth;
    m_target->resize(rect.width(), rect.height());
}

// Copies this tile's part of the source one to one into its own texture. The projection is sized
// to the tile, while the texture coordinates select its rectangle within the whole source.
void PictureTile::renderFrom(GLuint source, int sourceWidth, int sourceHeight)
{
    const TargetScope target(*m_target);
    ProgramManager::instance()
        ->blit.setMvpMatrix(CanvasView::projectionForSize(m_rect.width(), m_rect.height()))
        .setInPosition(CanvasView::quadFor(m_target->rect()))
        .setInTexcoord(CanvasView::texCoordsFor(m_rect, sourceWidth, sourceHeight))
        .setSrcImage(source)
        .setSrcImgSize(sourceWidth, sourceHeight)
        .setNeedAA(false);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    m_stale = false;
}

void PictureTile::draw(CanvasView *view, bool useNavigatorMatrix, bool mirrored, float scale)
{
    // Left and right are swapped on purpose, which flips the image while the texture coordinates
    // stay the same. In a picture 1000 wide, the tile 0..248 is drawn from 1000 to 752.
    const PixelRect mirror{m_pictureWidth - m_rect.left, m_rect.top, m_pictureWidth - m_rect.right, m_rect.bottom};
    ProgramManager::instance()
        ->blit.setMvpMatrix(useNavigatorMatrix ? view->navigatorMatrix() : view->composedMatrix())
        .setInPosition(CanvasView::quadFor(mirrored ? mirror : m_rect))
        .setInTexcoord(CanvasView::defaultTexCoords())
        .setSrcImage(m_target->texture())
        .setSrcImgSize(m_rect.width(), m_rect.height())
        .setNeedAA(true)
        .setScal(scale)
        .setHighQuality(true);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

PictureTileCache::PictureTileCache(int width, int height)
    : m_width(width)
    , m_height(height)
{
    initializeOpenGLFunctions();
    buildTiles();
}

void PictureTileCache::resize(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    // Full-size tiles are set aside before the list is cleared, so that buildTiles can reuse them.
    // The reductions depend on the picture's size and are dropped altogether.
    for (std::unique_ptr<PictureTile> &tile : m_tiles) {
        if (isFullSize(tile->rect()))
            m_spareTiles.push_back(std::move(tile));
    }
    m_tiles.clear();
    m_reductions.clear();
    m_width = width;
    m_height = height;
    buildTiles();
}

void PictureTileCache::buildTiles()
{
    // A width of 500 gives columns 0..248, 248..496 and 496..500. The row order matters:
    // updateReductions relies on it to join neighbours.
    for (int top = 0; top < m_height; top += TileSize) {
        for (int left = 0; left < m_width; left += TileSize) {
            const PixelRect rect{left, top, std::min(left + TileSize, m_width), std::min(top + TileSize, m_height)};
            if (isFullSize(rect) && !m_spareTiles.empty()) {
                m_tiles.push_back(std::move(m_spareTiles.back()));
                m_spareTiles.pop_back();
                m_tiles.back()->update(rect, m_width);
                // Stale flags from the former position must not carry over, or the next draw would
                // copy into the tile without a refresh having asked for it.
                m_tiles.back()->m_stale = m_tiles.back()->m_reducedStale = false;
            } else {
                m_tiles.push_back(std::make_unique<PictureTile>(rect, m_width));
            }
        }
    }
}

// The revision grows by the number of rectangles, whether or not they touch a tile; an empty list
// leaves it unchanged.
void PictureTileCache::markDirty(const std::vector<PixelRect> &rects)
{
    m_revision += rects.size();
    for (const std::unique_ptr<PictureTile> &tile : m_tiles) {
        for (const PixelRect &rect : rects) {
            if (rect.intersects(tile->rect()))
                tile->setDirty(true);
        }
    }
}

void PictureTileCache::refreshDirtyTiles(GLuint source, QOpenGLVertexArrayObject *, int sourceWidth,
                                         int sourceHeight)
{
    // On a size mismatch the dirty flags stay set, so a later refresh with the matching size still
    // takes the changes in.
    if (sourceWidth != m_width || sourceHeight != m_height)
        return;

    // Only the texture's name is kept, and its pixels are read at draw time.
    m_source = source;
    for (const std::unique_ptr<PictureTile> &tile : m_tiles) {
        if (tile->isDirty()) {
            tile->m_stale = tile->m_reducedStale = true;
            tile->setDirty(false);
        }
    }
}

void PictureTileCache::drawTiles(CanvasView *view, bool useNavigatorMatrix, bool mirrored,
                                 QOpenGLVertexArrayObject *vao, float scale)
{
    // The program stays bound through either path, because the tiles' copy and draw calls rely on
    // it. Blending is left off afterwards, whatever it was before.
    BlitProgram &blit = bindBlit(vao);
    glEnable(GL_BLEND);
    if (scale < MipmapsBelowScale)
        drawReduced(view, useNavigatorMatrix, mirrored, scale);
    else
        drawFullSize(view, useNavigatorMatrix, mirrored, scale);
    blit.release();
    glDisable(GL_BLEND);
}

void PictureTileCache::drawFullSize(CanvasView *view, bool useNavigatorMatrix, bool mirrored, float scale)
{
    const QMatrix4x4 matrix = useNavigatorMatrix ? view->navigatorMatrix() : view->composedMatrix();
    for (const std::unique_ptr<PictureTile> &tile : m_tiles) {
        const PixelRect rect = tile->rect();
        // Unlike the swapped rectangle in PictureTile::draw, this one keeps left below right, as
        // it only serves the visibility test.
        const PixelRect shown = mirrored ? PixelRect{m_width - rect.right, rect.top, m_width - rect.left, rect.bottom}
                                         : rect;
        if (!isInView(matrix, shown))
            continue;
        // Tiles out of view are skipped before this, so they stay stale and are copied when they
        // first come into view. The inner scope ends before the draw, which brings blending back
        // for it.
        if (tile->m_stale && m_source) {
            const DrawState copying;
            tile->renderFrom(m_source, m_width, m_height);
        }
        tile->draw(view, useNavigatorMatrix, mirrored, scale);
    }
}

void PictureTileCache::drawReduced(CanvasView *view, bool useNavigatorMatrix, bool mirrored, float scale)
{
    const int level = levelForScale(scale);
    {
        const DrawState copying;
        updateReductions(level);
    }
    // Without a source texture no level could be built, so nothing is drawn.
    if (int(m_reductions.size()) < level)
        return;

    // Sized as the whole picture, so that the program picks the footprint and the level as it would from mipmaps.
    const PixelRect whole = PixelRect::ofSize(m_width, m_height);
    const PixelRect mirror{m_width, 0, 0, m_height};
    ProgramManager::instance()
        ->blit.setMvpMatrix(useNavigatorMatrix ? view->navigatorMatrix() : view->composedMatrix())
        .setInPosition(CanvasView::quadFor(mirrored ? mirror : whole))
        .setInTexcoord(CanvasView::defaultTexCoords())
        .setSrcImage(m_reductions[level - 1]->texture())
        .setSrcImgSize(m_width, m_height)
        .setNeedAA(true)
        .setScal(scale)
        .setHighQuality(true);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void PictureTileCache::updateReductions(int level)
{
    // Returning before the loop leaves the stale flags set, so the changes are still pending once
    // there is a source.
    if (!m_source)
        return;

    // The changed tiles as few rectangles: runs along each row, and runs of rows with the same span.
    std::vector<PixelRect> changed;
    // Joins stale neighbours in a row: tiles 0..248 and 248..496 become 0..496. Each flag is
    // cleared as it is read.
    for (const std::unique_ptr<PictureTile> &tile : m_tiles) {
        if (!std::exchange(tile->m_reducedStale, false))
            continue;
        const PixelRect rect = tile->rect();
        if (!changed.empty() && changed.back().top == rect.top && changed.back().right == rect.left)
            changed.back().right = rect.right;
        else
            changed.push_back(rect);
    }
    std::vector<PixelRect> merged;
    for (const PixelRect &rect : changed)
        addRowRun(merged, rect);

    // Every existing level is updated, even those beyond the requested one, because the flags that
    // recorded the change are already cleared. Going upwards matters, since each level reads the
    // one before it.
    for (int k = 1; k <= int(m_reductions.size()); ++k) {
        for (const PixelRect &rect : merged)
            reduceRegion(k, rect);
    }
    // A new level has no content yet and is filled from the whole picture.
    while (int(m_reductions.size()) < level) {
        const int k = int(m_reductions.size()) + 1;
        m_reductions.push_back(std::make_unique<RenderTarget>(reducedSize(m_width, k), reducedSize(m_height, k)));
        reduceRegion(k, PixelRect::ofSize(m_width, m_height));
    }
}

/// Halves the level above into `level` wherever it samples `region` of the picture.
void PictureTileCache::reduceRegion(int level, const PixelRect &region)
{
    const auto sizeOf = [&](int k) { return QSize(reducedSize(m_width, k), reducedSize(m_height, k)); };
    // The region is in picture pixels, so it is carried down one halving at a time to the
    // requested level.
    PixelRect area = region;
    for (int k = 1; k <= level && !area.isEmpty(); ++k)
        area = halvedRegion(area, sizeOf(k - 1), sizeOf(k));
    if (area.isEmpty())
        return;

    const QSize above = sizeOf(level - 1);
    const QSize size = sizeOf(level);
    // A halving that is not exact is done whole, since the blit takes whole pixels on both sides.
    if (above != 2 * size)
        area = PixelRect::ofSize(size.width(), size.height());
    // Both axes must halve exactly for a partial update. From 1000 by 501 to 500 by 250 the height
    // does not, so the whole level is redone.
    const PixelRect from = above == 2 * size ? PixelRect{2 * area.left, 2 * area.top, 2 * area.right, 2 * area.bottom}
                                             : PixelRect::ofSize(above.width(), above.height());

    QOpenGLExtraFunctions *gl = currentGl();
    // Level 1 reads the picture itself; level k reads the reduction at index k - 2 and writes the
    // one at k - 1.
    const GLuint source = level == 1 ? m_source : m_reductions[level - 2]->texture();
    const TargetScope target(*m_reductions[level - 1]);
    GLuint reading = 0;
    gl->glGenFramebuffers(1, &reading);
    // The source texture is attached for reading only, while the blit writes to the level's
    // target. Rectangles count y from the top and GL from the bottom, so in a level 1000 high,
    // rows 0..496 become 504..1000.
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, reading);
    gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
    // Linear filtering halfway between texels averages each two by two, as mipmaps are made.
    gl->glBlitFramebuffer(from.left, above.height() - from.bottom, from.right, above.height() - from.top, area.left,
                          size.height() - area.bottom, area.right, size.height() - area.top, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
    // Deletes only the temporary framebuffer; the texture attached to it remains.
    gl->glDeleteFramebuffers(1, &reading);
}
