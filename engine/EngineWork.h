#pragma once

#include "engine/render/NotifyCanvasTransform.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

namespace google::protobuf {
class Message;
template <typename Element>
class RepeatedPtrField;
} // namespace google::protobuf

class AnimationFrames;
class CoreFunctionWidget;
class EngineDraft;
class EngineLayer;
class GifFrameData;
struct AnimationFrameCallbacks;
struct PublishParams;
struct WorkCreateParams;

/// One open painting as the user interface sees it: it hands the user's commands to its canvas and reports what
/// happens there. EngineRuntime makes and releases it. GUI thread only.
///
/// The painting exists once the canvas has been shown. Until then, while it is being recovered and in a replay copy,
/// commands that would change it do nothing.
class EngineWork : public QObject, public NotifyCanvasTransform
{
    Q_OBJECT

signals:
    void playProgressChanged(int percent);
    void playComplete();
    /// The member's list of handles was rebuilt.
    void reloadLayers(int key);
    /// The list keeps its handles but has to be redrawn.
    void refreshLayers();
    void canvasMoved(int rangeh, int valueh, int steph, int rangev, int valuev, int stepv);
    /// In percent.
    void canvasZoomed(int zoom);
    /// In degrees from -180 to 180.
    void canvasRotated(int angler);
    void canPublish(PublishParams *params);
    /// The picture that the work was made from is ready to be placed.
    void importImage(const QImage &img);
    void lockLayerOpt(bool lock);
    void teamLoadHistoryData(int beginSeq, int roomId);
    void teamLoadOver();
    void teamBgChanged();
    void gifShouldOpen(bool open);
    void gifRefresh(bool reload, bool refreshThumb, bool scrollToCurrent);
    void gifStartPreview();

    // ---- Life cycle, notifications and layer lists: EngineWork.cpp
public:
    /// Joins the list of open works unless `noRegister` is set, as it is for a replay copy.
    explicit EngineWork(bool noRegister, QObject *parent = nullptr);
    /// Takes the canvas along, wherever it is shown: nothing may go on writing into a draft that is no longer bound.
    ~EngineWork() override;

    static const QList<EngineWork *> &openWorks();

    // Exactly one of these runs, right after construction. `error` may be null.
    bool initNewCanvas(const QString &title, int width, int height, int ppi);
    bool initTeamRoom(int roomId);
    bool initFromPicture(const QString &picturePath, QString *error);
    bool initFromFile(const QString &path, QString *error, bool replay);
    bool initFromDraft(EngineDraft *draft, QString *error);

    /// Null for a replay copy.
    EngineDraft *draft() const { return m_draft; }
    /// Ties the draft and the work to each other.
    void bindDraft(EngineDraft *draft);
    /// For the window that shows the work to adopt.
    CoreFunctionWidget *canvas() const;
    /// The room message handler of the work's canvas; null without a canvas.
    QObject *teaPaint() const;
    /// A member place was checked. The canvas keeps to the own floor whatever place is checked.
    void selectTeamPlace(int layerId){Q_UNUSED(layerId)}
    /// The canvas while the user may change the painting, and the layer, if one is named, exists; otherwise null.
    CoreFunctionWidget *canvasToEdit() const;
    CoreFunctionWidget *canvasToEdit(const EngineLayer *layer) const;

    /// The member key of the local painter.
    int currentKey() const;
    /// Top layer first. A layer keeps its handle for as long as it exists.
    const QList<EngineLayer *> &layersFor(int key);
    /// Set while an operation runs that layer commands would disturb. The commands do not check it; their callers do.
    bool isLayerOptLocked() const { return m_layerOptLocked; }

    void canvasTransformChanged(const CanvasTransformInfo &info) override;

private slots:
    void onLayersCountChanged(int key);
    void onContentChanged();
    void onLockLayerOpt(bool lock);

private:
    bool bindNewDraft(const QString &title);
    void forgetInterruptedSave() const;
    void createCanvas(WorkCreateParams params);
    void rebuildLayers(int key);

    QString m_filePath;
    EngineDraft *m_draft = nullptr;
    QPointer<CoreFunctionWidget> m_canvas;
    std::map<int, QList<EngineLayer *>> m_layers;
    bool m_layerOptLocked = false;

    // ---- Saving and closing: EngineWorkFiles.cpp
public:
    /// The document that the work was opened from or first saved to.
    QString filePath() const { return m_filePath; }
    bool isUntitled() const { return m_filePath.isEmpty(); }
    bool isModified() const;

