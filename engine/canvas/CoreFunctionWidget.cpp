/*
 * Builds the canvas widget, opens its work and takes everything down again. The constructor sets
 * up what needs no GL context; Qt then calls initializeGL and resizeGL, which creates the engine
 * and, at the first size that is not empty, opens the work. In setUpDocument sizes, surfaces and
 * members come together. GL work runs under the count m_glNesting, so that inner users do not
 * release the context an outer one still needs. Works being painted share one view and one
 * navigator source; a replay has its own view and does not feed that source.
 */
#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/canvas/AspectMargins.h"
#include "engine/canvas/LayerFiles.h"
#include "engine/canvas/FramePreview.h"
#include "engine/canvas/ReplayManager.h"
#include "engine/canvas/RoomRecords.h"
#include "engine/canvas/StrokeCapture.h"
#include "engine/canvas/StrokePainter.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/history/PaintDataHelper.h"
#include "engine/protobuf/DraftRecords.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/DeformationController.h"
#include "engine/render/FilterRunner.h"
#include "engine/render/GlTexture.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/render/NavigatorSource.h"
#include "engine/render/PictureTileCache.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/ImageUtils.h"
#include "services/PenProximity.h"
#include "services/Setting.h"

#include <QOpenGLVertexArrayObject>
#include <QScopedValueRollback>

namespace {

/// Works made from this DrawData.createVer on blend their layers in a shader.
constexpr int ShaderBlendVersion = 25;
/// A member's composite layer has this id, followed by the member key.
constexpr char MemberLayerIdPrefix[] = "10000";

/// The size at which a work began; empty when the description has none.
QSize replayStartSize(const ExportDraftInfo &info)
{
    // QSize::isEmpty is true as soon as one side is 0 or less, so a half-filled start size falls
    // back too.
    const QSize initial(info.initcanvaswidth(), info.initcanvasheight());
    return initial.isEmpty() ? QSize(info.canvaswidth(), info.canvasheight()) : initial;
}

} // namespace

CoreFunctionWidget::CoreFunctionWidget(WorkCreateParams params, QWidget *parent)
    : QOpenGLWidget(parent)
    , m_params(std::move(params))
    , m_ownUserId(currentUserId())
    , m_scene(std::make_unique<CanvasScene>())
    , m_history(std::make_unique<HistoryRecorder>())
    , m_autoSave(std::make_unique<AutoSaveManager>())
{
    // Closing deletes the canvas, so it must be on the heap and nobody may use it after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setFocusPolicy(Qt::StrongFocus);
    // Keeps the frame buffer's content between calls of paintGL, so a repaint need not draw
    // everything anew.
    setUpdateBehavior(PartialUpdate);
    setMouseTracking(true);

    m_history->inRoom = roomMode();
    m_history->localMemberKey = m_ownKey;
    // A replay gets a view of its own, so that watching a work does not shift the zoom and
    // position of the one being painted.
    if (isReplayWork()) {
        m_ownView = std::make_unique<CanvasView>();
        m_view = m_ownView.get();
    } else {
        m_view = CanvasView::shared();
        CurrentBrushes::instance().localKey = m_ownKey;
        // Queued, so that a cache file written in the middle of a command does not trim the history under it.
        connect(PaintDataHelper::instance(), &PaintDataHelper::notifyFreeRedoUndoCache, this,
                &CoreFunctionWidget::trimHistory, Qt::QueuedConnection);
    }
    connect(PenProximity::instance(), &PenProximity::changed, this, &CoreFunctionWidget::onPenProximity);
    m_autoSave->start(QThread::InheritPriority);
    m_teaPaint = makeRoomLink(this);
}

CoreFunctionWidget::~CoreFunctionWidget()
{
    // The room handler calls into the canvas; it goes first.
    delete m_teaPaint;
    m_teaPaint = nullptr;
    qDeleteAll(std::exchange(m_pendingRoomMessages, {}));
    releaseResources();
    CurrentBrushes::instance().dropKeptPenBrushes(this);
}

void CoreFunctionWidget::releaseResources()
{
    // GL objects can be deleted only while their context is current, so the guard has to span all
    // the resets below.
    const ContextUseGuard context(this);
    // First: the encoder of a running export reads the animation and the frame buffer.
    abortExport();
    if (m_replay)
        m_replay->stop();
    m_replay.reset();
    m_stroke.painter.reset();
    m_framePreview.reset();
    m_frameThumbLayer.reset();
    m_filterRunner.reset();
    // Cleared before the controller it points to is destroyed.
    m_scene->deformation = nullptr;
    m_deformation.reset();
    m_ownedSourceTexture.reset();
    m_frames.reset();
    m_layerReader.reset();
    deleteTexture(std::exchange(m_coverTexture, 0));
    m_layerStack.reset();
    // Another canvas may have put its picture there in the meantime, and that one has to stay. The
    // comparison needs the scene, which goes next.
    if (m_scene->compositeLayer && navigatorSource().picture == m_scene->compositeLayer.get())
        clearNavigatorSource();
    m_scene.reset();
    // Last of the GL objects, since layers, surfaces and the filter runner were all given this
    // vertex array.
    m_vao.reset();

    // Both wait for their threads, which may still be writing into the draft.
    m_autoSave.reset();
    m_history.reset();
}

