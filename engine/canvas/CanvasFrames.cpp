/*
 * Edits the animation frames of a work and shows the selected one by copying its visibility and
 * opacity for each layer onto the layers. The frame panel comes in through the callbacks set on
 * m_frames, and its edits end in the same methods that take a key and a record flag. Such a method
 * changes m_frames first, then updates the canvas and the panels, and records the change and
 * queues a snapshot if the flag is set. In the other direction, storeFrameLayerStates() writes the
 * state of the layers back into a frame. Room mode switches off the copying both ways.
 */
#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/canvas/FramePreview.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/FrameRules.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/util/ImageUtils.h"
#include "services/Toast.h"

#include <QDebug>

namespace {

// Long side of a frame thumbnail in points; frameThumbLayer() converts it to pixels.
constexpr double ThumbnailPoints = 50;

VisLayerInfo layerState(bool visible, float opacity)
{
    VisLayerInfo state;
    state.set_visible(visible);
    state.set_opacity(opacity);
    return state;
}

/// A layer that the frame does not mention is hidden and opaque.
VisLayerInfo stateInFrame(const GifFrameData &frame, const std::string &layerId)
{
    const auto found = frame.allvislayersinfo().find(layerId);
    return found != frame.allvislayersinfo().end() ? found->second : layerState(false, 1);
}

/// Frame ids name frames in every later action, so a recorded frame never takes the id of another.
bool isTakenFrameId(AnimationFrames &frames, int id)
{
    // NextId asks the list for a new id and is no id itself, so it is let through without a
    // lookup.
    if (id == AnimationFrames::NextId || !frames.findFrame(id))
        return false;
    qDebug() << "Passing over a new frame with the id of another:" << id;
    return true;
}

// Chains the copies: afterId moves on to each frame just added, and a copy that is passed over
// leaves it alone. With afterId 3 and recorded ids 7, 8 and 9, of which 8 is taken, 7 goes in
// after 3 and 9 after 7.
std::vector<AddedFrame> addRecordedCopies(AnimationFrames &frames, const CopyFramesAction &recorded, int afterId,
                                          bool bgVisible)
{
    std::vector<AddedFrame> added;
    for (const CopyFrame &copy : recorded.frames()) {
        if (isTakenFrameId(frames, copy.frameid()))
            continue;
        added.push_back(frames.addFrame(afterId, copy.frameid(), &copy.vislayersinfo(), bgVisible));
        afterId = added.back().newId;
    }
    return added;
}

} // namespace

void CoreFunctionWidget::installAnimationCallbacks()
{
    // The startPreview callback uses m_framePreview without a check, so it has to exist before the
    // callbacks are handed over.
    m_framePreview = std::make_unique<FramePreview>(this);
    const auto reloadPanel = [this] { emit notifyGifMakeViewDataSetChanged(true, true, false); };

    // Each callback captures this, so none may be called once the widget is gone.
    AnimationFrameCallbacks callbacks;
    callbacks.openAnimation = [this] { openGifMakeView(); };
    callbacks.closeAnimation = [this] {
        if (liveRecord())
            liveRecord()->set_gifmakeopen(false);
    };
    callbacks.startPreview = [this](std::function<void()> onFinished) {
        m_framePreview->beginFramePreview(m_gifLoopCount, std::move(onFinished));
    };
    callbacks.stopPreview = [this] { m_frames->setPreviewing(false); };
    callbacks.selectFrame = [this](int frameId) {
        // An id without a frame would otherwise become the selection, and later layer changes
        // would be kept in no frame.
        if (m_frames->findFrame(frameId))
            selectFrame(frameId);
    };
    // Edits from the panel are the user's own: they run under m_ownKey with the record flag set.
    callbacks.addFrame = [this] { addFrameAfterSelected(); };
    callbacks.deleteSelectedFrame = [this] { deleteSelectedFrame(); };
    callbacks.deleteFrames = [this](const QList<int> &frameIds) { deleteFrameList(frameIds); };
    callbacks.deleteAllFrames = [this] { deleteAllFrames(); };
    callbacks.framesCleared = reloadPanel;
    callbacks.framesChanged = reloadPanel;
    callbacks.moveFrame = [this](int from, int to) { reorderFrame(m_ownKey, from, to, true); };
    callbacks.addFramesFromLayers = [this, reloadPanel] {
        // layersToFrames() sends no panel signal of its own, so the reload has to follow it.
        layersToFrames(m_ownKey, selectedFrameId(), nullptr, true);
        reloadPanel();
    };
    callbacks.saveSnapshot = [this] { queueAutoSave(); };
    callbacks.exportVideo = [this](const QString &path) { exportVideo(nullptr, path, false); };
    callbacks.exportGif = [this](const QString &path) { exportGif(path); };
    m_frames->setListener(std::move(callbacks));
}