    /// An untitled work takes the path as its own. Any other work saves its own document, and a copy when the path
    /// names another file. False when something could not be written; the canvas has then told the user.
    bool saveToFile(const QString &path);
    /// Writes the picture as the user sees it, every shown floor of a room as layers of the user's own, as a document
    /// and draft of its own that opens outside any room; this work stays as it is.
    bool saveAsNewDraft(const QString &path, const QString &title);
    /// The flattened picture. `format` is "png" or "jpg"; only a PNG shows a hidden paper as transparent.
    bool saveImage(const QString &format, const QString &path);
    /// Gives up whatever was not saved. The last command a work gets.
    void close();

    // ---- Filters and flips: EngineWorkFilters.cpp
public:
    // Each preview shows the filter on the active layer until applyFilter() or cancelFilter(); a new call renews it
    // with the new values. Hue is in radians.
    void previewColorElementsFilter(float hue, float brightness, float saturation, float contrast);
    void previewGaussianBlurFilter(int blurSize, int blurStep);
    void previewGridFilter(bool getLine, float edgeWidth, float gridDistance, bool colorGrid);
    void previewGrainFilter(float strength);
    /// The spread is taken in whole pixels.
    void previewBloomFilter(float lighten, float spread);
    void previewMosaicFilter(int size);
    void previewOppositionFilter();
    void previewSharpenFilter(float sharpness);
    void previewBrightToTransFilter();
    /// Around the middle of the layer.
    void previewDispersionFilter(float strength);
    void previewOilFilter(float strength);
    /// Puts the previewed filter into the layer it was previewed on, as one step of the history.
    void applyFilter();
    /// Ends the preview; the layer keeps its pixels.
    void cancelFilter();
    /// Mode 1 mirrors top to bottom, every other mode left to right; the active layer or, with `wholeCanvas`, every
    /// layer of the painter. Recorded.
    void flip(int mode, bool wholeCanvas);

    // ---- The embossing preview: EngineWorkFilters.cpp
public:
    void previewEmbossFilter(float strength);

private:
    void previewFilter(int type, const google::protobuf::Message &params);

    // ---- Commands: EngineWorkCommands.cpp
public:
    enum Tool {
        NoTool = 0,
        PanTool = 1,
        BrushTool = 2,
        EraserTool = 3,
        LeafPenTool = 4,
        SelectionTool = 5,
        TransformTool = 6,
        BucketTool = 7,
        ColorPickTool = 8,
        RectangleTool = 9,
        LineTool = 10,
        EllipseTool = 11,
        RotateTool = 12,
        SnapRotateTool = 13,
        ZoomInTool = 14,
        ZoomOutTool = 15,
        /// A click asks for a text box (textRequested) and paints nothing.
        TextTool = 16,
    };

    /// False for a tool that cannot be taken up. With `askFirst` the user is asked before a running operation is
    /// given up (confirmLeaveOperation()).
    bool switchTool(int tool, bool askFirst = false);
    /// The pan key went down or up: while it is held presses drag the view, then the tool comes back.
    void holdPan(bool held);
    void setLeafPenSubtract(bool subtract);
    bool isLeafPenSubtract() const;
    // These two hold for every work.
    static void setBucketSampleAllLayers(bool on);
    static void setStabilizerLevel(int level);

    void undo();
    void redo();
    /// Whether the selection being painted has a stroke.
    bool canUndo() const;

    void scrollHorizontally(int value);
    void scrollVertically(int value);
    /// 1 is actual size.
    void setZoom(float scale);
    /// 1 actual size, 2 fit to the window, 3 fill the window.
    void fitView(int mode);
    void setRotation(int degrees);

    QSize canvasSize() const;
    int ppi() const;
    int pictureCount() const;
    /// The memory figure of the size dialogs: one picture for each layer of every member.
    qint64 estimatedBytes() const;
    qint64 estimatedBytesFor(int width, int height) const;

    void addLayer();
    void deleteLayer(EngineLayer *layer);
    void copyLayer(EngineLayer *layer);
    bool mergeLayerDown(EngineLayer *layer);
    /// Drops the layer at index `from`, counted from the bottom, into the gap between two neighbours.
    void moveLayer(EngineLayer *layer, int from, int belowGap, int aboveGap);
    void renameLayer(EngineLayer *layer, const QString &name);
    void setBackgroundVisible(bool visible);
    bool isBackgroundVisible() const;
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const;
    bool isMemberLayerVisible(int key) const;
    void setMemberLayerVisible(int key, bool visible);