void CoreFunctionWidget::makeCurrentNested()
{
    // Not only on the outermost call: a slot that ran meanwhile may have drawn with another widget's context.
    if (++m_glNesting == 1 || QOpenGLContext::currentContext() != context())
        makeCurrent();
    if (m_glNesting == 1)
        updateViewSetup();
}

void CoreFunctionWidget::doneCurrentNested()
{
    // There must be one call for each makeCurrentNested, or the context is released too early or
    // not at all.
    if (--m_glNesting == 0)
        doneCurrent();
}

void CoreFunctionWidget::requestUpdate()
{
    // While a replay plays, it decides which requests lead to a repaint; with none playing, each
    // one does.
    if (!m_replay || !m_replay->isPlaying() || m_replay->admitRepaint())
        update();
}

bool CoreFunctionWidget::holdsBackSignals() const
{
    // Outside a room, signals are held back for the whole playback; in a room, only while the
    // replay catches up.
    return m_replay && m_replay->isPlaying() && (!roomMode() || m_replay->catchUp());
}

int CoreFunctionWidget::selectedFrameId() const
{
    return m_frames ? m_frames->selectedFrameId() : 0;
}

int CoreFunctionWidget::ppi() const
{
    return m_draftFolder ? resolutionPpi(*m_draftFolder->drawData()) : WorkCreateParams::DefaultPpi;
}

MemberStroke *CoreFunctionWidget::memberStroke(int key) const
{
    return m_scene->memberStroke(key);
}

LayerCanvas *CoreFunctionWidget::scratchCanvas() const
{
    return m_scene->groupScratch.get();
}

void CoreFunctionWidget::initializeGL()
{
    initializeOpenGLFunctions();
    // loadReplayWork scales by this limit, so it has to be known before resizeGL opens the work.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
    // The shared view may still hold zoom, position and mirroring from an earlier work.
    if (!isReplayWork()) {
        m_view->fitToView(CanvasView::FitWithMargin, true);
        m_view->setMirrored(false);
    }
    m_vao = std::make_unique<QOpenGLVertexArrayObject>();
    m_vao->create();
}

void CoreFunctionWidget::resizeGL(int width, int height)
{
    // Qt made the context current and goes on using it, so no guard in here may release it.
    const QScopedValueRollback contextHeld(m_glNesting, m_glNesting + 1);
    // Done here and not in the constructor, because the engine takes the vertex array that
    // initializeGL creates.
    if (!m_layerStack)
        createEngine();
    m_layerStack->invalidateScreen();

    const QSize size(width, height);
    // An empty size does not count, so the work opens at the first real one.
    if (size == m_widgetSize || size.isEmpty())
        return;
    const bool first = m_widgetSize.isEmpty();
    // Stored before openWork, which sets up the view from it.
    m_widgetSize = size;
    if (first)
        openWork();
    // False while a room canvas still waits for its data, or when opening the work failed.
    if (m_documentSetUp) {
        updateViewSetup();
        finishViewChange();
    }
}

void CoreFunctionWidget::paintGL()
{
    const QScopedValueRollback contextHeld(m_glNesting, m_glNesting + 1);
    // Called directly, because with the count already raised the guards inside no longer do it.
    updateViewSetup();
    renderFrame();
}

void CoreFunctionWidget::createEngine()
{
    const auto activeLayerChanged = [this](int key, Layer *layer, bool sameId) {
        onActiveLayerChanged(key, layer, sameId);
    };
    m_layerStack = std::make_unique<LayerStack>(m_view, SurroundColor, activeLayerChanged, m_vao.get());
    // Built on the layer stack, and for that reason released before it.
    m_frames = std::make_unique<AnimationFrames>(m_layerStack.get(), m_ownKey);
    installAnimationCallbacks();
    m_filterRunner = std::make_unique<FilterRunner>(m_view, m_vao.get());
}

void CoreFunctionWidget::onActiveLayerChanged(int key, Layer *layer, bool sameId)
{
    if (m_activeLayerUnannounced)
        return;
    if (sameId)
        notifyLayerCountChanged(key);
    else
        emit notifyActiveLayerChanged(key, layer);
    if (m_draftFolder && m_scene->onionSkin)
        invalidateAllLayers();
}

