#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/canvas/LayerFiles.h"
#include "engine/canvas/ReplayManager.h"
#include "engine/protobuf/DraftRecords.h"
#include "engine/protobuf/FrameRules.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/CanvasView.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/GlTexture.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/PlacedPictures.h"
#include "engine/util/ColorUtils.h"
#include "services/Toast.h"
#include "services/WaitingMask.h"

#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>

namespace {

constexpr char LoadFailedText[] = "加载失败";
constexpr char DeviceTooSmallText[] = "您的设备不支持此分辨率草稿";

struct DocumentShape
{
    QSize size;
    int ratioType = 0;
};

/// Older records have no size of their own; it is taken from the description, and their figures are filled in.
DocumentShape adoptDescribedShape(DraftFolder &draft, QSize fallbackSize)
{
    ExportDraftInfo &info = *draft.info();
    if (info.canvaswidth() < 0 || info.canvasheight() < 0) {
        info.set_canvaswidth(fallbackSize.width());
        info.set_canvasheight(fallbackSize.height());
    }
    const DocumentShape shape{{info.canvaswidth(), info.canvasheight()}, info.ratetype()};
    adoptLegacySize(*draft.autoDrawData(), info, shape.size.width(), shape.size.height(),
                    draft.drawData()->layercount());
    return shape;
}

/// The shape at the last full save, or the first one for a draft that never had any.
DocumentShape savedShape(DraftFolder &draft, QSize fallbackSize)
{
    const DrawData &saved = *draft.drawData();
    const DrawData &live = *draft.autoDrawData();
    DocumentShape shape = live.initcanvaswidth() == 0
                              ? adoptDescribedShape(draft, fallbackSize)
                              : DocumentShape{{saved.canvaswidth(), saved.canvasheight()}, saved.canvasratetype()};

    if (shape.size.width() == 0 || shape.size.height() == 0) {
        shape.size = {draft.info()->initcanvaswidth(), draft.info()->initcanvasheight()};
        if (shape.size.isEmpty())
            shape.size = {live.initcanvaswidth(), live.initcanvasheight()};
    }
    if (shape.ratioType == DrawData::Unknown)
        shape.ratioType = live.initratetype();
    return shape;
}

void countPicturesIfUnknown(DraftFolder &draft)
{
    DrawData &live = *draft.autoDrawData();
    if (live.hassetpiccount())
        return;
    int count = 0;
    for (const DrawData *record : {&live, draft.drawData()}) {
        for (const PlacedPicture &picture : placedPictures(record->allactions()))
            count += picture.type == PlacementSource::Picture;
    }
    live.set_piccount(count);
    live.set_hassetpiccount(true);
}

void restoreFrames(AnimationFrames &model, const DraftFolder &draft)
{
    // A record that says nothing of the speed still holds its frames; leaving them out would let the next full save
    // write an animation without them.
    GifAllFrameData frames = draft.drawData()->gifallframedata();
    frames.set_framerate(storedFrameRate(frames).value_or(AnimationFrames::DefaultFrameRate));
    model.setFrames(std::move(frames));
    // No action records a change of the rate, so the replay would not bring it back.
    if (const int autoSavedRate = draft.autoDrawData()->gifallframedata().framerate(); autoSavedRate > 0)
        model.setFrameRate(autoSavedRate);
}

/// The actions do not tell everything: layer locks, the selected frame and the cover are not recorded, and an undone
/// command may have left its trace in a frame. The auto record knows how all that was left.
void restoreUnrecordedState(const DrawData &autoRecord, LayerStack &layers, AnimationFrames &model)
{
    if (const GifAllFrameData &frames = autoRecord.gifallframedata(); frames.framerate() > 0 && !frames.datas().empty())
        model.setFrames(frames);
    for (const auto &member : autoRecord.mplayers()) {
        for (const LayerInfo &info : member.second.layers()) {
            if (Layer *layer = layers.findLayer(member.first, info.id())) {
                layer->setLocked(info.islock());
                layer->setVisible(info.visible());
                layer->setOpacity(info.opacity());
            }
        }
    }
}

/// Whether a stroke on `active` reads `other`'s pixels, or shows them with its own: a clipping group goes as one.
bool readWithLayer(const Layer &active, const Layer &other)
{
    return &other == &active
           || (active.clipMaskGroupId() > 0 && other.mpKey() == active.mpKey()
               && other.clipMaskGroupId() == active.clipMaskGroupId());
}

} // namespace

