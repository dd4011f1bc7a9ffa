#pragma once

#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/LayerCanvas.h"

#include <QObject>

class CanNotRedoInfos;

/// One raster layer: its properties and its pixels. It has no pixels until the first resize(); whatever touches them
/// needs a current GL context.
class Layer : public QObject
{
    Q_OBJECT

public:
    /// Visible and opaque, with a new id.
    static std::unique_ptr<Layer> create(CanvasView *view, QOpenGLVertexArrayObject *vao, DabBuffers *dabs);
    /// The stored blend mode takes effect only through setBlendMode().
    static std::unique_ptr<Layer> createFromInfo(CanvasView *view, QOpenGLVertexArrayObject *vao, const LayerInfo &info,
                                                 DabBuffers *dabs);

    // Properties

    LayerInfo &info() { return m_info; }
    const LayerInfo &info() const { return m_info; }
    /// Emits nothing and leaves blendMode() as it is.
    void setInfo(const LayerInfo &info) { m_info = info; }

    const std::string &id() const { return m_info.id(); }
    void setId(const std::string &id) { m_info.set_id(id); }
    const std::string &name() const { return m_info.name(); }
    void setName(const std::string &name) { m_info.set_name(name); }
    bool isVisible() const { return m_info.visible(); }
    void setVisible(bool visible);
    bool isLocked() const { return m_info.islock(); }
    void setLocked(bool locked) { m_info.set_islock(locked); }
    bool isLockAlpha() const { return m_info.islockalpha(); }
    void setLockAlpha(bool locked) { m_info.set_islockalpha(locked); }
    float opacity() const { return m_info.opacity(); }
    void setOpacity(float opacity) { m_info.set_opacity(opacity); }
    LayerInfo::ClipMaskType clipMaskType() const { return m_info.clipmasktype(); }
    void setClipMaskType(int type) { m_info.set_clipmasktype(LayerInfo::ClipMaskType(type)); }
    int clipMaskGroupId() const { return m_info.clipmaskgroupid(); }
    void setClipMaskGroupId(int id) { m_info.set_clipmaskgroupid(id); }
    int mpKey() const { return m_info.mpkey(); }
    void setMpKey(int key) { m_info.set_mpkey(key); }
    /// The LayerInfo.BlendMode that the layer is drawn with.
    int blendMode() const { return m_canvas.blendMode(); }
    void setBlendMode(int mode);
    /// Restores the flags and the name that an undone action saved.
    void applyCanNotRedoInfos(const CanNotRedoInfos &infos);

    // Pixels; see LayerCanvas

    LayerCanvas *canvas() { return &m_canvas; }
    const LayerCanvas *canvas() const { return &m_canvas; }
    GLuint textureId() const { return m_canvas.texture(); }
    int width() const { return m_canvas.width(); }
    int height() const { return m_canvas.height(); }
    void resize(int width, int height) { m_canvas.resize(width, height); }
    void clear(bool resetDirty) { m_canvas.clear(resetDirty); }
    void flip(LayerCanvas &scratch, bool vertical = false);
    /// Lays `upper` over this layer at the layer's own opacity. Only merges of version 0 heed the alpha lock.
    void mergeFrom(const LayerCanvas &upper, LayerCanvas &scratch, float upperOpacity, int version, int blendMode = 0,
                   bool premult = true);

    PixelBuffer readPixels() const { return m_canvas.readPixels(); }
    PixelBuffer readPixelsInRect(std::optional<PixelRect> rect) const { return m_canvas.readPixels(rect); }
    PixelBuffer readPixelsGl(int x, int y, int width, int height) const;
    PixelBuffer readRectThrough(const PixelRect &rect, LayerCanvas &scratch) const;
    bool writePixels(const PixelBuffer &pixels) { return m_canvas.writePixels(pixels); }
    bool writePixelsInRect(const PixelBuffer &pixels, std::optional<PixelRect> rect);
    bool writePixelsGl(const PixelBuffer &pixels, int x, int y, int width, int height);
    /// The height follows from the width. Null when nothing can be read.
    QImage toImage(int width, bool dirtyOnly) const { return m_canvas.toImage(width, dirtyOnly); }

    /// The bounds of the layer's content.
    PixelRect dirtyRect() const { return m_canvas.dirtyRect(); }
    /// Marks the layer modified.
    void addDirtyRect(const PixelRect &rect) { m_canvas.addDirty(rect, true); }
    void addDirtyRectOf(const Layer &other) { addDirtyRect(other.dirtyRect()); }
    void setDirtyRect(const PixelRect &rect, bool markModified) { m_canvas.setDirty(rect, markModified); }
    bool isModified() const { return m_canvas.isModified(); }
    void setModified(bool modified) { m_canvas.setModified(modified); }

signals:
    /// Emitted by the canvas editor on the layer's behalf.
    void layerContentChanged();
    void layerHideShow(bool visible);
    /// Emitted by undo and redo on the layer's behalf.
    void layerParamsChanged();

private:
    Layer(CanvasView *view, QOpenGLVertexArrayObject *vao, const LayerInfo &info, DabBuffers *dabs);

    LayerInfo m_info;
    LayerCanvas m_canvas;
};
