#pragma once

#include "engine/canvas/CommandContext.h"
#include "engine/canvas/ContextUseGuard.h"
#include "engine/canvas/RoomOutbox.h"
#include "engine/canvas/ViewMath.h"
#include "engine/canvas/WorkCreateParams.h"
#include "engine/protobuf/ClipChanges.h"
#include "engine/render/NotifyCanvasTransform.h"
#include "engine/render/PixelRect.h"
#include "engine/render/PublishParams.h"
#include "engine/render/Quad.h"

#include <QCursor>
#include <QImage>
#include <QMap>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace google::protobuf {
class Any;
class Message;
template <typename Key, typename Value>
class Map;
} // namespace google::protobuf

class AnimationFrames;
class AutoSaveManager;
class Brush;
class HisPData;
class HistoryPaintItem;
class PaintData;
struct RoomInitData;
struct RoomMember;
class SendPaintDataResponse;
class CanvasView;
class DeformationController;
class DeformationAction;
class ClipMaskAction;
class CopyFramesAction;
struct CanvasResizeParams;
class DraftFolder;
class DrawLine;
class LayerFileReader;
class DrawData;
class FilterRunner;
class FramePreview;
class GifFrameData;
class HistoryEntry;
class HistoryRecorder;
class Layer;
class LayerCanvas;
class LayerStack;
class LayerToFrameAction;
class MergeLayerDownAction;
class PaintPotAction;
class PlacePhotoActionV3;
class QOpenGLVertexArrayObject;
class RenderTarget;
class ReorderLayerAction;
class QRandomGenerator;
class ReplayManager;
class StrokeCapture;
class StrokePainter;
class VisLayerInfo;
struct CanvasScene;
struct MemberStroke;
struct SaveJob;
enum class SaveStep;
enum class TransformSource;

/// A view gesture that takes the pointer away from the tool.
/// Text: a click asks for a text box there (textClicked) and paints nothing.
enum class CanvasViewMode { None, Pan, Rotate, ColorPick, Magnifier, Text };

/// What the user would abandon by switching tools.
enum class PendingOperation { None, EmptySelection, PaintedSelection, Transform };

/// The OpenGL canvas of one open work: it owns the work's layers, history and draft, turns input into strokes and draws
/// the picture. GUI thread only.
///
/// The class is laid out by topic, each with a source file of its own. The document exists from the first resize on.
class CoreFunctionWidget : public QOpenGLWidget, protected QOpenGLExtraFunctions
{
    Q_OBJECT

signals:
    void refreshNavMap();
    void notifyReloadAllLayersThumb();
    void layerCountChanged(int key);
    void layerClipMaskChanged();
    void pickColorComplete(int newColor);
    /// A click of the text tool at this widget position.
    void textClicked(QPoint position);
    void autoSaveDataChanged();
    void replayProcessChanged(int persent);
    void replayComplete();
    void loadDraftFailed(QString reason);
    /// A draft is on the screen as it was left, its recovery (when it needed one) complete.
    void draftRestored();
    /// An opened work shows for the first time: its cover while its layers are still being read, or its picture.
    void firstPictureShown();
    /// An opened work takes strokes on its current layer: that layer is in, and what its strokes read, though other
    /// layers may still be read.
    void readyToPaint();
    void bgColorChanged(int newColor);
    void bgVisibleChanged(bool isHide);
    void checkShouldOpenGifMakeView(bool open);
    void notifyGifMakeViewDataSetChanged(bool reload, bool refreshThumb, bool scrollToCurrSelItem);
    void onStartPreviewGif();
    void notifyGetMPHistoryData(int paintIndex, int roomId);
    void notifyPublishWork(PublishParams *params);
    void notifyImportImage(const QImage &img);
    void notifyLockLayerOpt(bool lock);
    void notifyActiveLayerChanged(int key, Layer *activeLayer);

    // ---- Life cycle and the document: CoreFunctionWidget.cpp
public:
    /// The colour around the paper.
    static constexpr QRgb SurroundColor = 0xFFCACACC;

    explicit CoreFunctionWidget(WorkCreateParams params, QWidget *parent = nullptr);
    ~CoreFunctionWidget() override;

    /// Use a ContextUseGuard instead of calling these.
    void makeCurrentNested();
    void doneCurrentNested();

    /// Asks for a repaint. While a replay plays only every n-th request gets through.
    void requestUpdate();

    /// Sizes the canvas and its working surfaces and sets up the members. A new size wipes the layers' pixels.
    /// With `createMemberLayers` a room canvas gives every member a first layer.
    void setUpDocument(int width, int height, int ratioType, bool createMemberLayers = false);
    /// Gives a member its stroke canvases, name label and history lists, or brings them up to date.
    void setUpMember(int key, const QString &nick, int userId);

    /// The work's size is known and its saved layers are in; the auto-saved strokes may still be to come.
    bool isDocumentSetUp() const { return m_documentSetUp && !m_layerReader; }
    bool isLoading() const { return m_loading; }
    bool isReplayWork() const { return m_params.mode == WorkCreateParams::ReplayCopy; }
    bool roomMode() const { return m_params.team; }
    int ownKey() const { return m_ownKey; }
    int ownUserId() const { return m_ownUserId; }
    int selectedFrameId() const;

    int canvasWidth() const { return m_canvasSize.width(); }
    int canvasHeight() const { return m_canvasSize.height(); }
    PixelRect canvasRect() const { return PixelRect::ofSize(canvasWidth(), canvasHeight()); }
    int ppi() const;
    /// The longest side a layer can have on this device; 0 before the GL context is set up.
    int maxTextureSize() const { return m_maxTextureSize; }

    CanvasView *view() const { return m_view; }
    CanvasScene *scene() const { return m_scene.get(); }
    LayerStack *layerStack() const { return m_layerStack.get(); }
    AnimationFrames *animationFrames() const { return m_frames.get(); }
    HistoryRecorder *history() const { return m_history.get(); }
    DraftFolder *draftFolder() const { return m_draftFolder.get(); }
    ReplayManager *replayManager() const { return m_replay.get(); }
    /// Null when the member is not set up.
    MemberStroke *memberStroke(int key) const;
    /// Canvas-sized; what it holds means nothing from one operation to the next.
    LayerCanvas *scratchCanvas() const;

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    /// Whether a playing replay keeps the canvas from telling the panels about every step.
    bool holdsBackSignals() const;
    void createEngine();
    void openWork();
    void setUpNewWork(int width, int height);
    void loadReplayWork();
    void setUpSceneSurfaces();
    void setUpSurface(std::unique_ptr<LayerCanvas> &surface);
    void setUpMemberLabel(int key, const QString &nick, int userId);
    void setUpView();
    void updateViewSetup();
    void onActiveLayerChanged(int key, Layer *layer, bool sameId);
    void releaseResources();