    // Both are null until the canvas has been shown.
    AnimationFrames *animationFrames() const;
    const AnimationFrameCallbacks *animationCallbacks() const;
    const google::protobuf::RepeatedPtrField<GifFrameData> &frameList() const;
    /// 0 when no frame is selected.
    int selectedFrameId() const;
    int coverFrameIndex() const;
    /// Null when there is no such frame.
    QImage frameThumbnail(int index);
    void setOnionSkin(bool on);
    void setOnionSkinOpacity(float opacity);
    void copyFrames(const QList<int> &frameIds);
    void pasteFrames(int afterId);
    void setGifLoopCount(int count);

    void resumeReplay();
    void pauseReplay();
    void setReplaySpeed(int speed);

    // ---- Animation exports: EngineWorkExports.cpp
signals:
    /// `done` of the `total` frames of the running export have been rendered.
    void exportProgress(int done, int total);
    /// The running export has ended; the canvas has told the user how.
    void exportFinished(bool ok);

public:
    /// Start writing the animation into a GIF or a video file and return at once; false when nothing was started: the
    /// work cannot be changed now, another export runs, the animation has no frame, or, for a video, videos cannot be
    /// made. The end comes through exportFinished().
    bool exportGif(const QString &path);
    bool exportVideo(const QString &path);
    /// Whether the media library that makes videos is there.
    static bool canExportVideo();
    /// Produces the publish data of the work, announced through canPublish(): kind 1 as a picture, kind 2 as an
    /// animation with its video. Nothing is announced when a step fails, nor while the work cannot be changed.
    void preparePublish(int kind);

private:
    void connectExports();

    // ---- Canvas and image size: EngineWorkCanvasSize.cpp
public:
    /// Scales the picture to the new size, or cuts or extends the canvas, keeping the place that `anchor` names in
    /// place: 0 to 8 row by row from the top left, other values taken as the nearest of these. False when the work
    /// cannot be changed now (also in a room and during a selection or a transform), the size is the present one, or
    /// the canvas refused it (and told the user why).
    bool changeCanvasSize(int width, int height, bool scale, int anchor);

    // ---- Pictures, selections and transforms: EngineWorkTransforms.cpp
public:
    /// Asks the user, or only tells when there is no cancel button; true for "确定". The application installs its own
    /// message box; a plain one serves until then.
    using QuestionPresenter = std::function<bool(const QString &text, const QString &title, bool withCancel)>;
    /// Returns the presenter that was installed before, so that a test can put it back.
    static QuestionPresenter setQuestionPresenter(QuestionPresenter presenter);

    /// Starts placing the picture of the file; false when the file gives no picture.
    bool importImageFile(const QString &path);
    /// Starts placing the picture.
    void placeImage(const QImage &picture);
    void placeTextImage(const QImage &text);

    /// Whether the user lets go of what runs on the canvas: an empty selection is left at once, a painted selection or
    /// a running transform only when the user says so. A question within 100 ms of the last answer is refused.
    bool confirmLeaveOperation();
    /// The selected animation frame.
    int currentFrameId() const;

    // The selection bar.
    void copySelection();
    void cutSelection();
    void clearSelectionMode();

    // The transform bar; nothing happens without a running transform.
    void flipTransform(bool horizontal);
    /// 0 to 3; anything else is ignored.
    void setTransformMode(int mode);
    void resetTransformStep();
    /// `refused` runs when the member has no room for another layer, for the switch to be put back.
    void setTransformToNewLayer(bool newLayer, const std::function<void()> &refused);
    /// With `backToSelection` the user goes on painting a selection afterwards.
    void commitTransform(bool backToSelection);
    void cancelTransform(bool backToSelection);

private:
    /// The selection and the transform tool.
    bool takeUpTransformTool(int tool);
    /// Whether a tool switch that asks nothing may go ahead: one that would take the pointer from a painted selection
    /// or a running transform may not, while the view tools and the tool of what runs may. An empty selection is left.
    bool mayLeaveUnasked(int tool);
    bool ask(const QString &text, bool withCancel) const;

    qint64 m_lastPromptTime = 0;

    // ---- What the option bars follow of a running transform: EngineWorkTransformState.cpp
signals:
    /// A transform began (`runs`) or ended on the canvas; `picture` is set while a picture or text is being placed.
    void transformRunning(bool runs, bool picture);
    /// The text tool was clicked at this position of canvas()'s widget.
    void textRequested(QPoint position);

public:
    bool isTransformRunning() const;
    /// Whether the running transform places a picture or text rather than moving pixels of the work.
    bool isPictureTransform() const;
    /// Whether the running transform moves the pixels of a painted selection, which goes on being painted after it.
    bool isSelectionTransform() const;

private:
    void onLayerOperateEnable(bool enable);
};
