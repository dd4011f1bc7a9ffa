#pragma once

#include <google/protobuf/any.pb.h>

#include <optional>

/// A message of any type with its type name. Test it with Is<T>(), which ignores the prefix of the type URL.
using Any = google::protobuf::Any;
using ActionList = google::protobuf::RepeatedPtrField<Any>;

/// Who performs an action, on whose layers and in which animation frame: the values of a PaintMsg.
struct ActionAuthor
{
    int key = 0;
    int userId = 0;
    int frameId = 0;
};

/// The values of the `type` field of placements and deformations: where the pixels come from.
namespace PlacementSource {
enum { Picture, TextPicture, WholeLayer, Selection };
}

/// Whether the pixels come from a file in the draft's photos folder.
constexpr bool isPictureSource(int type)
{
    return type == PlacementSource::Picture || type == PlacementSource::TextPicture;
}

Any packMessage(const google::protobuf::Message &message);

/// None when the type differs or the content does not parse.
template <typename Message>
std::optional<Message> unpackMessage(const Any &any)
{
    Message message;
    if (!any.UnpackTo(&message))
        return std::nullopt;
    return message;
}

/// Packs the message inside a PaintMsg with the three values, or bare without `wrap`.
Any packHistoryAction(const google::protobuf::Message &message, bool wrap, int key, int userId, int frameId);

/// Whether the history files this kind of action inside a PaintMsg. A stroke names its member only in a room; painted
/// alone it is filed bare, as stored drafts have it.
bool isWrappedKind(const google::protobuf::Message &action, bool inRoom);

/// Packs an action the way its kind is filed.
Any packHistoryAction(const google::protobuf::Message &action, const ActionAuthor &author, bool inRoom);

struct UnwrappedAction
{
    /// Empty, and so of no type, when the envelope is empty or damaged.
    Any action;
    /// None for a bare action.
    std::optional<ActionAuthor> author;
};

UnwrappedAction unwrapAction(const Any &filed);

/// Whether an unwrapped action takes a place on the undo list when it is recorded.
bool isUndoableAction(const Any &action);
