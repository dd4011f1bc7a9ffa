// The builders of HistoryRecorder: one per kind of action.

#include "engine/history/HistoryRecorder.h"

namespace {

// Shared by recordDeformation(), which records the result as it is, and
// recordSelectionDeformation(), which nests it in a larger action. The image path stays unset
// here, because it is made from the key of a history entry and this function has none.
DeformationAction deformationAction(const LayerInfo &layer, const DeformationRecord &warp)
{
    DeformationAction action;
    // The points keep their order, and their coordinates are narrowed from QPointF's qreal to
    // float, so a stored point can differ from the original in the last digits.
    for (const QPointF &point : warp.points) {
        MsgPoint *stored = action.add_points();
        stored->set_x(float(point.x()));
        stored->set_y(float(point.y()));
    }
    action.set_layerid(layer.id());
    action.set_type(warp.type);
    // The opacity is read from the layer at the time of the call; a later change to the layer does
    // not reach the action.
    action.set_layeropacity(layer.opacity());
    action.set_newlayer(warp.newLayer);
    action.set_newlayerid(warp.newLayerId);
    action.set_version(warp.version);
    *action.mutable_deforparams() = warp.params;
    return action;
}

// Used for a single deletion as well as for each element of a multiple one, so both store a frame
// in the same form. The frame's layer visibility info is copied in, which leaves the action
// independent of `frame` once this returns.
DeleteFrameAction deleteFrameAction(const GifFrameData &frame, int srcFrameId, bool bgVisible)
{
    DeleteFrameAction action;
    action.set_frameid(frame.id());
    action.set_srcframeid(srcFrameId);
    *action.mutable_vislayersinfo() = frame.allvislayersinfo();
    action.set_bgvisible(bgVisible);
    return action;
}

} // namespace

// The common route for actions with a plain rectangle: pack the message with its author, wrap it
// in an entry, add the entry and return that same entry. Builders that need an optional rectangle,
// or the entry's key before packing, do not come through here.
HistoryEntryPtr HistoryRecorder::record(const ActionAuthor &author, DraftFolder *draft,
                                        const google::protobuf::Message &action, bool send, PixelRect rect)
{
    const HistoryEntryPtr entry = newEntry(packHistoryAction(action, author, inRoom), rect);
    // Whether the entry can be undone is decided from the action unwrapped out of the entry, so
    // the answer rests on what was stored and not on the caller's message object.
    addEntry(author.key, draft, entry, isUndoableAction(unwrapAction(entry->action()).action), send);
    return entry;
}

// `rect` and `send` stand in the opposite order to record(); keep that in mind when changing
// either signature.
HistoryEntryPtr HistoryRecorder::recordMemberStroke(const ActionAuthor &author, DraftFolder *draft,
                                                    const DrawLine &line, PixelRect rect, bool send)
{
    return record(author, draft, line, send, rect);
}

// Goes to recordAction() because the rectangle may be absent. The optional is passed on untouched,
// whereas record() takes a plain PixelRect and could not tell "no rectangle" from an empty one.
HistoryEntryPtr HistoryRecorder::recordPaintPot(const ActionAuthor &author, DraftFolder *draft,
                                                const PaintPotAction &fill, std::optional<PixelRect> rect, bool send)
{
    return recordAction(author.key, draft, packHistoryAction(fill, author, inRoom), rect, send);
}

// Of the new layer only the id is kept, next to the source layer's id; its other properties are
// not part of this action.
HistoryEntryPtr HistoryRecorder::recordAddLayer(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &layer,
                                                const std::string &srcLayerId, bool send)
{
    AddLayerAction action;
    action.set_layerid(layer.id());
    action.set_srclayerid(srcLayerId);
    return record(author, draft, action, send);
}

// Besides the two ids the action carries the clip mask changes that came with the copy, so that
// one entry covers both.
HistoryEntryPtr HistoryRecorder::recordCopyLayer(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &copy,
                                                 const std::string &srcLayerId, const ClipChanges &clipChanges, int ver,
                                                 bool send)
{
    CopyLayerAction action;
    action.set_layerid(copy.id());
    action.set_srclayerid(srcLayerId);
    *action.mutable_clipmasklayerinfos() = clipChanges;
    action.set_ver(ver);
    return record(author, draft, action, send);
}