bool CoreFunctionWidget::loadDraft()
{
    m_loading = true;
    DraftFolder &draft = *m_draftFolder;
    if (!draft.loadData())
        return refuseDraft(LoadFailedText);
    migrateLegacyLayers(*draft.drawData(), m_ownKey);
    // A record cut short between two fields still parses, but has lost its layers.
    if (draft.drawData()->mplayers().empty() && !draft.info()->isautosave())
        return refuseDraft(LoadFailedText);

    restoreFrames(*m_frames, draft);
    const DocumentShape shape = savedShape(draft, m_widgetSize);
    if (!acceptCanvasSize(shape.size))
        return false;
    countPicturesIfUnknown(draft);

    const ContextUseGuard context(this);
    setUpDocument(shape.size.width(), shape.size.height(), shape.ratioType);
    // In a room the room's history goes on from the restored layers at once. Elsewhere the work shows its cover while
    // the layer files are read; the current layer comes in first and takes strokes at once, the rest of the work is
    // usable once all layers are in.
    if (roomMode()) {
        if (!restoreLayers())
            return refuseDraft(DeviceTooSmallText);
        finishLoad();
        return true;
    }
    std::vector<Layer *> layers;
    if (!createRestoredLayers(layers))
        return refuseDraft(DeviceTooSmallText);
    {
        const QScopedValueRollback unannounced(m_activeLayerUnannounced, true);
        setActiveLayerById(m_ownKey, draft.autoDrawData()->activelayer());
    }
    if (const Layer *active = activeLayer(m_ownKey)) {
        std::stable_partition(layers.begin(), layers.end(),
                              [active](const Layer *layer) { return readWithLayer(*active, *layer); });
    }
    m_cover = QImage(draft.coverPath(false));
    m_layerReader = std::make_unique<LayerFileReader>(std::move(layers), draft, [this] {
        QMetaObject::invokeMethod(this, &CoreFunctionWidget::continueRestore, Qt::QueuedConnection);
    });
    // Also for a draft without layers, for which no file comes in.
    QMetaObject::invokeMethod(this, &CoreFunctionWidget::continueRestore, Qt::QueuedConnection);
    update();
    return true;
}

void CoreFunctionWidget::continueRestore()
{
    if (!m_layerReader)
        return;
    const ContextUseGuard context(this);
    if (!m_layerReader->fillArrived()) {
        announceReadyToPaint();
        return;
    }
    if (!m_layerReader->intact())
        showToast("部分图层数据已损坏");
    m_layerReader.reset();
    m_cover = QImage();
    deleteTexture(std::exchange(m_coverTexture, 0));
    if (Layer *active = activeLayer(m_ownKey))
        onActiveLayerChanged(m_ownKey, active, false);
    showRestoredLayers();
    finishLoad();
    if (const std::optional<PendingRelease> release = std::exchange(m_releaseWhenOpen, std::nullopt))
        releaseTool({}, release->pressure, release->position);
    update();
}

void CoreFunctionWidget::finishOpening()
{
    if (!m_layerReader)
        return;
    {
        const ContextUseGuard context(this);
        m_layerReader->fillAll();
    }
    continueRestore();
}

bool CoreFunctionWidget::currentLayerIsIn() const
{
    if (!m_layerReader || m_draftFolder->info()->isautosave())
        return false;
    // The strokes of a work with frames change the frames' pictures, which are made of all layers.
    if (!m_frames->frameList().empty())
        return false;
    const Layer *active = activeLayer(m_ownKey);
    if (!active)
        return false;
    const std::vector<Layer *> layers = layerList(m_ownKey);
    return std::none_of(layers.begin(), layers.end(), [&](const Layer *layer) {
        return readWithLayer(*active, *layer) && m_layerReader->isWaiting(layer);
    });
}

void CoreFunctionWidget::announceReadyToPaint()
{
    if (m_readyToPaintAnnounced || !(currentLayerIsIn() || (m_documentSetUp && !m_loading && !m_layerReader)))
        return;
    m_readyToPaintAnnounced = true;
    emit readyToPaint();
}

void CoreFunctionWidget::finishLoad()
{
    DraftFolder &draft = *m_draftFolder;
    m_loading = false;
    if (draft.info()->isautosave()) {
        startRecovery();
    } else {
        announceGifMakeView();
        emit draftRestored();
        announceReadyToPaint();
    }
    // In its room the draft goes on from where it stopped: the room's history from its position on.
    if (roomMode() && m_roomData) {
        if (!m_replay)
            createReplay(1, float(canvasWidth()), float(canvasHeight()), false, true);
        requestRoomHistory();
    }
}

void CoreFunctionWidget::setActiveLayerById(int key, const std::string &id)
{
    // A painter is never left without a layer to paint on.
    if (m_layerStack->findLayer(key, id))
        m_layerStack->setActiveLayerById(key, id);
    else
        m_layerStack->setActiveLayer(key, m_layerStack->layerAt(key, 0));
}

bool CoreFunctionWidget::acceptCanvasSize(const QSize &size)
{
    if (size.isEmpty())
        return refuseDraft("草稿数据错误");
    return std::max(size.width(), size.height()) <= m_maxTextureSize || refuseDraft(DeviceTooSmallText);
}

