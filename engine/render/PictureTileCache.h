#pragma once

#include "engine/render/PixelRect.h"

#include <QOpenGLFunctions>

#include <memory>
#include <vector>

class CanvasView;
class QOpenGLVertexArrayObject;
class RenderTarget;

/// One part of the picture in a texture of its own, with mipmaps.
class PictureTile : protected QOpenGLFunctions
{
public:
    PictureTile(const PixelRect &rect, int pictureWidth);
    ~PictureTile();

    /// Moves the tile; at an unchanged size it keeps its texture.
    void update(const PixelRect &rect, int pictureWidth);

    PixelRect rect() const { return m_rect; }
    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }

    // Both draw with the blit program, which the caller has bound.
    void renderFrom(GLuint source, int sourceWidth, int sourceHeight);
    void draw(CanvasView *view, bool useNavigatorMatrix, bool mirrored, float scale);

private:
    bool prepareMipmaps();

    std::unique_ptr<RenderTarget> m_target;
    PixelRect m_rect;
    int m_pictureWidth;
    bool m_dirty = false;
    bool m_rendered = false; ///< since the mipmaps were last made
    bool m_mipmapsReady = false;
};

/// A copy of the composited picture for showing it at half size or less, cut into tiles so that a change costs only
/// the mipmaps of the tiles it touches. Works in any context that shares with the one it was made in.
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

    /// Copies the dirty tiles from the picture's texture, unless that has another size.
    void refreshDirtyTiles(GLuint source, QOpenGLVertexArrayObject *vao, int sourceWidth, int sourceHeight);

    /// Draws into the bound framebuffer with the caller's blend function.
    void drawTiles(CanvasView *view, bool useNavigatorMatrix, bool mirrored, QOpenGLVertexArrayObject *vao,
                   float scale);

private:
    void buildTiles();

    int m_width;
    int m_height;
    quint64 m_revision = 0;
    std::vector<std::unique_ptr<PictureTile>> m_tiles;
    std::vector<std::unique_ptr<PictureTile>> m_spareTiles; ///< full-size ones from before a resize
};
