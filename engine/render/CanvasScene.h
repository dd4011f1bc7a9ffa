#pragma once

#include "engine/render/PixelRect.h"

#include <QRgb>
#include <QString>

#include <map>
#include <memory>

class Brush;
class DeformationPreview;
class GifFrameData;
class Layer;
class LayerCanvas;
class PictureTileCache;
class RenderTarget;

/// What a press on the canvas starts, or what is running on it.
enum class CanvasToolKind {
    Paint = 0,
    Stroke = 1, ///< a stroke is in progress
    ColorPick = 3,
    Transform = 4,
    FilterPreview = 5,
};

/// What a running transform works on.
enum class TransformSource {
    Picture = 0,
    Text = 1,
    Layer = 2,
    Selection = 3,
};

/// Whether the transform places a picture of its own rather than pixels the work already has.
constexpr bool isPicture(TransformSource source)
{
    return source == TransformSource::Picture || source == TransformSource::Text;
}

/// One member's stroke in progress, composite and pending redraw. All surfaces have the size of the canvas.
struct MemberStroke
{
    MemberStroke();
    ~MemberStroke();

    /// The line type in use: that of the stroke in progress, else the selection's while one is painted.
    int lineType() const { return strokeBrush ? strokeLineType : selectionPainting ? selectionBrushType : brushType; }

    /// The stroke in progress; for the local member also the preview of a transform or filter.
    std::unique_ptr<LayerCanvas> strokeCanvas;
    std::unique_ptr<LayerCanvas> antiAliasCanvas;
    /// The member's layers put together. Outside a room the local member shares the scene's composite layer.
    std::shared_ptr<Layer> compositeLayer;
    /// What selection painting draws into.
    std::unique_ptr<Layer> selectionLayer;

    /// What the stroke in progress is painted with, whatever the current brushes are meanwhile; null between strokes.
    const Brush *strokeBrush = nullptr;
    int strokeLineType = 0;

    /// What has to be composited again, in canvas pixels; the compositor takes it.
    PixelRect dirtyRegion;

    int brushType = 0; ///< a DrawLine::LineType
    int selectionBrushType = 4; ///< the willow-leaf pen
    TransformSource transformSource = TransformSource::Picture;
    bool transformCut = false; ///< the selected pixels left the layer, whose remainder shows meanwhile
    bool selectionPainting = false;
    bool strokeShown = false; ///< a replayed stroke is in progress
    CanvasToolKind toolKind = CanvasToolKind::Paint; ///< written for the local member only
    bool showLayerUnderPreview = true;

    /// A stroke of this member is on its way to a layer: painted live, or replayed.
    bool strokeRuns() const { return strokeShown || toolKind == CanvasToolKind::Stroke; }
};

/// The name of a room member, shown where that member last painted.
struct MemberLabel
{
    MemberLabel();
    ~MemberLabel();

    /// Made from an image, so its top row comes first. Null when there is no image.
    std::unique_ptr<LayerCanvas> labelCanvas;
    float posX = 0;
    float posY = 0;
    bool visible = false;
    QString nickname;
    int userId = 0;
    int memberKey = 0;
};

/// Everything the compositor needs besides the layers. The canvas widget fills it before each composite and destroys
/// it with its GL context current.
struct CanvasScene
{
    CanvasScene();
    ~CanvasScene();

    /// Null when the member has not been set up.
    MemberStroke *memberStroke(int key);
    const MemberStroke *memberStroke(int key) const;

    /// What the picture lies on: the background colour, or nothing while it is hidden.
    QRgb paper() const;
    /// A transform or filter preview takes the active layer's place.
    bool previewRuns() const
    {
        return toolKind == CanvasToolKind::Transform || toolKind == CanvasToolKind::FilterPreview;
    }

    /// By member key, which is also the order in which a room's members are stacked.
    std::map<int, MemberStroke> memberStrokes;
    /// By user id.
    std::map<int, MemberLabel> memberLabels;

    /// Where clipping groups are assembled; between composites it is free for any other use.
    std::unique_ptr<LayerCanvas> groupScratch;
    /// Lets blend modes run in a shader. Null for works from before data version 25, which keep their old look.
    std::unique_ptr<LayerCanvas> blendReadback;
    /// The finished picture, kept between composites.
    std::shared_ptr<Layer> compositeLayer;
    std::unique_ptr<PictureTileCache> tilePool;

    CanvasToolKind toolKind = CanvasToolKind::Paint;
    /// The transform preview lies over the active layer instead of taking its place.
    bool previewOnTop = false;
    QRgb backgroundColor = 0xFFFFFFFF;
    bool backgroundVisible = true;
    /// Of the local member's stroke or preview.
    float strokeOpacity = 0;

    /// The framebuffer being painted, in device pixels.
    int viewportWidth = 0;
    int viewportHeight = 0;
    /// The target has the size of the canvas, so layers are sampled without filtering.
    bool sameSizeTarget = false;
    int canvasWidth = 0;
    int canvasHeight = 0;

    DeformationPreview *deformation = nullptr;
    /// The image that the running transform works on.
    RenderTarget *transformSource = nullptr;
    /// Where the transform preview was at the last composite.
    PixelRect transformBounds;

    bool teamMode = false;
    bool replaying = false;
    /// When set, this frame decides the layers' visibility and opacity.
    const GifFrameData *frame = nullptr;
    /// When set, the picture is rendered into this layer, at its size, instead of onto the screen.
    Layer *soloLayer = nullptr;
    bool onionSkin = false;
    float onionSkinOpacity = 0;
    int localKey = 0;
    /// Smooth the layers when they are scaled down into the solo layer.
    bool antialias = false;
    /// The solo layer receives the picture upside down, so that it reads back top row first.
    bool flipY = false;
    int blitType = 0;

    /// What the overlays of the last paint covered, in widget coordinates; grown by the canvas widget.
    PixelRect widgetDirtyRect;
    /// The previous widgetDirtyRect, which the compositor paints over and resets.
    PixelRect pendingWidgetRect;
    /// Device pixels of the viewport per widget coordinate.
    float devicePixelRatio = 1;

    // ---- Filter preview: CanvasFilters.cpp
    /// The local layer whose place a filter preview takes, whichever layer is active meanwhile.
    const Layer *filterLayer = nullptr;
};