bool CoreFunctionWidget::refuseDraft(const QString &reason)
{
    if (m_draftFolder)
        m_draftFolder->seal();
    m_documentSetUp = false;
    m_loading = false;
    emit loadDraftFailed(reason);
    return false;
}

bool CoreFunctionWidget::createRestoredLayers(std::vector<Layer *> &layers)
{
    int nextLayerNo = 1;
    for (const auto &member : m_draftFolder->drawData()->mplayers()) {
        for (LayerInfo info : member.second.layers()) {
            if (m_layerStack->findLayer(member.first, info.id()))
                continue;
            info.set_mpkey(member.first);
            if (info.layerno() == 0)
                info.set_layerno(nextLayerNo++);
            layers.push_back(m_layerStack->addLayerFromInfo(info, DabBuffers::instance()));
            // Going on without the layer would have the next save delete it.
            if (!layers.back()) {
                m_layerStack->clear();
                return false;
            }
        }
    }
    return true;
}

bool CoreFunctionWidget::restoreLayers()
{
    std::vector<Layer *> layers;
    if (!createRestoredLayers(layers))
        return false;
    if (!readLayerFiles(layers, *m_draftFolder))
        showToast("部分图层数据已损坏");
    showRestoredLayers();
    return true;
}

void CoreFunctionWidget::drawCover(QSize viewport)
{
    const std::array<float, 4> surround = premultipliedColorF(SurroundColor);
    glViewport(0, 0, viewport.width(), viewport.height());
    glClearColor(surround[0], surround[1], surround[2], surround[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    if (m_cover.isNull())
        return;
    if (!m_coverTexture)
        m_coverTexture = createTexture(m_cover);

    // The canvas's place on the screen, as the view shows it when the work opens: upright and whole.
    const float ratio = float(devicePixelRatioF());
    const QPointF topLeft = m_view->mapFromCanvas(0, 0) * ratio;
    const QPointF bottomRight = m_view->mapFromCanvas(float(canvasWidth()), float(canvasHeight())) * ratio;
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_coverTexture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    // The cover's rows run from the top, the screen's from the bottom.
    glBlitFramebuffer(0, 0, m_cover.width(), m_cover.height(), qRound(topLeft.x()),
                      viewport.height() - qRound(topLeft.y()), qRound(bottomRight.x()),
                      viewport.height() - qRound(bottomRight.y()), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    glDeleteFramebuffers(1, &framebuffer);
}

void CoreFunctionWidget::showRestoredLayers()
{
    setActiveLayerById(m_ownKey, m_draftFolder->autoDrawData()->activelayer());
    invalidateAllLayers();
    notifyLayerCountChanged(m_ownKey);
    // While the auto-saved strokes were replayed, the layers' thumbnails and the navigator were not told of them.
    for (Layer *layer : layerList(m_ownKey))
        notifyLayerContentChanged(layer);
    refreshNavigator();
}

void CoreFunctionWidget::startRecovery()
{
    m_loading = true;
    m_savedCursor = cursor();
    setCursor(Qt::BusyCursor);

    const DrawData &saved = *m_draftFolder->drawData();
    ReplayManager *replay = createReplay(1, float(canvasWidth()), float(canvasHeight()),
                                         saved.allactions().empty() && saved.mplayers().empty(), false);
    connect(replay, &ReplayManager::onReplayComplete, this, &CoreFunctionWidget::finishRecovery);
    showAppWaiting("正在恢复草稿");
    // For a work that goes before its recovery ends.
    connect(replay, &QObject::destroyed, [] { hideAppWaiting(); });
    replay->restart(true, true);
}

void CoreFunctionWidget::finishRecovery()
{
    // The replay is still in the step that ended it. In a room it goes on as the replay of the received actions.
    m_replay->disconnect();
    if (roomMode()) {
        m_replay->reset();
        // What the room sent meanwhile is applied from the next event on, outside the step that ends here.
        if (!m_draftFolder->autoDrawData()->otherreplayactions().empty())
            QTimer::singleShot(0, m_replay.get(), &ReplayManager::start);
    } else {
        m_replay->setParent(this);
        m_replay.release()->deleteLater();
    }
    restoreUnrecordedState(*m_draftFolder->autoDrawData(), *m_layerStack, *m_frames);
    showRestoredLayers();
    m_loading = false;
    setCursor(m_savedCursor);
    announceGifMakeView();
    hideAppWaiting();
    emit draftRestored();
    announceReadyToPaint();
}

void CoreFunctionWidget::announceGifMakeView()
{
    QTimer::singleShot(100, Qt::PreciseTimer, this, [this, open = m_draftFolder->autoDrawData()->gifmakeopen()] {
        emit checkShouldOpenGifMakeView(open);
    });
}
