#pragma once

#include "engine/WorkCreateParams.h"
#include "engine/canvas/ContextUseGuard.h"
#include "engine/render/PixelRect.h"

#include <QCursor>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace google::protobuf {
class Any;
}

class AnimationFrames;
class AutoSaveManager;
class Brush;
class CanvasView;
class DraftFolder;
class FilterRunner;
class HistoryEntry;
class HistoryRecorder;
class Layer;
class LayerCanvas;
class LayerStack;
class NotifyCanvasTransform;
class PaintPotAction;
class QOpenGLVertexArrayObject;
class ReplayManager;
class StrokePainter;
struct CanvasScene;
struct MemberStroke;

/// A view gesture that takes the pointer away from the tool.
enum class CanvasViewMode { None, Pan, Rotate, ColorPick, Magnifier };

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
    void autoSaveDataChanged();
    void replayProcessChanged(int persent);
    void replayComplete();
    void loadDraftFailed(QString reason);
    void bgColorChanged(int newColor);
    void bgVisibleChanged(bool isHide);
    void checkShouldOpenGifMakeView(bool open);
    void notifyGifMakeViewDataSetChanged(bool reload, bool refreshThumb, bool scrollToCurrSelItem);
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
    void setUpdateDivisor(int divisor) { m_repaint.divisor = divisor; }
    bool isUpdateHeldBack() const { return m_repaint.counter != 0; }

    /// Sizes the canvas and its working surfaces and sets up the members. A new size wipes the layers' pixels.
    void setUpDocument(int width, int height, int ratioType);
    /// Gives a member its stroke canvases, name label and history lists, or brings them up to date.
    void setUpMember(int key, const QString &nick, int userId);

    bool isDocumentSetUp() const { return m_documentSetUp; }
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
    void setUpMemberLabel(int key, const QString &nick, int userId);
    void updateViewSetup();
    void onActiveLayerChanged(int key, Layer *layer, bool sameId);
    void releaseResources();

    struct RepaintThinning
    {
        int divisor = 1;
        int counter = 0;
    };
    struct SavedBrushes;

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
    RepaintThinning m_repaint;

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
    std::unique_ptr<SavedBrushes> m_savedBrushes; ///< a replay copy puts the painter's brushes back when it goes

    // ---- Pointer and tablet input: CanvasInput.cpp
public:
    /// Positions are widget pixels. Pressure runs from 0 to 100; a mouse has none and passes -1.
    void beginStroke(double x, double y, double pressure);
    void moveStroke(double x, double y, double pressure);
    void endStroke(double x, double y, double pressure);

    // ---- Strokes and the paint bucket: CanvasStrokes.cpp
public:
    bool canDrawOnActiveLayer();
    PixelRect clampToCanvas(const PixelRect &rect) const;

    /// Puts a completely painted line into the member's active layer, wipes the stroke canvases and marks the area
    /// dirty. With `record` it first files the line in the history and keeps the pixels under it. The line's brush has
    /// to be in the draft under its pen id. A line that misses the canvas is dropped.
    void commitLine(int key, int userId, int frameId, StrokePainter &painter, bool record, bool send);

    /// Fills around the seed of `fill`. Its region is in GL coordinates and its seed is relative to the region.
    /// `recorded` is filed as it is when the fill comes from a record, and null otherwise.
    void fillAt(const google::protobuf::Any *recorded, int key, int userId, int frameId, Layer *layer,
                const PaintPotAction &fill, bool record, bool send);

    /// A DrawLine::LineType.
    void setBrushType(int type);
    /// These two hold for every canvas.
    static void setStabilizerLevel(int level);
    static void setBucketSampleAllLayers(bool on);

    // ---- Rendering: CanvasRendering.cpp
public:
    /// The opaque colour of the picture at a widget position.
    QRgb pickColorAt(int x, int y);

    /// The flattened picture, on the paper colour unless `respectBackground` is set and the paper is hidden. `crop` is
    /// the fraction to leave out on each side.
    QImage snapshotImage(float scale, bool respectBackground, QSizeF crop = {0, 0});
    QImage snapshotWithinBudget(qint64 byteBudget, bool respectBackground, bool cropToFrame);
    /// The thumbnail of an animation frame; null when there is no such frame.
    QImage renderFrameImage(int frameIndex);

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
    QCursor m_savedCursor; ///< comes back when a view mode or the loading ends

    // ---- Layer commands

    // ---- History recording

    // ---- Undo and redo

    // ---- Animation frames

    // ---- Restoring and saving the draft

    // ---- Replay
};
