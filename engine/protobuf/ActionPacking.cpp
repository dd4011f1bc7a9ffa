/*
 * Converts actions to and from the form in which the history files them: bare in an Any, or inside
 * a PaintMsg that names the author. isWrappedKind picks the form from the kind and the room flag,
 * and unwrapAction undoes either form, so that isUndoableAction can judge the action itself.
 */
#include "engine/protobuf/ActionPacking.h"

#include "engine/protobuf/LayerAction.pb.h"

namespace {

template <typename... Kinds>
bool isOneOf(const google::protobuf::Message &message)
{
    return ((message.GetDescriptor() == Kinds::descriptor()) || ...);
}

template <typename... Kinds>
bool holdsOneOf(const Any &any)
{
    return (any.Is<Kinds>() || ...);
}

} // namespace

Any packMessage(const google::protobuf::Message &message)
{
    Any any;
    any.PackFrom(message);
    return any;
}

Any packHistoryAction(const google::protobuf::Message &message, bool wrap, int key, int userId, int frameId)
{
    if (!wrap)
        return packMessage(message);
    PaintMsg envelope;
    envelope.set_key(key);
    envelope.set_userid(userId);
    envelope.set_frameid(frameId);
    // The action becomes an Any inside the envelope, which is then packed into an Any of its own;
    // unwrapAction peels off one such layer.
    envelope.mutable_msg()->PackFrom(message);
    return packMessage(envelope);
}

bool isWrappedKind(const google::protobuf::Message &action, bool inRoom)
{
    // A DrawLine is thus bare when painted alone but wrapped in a room, while a ScaleAction is
    // bare in both because the list below names it.
    if (!inRoom && isOneOf<DrawLine>(action))
        return false;
    return !isOneOf<PlacePhotoAction, PlacePhotoActionV2, ScaleAction, LayerSelectionMove, ChangeCanvasSize,
                    AddFrameAction, DeleteFrameAction, DeleteFrameActions, SwitchTouguangtaiAction, ReorderFrameAction,
                    LayerVisibleInAllFramesAction, LayerToFrameAction, CopyFramesAction>(action);
}

Any packHistoryAction(const google::protobuf::Message &action, const ActionAuthor &author, bool inRoom)
{
    return packHistoryAction(action, isWrappedKind(action, inRoom), author.key, author.userId, author.frameId);
}

UnwrappedAction unwrapAction(const Any &filed)
{
    if (!filed.Is<PaintMsg>())
        return {filed, std::nullopt};
    std::optional<PaintMsg> envelope = unpackMessage<PaintMsg>(filed);
    // A damaged envelope gives neither action nor author, unlike a bare action, which comes back
    // unchanged without an author.
    if (!envelope)
        return {};
    return {std::move(*envelope->mutable_msg()),
            ActionAuthor{envelope->key(), envelope->userid(), envelope->frameid()}};
}

bool isUndoableAction(const Any &action)
{
    // A member's first layer has nothing below it, and stays.
    if (const auto added = unpackMessage<AddLayerAction>(action))
        return !added->srclayerid().empty();
    // The list names the exceptions, so a new kind takes a place on the undo list until it is
    // added here.
    return !holdsOneOf<HideShowAction, LockLayerAlphaAction, ChangeBgVisibleAction, ModifyLayerNameAct, RedoUndoMsg,
                       ScaleAction, SwitchTouguangtaiAction, WindowSizeChangeAction, ChangeLayerRateAction>(action);
}