void CoreFunctionWidget::openGifMakeView()
{
    if (!liveRecord())
        return;
    m_frames->setBackgroundColor(backgroundColor());
    // Set before the first frame is added, because adding it already queues a snapshot.
    liveRecord()->set_gifmakeopen(true);
    if (m_frames->frameList().empty())
        addFrameAfterSelected();
    emit notifyGifMakeViewDataSetChanged(true, true, true);
}

void CoreFunctionWidget::addFrameAfterSelected()
{
    addFrame(m_ownKey, AnimationFrames::AfterSelected, AnimationFrames::NextId, nullptr, !isBackgroundHidden(), true);
}

void CoreFunctionWidget::deleteSelectedFrame()
{
    // deleteFrame() ignores an unknown id by itself, but the signal after it would still go out.
    if (!m_frames->findFrame(selectedFrameId()))
        return;
    deleteFrame(m_ownKey, selectedFrameId(), true);
    emit notifyGifMakeViewDataSetChanged(true, false, false);
}

void CoreFunctionWidget::deleteFrameList(const QList<int> &frameIds)
{
    if (frameIds.isEmpty())
        return;
    deleteFrames(m_ownKey, -1, frameIds, true);
    emit notifyGifMakeViewDataSetChanged(true, false, false);
}

void CoreFunctionWidget::deleteAllFrames()
{
    // An id of 0 or less means that no frame is selected, and then nothing is deleted.
    if (selectedFrameId() <= 0)
        return;
    // The ids are gathered first, because deleting changes the list that this loop walks.
    QList<int> ids;
    for (const GifFrameData &frame : m_frames->frameList())
        ids.append(frame.id());
    deleteFrameList(ids);
}

// Copies the frame's states onto the layers of m_ownKey; a layer missing from the frame becomes
// hidden. Null is allowed and changes nothing, so callers can pass the result of findFrame()
// straight in.
void CoreFunctionWidget::applyFrame(const GifFrameData *frame)
{
    if (!frame || roomMode())
        return;
    for (const auto &layer : m_layerStack->layersOf(m_ownKey)) {
        const VisLayerInfo state = stateInFrame(*frame, layer->id());
        layer->setOpacity(state.opacity());
        layer->setVisible(state.visible());
    }
    invalidateAllLayers();
}

void CoreFunctionWidget::selectFrame(int id)
{
    m_frames->setSelectedFrameId(id);
    applyFrame(m_frames->findFrame(id));
    notifyFramesChanged();
    refreshNavigator();
}

bool CoreFunctionWidget::needsFrameSwitch(int frameId) const
{
    // A damaged record may name a frame that is not there: selecting it would leave the work without a selected
    // frame, so that the next changes of the layers would be kept in none.
    return !roomMode() && frameId != selectedFrameId() && m_frames->findFrame(frameId);
}

void CoreFunctionWidget::showInsertedFrame(int key, const GifFrameData &frame)
{
    // The selection moves before the signals go out, so that a slot asking for the selected frame
    // gets the new one.
    m_frames->setSelectedFrameId(frame.id());
    applyFrame(&frame);
    notifyLayerCountChanged(key);
    refreshNavigator();
    emit notifyGifMakeViewDataSetChanged(true, true, true);
}

// Expects the list to have settled its selection after the removal. If the selected id names no
// frame, the layers keep their present states while the signals still go out.
void CoreFunctionWidget::showFrameAfterRemoval(int key)
{
    applyFrame(m_frames->findFrame(selectedFrameId()));
    emit notifyGifMakeViewDataSetChanged(true, true, false);
    notifyLayerCountChanged(key);
    refreshNavigator();
}

void CoreFunctionWidget::addFrame(int key, int afterId, int newId, const FrameVisibility *visibility, bool bgVisible,
                                  bool record)
{
    if (isTakenFrameId(*m_frames, newId))
        return;
    const AddedFrame added = m_frames->addFrame(afterId, newId, visibility, bgVisible);
    showInsertedFrame(key, *added.frame);
    if (record) {
        // Records the ids that came out of the insertion, not the arguments, which may be the
        // placeholders AfterSelected and NextId.
        m_history->recordAddFrame(key, draftFolder(), added.newId, added.afterId, bgVisible);
        queueAutoSave();
    }
}