// Stores the full LayerInfo and not just the id. It is a copy, so the entry still describes the
// layer after the caller has removed or altered its own.
HistoryEntryPtr HistoryRecorder::recordDeleteLayer(const ActionAuthor &author, DraftFolder *draft,
                                                   const LayerInfo &layer, const std::string &srcLayerId,
                                                   const ClipChanges &clipChanges, PixelRect rect, bool send)
{
    DeleteLayerAction action;
    action.set_layerid(layer.id());
    action.set_srclayerid(srcLayerId);
    *action.mutable_layerinfo() = layer;
    *action.mutable_clipmasklayerinfos() = clipChanges;
    return record(author, draft, action, send, rect);
}

// Positions are recorded, not layer ids, so the two indexes mean something only against the layer
// order that held when the move was made.
HistoryEntryPtr HistoryRecorder::recordReorderLayer(const ActionAuthor &author, DraftFolder *draft, int srcLayerIndex,
                                                    int dstLayerIndex, const ClipChanges &clipChanges, bool send)
{
    ReorderLayerAction action;
    action.set_srclayerindex(srcLayerIndex);
    action.set_dstlayerindex(dstLayerIndex);
    *action.mutable_clipmasklayerinfos() = clipChanges;
    return record(author, draft, action, send);
}

HistoryEntryPtr HistoryRecorder::recordClearLayer(const ActionAuthor &author, DraftFolder *draft,
                                                  const LayerInfo &layer, PixelRect rect, bool send)
{
    ClearLayerAction action;
    action.set_layerid(layer.id());
    return record(author, draft, action, send, rect);
}

// `upper` becomes the source and `lower` the destination; swapping them would record the merge the
// wrong way round. The upper layer is copied whole, while of the lower one only the id and the
// opacity are kept. Both are read during this call, so they must still hold the values that are to
// be remembered.
HistoryEntryPtr HistoryRecorder::recordMergeLayerDown(const ActionAuthor &author, DraftFolder *draft,
                                                      const LayerInfo &upper, const LayerInfo &lower,
                                                      const ClipChanges &clipChanges, int version, bool send)
{
    MergeLayerDownAction action;
    action.set_srclayerid(upper.id());
    action.set_dstlayerid(lower.id());
    *action.mutable_layerinfo() = upper;
    action.set_dstlayeralpha(lower.opacity());
    *action.mutable_clipmasklayerinfos() = clipChanges;
    action.set_version(version);
    return record(author, draft, action, send);
}

// The layer must already have its new opacity, since that is read from it, while the old one comes
// as an argument. For a change from 1.0 to 0.4, layer.opacity() is 0.4 and `previousOpacity` 1.0,
// which gives opacity 0.4 and srcopacity 1.0. Called before the change, both fields would hold
// 1.0.
HistoryEntryPtr HistoryRecorder::recordLayerOpacity(const ActionAuthor &author, DraftFolder *draft,
                                                    const LayerInfo &layer, float previousOpacity, bool send)
{
    ChangeLayerOpacityAction action;
    action.set_layerid(layer.id());
    action.set_opacity(layer.opacity());
    action.set_srcopacity(previousOpacity);
    return record(author, draft, action, send);
}

// As with the opacity, the new mode is read from the layer, so call this after the layer has
// changed and pass the mode it had before.
HistoryEntryPtr HistoryRecorder::recordLayerBlendMode(const ActionAuthor &author, DraftFolder *draft,
                                                      const LayerInfo &layer, int previousMode, bool send)
{
    ChangeLayerBlendModelAction action;
    action.set_layerid(layer.id());
    action.set_srcblendmode(previousMode);
    action.set_dstblendmode(layer.blendmodel());
    return record(author, draft, action, send);
}

HistoryEntryPtr HistoryRecorder::recordHideShow(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &layer,
                                                bool send)
{
    HideShowAction action;
    action.set_layerid(layer.id());
    // The sense is inverted: a layer that is now visible gives ishide false, a hidden one true.
    // The state is the layer's at this moment, so the switch has to come first.
    action.set_ishide(!layer.visible());
    return record(author, draft, action, send);
}