    WorkCreateParams m_params;
    int m_ownKey = 0;
    int m_ownUserId = 0;
    QSize m_canvasSize{0, 0};
    QSize m_frameSize{0, 0}; ///< of the ratio frame, centred in the canvas
    QSizeF m_ratioInsets{0, 0}; ///< the fractions of the canvas on each side of the ratio frame
    QSize m_widgetSize{0, 0};
    int m_maxTextureSize = 0;
    int m_glNesting = 0;
    bool m_documentSetUp = false;
    bool m_loading = false; ///< input is ignored meanwhile

    CanvasView *m_view = nullptr; ///< the shared view, or m_ownView in a replay copy
    std::unique_ptr<CanvasView> m_ownView;
    std::unique_ptr<QOpenGLVertexArrayObject> m_vao;
    std::unique_ptr<CanvasScene> m_scene;
    std::unique_ptr<LayerStack> m_layerStack;
    std::unique_ptr<AnimationFrames> m_frames;
    std::unique_ptr<FilterRunner> m_filterRunner;
    std::unique_ptr<DraftFolder> m_draftFolder;
    std::unique_ptr<HistoryRecorder> m_history;
    std::unique_ptr<AutoSaveManager> m_autoSave;
    std::unique_ptr<ReplayManager> m_replay;