void CoreFunctionWidget::deleteFrame(int key, int frameId, bool record)
{
    const std::optional<RemovedFrame> removal = m_frames->removeFrame(frameId);
    if (!removal)
        return;
    showFrameAfterRemoval(key);
    if (record) {
        // Together with the id of the frame before it, the removed frame is what an undo needs to
        // put it back in its place.
        const GifFrameData &frame = removal->removed;
        m_history->recordDeleteFrame(key, draftFolder(), frame, removal->previousId, frame.bgvisible());
        queueAutoSave();
    }
}

void CoreFunctionWidget::deleteFrames(int key, int selectId, const QList<int> &frameIds, bool record)
{
    // Read before the loop, because the removals may move the selection and the record takes the
    // earlier one.
    const int selectedBefore = selectedFrameId();
    std::vector<HistoryRecorder::DeletedFrame> deleted;
    // Runs backwards so that, for ids in list order, each previousId names a frame that is still
    // there. Deleting 2 and 3 from 1, 2, 3, 4 takes out 3 with 2 before it, then 2 with 1 before
    // it; put back in the opposite order, each finds its predecessor.
    for (auto id = frameIds.rbegin(); id != frameIds.rend(); ++id) {
        if (const std::optional<RemovedFrame> removal = m_frames->removeFrame(*id))
            deleted.push_back({removal->removed, removal->previousId, removal->removed.bgvisible()});
    }
    if (deleted.empty())
        return;

    // An id that names no frame, such as the -1 from deleteFrameList(), leaves the selection as
    // the removals left it.
    if (m_frames->findFrame(selectId))
        m_frames->setSelectedFrameId(selectId);
    showFrameAfterRemoval(key);
    if (record) {
        m_history->recordDeleteFrames(key, draftFolder(), selectedBefore, deleted);
        queueAutoSave();
    }
}

void CoreFunctionWidget::reorderFrame(int key, int from, int to, bool record)
{
    // A move to the same place must not reach the history, where it would be a step that changes
    // nothing.
    if (from == to)
        return;
    if (!moveFrame(m_frames->frames(), from, to)) {
        qDebug() << "Passing over a frame move from" << from << "to" << to << "that the frame list does not allow";
        return;
    }
    notifyFramesChanged();
    if (record) {
        m_history->recordReorderFrame(key, draftFolder(), from, to);
        queueAutoSave();
    }
}

void CoreFunctionWidget::setFrameClipboard(const QList<int> &frameIds)
{
    if (frameIds.isEmpty())
        return;
    // Holds ids, not frames, so a paste takes the frames as they are by then. An empty list leaves
    // the earlier clipboard in place.
    m_frameClipboard = frameIds;
    showToast(QStringLiteral("已复制"));
}

// Replays the recorded copies under their own ids or, when recorded is null, pastes the clipboard.
// If no frame went in, it ends without a signal, a record or a toast.
void CoreFunctionWidget::copyFrames(int key, int afterId, const CopyFramesAction *recorded, bool bgVisible, bool record)
{
    const std::vector<AddedFrame> added = recorded ? addRecordedCopies(*m_frames, *recorded, afterId, bgVisible)
                                                   : m_frames->copyFrames(m_frameClipboard, afterId, bgVisible);
    if (added.empty())
        return;

    // The last copy becomes the selected frame.
    showInsertedFrame(key, *added.back().frame);
    if (record) {
        std::vector<GifFrameData> copies;
        for (const AddedFrame &copy : added)
            copies.push_back(*copy.frame);
        // One entry covers all copies. The place of the first is enough, since addRecordedCopies()
        // chains the others behind it.
        m_history->recordCopyFrames(key, draftFolder(), copies, added.front().afterId, bgVisible);
        queueAutoSave();
    }
    if (!holdsBackSignals())
        showToast(QStringLiteral("已粘贴"));
}

