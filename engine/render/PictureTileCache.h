#pragma once

#include "engine/render/PixelRect.h"

#include <QOpenGLFunctions>

#include <memory>
#include <vector>

class CanvasView;
class QOpenGLVertexArrayObject;
class RenderTarget;

/// One part of the picture in a texture of its own, for showing it at half size. Its texture is made and filled only
/// when it is drawn.
class PictureTile : protected QOpenGLFunctions
{
public:
    PictureTile(const PixelRect &rect, int pictureWidth);
    ~PictureTile();

    /// Moves the tile; at an unchanged size it keeps its texture.
    void update(const PixelRect &rect, int pictureWidth);

    PixelRect rect() const { return m_rect; }
    /// Marked as changed in the picture, and not yet taken in by a refresh.
    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }

    // Both draw with the blit program, which the caller has bound.
    void renderFrom(GLuint source, int sourceWidth, int sourceHeight);
    void draw(CanvasView *view, bool useNavigatorMatrix, bool mirrored, float scale);

private:
    friend class PictureTileCache;

    std::unique_ptr<RenderTarget> m_target;
    PixelRect m_rect;
    int m_pictureWidth;
    bool m_dirty = false;
    /// The texture lags the picture and is filled again before it is drawn.
    bool m_stale = false;
    /// The reduced picture lags the picture here.
    bool m_reducedStale = false;
};

/// A copy of the composited picture for showing it at half size or less. At half size it is cut into tiles; below
/// that it is shown from the picture reduced by halves, as far down as the view needs, and a change costs only the
/// reduction of the tiles it touches. Nothing is copied or reduced before it is drawn, and only what is in view is.
/// Works in any context that shares with the one it was made in.
class PictureTileCache : protected QOpenGLFunctions
{
public:
    static constexpr int TileSize = 248;

    PictureTileCache(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }

    /// Row by row from the top left.
    const std::vector<std::unique_ptr<PictureTile>> &tiles() const { return m_tiles; }

    /// The tiles' pixels are undefined until they are marked dirty and refreshed.
    void resize(int width, int height);

    void markDirty(const std::vector<PixelRect> &rects);
    /// Grows whenever something is marked dirty.
    quint64 revision() const { return m_revision; }

    /// Takes in the dirty tiles from the picture's texture, unless that has another size. The copies are made when they
    /// are drawn, so the texture must not change meanwhile without being marked dirty.
    void refreshDirtyTiles(GLuint source, QOpenGLVertexArrayObject *vao, int sourceWidth, int sourceHeight);

    /// Draws into the bound framebuffer with the caller's blend function.
    void drawTiles(CanvasView *view, bool useNavigatorMatrix, bool mirrored, QOpenGLVertexArrayObject *vao,
                   float scale);

private:
    void buildTiles();
    void drawFullSize(CanvasView *view, bool useNavigatorMatrix, bool mirrored, float scale);
    void drawReduced(CanvasView *view, bool useNavigatorMatrix, bool mirrored, float scale);
    /// Brings the halvings up to date, making those down to `level` that do not exist yet.
    void updateReductions(int level);
    void reduceRegion(int level, const PixelRect &region);

    int m_width;
    int m_height;
    quint64 m_revision = 0;
    std::vector<std::unique_ptr<PictureTile>> m_tiles;
    std::vector<std::unique_ptr<PictureTile>> m_spareTiles; ///< full-size ones from before a resize
    /// The picture's texture at the last refresh.
    GLuint m_source = 0;
    /// The picture halved once, twice and so on.
    std::vector<std::unique_ptr<RenderTarget>> m_reductions;
};