void CoreFunctionWidget::openWork()
{
    if (m_params.mode == WorkCreateParams::NewCanvas) {
        // A room's canvas waits for the room's data, unless it came first.
        if (roomMode())
            onRoomInit(nullptr);
        else
            setUpNewWork(m_params.width, m_params.height);
        return;
    }

    m_draftFolder = std::move(m_params.draftFolder);
    if (!m_draftFolder)
        return;
    if (isReplayWork())
        loadReplayWork();
    else
        loadDraft();
}

void CoreFunctionWidget::setUpNewWork(int width, int height)
{
    if (!acceptCanvasSize({width, height}))
        return;

    // Needed before setUpDocument, which reads the folder's draw data.
    m_draftFolder = DraftFolder::createNew();
    m_draftFolder->setRootPath(m_params.dataPath);
    setUpDocument(width, height, DrawData::SELF_DEFINE);

    ExportDraftInfo *info = m_draftFolder->info();
    info->set_activename(m_params.activeName);
    info->set_activeid(m_params.activeId);
    info->clear_parentfolderid();
    m_draftFolder->drawData()->set_ppi(m_params.ppi);
    m_draftFolder->autoDrawData()->set_ppi(m_params.ppi);
    // Waits for setUpDocument, which works out m_frameSize.
    m_draftFolder->setCanvasSize(width, height, m_frameSize.width(), m_frameSize.height(), DrawData::SELF_DEFINE, true);

    CommandContext command = userCommand(m_ownKey);
    // The first layer is not sent to the other members of a room.
    command.send = false;
    addLayer(command);

    // Comes once the first layer has been added. The picture is given away, so m_params does not
    // keep it.
    if (!m_params.picture.isNull())
        emit notifyImportImage(std::exchange(m_params.picture, {}));
}

void CoreFunctionWidget::loadReplayWork()
{
    if (!m_draftFolder->loadData()) {
        emit loadDraftFailed(QStringLiteral("加载失败"));
        return;
    }
    const QSize size = replayStartSize(*m_draftFolder->info());
    // A work larger than this device's textures is watched smaller.
    const int largestSide = m_draftFolder->drawData()->maxcanvassize();
    // With textures up to 4096 and a largest side of 8192 the factor is 4086 / 8192, about 0.4988,
    // and a start size of 4000 x 3000 becomes 1995 x 1496. The largest side counts rather than the
    // start size, because the canvas may grow during the work.
    const float scale = largestSide > m_maxTextureSize ? float(m_maxTextureSize - 10) / float(largestSide) : 1.0f;
    const QSize scaled(int(float(size.width()) * scale), int(float(size.height()) * scale));
    if (!acceptCanvasSize(scaled))
        return;

    const DrawData &record = *m_draftFolder->autoDrawData();
    // An initial ratio type of 0 counts as not recorded, and canvasratetype is taken instead.
    setUpDocument(scaled.width(), scaled.height(),
                  record.initratetype() ? record.initratetype() : record.canvasratetype());

    ReplayManager *replay = createReplay(scale, float(size.width()), float(size.height()), true, false);
    connect(replay, &ReplayManager::onReplayFrame, this, &CoreFunctionWidget::replayProcessChanged);
    connect(replay, &ReplayManager::onReplayComplete, this, [this] {
        emit replayComplete();
        invalidateAllLayers();
    });
    // Started after the signals are connected, so that none of them goes unheard.
    replay->restartAtScale(false, true);
}

void CoreFunctionWidget::setUpDocument(int width, int height, int ratioType, bool createMemberLayers)
{
    const ContextUseGuard context(this);
    m_canvasSize = {width, height};
    m_scene->canvasWidth = width;
    m_scene->canvasHeight = height;
    m_ratioInsets = aspectMargins(ratioType, m_canvasSize);
    // The insets are fractions on each side: 0.125 of a width of 1000 leaves (1 - 0.25) * 1000 =
    // 750. Fractions of a pixel are cut off.
    m_frameSize = {int((1 - 2 * m_ratioInsets.width()) * width), int((1 - 2 * m_ratioInsets.height()) * height)};
    m_documentSetUp = true;
    // The guard above set the view up, if at all, for the former sizes. It has to know the new
    // ones before layers and surfaces that use it are resized.
    setUpView();
    m_layerStack->resize(width, height);
    setUpSceneSurfaces();

    if (!isReplayWork()) {
        // These are plain pointers into the scene and a callback on this canvas, so
        // releaseResources has to clear them before the scene goes.
        navigatorSource().tiles = m_scene->tilePool.get();
        navigatorSource().picture = m_scene->compositeLayer.get();
        navigatorSource().completePicture = [this] { return completePicture(); };
        // A room draft opened on its own, outside its room, is shown as the own member's work.
        if (roomMode() && (m_roomData || m_params.mode == WorkCreateParams::NewCanvas)) {
            if (!m_roomData) {
                emit loadDraftFailed(QStringLiteral("roomdata null"));
                return;
            }
            setUpRoomMembers(createMemberLayers);
        } else {
            setUpMember(m_ownKey, appSetting()->user.nick, m_ownUserId);
        }
    } else if (m_draftFolder->drawData()->users().empty()) {
        setUpMember(m_ownKey, {}, 0);
    } else {
        // The member key comes from the entry and not from the map's key, which is the user id, as
        // the lookup in setUpMemberLabel shows.
        for (const auto &entry : m_draftFolder->drawData()->users()) {
            const UserInfo &user = entry.second;
            setUpMember(user.key(), QString::fromStdString(user.nick()), user.userid());
        }
    }
    invalidateAllLayers();
    // The navigator now shows this picture; a room that nobody paints in gives it no other reason to repaint.
    if (!isReplayWork())
        refreshNavigator();
}