// The new state comes from `isLock` and only the id from the layer, so it makes no difference
// whether the layer itself has been updated yet.
HistoryEntryPtr HistoryRecorder::recordLockLayerAlpha(const ActionAuthor &author, DraftFolder *draft,
                                                      const LayerInfo &layer, bool isLock, bool send)
{
    LockLayerAlphaAction action;
    action.set_layerid(layer.id());
    action.set_islock(isLock);
    return record(author, draft, action, send);
}

// Takes no `send` flag: the entry is always added with sending off. Only the new name is stored,
// not the one it replaces.
HistoryEntryPtr HistoryRecorder::recordLayerName(const ActionAuthor &author, DraftFolder *draft,
                                                 const std::string &layerId, const std::string &name)
{
    ModifyLayerNameAct action;
    action.set_layerid(layerId);
    action.set_name(name);
    return record(author, draft, action, false);
}

HistoryEntryPtr HistoryRecorder::recordClipMask(const ActionAuthor &author, DraftFolder *draft,
                                                const ClipChanges &clipChanges, bool send)
{
    ClipMaskAction action;
    *action.mutable_clipmasklayerinfos() = clipChanges;
    return record(author, draft, action, send);
}

HistoryEntryPtr HistoryRecorder::recordFlip(const ActionAuthor &author, DraftFolder *draft, const std::string &layerId,
                                            int type, bool send)
{
    FlipAction action;
    action.set_layerid(layerId);
    action.set_type(type);
    return record(author, draft, action, send);
}

// Both colours are stored, so the entry alone tells what to show before and after the change.
HistoryEntryPtr HistoryRecorder::recordBgColor(const ActionAuthor &author, DraftFolder *draft, int oldColor,
                                               int newColor, bool send)
{
    ChangeBgColorAction action;
    action.set_oldcolor(oldColor);
    action.set_newcolor(newColor);
    return record(author, draft, action, send);
}

// Only the new state is stored. The former one can be inferred as its opposite just when the call
// marks a real change.
HistoryEntryPtr HistoryRecorder::recordBgVisible(const ActionAuthor &author, DraftFolder *draft, bool isVisible,
                                                 bool send)
{
    ChangeBgVisibleAction action;
    action.set_isvisible(isVisible);
    return record(author, draft, action, send);
}

// The type and its parameters are stored side by side without being checked against each other;
// the caller must pass an `Any` that fits the type.
HistoryEntryPtr HistoryRecorder::recordFilter(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &layer,
                                              FilterAction::FilterType type, const Any &params, PixelRect wholeLayer,
                                              bool send)
{
    FilterAction action;
    action.set_layerid(layer.id());
    action.set_type(type);
    *action.mutable_params() = params;
    return recordAction(author.key, draft, packHistoryAction(action, author, inRoom), wholeLayer, send);
}

// Creates the entry first and the packed action second, the reverse of record(), because a picture
// source needs the entry's key inside the action. It therefore does by hand what the other
// builders leave to record() or recordAction(), including setting m_lastDirtyRect.
HistoryEntryPtr HistoryRecorder::recordDeformation(const ActionAuthor &author, DraftFolder *draft,
                                                   const LayerInfo &layer, const DeformationRecord &warp,
                                                   PixelRect rect, bool send)
{
    DeformationAction action = deformationAction(layer, warp);
    m_lastDirtyRect = rect;
    // The entry starts with an empty action, which is replaced below before addEntry() gets to see
    // it.
    const HistoryEntryPtr entry = newEntry({}, rect);
    if (isPictureSource(warp.type))
        action.set_imagepath(entry->key().toStdString());
    // Packing has to follow set_imagepath(): the path is written to the local message, and an
    // action packed earlier would lack it.
    entry->setAction(packHistoryAction(action, author, inRoom));
    // Undoable is passed as true outright, without asking isUndoableAction() as record() does.
    addEntry(author.key, draft, entry, true, send);
    return entry;
}

// Wraps an ordinary deformation together with the selection actions from takeSelectionActions(),
// so a single entry holds the selection steps and the move made with them.
HistoryEntryPtr HistoryRecorder::recordSelectionDeformation(const ActionAuthor &author, DraftFolder *draft, bool copy,
                                                            const LayerInfo &layer, const DeformationRecord &warp,
                                                            PixelRect rect, bool send)
{
    LayerSelectionDeformation action;
    action.set_copy(copy);
    *action.mutable_moveparams() = deformationAction(layer, warp);
    *action.mutable_allactions() = takeSelectionActions();
    return recordAction(author.key, draft, packHistoryAction(action, author, inRoom), rect, send);
}

