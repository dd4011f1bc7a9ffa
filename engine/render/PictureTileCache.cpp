#include "engine/render/PictureTileCache.h"

#include "engine/render/CanvasView.h"
#include "engine/render/GlScopes.h"
#include "engine/render/ProgramManager.h"
#include "engine/render/RenderTarget.h"

namespace {

constexpr float MipmapsBelowScale = 0.5f;
constexpr int LastMipmapLevel = 5;

bool isFullSize(const PixelRect &rect)
{
    return rect.width() == PictureTileCache::TileSize && rect.height() == PictureTileCache::TileSize;
}

BlitProgram &bindBlit(QOpenGLVertexArrayObject *vao)
{
    BlitProgram &blit = ProgramManager::instance()->blit;
    blit.bind(vao);
    return blit.setOpacity(1).setBlitType(BlitProgram::Copy).setUseBotColor(false).setNeedBorderAA(false);
}

} // namespace

PictureTile::PictureTile(const PixelRect &rect, int pictureWidth)
    : m_target(std::make_unique<RenderTarget>(rect.width(), rect.height()))
    , m_rect(rect)
    , m_pictureWidth(pictureWidth)
{
    initializeOpenGLFunctions();
}

PictureTile::~PictureTile() = default;

void PictureTile::update(const PixelRect &rect, int pictureWidth)
{
    m_rect = rect;
    m_pictureWidth = pictureWidth;
    m_target->resize(rect.width(), rect.height());
}

void PictureTile::renderFrom(GLuint source, int sourceWidth, int sourceHeight)
{
    CanvasView::setTextureFilter(m_target->texture(), GL_NEAREST);
    const TargetScope target(*m_target);
    ProgramManager::instance()
        ->blit.setMvpMatrix(CanvasView::projectionForSize(m_rect.width(), m_rect.height()))
        .setInPosition(CanvasView::quadFor(m_target->rect()))
        .setInTexcoord(CanvasView::texCoordsFor(m_rect, sourceWidth, sourceHeight))
        .setSrcImage(source)
        .setSrcImgSize(sourceWidth, sourceHeight)
        .setNeedAA(false);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    m_rendered = true;
}

bool PictureTile::prepareMipmaps()
{
    if (!m_rendered && !m_mipmapsReady)
        return false;

    const BoundTexture bound(m_target->texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    if (m_rendered) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, LastMipmapLevel);
        glGenerateMipmap(GL_TEXTURE_2D);
        m_mipmapsReady = true;
        m_rendered = false;
    }
    return true;
}

void PictureTile::draw(CanvasView *view, bool useNavigatorMatrix, bool mirrored, float scale)
{
    // The blit program does its own smoothing on top of linear filtering.
    CanvasView::setTextureFilter(m_target->texture(), GL_LINEAR);
    if (scale < MipmapsBelowScale && !prepareMipmaps())
        return;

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
    for (std::unique_ptr<PictureTile> &tile : m_tiles) {
        if (isFullSize(tile->rect()))
            m_spareTiles.push_back(std::move(tile));
    }
    m_tiles.clear();
    m_width = width;
    m_height = height;
    buildTiles();
}

void PictureTileCache::buildTiles()
{
    for (int top = 0; top < m_height; top += TileSize) {
        for (int left = 0; left < m_width; left += TileSize) {
            const PixelRect rect{left, top, std::min(left + TileSize, m_width), std::min(top + TileSize, m_height)};
            if (isFullSize(rect) && !m_spareTiles.empty()) {
                m_tiles.push_back(std::move(m_spareTiles.back()));
                m_spareTiles.pop_back();
                m_tiles.back()->update(rect, m_width);
            } else {
                m_tiles.push_back(std::make_unique<PictureTile>(rect, m_width));
            }
        }
    }
}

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

void PictureTileCache::refreshDirtyTiles(GLuint source, QOpenGLVertexArrayObject *vao, int sourceWidth,
                                         int sourceHeight)
{
    if (sourceWidth != m_width || sourceHeight != m_height)
        return;

    BlitProgram &blit = bindBlit(vao);
    glDisable(GL_BLEND);
    for (const std::unique_ptr<PictureTile> &tile : m_tiles) {
        if (tile->isDirty()) {
            tile->renderFrom(source, m_width, m_height);
            tile->setDirty(false);
        }
    }
    blit.release();
}

void PictureTileCache::drawTiles(CanvasView *view, bool useNavigatorMatrix, bool mirrored,
                                 QOpenGLVertexArrayObject *vao, float scale)
{
    BlitProgram &blit = bindBlit(vao);
    glEnable(GL_BLEND);
    for (const std::unique_ptr<PictureTile> &tile : m_tiles)
        tile->draw(view, useNavigatorMatrix, mirrored, scale);
    blit.release();
    glDisable(GL_BLEND);
}