void CoreFunctionWidget::setUpSceneSurfaces()
{
    setUpSurface(m_scene->groupScratch);
    if (m_draftFolder->autoDrawData()->createver() >= ShaderBlendVersion)
        setUpSurface(m_scene->blendReadback);

    // Created once and only resized later, so pointers handed out, as to the navigator, stay
    // valid.
    if (!m_scene->compositeLayer) {
        m_scene->compositeLayer = Layer::create(m_view, m_vao.get(), DabBuffers::instance());
        m_scene->tilePool = std::make_unique<PictureTileCache>(canvasWidth(), canvasHeight());
    }
    m_scene->compositeLayer->resize(canvasWidth(), canvasHeight());
    m_scene->tilePool->resize(canvasWidth(), canvasHeight());
}

void CoreFunctionWidget::setUpSurface(std::unique_ptr<LayerCanvas> &surface)
{
    if (!surface)
        surface = std::make_unique<LayerCanvas>(m_view, m_vao.get(), nullptr, DabBuffers::instance());
    surface->resize(canvasWidth(), canvasHeight());
}

// Can run again for a key that is already known: its layers and surfaces are then kept and
// resized.
void CoreFunctionWidget::setUpMember(int key, const QString &nick, int userId)
{
    const ContextUseGuard context(this);
    const auto newLayer = [this] { return Layer::create(m_view, m_vao.get(), DabBuffers::instance()); };

    MemberStroke &member = m_scene->memberStrokes[key];
    if (!member.compositeLayer) {
        // Outside a room the own member paints straight into the picture's composite layer, which
        // setUpSceneSurfaces must have created; any other member gets a separate one.
        member.compositeLayer = key == m_ownKey && !roomMode() ? m_scene->compositeLayer : newLayer();
        member.selectionLayer = newLayer();
    }
    setUpSurface(member.strokeCanvas);
    setUpSurface(member.antiAliasCanvas);
    member.selectionLayer->resize(canvasWidth(), canvasHeight());
    member.compositeLayer->resize(canvasWidth(), canvasHeight());
    member.compositeLayer->setId(MemberLayerIdPrefix + std::to_string(key));
    member.compositeLayer->setName(nick.toStdString());

    if (!nick.isEmpty())
        setUpMemberLabel(key, nick, userId);
    m_history->memberHistory(key);
}

void CoreFunctionWidget::setUpMemberLabel(int key, const QString &nick, int userId)
{
    MemberLabel &label = m_scene->memberLabels[userId];
    if (!label.labelCanvas || label.nickname != nick) {
        label.labelCanvas = std::make_unique<LayerCanvas>(
            m_view, m_vao.get(), std::make_unique<RenderTarget>(makeTextLabelImage(nick)), DabBuffers::instance());
    }
    label.nickname = nick;
    label.userId = userId;
    label.memberKey = key;

    const auto &users = m_draftFolder->autoDrawData()->users();
    if (const auto user = users.find(userId); user != users.end()) {
        label.posX = user->second.posx();
        label.posY = user->second.posy();
        // A recorded position of 0, 0 counts as not placed, and the label stays hidden.
        label.visible = label.posX != 0 || label.posY != 0;
    }
}

void CoreFunctionWidget::setUpView()
{
    m_view->setup(canvasWidth(), canvasHeight(), m_widgetSize.width(), m_widgetSize.height(),
                  float(m_ratioInsets.width()), float(m_ratioInsets.height()), true);
}

// Every draw takes its projection from the view, which a second work that is open meanwhile sets up for its own sizes.
void CoreFunctionWidget::updateViewSetup()
{
    // QSizeF compares with a tolerance, so rounding in the view does not cause a needless set-up.
    const bool current = QSizeF(m_view->canvasWidth(), m_view->canvasHeight()) == QSizeF(m_canvasSize)
                         && QSizeF(m_view->widgetWidth(), m_view->widgetHeight()) == QSizeF(m_widgetSize);
    if (m_documentSetUp && !current)
        setUpView();
}