// There is no author parameter; the entry goes under localMemberKey, whoever caused the change.
HistoryEntryPtr HistoryRecorder::recordCanvasSize(DraftFolder *draft, const ChangeCanvasSize &change, bool send)
{
    return record({localMemberKey}, draft, change, send);
}

// This and the frame builders below take a bare key in place of an ActionAuthor and pass false for
// `send`, so frame actions are recorded without being sent.
HistoryEntryPtr HistoryRecorder::recordAddFrame(int key, DraftFolder *draft, int frameId, int srcFrameId,
                                                bool bgVisible)
{
    AddFrameAction action;
    action.set_frameid(frameId);
    action.set_srcframeid(srcFrameId);
    action.set_bgvisible(bgVisible);
    return record({key}, draft, action, false);
}

HistoryEntryPtr HistoryRecorder::recordDeleteFrame(int key, DraftFolder *draft, const GifFrameData &frame,
                                                   int srcFrameId, bool bgVisible)
{
    return record({key}, draft, deleteFrameAction(frame, srcFrameId, bgVisible), false);
}

// Puts several deletions into one entry, in the order of `frames`. An empty list still records an
// entry, one with no deletions in it.
HistoryEntryPtr HistoryRecorder::recordDeleteFrames(int key, DraftFolder *draft, int selFrameId,
                                                    const std::vector<DeletedFrame> &frames)
{
    DeleteFrameActions action;
    action.set_selframeid(selFrameId);
    for (const DeletedFrame &deleted : frames)
        *action.add_delframeacts() = deleteFrameAction(deleted.frame, deleted.srcFrameId, deleted.bgVisible);
    return record({key}, draft, action, false);
}

// Like the layer reorder, this keeps positions and not frame ids, so it depends on the frame order
// at the time of the move.
HistoryEntryPtr HistoryRecorder::recordReorderFrame(int key, DraftFolder *draft, int srcIndex, int dstIndex)
{
    ReorderFrameAction action;
    action.set_srcindex(srcIndex);
    action.set_dstindex(dstIndex);
    return record({key}, draft, action, false);
}

HistoryEntryPtr HistoryRecorder::recordLayerVisibleInAllFrames(int key, DraftFolder *draft, const std::string &layerId,
                                                               const std::vector<int> &frameIds, bool visible)
{
    LayerVisibleInAllFramesAction action;
    action.set_layerid(layerId);
    // The action is new and its list empty, so after the append it holds exactly `frameIds`, in
    // the same order and with any duplicates kept.
    action.mutable_frameids()->Add(frameIds.begin(), frameIds.end());
    action.set_visible(visible);
    return record({key}, draft, action, false);
}

// The frames arrive as finished AddFrameAction messages and are copied in as a whole; `srcFrameId`
// is stored once beside them, apart from any source id they carry themselves.
HistoryEntryPtr HistoryRecorder::recordLayerToFrame(int key, DraftFolder *draft,
                                                    const google::protobuf::RepeatedPtrField<AddFrameAction> &frames,
                                                    int srcFrameId)
{
    LayerToFrameAction action;
    *action.mutable_frames() = frames;
    action.set_srcframeid(srcFrameId);
    return record({key}, draft, action, false);
}

HistoryEntryPtr HistoryRecorder::recordCopyFrames(int key, DraftFolder *draft, const std::vector<GifFrameData> &copies,
                                                  int srcFrameId, bool bgVisible)
{
    CopyFramesAction action;
    // Each copy is reduced to its id and its layer visibility info. Three copies give three
    // CopyFrame elements in the same order, sharing the one source frame id and background flag
    // set after the loop.
    for (const GifFrameData &copy : copies) {
        CopyFrame *frame = action.add_frames();
        frame->set_frameid(copy.id());
        *frame->mutable_vislayersinfo() = copy.allvislayersinfo();
    }
    action.set_srcframeid(srcFrameId);
    action.set_bgvisible(bgVisible);
    return record({key}, draft, action, false);
}