    // ---- Pointer and tablet input: CanvasInput.cpp
public:
    /// Positions are widget pixels. Pressure runs from 0 to 100; a mouse has none and passes -1.
    void beginStroke(double x, double y, double pressure);
    void moveStroke(double x, double y, double pressure);
    void endStroke(double x, double y, double pressure);

protected:
    bool event(QEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    enum class InputDevice { None, Mouse, Pen };
    /// What a press does in the present mode.
    enum class Gesture { Tool, Pan, Rotate, ColorPick, Magnify, Text };

    struct Pointer
    {
        QPointF position;
        bool inside = false;
        /// The position is where the pointer is: a move, a press or the enter itself said so since it last left.
        bool placed = false;
        InputDevice device = InputDevice::None; ///< of the press in progress
        Qt::MouseButton button = Qt::NoButton;
        bool rightButtonPick = false;
    };
    struct Drag
    {
        QPointF pressPoint;
        QPointF previous;
        bool zooming = false; ///< a magnifier press went too far to be a click
        RotationSnapper snapper;
    };

    bool takesInput() const;
    /// While the layers are read, a stroke of the pen on the current layer, once the pixels it reads are in.
    bool paintsWhileOpening() const;
    void handleMouseEvent(QMouseEvent *event);
    void pressPointer(QEvent *event, InputDevice device, Qt::MouseButton button, const QPointF &position,
                      double pressure);
    void movePointer(QEvent *event, InputDevice device, Qt::MouseButtons held, const QPointF &position,
                     double pressure);
    void releasePointer(QEvent *event, InputDevice device, Qt::MouseButton button, const QPointF &position,
                        double pressure);
    void endPress();
    void placePointer(const QPointF &position);
    void onPenProximity(bool near);
    Gesture gesture() const;
    bool isClick(const QPointF &position) const;
    void dragRotation(const QPointF &from, const QPointF &to);
    void applyPickedColor();

    Pointer m_pointer;
    Drag m_drag;
    std::optional<QRgb> m_pickedColor;

    // ---- Strokes and the paint bucket: CanvasStrokes.cpp
public:
    /// Tells the user why not.
    bool canDrawOnActiveLayer();
    /// Commits the stroke in progress as it stands; the rest of the drag does nothing.
    void finishStroke();
    PixelRect clampToCanvas(const PixelRect &rect) const;

    /// Puts a completely painted line into the member's active layer and marks the area
    /// dirty. A recorded command first files the line in the history and keeps the pixels under it. The line's brush
    /// has to be in the draft under its pen id. A line that misses the canvas is dropped.
    void commitLine(const CommandContext &command, StrokePainter &painter);

    /// Fills around the seed of `fill`. Its region is in GL coordinates and its seed is relative to the region.
    void fillAt(const CommandContext &command, Layer *layer, const PaintPotAction &fill);

    /// A DrawLine::LineType.
    void setBrushType(int type);
    /// These two hold for every canvas.
    static void setStabilizerLevel(int level);
    static void setBucketSampleAllLayers(bool on);
    /// Where the strokes' seeds come from instead of the global generator; not owned.
    void setSeedGenerator(QRandomGenerator *generator) { m_seedGenerator = generator; }

private:
    /// Empty between strokes and for the bucket.
    struct LiveStroke
    {
        std::unique_ptr<StrokeCapture> capture;
        std::unique_ptr<StrokePainter> painter;
        int movesSkipped = 0;
    };

    int brushType() const;
    Brush *currentBrush() const;
    bool isStrokeRunning() const;
    void pressTool(const QPointF &position, double pressure);
    /// Only takes the point; the dabs wait for paintPendingDabs().
    void moveTool(const QPointF &position, double pressure);
    /// Draws the dabs of every point that the stroke's moves brought since the last frame, in one draw. Needs the
    /// context; the release paints whatever is still pending before it commits.
    void paintPendingDabs();
    /// `canvasPosition` stands in for where `position` lies on the canvas, for a release that was held back.
    void releaseTool(const QPointF &position, double pressure, std::optional<QPointF> canvasPosition = std::nullopt);
    void commitStroke(DrawLine &line, StrokePainter &painter);
    void pourBucket(const QPointF &canvasPosition);
    void finishPixelChange(int key, Layer *layer, const PixelRect &rect);
    /// Rows count from the bottom. None outside the canvas.
    std::optional<QPoint> glPixelAt(const QPointF &canvasPosition) const;

    LiveStroke m_stroke;
    QRandomGenerator *m_seedGenerator = nullptr;

    // ---- Rendering: CanvasRendering.cpp
public:
    /// The opaque colour of the picture at a widget position.
    QRgb pickColorAt(int x, int y);

    /// The flattened picture, on the paper colour unless `respectBackground` is set and the paper is hidden. `crop` is
    /// the fraction to leave out on each side.
    QImage snapshotImage(float scale, bool respectBackground, QSizeF crop = {0, 0});
    /// The size of snapshotImage() at that scale, uncropped.
    QSize snapshotSize(float scale) const;
    QImage snapshotWithinBudget(qint64 byteBudget, bool respectBackground, bool cropToFrame);
    /// The thumbnail of an animation frame; null when there is no such frame.
    QImage renderFrameImage(int frameIndex);

private:
    void renderFrame();
    /// Onto the screen, or into `solo` when that is not null.
    void renderScene(int width, int height, Layer *solo);
    void describeScene(int width, int height, const Layer *solo);
    void describeOwnStroke();
    /// Composites what frames left for later outside the view. False when nothing waited.
    bool completePicture();
    /// Returns what they cover.
    PixelRect drawOverlays();
    void compositePlainPicture();

    // ---- View control: CanvasViewControl.cpp
public:
    /// Returns the new zoom.
    float zoomStepAt(bool zoomIn, float x, float y);
    float zoomStep(bool zoomIn);
    void setZoom(float scale);
    void dragZoom(float amount);
    void setRotation(float degrees);
    void scrollViewTo(bool horizontal, int value);
    /// 1 actual size, 2 fit to the window, 3 fill the window.
    void fitView(int mode);
    void setViewMirrored(bool mirrored);
    void applyViewMatrix(float sx, float sy, float tx, float ty, float kx, float ky);

    void setViewMode(CanvasViewMode mode);
    void enterRotateMode(bool snapping);
    void leaveViewMode(bool restoreCursor);
    /// While the pan key is held presses drag the view; at its release the mode and cursor from before come back. A
    /// press in progress keeps what it does: the change waits for its release.
    void holdPan(bool held);
    void enterColorPickTool();
    void enterPaintInput();
    static void setMagnifierZoomIn(bool zoomIn);
    /// Also changes the cursor while the magnifier is in use.
    void setMagnifierDirection(bool zoomIn);

    /// The listener has to outlive the canvas or be removed.
    void addTransformListener(NotifyCanvasTransform *listener);
    void removeTransformListener(NotifyCanvasTransform *listener);
    void updateViewRange(bool clamp);
    void notifyTransformListeners();
    void refreshNavigator();

public slots:
    void onViewAreaChanged();

private:
    QPointF widgetCentre() const;
    QRectF canvasOnScreen() const;
    void zoomRotateAbout(const QPointF &position, float factor, float angle);
    void finishViewChange();
    void setToolCursor(const QCursor &cursor);
    /// Brings the view mode in line with the pan key once no press is in progress.
    void followPanKey();

    /// What the pan key took over, to give back at its release.
    struct PanKey
    {
        bool held = false;
        bool panning = false; ///< the key's pan is on
        CanvasViewMode mode = CanvasViewMode::None;
        QCursor cursor;
        QCursor savedCursor;
    };

    static inline bool s_magnifierZoomsIn = true;
    CanvasViewMode m_viewMode = CanvasViewMode::None;
    bool m_snapsRotation = false;
    CanvasTransformInfo m_transformInfo;
    QList<NotifyCanvasTransform *> m_transformListeners;
    QCursor m_savedCursor; ///< comes back when a view mode or the loading ends
    PanKey m_panKey;

    // ---- Layer commands: CanvasLayerCommands.cpp
public:
    /// The context of a command that the user gives for the member's layers: recorded and sent.
    CommandContext userCommand(int key) const;

    /// Above the active layer. An empty id stands for a fresh one.
    void addLayer(const CommandContext &command, const std::string &newId = {});
    /// At the bottom when no layer has `belowId`. Null when the id is taken or the GPU is out of memory.
    Layer *addLayerAbove(const CommandContext &command, const std::string &newId, const std::string &belowId);
    Layer *copyLayer(const CommandContext &command, Layer *source, const std::string &newId = {},
                     int version = LayerCommandVersion);
    void deleteLayer(const CommandContext &command, Layer *layer);
    bool mergeLayerDown(const CommandContext &command, Layer *upper);
    void reorderLayer(const CommandContext &command, int from, int to);
    void setLayerClipMask(const CommandContext &command, Layer *layer, bool on);

    // The same from a record, whose changes to the clipping groups are applied instead of being worked out anew.
    void deleteLayer(const CommandContext &command, Layer *layer, const ClipChanges &clipChanges,
                     HistoryDirection direction);
    bool mergeLayerDown(const CommandContext &command, const MergeLayerDownAction &action);
    void reorderLayer(const CommandContext &command, const ReorderLayerAction &action, HistoryDirection direction);
    void setLayerClipMask(const CommandContext &command, const ClipMaskAction &action, HistoryDirection direction);
    /// Changes for layers that the member does not have are passed over.
    void applyClipChanges(int key, const ClipChanges &changes, HistoryDirection direction);

    /// How many layers one member may have.
    void setLayerLimit(int limit) { m_layerLimit = limit; }
    int layerLimit() const { return m_layerLimit; }

private:
    /// The rules by which new copies and merges are made; older records hold 0.
    static constexpr int LayerCommandVersion = 1;

    bool refuseAtLayerLimit(int key);
    /// Null, with a message for the bottom layer, when there is none.
    Layer *layerToMergeInto(int key, const Layer *upper);
    void mergeLayers(const CommandContext &command, Layer *upper, Layer *lower, int version,
                     const ClipChanges &clipChanges);
    void finishReorder(const CommandContext &command, int from, int to, const ClipChanges &clipChanges,
                       HistoryDirection direction);
    void finishClipChange(const CommandContext &command, const ClipChanges &changes, HistoryDirection direction);

    int m_layerLimit = 100000;

    // ---- Layer properties and the paper: CanvasLayerProperties.cpp
public:
    /// Null when the member has none.
    Layer *activeLayer(int key) const;
    void setActiveLayer(int key, Layer *layer);
    /// Bottom layer first.
    std::vector<Layer *> layerList(int key) const;
    /// The layers of every member.
    int totalLayerCount() const;
    /// As wide as asked for, in the shape of the canvas.
    QImage layerImage(Layer *layer, int width);

    /// While a slider is dragged this is called unrecorded; commitLayerOpacity() then records the whole drag.
    void setLayerOpacity(const CommandContext &command, Layer *layer, float opacity, bool updateFrames);
    void commitLayerOpacity(const CommandContext &command, Layer *layer, float startOpacity);
    /// A LayerInfo::BlendMode.
    void setLayerBlendMode(const CommandContext &command, Layer *layer, int mode);
    void setLayerLockAlpha(const CommandContext &command, Layer *layer, bool lock);
    void setLayerHidden(const CommandContext &command, Layer *layer, bool hidden);
    void setLayerLocked(Layer *layer, bool locked);
    void renameLayer(const CommandContext &command, const std::string &layerId, const std::string &name);
    void clearLayer(const CommandContext &command, Layer *layer);

    bool isBackgroundHidden() const;
    QRgb backgroundColor() const;
    void setBackgroundHidden(const CommandContext &command, bool hidden);
    void setBackgroundColor(const CommandContext &command, QRgb color);

    /// In a room: whether everything that the member painted is shown.
    bool memberLayerVisible(int key) const;
    void setMemberLayerVisible(int key, bool visible);

    void notifyLayerCountChanged(int key);
    void notifyLayerContentChanged(Layer *layer);
    void updateMemoryFigures();

private:
    /// The draft's record of the work since the last save; null without a draft.
    DrawData *liveRecord() const;

    // ---- History recording: CanvasHistory.cpp
public:
    /// As a member key: every member.
    static constexpr int AllMembers = -1;

    /// Follows every new history entry.
    void onActionRecorded(const std::shared_ptr<HistoryEntry> &entry, const CommandContext &command);
    void queueAutoSave();
    void adjustPhotoCount(bool increment);
    /// Hands the layer's present pixels to the cache writer under one of the entry's file names. No rectangle means
    /// the whole layer.
    void cacheLayerPixels(int key, const std::shared_ptr<HistoryEntry> &entry, const QString &name, Layer *layer,
                          std::optional<PixelRect> rect, bool queued);
    /// Keeps the painted extent of each layer as one undo part, written before this returns.
    void cacheLayersAsUndoParts(int key, const std::shared_ptr<HistoryEntry> &entry,
                                const std::vector<Layer *> &layers);
    void trimHistory(int key);

    /// Has a region of the member's picture composited again. No rectangle means the whole canvas.
    void markDirty(std::optional<PixelRect> rect, int key);
    void markDirtyAndUpdate(std::optional<PixelRect> rect, int key);
    void invalidateAllLayers();

    /// Discards everything done since the last save. The last command a work gets.
    void closeWork();

    // ---- Undo and redo: CanvasUndo.cpp
public:
    /// False when pixels are still on their way to the cache, so that nothing was done; true also when there was
    /// nothing to do. A replay waits for them instead.
    bool undo(int key, bool send, bool fromReplay);
    bool redo(int key, bool send, bool fromReplay);

    /// Whether the selection being painted has a stroke.
    bool canUndo() const;
    PendingOperation pendingOperation() const;
    /// Starts the selection being painted afresh.
    void clearSelectionOverlay();

private:
    bool stepHistory(int key, bool send, bool fromReplay, HistoryDirection direction);
    void stepMemberHistory(int key, bool send, bool fromReplay, HistoryDirection direction);
    void stepSelectionHistory(HistoryDirection direction);
    bool isPaintingSelection() const;

    // ---- Animation frames: CanvasFrames.cpp
public:
    using FrameVisibility = google::protobuf::Map<std::string, VisLayerInfo>;

    /// Shows the frame on the own layers; nothing for null and in a room.
    void applyFrame(const GifFrameData *frame);
    void selectFrame(int id);
    /// Whether an action recorded in that frame needs it selected first.
    bool needsFrameSwitch(int frameId) const;

    /// `afterId`, `newId` and `visibility` are those of AnimationFrames::addFrame().
    void addFrame(int key, int afterId, int newId, const FrameVisibility *visibility, bool bgVisible, bool record);
    void deleteFrame(int key, int frameId, bool record);
    /// A `selectId` of -1 leaves the frame before the first deleted one selected.
    void deleteFrames(int key, int selectId, const QList<int> &frameIds, bool record);
    void reorderFrame(int key, int from, int to, bool record);
    void setFrameClipboard(const QList<int> &frameIds);
    /// Pastes the frames of `recorded`, or else those of the frame clipboard.
    void copyFrames(int key, int afterId, const CopyFramesAction *recorded, bool bgVisible, bool record);
    /// Adds the frames of `recorded`, or else one frame per layer that shows only that layer.
    void layersToFrames(int key, int afterId, const LayerToFrameAction *recorded, bool record);
    void setLayerVisibleInAllFrames(int key, const std::string &layerId, bool visible, bool record);
    void applyLayerVisibleInFrames(int key, const std::string &layerId, const QList<int> &frameIds, bool visible,
                                   bool record);

    /// Makes the frame remember how the own layers look now.
    void storeFrameLayerStates(int frameId);
    /// Tells the animation panel that its thumbnails are out of date.
    void notifyFramesChanged();

    void setOnionSkin(bool on);
    void setOnionSkinOpacity(float opacity);
    /// How often a preview plays the animation.
    void setGifLoopCount(int count);
    /// What frame thumbnails are rendered into. The GL context has to be current.
    Layer *frameThumbLayer();

private:
    void installAnimationCallbacks();
    void openGifMakeView();
    void addFrameAfterSelected();
    void deleteSelectedFrame();
    void deleteFrameList(const QList<int> &frameIds);
    void deleteAllFrames();
    void showInsertedFrame(int key, const GifFrameData &frame);
    void showFrameAfterRemoval(int key);

    QList<int> m_frameClipboard;
    int m_gifLoopCount = 1;
    std::unique_ptr<FramePreview> m_framePreview;
    std::unique_ptr<Layer> m_frameThumbLayer;
    bool m_framesRefreshQueued = false; ///< the frame list is to be told that the current frame's picture changed

    // ---- Animation exports: CanvasExport.cpp
signals:
    /// The pixels of the frame that the running export asked for; null when it could not be rendered.
    void notifyImageReady(uchar *img);
    /// `done` of the `total` frames of the running export have been rendered.
    void exportProgress(int done, int total);
    /// The running export has ended and its toast is shown.
    void exportFinished(bool ok);

public:
    /// The size of a GIF's or a video's frames: both sides multiples of 16, and at least 16.
    QSize exportFrameSize(bool isGif) const;
    /// Starts writing the animation into a GIF or a video file and returns at once. False, starting nothing, while
    /// another export runs or when the animation has no frame (told as a failure), and for a video also when there is
    /// no encoder (told nothing). The outcome comes as a toast and through exportFinished().
    bool exportGif(const QString &path);
    /// With `publish` the frame at the cover position also becomes the publication's cover. `params` is not owned.
    bool exportVideo(PublishParams *params, const QString &path, bool publish);
    bool isExporting() const { return m_export != nullptr; }
    /// Renders the animation frame at `index`, or the last one for an index past the end, at the export size:
    /// width x height x 4 bytes of RGBA, rows from the top. The buffer serves every frame of an export and stays valid
    /// until the next frame is rendered or the export ends. Null when the frame cannot be rendered. With `publish` the
    /// frame at the cover position (the first when that is out of range) is also saved as the publication's cover.
    uchar *renderExportFrame(int index, bool publish, bool isGif);
    /// Frees the export layer and the frame buffer.
    void releaseExportResources();

private:
    struct ExportJob;
    struct ExportJobDeleter
    {
        void operator()(ExportJob *job) const;
    };
    using ExportJobPtr = std::unique_ptr<ExportJob, ExportJobDeleter>;

    /// Wires the job's provider to the canvas and makes it the running export.
    void beginExport(ExportJobPtr job);
    void onExportFrameRequested(int serial, int index, bool publish, bool isGif);
    void onExportFinished(int serial, bool ok);
    /// Cuts a running export short, without a toast: its encoder is woken, waited for and freed.
    void abortExport();

    ExportJobPtr m_export;
    int m_exportSerial = 0; ///< tells requests of an export that has ended from those of the running one
    std::unique_ptr<Layer> m_exportLayer;
    PixelBuffer m_exportPixels;

    // ---- Publishing: CanvasPublish.cpp
public:
    /// Kind 1 (a picture): saves the picture in its ratio frame, on the paper, as the publication's cover, saves the
    /// work first when it changed since the last save (into the document at `path`, or only into the draft when
    /// `path` is empty), packs the publish data and emits notifyPublishWork(). Kind 2 (an animation): writes the
    /// video, whose cover frame becomes the cover, and packs and emits once the video is complete. A step that fails
    /// emits nothing.
    void preparePublish(const QString &path, const QString &key, int kind);
    /// The photo files that the work's placements name, pictures from outside (type 0) into `pictures` and text
    /// images (type 1) into `textImages`; repeats included. A recorded name that is no bare file name is left out, so
    /// that a damaged or crafted record cannot name a file outside the photo folder.
    void collectPhotoFiles(QStringList &pictures, QStringList &textImages) const;
    /// Writes the publish package from the draft's saved records, its existing photo files and its textures, and
    /// fills `params`. False when the package could not be made.
    bool preparePublishData(PublishParams &params, const QString &videoPath, int frameCount, int coverWidth,
                            int coverHeight);
    /// Refilled at each preparation; what notifyPublishWork() hands out.
    PublishParams *publishParams() { return &m_publishParams; }

private:
    /// The end of a publication's video of `frameCount` frames: packs and announces the publish data when the video
    /// is complete.
    void finishPublishVideo(bool ok, const QString &videoPath, int frameCount);

    PublishParams m_publishParams;

    // ---- Restoring the draft: CanvasDraftRestore.cpp
public:
    /// The member's bottom layer when none has the id.
    void setActiveLayerById(int key, const std::string &id);
    /// Waits for the layers still being read, for a work painted on meanwhile that has to go on whole.
    void finishOpening();

private:
    /// Builds the layers of the last full save and starts replaying what was auto-saved since. A draft that cannot be
    /// shown whole is reported through loadDraftFailed() and sealed.
    bool loadDraft();
    /// Reports a size that no canvas can have on this device through loadDraftFailed().
    bool acceptCanvasSize(const QSize &size);
    bool refuseDraft(const QString &reason);
    /// Makes the draft's layers, still empty; false when the device cannot make one of them.
    bool createRestoredLayers(std::vector<Layer *> &layers);
    bool restoreLayers();
    /// Fills the layers whose files have been read meanwhile, and goes on with the draft once all are.
    void continueRestore();
    /// What the draft needs once its layers are filled.
    void finishLoad();
    void showRestoredLayers();
    /// Whether the draft may be painted on before all its layers are in, and its current layer is.
    bool currentLayerIsIn() const;
    void announceReadyToPaint();
    /// The saved cover, scaled into the canvas's place, while the layers are being read.
    void drawCover(QSize viewport);
    std::unique_ptr<LayerFileReader> m_layerReader;
    QImage m_cover;
    GLuint m_coverTexture = 0;
    bool m_pictureShown = false;
    bool m_readyToPaintAnnounced = false;
    struct PendingRelease
    {
        /// On the canvas: the view may change before the stroke is painted.
        QPointF position;
        double pressure = 0;
    };
    /// The end of a stroke made while the layers came in.
    std::optional<PendingRelease> m_releaseWhenOpen;
    /// The layers panel hears of the current layer once all layers are in.
    bool m_activeLayerUnannounced = false;
    void startRecovery();
    void finishRecovery();
    void announceGifMakeView();

    // ---- Saving: CanvasDraftSave.cpp
public:
    /// Saves the work into its draft, which empties the history, and packs the draft into documentPathFor(path). A
    /// failure is shown as a toast and leaves the previous document as it was.
    bool saveToFile(const QString &path, const QString &key);
    static QString documentPathFor(const QString &path);
    /// The user's own copy of the picture as shown, a room's included: every shown floor's layers with their pixels
    /// become the layers of a new work painted alone, written as a saved draft in `dataFolderPath` and packed into
    /// documentPathFor(targetPath). The work itself is left as it is.
    bool saveAsNewDraft(const QString &targetPath, const QString &dataFolderPath, const QString &title,
                        const QString &key);

    /// The sequence number of the newest history entry; 0 when there is none.
    int historyMark() const;
    bool isModified() const { return historyMark() != m_savedHistoryMark || m_releaseWhenOpen; }

    AutoSaveManager *autoSaveManager() const { return m_autoSave.get(); }

private:
    SaveJob buildSaveJob(bool autoSave);
    /// False before the layers are there and while auto-saved work is still being replayed.
    bool holdsWholeWork() const;
    /// Without a `cover`, the cover is drawn while the layers are packed; `coverMissing` then tells whether it could not be.
    SaveStep saveDraft(const QString &key, const QImage &cover, bool *coverMissing = nullptr);
    void describeFullSave(const QString &key, QSize coverSize);
    bool writePrivateCopy(DraftFolder &copy, const QImage &cover);
    /// Whether the document at `documentPath` is what this save would write, but for the time it was written.
    bool isSavedAlready(const QString &documentPath, const QString &key);

    /// The document that the last completed save wrote, as the file system saw it just after.
    struct SavedDocument
    {
        QString path;
        QString key;
        std::array<qint64, 5> stamp{}; ///< device, inode, size, modification time
    };

    bool m_saving = false; ///< no auto-save is posted meanwhile
    int m_savedHistoryMark = 0;
    std::optional<SavedDocument> m_savedDocument;

    // ---- Canvas and image size: CanvasSize.cpp
public:
    /// Cuts or extends the member's layers around the record's block, or scales them to the new size; the old size is
    /// always the present one. False, changing nothing, when the size is unchanged, is no size this device can paint
    /// on, or the new layers cannot be made.
    bool changeCanvasSize(int key, int userId, const CanvasResizeParams &record, bool recordFlag, bool sendFlag);
    /// Puts back the member's layers from before (`undo`) or after a size change, with `kept` the entry's cached pixels
    /// for each layer, bottom first, over the rectangles of the entry's undo or redo list. An undo first keeps the
    /// present pixels for the redo. False, changing nothing, when the layers cannot be made.
    bool restoreCanvasSize(int key, const std::shared_ptr<HistoryEntry> &entry, const CanvasResizeParams &record,
                           bool undo, int newRateType, int oldRateType, const std::vector<PixelBuffer> &kept);
    /// The cache files of a size change with that many layers: the plain undo or redo cache for one layer, else a
    /// part per layer.
    static QStringList canvasSizeCacheNames(HistoryEntry &entry, int layerCount, bool undo);

private:
    bool refuseCanvasSize(int width, int height);
    /// Replaces the member's layers with `layers`, made at the new size, in the same order and activity.
    void replaceLayers(int key, std::vector<std::unique_ptr<Layer>> layers);
    void adoptCanvasSize(int key, int width, int height, int ratioType);

    // ---- Filters, flips and quarter turns: CanvasFilters.cpp
public:
    /// Starts or renews the preview of a filter (a FilterAction::FilterType) on one of the own member's layers: a copy
    /// of the layer, filtered, takes its place on the screen. Every call starts again from the layer's pixels, so
    /// slider moves never add up. `params` is copied. Nothing happens while a stroke or a transform runs.
    void beginFilter(Layer *layer, int type, const google::protobuf::Message &params);
    /// Ends the preview: with `apply` the filtered copy replaces the previewed layer's pixels, with `record` the
    /// filter enters the history first. A preview whose layer is gone ends without either.
    void endFilter(bool apply, bool record);
    bool isFilterPreviewed() const;
    /// The layer the running preview was made from; null when none runs.
    Layer *filterLayer() const;

    /// Runs a recorded filter straight on the layer. Parameters that cannot be run change no pixels. A recorded
    /// command files `filed`, the action as it came, when it is given, and else a FilterAction of its own.
    void applyFilter(const CommandContext &command, Layer *layer, int type, const google::protobuf::Any &params,
                     const google::protobuf::Any *filed = nullptr);

    /// Every mode other than top to bottom mirrors left to right, as recorded flips have always been replayed.
    enum FlipMode { MirrorLeftRight = 0, MirrorTopBottom = 1 };
    /// The user's command: the member's active layer, or all of its layers, mirrored; recorded.
    void flip(int key, bool wholeCanvas, int mode);
    /// One layer by id, or every layer of the member for an empty id. A mirror is its own undo.
    void flipLayers(const CommandContext &command, const std::string &layerId, int mode);

    // ---- What the running filter preview was rendered with, for those who check the values a dialog sent
public:
    /// The FilterAction::FilterType of the running preview; -1 when none runs.
    int filterPreviewType() const { return isFilterPreviewed() ? m_filter.type : -1; }
    /// The packed parameters of the running preview, renewed by each beginFilter(); null when none runs.
    const google::protobuf::Any *filterPreviewParams() const
    {
        return isFilterPreviewed() ? m_filter.params.get() : nullptr;
    }

private:
    struct FilterPreviewState
    {
        QPointer<Layer> layer;
        int type = 0;
        std::shared_ptr<google::protobuf::Any> params; ///< shared, as the type is incomplete here
        QMetaObject::Connection layerGone;
    };

    void renderFilter(int key, Layer *layer, LayerCanvas *target, bool direct, int type,
                      const google::protobuf::Any &params);
    void flipLayer(Layer *layer, LayerCanvas &scratch, int mode);
    void dropFilterPreview();

    FilterPreviewState m_filter;

    // ---- Replay: CanvasReplay.cpp
public:
    /// Replaces the canvas's replay manager with a new one, which waits to be started. It plays at `scale` into an
    /// output of the given size in canvas units; with `clearCanvasFirst` a restart begins on blank paper of that size,
    /// and with `resetPacing` it becomes the live room replay, which applies the received actions as they come.
    ReplayManager *createReplay(float scale, float outputWidth, float outputHeight, bool clearCanvasFirst,
                                bool resetPacing);
    /// Whether the replay may take its next step now.
    bool canStepReplay() const { return true; }
    /// The view's transformation as scale x, skew x, translate x, skew y, scale y, translate y and three perspective
    /// values; the array belongs to the canvas and holds them until the next call.
    const float *viewMatrixValues();

    // These do nothing without a replay.
    void setReplaySpeed(int speed);
    void pauseReplay();
    void resumeReplay();

    /// After a room's history was loaded: merges the waiting entries, when there are any, into what the replay plays,
    /// and catches up with them, fast after the first step.
    void startRoomCatchUp();
    /// Queues actions received from the room member `senderKey` and has the live room replay apply them. Each becomes
    /// the sender's, whatever its envelope says.
    void receiveRoomActions(std::vector<google::protobuf::Any> actions, int senderKey);

private:
    /// Whether a replay is rebuilding the draft's records, so that they must be neither saved nor trimmed meanwhile.
    /// The live room replay only adds to them.
    bool replayHoldsRecords() const;

    float m_viewMatrixValues[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    // ---- Selection painting and the free transform: CanvasSelection.cpp, CanvasTransform.cpp
signals:
    /// False while a transform runs, true again once it has ended.
    void notifyLayerOperateEnable(bool enable);

public:
    /// The member's strokes paint a selection from now on, into the member's selection layer, which veils the picture.
    void enterSelectionMode(int key);
    /// With `discard` the selection strokes and the veil go; without, the selection stays for a transform to take.
    void leaveSelectionMode(bool repaint, bool discard, int key);

    /// Starts a transform of `image` (a picture or text picture, else null) or of the own member's layer or selection.
    /// False when a transform runs already, or, with `cancelWhenEmpty`, when the source has no visible pixel.
    bool beginTransform(const QImage *image, TransformSource source, bool cancelWhenEmpty);
    /// Of the own member's current layer; false when it has nothing to transform.
    bool transformLayer();
    /// Of the pixels selected in the current layer; with `cut` they leave the layer.
    bool transformSelection(bool cut);
    /// With `apply` the transformed image goes into the layer (or a new layer) and is recorded; without it is
    /// dropped. With `backToSelection` the own member paints a selection again afterwards.
    void commitTransform(bool apply, bool backToSelection);
    void endTransform();
    bool transformRuns() const { return m_sourceTexture != nullptr; }
    /// Null while no transform runs.
    DeformationController *deformationController() const { return m_deformation.get(); }
    /// The picture of the transform, kept in the draft under the entry's key; the file's MD5, or empty.
    QString savePhotoFile(const std::shared_ptr<HistoryEntry> &entry);
    /// Draws the layer's selected pixels into the quad, taking them out of it first when `cut` is 1.
    void moveSelectionToQuad(Layer *layer, const Quad &quad, int cut);

    // The option bar of a running transform; nothing without one.
    void flipTransform(bool horizontal);
    /// 0 to 3; anything else is ignored.
    void setTransformMode(int mode);
    void resetTransform();
    /// Through the shapes that the running transform went through; undo and redo come this way meanwhile.
    void stepTransform(HistoryDirection direction);
    /// Whether the commit makes a new layer for the result. `refused` runs when the member has no room for one.
    void setTransformToNewLayer(bool newLayer, int key, const std::function<void()> &refused);

private:
    void pressTransform(const QPointF &position);
    void moveTransform(const QPointF &position);
    void releaseTransform();
    /// Draws the source into the own stroke canvas; returns the display scale of the source.
    float drawTransformSource(MemberStroke &own);
    /// Where the source has visible pixels; none when it has none.
    std::optional<PixelRect> transformContentBounds(MemberStroke &own);
    PixelRect transformCommitRect(const Layer *layer) const;
    /// Files the commit; null when it could not be filed.
    std::shared_ptr<HistoryEntry> recordTransform(Layer *layer, bool newLayer, const std::string &newLayerId,
                                                  const PixelRect &rect);
    void mergeTransform(MemberStroke &own, Layer *layer, Layer *target, const std::shared_ptr<HistoryEntry> &entry,
                        const PixelRect &rect);
    /// Renders the layer's pixels inside the own selection into the own anti-alias canvas and, with `cut`, those
    /// outside it into the own stroke canvas.
    void splitBySelection(MemberStroke &own, const Layer &layer, bool cut);

    QMap<int, int> m_savedBrushTypes;
    TransformSource m_transformSource{};
    std::unique_ptr<QImage> m_transformImage;
    /// Made for a picture; for the other sources the texture is borrowed.
    std::unique_ptr<RenderTarget> m_ownedSourceTexture;
    RenderTarget *m_sourceTexture = nullptr;
    PixelRect m_sourceRect;
    bool m_selectionCut = false;
    std::unique_ptr<DeformationController> m_deformation;

    // ---- Replayed placements and transforms: CanvasReplayPlacements.cpp
public:
    /// What a placement with an empty picture path draws: one colour, the same in every replay.
    static QImage placeholderPicture();

    // A recorded placement or transform, applied in one step. Each goes into `layer` or, when the record asks for one,
    // into a new layer above it. With the command's record flag the entry files `filed` (the action as it came) and
    // keeps the old pixels that its undo needs.
    /// Draws the picture file into the quad. From version 2 on the picture's rows run from the top down; from version 1
    /// on the layer's opacity goes into its pixels.
    void replayPlaceImage(const CommandContext &command, const google::protobuf::Any *filed,
                          const PlacePhotoActionV3 *placement, Layer *layer, const QString &picturePath,
                          const Quad &quad, int version);
    /// Draws the layer's pixels inside the member's selection into the quad; with `moveType` 1 they leave their place.
    void replayMoveSelection(const CommandContext &command, const google::protobuf::Any *filed,
                             const PlacePhotoActionV3 *placement, Layer *layer, const Quad &quad, int moveType);
    /// Draws the whole layer into the quad.
    void replayTransformLayer(const CommandContext &command, const google::protobuf::Any *filed,
                              const PlacePhotoActionV3 *placement, Layer *layer, const Quad &quad);
    // Through the recorded control points, exactly as the live transform rendered them.
    void replayDeformSelection(const CommandContext &command, const google::protobuf::Any &filed,
                               const DeformationAction &action, Layer *layer, bool copy);
    void replayDeformLayer(const CommandContext &command, const google::protobuf::Any &filed,
                           const DeformationAction &action, Layer *layer);
    /// A picture that cannot be read changes nothing; an empty path stands for the placeholder picture.
    void replayDeformImage(const CommandContext &command, const google::protobuf::Any &filed,
                           const DeformationAction &action, Layer *layer, const QString &picturePath, int version);

private:
    /// The layer that a placement draws into: a new one above `layer` when asked for and possible, else `layer`.
    Layer *placementTarget(const CommandContext &command, Layer *layer, bool newLayer, const std::string &newLayerId);
    /// Files the command when it is recorded; null otherwise.
    std::shared_ptr<HistoryEntry> recordPlacement(const CommandContext &command, const google::protobuf::Any *filed,
                                                  const PixelRect &rect);
    void replayDeformation(const CommandContext &command, const google::protobuf::Any &filed,
                           const DeformationAction &action, Layer *layer, TransformSource source, bool cut,
                           RenderTarget &sourceTexture, int version);
    /// Merges what the member's stroke canvas holds into `target`, as a commit of `source` does: for a cut selection
    /// the layer keeps only what was not selected. Keeps the layer's old pixels over `rect` under `entry` first, when
    /// the layer changes.
    void mergeTransformed(int key, MemberStroke &member, TransformSource source, bool cut, int version, Layer *layer,
                          Layer *target, const std::shared_ptr<HistoryEntry> &entry, const PixelRect &rect);
    /// Tells what changed, and clears what the placement drew with.
    void finishPlacement(int key, Layer *layer, Layer *target);
    /// Renders the layer's selected pixels into the member's anti-alias canvas; with `cut` what stays goes into the
    /// member's selection layer.
    void takeSelection(MemberStroke &member, Layer &layer, bool cut);

    // ---- PSD export: CanvasPsdExport.cpp
public:
    /// Writes the work as a layered PSD file: the shown paper as the bottom layer, every member's layers above it, the
    /// flattened picture as the merged image. False when the picture cannot be had or the file cannot be written.
    bool exportPsd(const QString &path);

    // ---- Painting in a room: CanvasRoom.cpp
signals:
    /// The room's members were applied to the canvas.
    void memberChanged();

public:
    /// Makes the room message handler of every new canvas; set once at start by the room layer. The canvas owns
    /// what it returns.
    using RoomLinkFactory = std::function<QObject *(CoreFunctionWidget *canvas)>;
    static void setRoomLinkFactory(RoomLinkFactory factory);
    /// What the canvas sends a room through; set once at start by the upper layers.
    static void setRoomOutbox(RoomOutbox outbox);
    /// The canvas's room message handler; null when no factory was set.
    QObject *teaPaint() const { return m_teaPaint; }

    /// The room, its members and its layer controls; null until the first room data. Its owner is the canvas.
    RoomInitData *roomData() const { return m_roomData.get(); }
    /// The number of the last room paint chunk taken in order (kept in the room draft).
    int syncPos() const;
    /// Whether received paint messages are applied as they come, rather than kept aside.
    bool historyReady() const { return m_historyReady; }

    /// The first room data, or null from the first resize: builds the room canvas once both exist. Takes `data`.
    void onRoomInit(RoomInitData *data);
    /// A later room data: keeps it, applies the members again and asks for the history. Takes `data`.
    void onRoomDataRenewed(RoomInitData *data);
    /// Adds or replaces the member with the same floor. Takes `member`.
    void onMemberOnline(RoomMember *member);
    void markMemberOffline(int userId);
    /// Empties the seat of a member who was removed or whose time ran out.
    void vacateMemberSeat(int userId);
    /// Every member's floor and overlay layer.
    QMap<int, Layer *> memberLayers() const;

    /// Another member's paint chunk. Takes the message when it returns true; a false keeps it queued here.
    bool onPaintBroadcast(PaintData *data, bool applyNow);
    /// The acknowledgement of an own request, under the same rule as onPaintBroadcast().
    bool onPaintResponse(SendPaintDataResponse *response);
    /// One record of a downloaded history paint file. Takes the record.
    bool applyHistoryRecord(HisPData *record);
    /// One history entry that carries its chunk inline. The entry stays its list's.
    bool applyHistoryItem(HistoryPaintItem *item);
    /// The history walk reached its end.
    void onHistoryLoaded();

    /// Whether the user may draw on the own floor now; shows the refusal when not. Always true outside a room and
    /// before the room's data came.
    bool checkRoomControl();
    /// Whether the room was made by a version that cannot undo; shows the refusal when it was.
    bool refuseInOldRoom();

    /// Where the member's name label stands, kept in the member's introduction; nothing for a user who has none.
    void storeMemberPosition(int userId, float x, float y);

    /// The member key of the room member with that user id: the seat the room gives the user, or else the key under
    /// which the user introduced itself. None for a user the room does not know.
    std::optional<int> memberKeyOfUser(int userId) const;
    /// Whether the own outbox holds an action that has not gone out on the current connection.
    bool hasUnsentActions() const;

private:
    static QObject *makeRoomLink(CoreFunctionWidget *canvas);
    static const RoomOutbox &outbox();

    /// The room branch of the document set-up: the members, the own actions still to send and the layer limit.
    void setUpRoomMembers(bool createMemberLayers);
    /// Gives every member its history lists and, with `createMemberLayers`, its first layer; finds the own seat.
    void applyRoomMembers(bool createMemberLayers);
    /// Puts the own actions that the room had not acknowledged at the last save back into the own outbox.
    void restoreUnsentActions();
    /// Whether a recorded command goes to the room rather than straight to the auto-save.
    bool sendsToRoom(const CommandContext &command) const;
    /// Starts the send timer unless it runs.
    void scheduleRoomSend();
    /// The send timer: introduces the user, then sends the next batch of own actions with the brushes they need.
    void sendPendingActions();
    /// Stops taking live messages and asks the work for the room's history from syncPos().
    void requestRoomHistory();
    void setSyncPos(int position);
    /// Whether received paint messages are applied now: the room canvas is built and the history applied.
    bool isRoomLive() const;
    /// Keeps a live message for later, once.
    void holdRoomMessage(QObject *message);
    void dropRoomMessage(QObject *message);
    /// Hands the kept messages on in order, until one has to wait again.
    void drainRoomMessages(bool applyNow);
    /// A whole payload of the user `senderId`: a batch, an action, a brush or a member's introduction.
    void applyReceivedPayload(const QByteArray &payload, int senderId, bool applyNow, bool saveSnapshot);
    /// Takes the own actions numbered `first` to `last` off the outbox, as the room has them; false when none was
    /// there.
    bool acknowledgeOwnActions(int first, int last);
    /// Marks the brushes of the pens as known to the room; true when one was marked.
    bool markPensSent(const QList<int> &penIds);
    void storeOwnUserInfo();
    /// The live room replay, made when there is none.
    ReplayManager *roomReplay();

    std::unique_ptr<RoomInitData> m_roomData;
    /// What the room data and members replaced: the room handler may still hold them while a message is handled.
    std::vector<std::unique_ptr<RoomInitData>> m_oldRoomData;
    std::vector<std::unique_ptr<RoomMember>> m_oldMembers;
    QObject *m_teaPaint = nullptr;
    bool m_roomReady = false;
    bool m_historyReady = false;
    bool m_firstHistoryLoad = true;
    bool m_sendScheduled = false;
    int m_lastSentNumber = -1;
    /// Live paint messages and acknowledgements that wait, in arrival order; owned.
    QList<QObject *> m_pendingRoomMessages;
    PaintChunkAssembler m_chunkAssembly;
};
