#pragma once

#include "engine/render/PixelRect.h"

#include <QRgb>
#include <qopengl.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Brush;
class CanvasView;
class Compositor;
class DabBuffers;
class Layer;
class LayerCanvas;
class LayerInfo;
class QOpenGLVertexArrayObject;
class QSize;
class RenderTarget;
struct CanvasScene;

/// All layers of one picture: for every member key a list, bottom layer first, and an active layer.
///
/// Whatever creates, destroys or draws layers needs the canvas widget's GL context to be current.
class LayerStack
{
public:
    using LayerList = std::vector<std::unique_ptr<Layer>>;
    /// `sameId` tells that the layer was only rebuilt under the id of the one that was active before.
    using ActiveLayerChanged = std::function<void(int key, Layer *layer, bool sameId)>;

    /// The index that stands for "above all others".
    static constexpr int OnTop = -1;

    /// `backdrop` is the colour of the widget around the canvas.
    LayerStack(CanvasView *view, QRgb backdrop, ActiveLayerChanged activeLayerChanged, QOpenGLVertexArrayObject *vao);
    ~LayerStack();

    /// Sizes every layer too; a layer whose size changes loses its pixels.
    void resize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }

    const std::map<int, LayerList> &layerLists() const { return m_layerLists; }
    /// Empty for a key without layers.
    const LayerList &layersOf(int key) const;
    /// Over all members.
    int layerCount() const;
    int layerCountOf(int key) const;

    /// Null for an index outside the list.
    Layer *layerAt(int key, int index) const;
    /// -1 when the member has no such layer.
    int indexOf(int key, const Layer *layer) const;
    /// -1 when the member has no such layer or the id is empty.
    int indexOfId(int key, const std::string &id) const;
    Layer *findLayer(int key, const std::string &id) const;

    /// A new empty layer, with a fresh id unless one is given; inside a clipping group it joins the group.
    /// Null when the member already has that id or the GPU is out of memory.
    Layer *createLayer(int key, int index, DabBuffers *dabs, const std::string &id = {});
    Layer *appendLayer(int key, DabBuffers *dabs, const std::string &id = {});
    /// An empty layer with stored properties, on top of the list of its member key. Fails like createLayer().
    Layer *addLayerFromInfo(const LayerInfo &info, DabBuffers *dabs);
    /// An index outside the list means on top. False, and the layer is destroyed, when the member has its id already.
    bool insertLayer(int key, std::unique_ptr<Layer> layer, int index);

    /// Removes a layer from the member's list; null when it is not there. If it was the active layer, the member has
    /// none until the next setActiveLayer(), which announces the change.
    std::unique_ptr<Layer> takeLayer(int key, const Layer *layer);
    /// Moves a layer so that it ends up at index `to`. False when an index lies outside the list.
    bool moveLayer(int key, int from, int to);
    /// Destroys every layer of every member.
    void clear();

    void setActiveLayer(int key, Layer *layer);
    void setActiveLayerById(int key, const std::string &id);
    Layer *activeLayer(int key) const;

    void clearLayer(Layer *layer);
    void copyLayerPixels(Layer *source, Layer *destination);
    /// Commits the part of a finished stroke that lies in `rect`. Nothing happens for a null layer. When `painted` is
    /// not empty, the stroke holds paint only there, and the rest of `rect` is left as it is.
    void mergeStrokeIntoLayer(const Brush &brush, Layer *layer, LayerCanvas *stroke, LayerCanvas *antiAlias,
                              LayerCanvas *scratch, PixelRect rect, int lineType,
                              const std::vector<PixelRect> &painted = {});
    /// Top to bottom for direction 1, otherwise left to right.
    void flipLayers(int key, LayerCanvas *scratch, int direction);
    void flipLayerOfMember(int key, Layer *layer, LayerCanvas *scratch, int direction);

    /// Brings the scene's composite layer up to date and shows it in the bound framebuffer, or renders the
    /// picture into the scene's solo layer. Returns the GL error that this caused, if any.
    GLenum composite(CanvasScene &scene);
    /// The picture is composited only as far as the view reaches; this brings the rest of the scene's composite layer
    /// up to date, for whatever reads it as a whole. Shows nothing.
    void completePicture(CanvasScene &scene);
    /// Whether changes outside the view still wait to be composited.
    bool isPictureIncomplete() const;
    /// Tells that layers changed other than by the stroke in progress, which the layers merged below it must follow.
    void forgetMergedLayers();
    /// Off, stroke frames walk every layer; for comparing the two.
    void setMergesBelowStroke(bool merges);
    /// Tells that the widget's framebuffer lost the last frame, so that the next one is painted in full.
    void invalidateScreen();
    /// Draws the members' names into a canvas-sized picture.
    void drawMemberLabels(LayerCanvas *target, const CanvasScene &scene);

private:
    struct ActiveLayer
    {
        Layer *layer = nullptr;
        /// The id of an active layer that was removed and has no successor yet.
        std::optional<std::string> removedId;
    };

    Layer *allocateAndInsert(std::unique_ptr<Layer> layer, int index);
    /// A surface of at least this size for merging a stroke, or null when the canvas's scratch costs no more.
    RenderTarget *strokeScratchFor(QSize size);

    CanvasView *m_view;
    QOpenGLVertexArrayObject *m_vao;
    ActiveLayerChanged m_activeLayerChanged;
    int m_width = 0;
    int m_height = 0;
    std::map<int, LayerList> m_layerLists;
    std::map<int, ActiveLayer> m_activeLayers;
    std::unique_ptr<Compositor> m_compositor;
    /// Where a stroke's merged pixels wait for their copy into the layer, kept from stroke to stroke while it fits.
    std::unique_ptr<RenderTarget> m_strokeScratch;
};