void CoreFunctionWidget::layersToFrames(int key, int afterId, const LayerToFrameAction *recorded, bool record)
{
    google::protobuf::RepeatedPtrField<AddFrameAction> insertions;
    if (recorded) {
        insertions = recorded->frames();
        for (const AddFrameAction &frame : insertions) {
            // A taken id drops only its own frame; the rest of the recorded frames still go in.
            if (!isTakenFrameId(*m_frames, frame.frameid()))
                m_frames->addFrame(frame.srcframeid(), frame.frameid(), &frame.vislayersinfo(), frame.bgvisible());
        }
    } else {
        // afterId itself must stay as it was, because the record takes it too. With layers A, B
        // and C and afterId 4, the frame of A goes after 4, that of B after A's and that of C
        // after B's.
        int previousId = afterId;
        for (const auto &layer : m_layerStack->layersOf(key)) {
            FrameVisibility visibility;
            // Naming a single layer is enough to show it alone, since stateInFrame() takes every
            // layer not named as hidden.
            visibility[layer->id()] = layerState(true, layer->opacity());
            const AddedFrame added = m_frames->addFrame(previousId, AnimationFrames::NextId, &visibility, true);
            AddFrameAction *insertion = insertions.Add();
            insertion->set_frameid(added.newId);
            insertion->set_srcframeid(added.afterId);
            insertion->set_bgvisible(true);
            previousId = added.newId;
        }
    }
    if (record) {
        m_history->recordLayerToFrame(key, draftFolder(), insertions, afterId);
        queueAutoSave();
    }
}

void CoreFunctionWidget::setLayerVisibleInAllFrames(int key, const std::string &layerId, bool visible, bool record)
{
    // Only frames that would change are listed, so the opposite value applied to the same list
    // restores them. If a layer shows in frames 1 and 3 of four, showing it everywhere lists 2 and
    // 4.
    QList<int> differing;
    for (const GifFrameData &frame : m_frames->frameList()) {
        if (stateInFrame(frame, layerId).visible() != visible)
            differing.append(frame.id());
    }
    applyLayerVisibleInFrames(key, layerId, differing, visible, record);
}

void CoreFunctionWidget::applyLayerVisibleInFrames(int key, const std::string &layerId, const QList<int> &frameIds,
                                                   bool visible, bool record)
{
    for (const int id : frameIds) {
        if (GifFrameData *frame = m_frames->findFrame(id)) {
            // Only the visibility is to change, so the opacity is carried over; a layer new to the
            // frame gets 1.
            const float opacity = stateInFrame(*frame, layerId).opacity();
            (*frame->mutable_allvislayersinfo())[layerId] = layerState(visible, opacity);
        }
    }
    // The onion skin shows other frames than the selected one.
    invalidateAllLayers();
    // The selected frame may be one of those changed, so its states go onto the layers again.
    applyFrame(m_frames->findFrame(selectedFrameId()));
    notifyFramesChanged();
    if (record) {
        m_history->recordLayerVisibleInAllFrames(key, draftFolder(), layerId, {frameIds.begin(), frameIds.end()},
                                                 visible);
        queueAutoSave();
    }
}

void CoreFunctionWidget::storeFrameLayerStates(int frameId)
{
    if (frameId <= 0 || roomMode())
        return;
    // The panels hear of it only if setFrameVisibility() returns true.
    if (m_frames->setFrameVisibility(frameId, m_frames->visibilityOfLayers()))
        notifyFramesChanged();
}

void CoreFunctionWidget::notifyFramesChanged()
{
    emit notifyGifMakeViewDataSetChanged(false, true, false);
}

void CoreFunctionWidget::setOnionSkin(bool on)
{
    m_scene->onionSkin = on;
    invalidateAllLayers();
}

void CoreFunctionWidget::setOnionSkinOpacity(float opacity)
{
    // Clamped, so 1.4 is kept as 1 and -0.2 as 0.
    m_scene->onionSkinOpacity = qBound(0.0f, opacity, 1.0f);
    markDirtyAndUpdate(std::nullopt, m_ownKey);
}

void CoreFunctionWidget::setGifLoopCount(int count)
{
    // Zero and negative counts are ignored, and the earlier count stays.
    if (count > 0)
        m_gifLoopCount = count;
}

// Returns null while the canvas has no size. The widget owns the one layer and resizes it on each
// call, so a caller must not count on it keeping its size.
Layer *CoreFunctionWidget::frameThumbLayer()
{
    if (m_canvasSize.isEmpty())
        return nullptr;
    const int longSide = int(pointsToPixels(ThumbnailPoints));
    // Fits the canvas into a square and keeps its proportions: with a long side of 100, 2000 x
    // 1000 becomes 100 x 50. For 5000 x 10 the height comes out as 0, and expandedTo() raises it
    // to 1.
    const QSize size = m_canvasSize.scaled(longSide, longSide, Qt::KeepAspectRatio).expandedTo({1, 1});
    if (!m_frameThumbLayer)
        m_frameThumbLayer = Layer::create(m_view, m_vao.get(), DabBuffers::instance());
    m_frameThumbLayer->resize(size.width(), size.height());
    return m_frameThumbLayer.get();
}
