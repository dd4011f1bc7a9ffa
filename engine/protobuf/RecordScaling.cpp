/*
 * Multiplies the coordinates in packed actions and the widths in brushes by one factor. An action
 * is unpacked by its kind, changed by the scaleMessage() overload for it and packed again;
 * selections hold further actions, so their overloads lead back through scaleActions() into
 * scaleAction(). None as a result means that there is nothing to replace, and the lists then keep
 * the entry they had.
 */
#include "engine/protobuf/RecordScaling.h"

#include "engine/protobuf/BrushModel.pb.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/protobuf/LayerAction.pb.h"

namespace {

/// Packs the message into `target` with the type URL prefix `target` had.
void repackInto(Any &target, const google::protobuf::Message &message)
{
    // The prefix is read before PackFrom() overwrites the URL. It runs up to and including the
    // last slash; without a slash rfind() gives npos, the + 1 wraps to 0 and the prefix is empty.
    const std::string prefix = target.type_url().substr(0, target.type_url().rfind('/') + 1);
    target.PackFrom(message, prefix);
}

void scalePoints(DrawLine &line, float factor)
{
    for (DrawPoint &point : *line.mutable_points()) {
        point.set_x(point.x() * factor);
        point.set_y(point.y() * factor);
    }
}

void scaleDeformation(DeformationAction &warp, float factor)
{
    // The rectangle, the canvas and picture sizes and the control points grow by the same factor,
    // so their proportions to each other stay.
    DeformationParams &geometry = *warp.mutable_deforparams();
    geometry.set_left(geometry.left() * factor);
    geometry.set_top(geometry.top() * factor);
    geometry.set_right(geometry.right() * factor);
    geometry.set_bottom(geometry.bottom() * factor);
    geometry.set_canvasw(geometry.canvasw() * factor);
    geometry.set_canvash(geometry.canvash() * factor);
    geometry.set_bmw(geometry.bmw() * factor);
    geometry.set_bmh(geometry.bmh() * factor);
    for (MsgPoint &point : *warp.mutable_points()) {
        point.set_x(point.x() * factor);
        point.set_y(point.y() * factor);
    }
}

void scaleFill(PaintPotAction &fill, float factor)
{
    fill.set_x(fill.x() * factor);
    fill.set_y(fill.y() * factor);
    // The cast cuts towards zero: an edge of 101 at factor 0.5 becomes 50.
    fill.set_minx(int(fill.minx() * factor));
    fill.set_miny(int(fill.miny() * factor));
    fill.set_maxx(int(fill.maxx() * factor));
    fill.set_maxy(int(fill.maxy() * factor));
}

void scalePlacement(PlacePhotoAction &placement, float factor)
{
    placement.set_left(placement.left() * factor);
    placement.set_top(placement.top() * factor);
    placement.set_width(placement.width() * factor);
    placement.set_height(placement.height() * factor);
}

void scaleActions(ActionList &actions, float factor)
{
    // Entries are replaced in place, so their number and order stay the same.
    for (Any &action : actions) {
        if (std::optional<Any> scaled = scaleAction(action, factor))
            action = std::move(*scaled);
    }
}

// The overloads stand before scaledCopy(), whose call would not find one declared after it in this
// unnamed namespace.
void scaleMessage(DrawLine &line, float factor)
{
    scalePoints(line, factor);
}

void scaleMessage(PlacePhotoAction &placement, float factor)
{
    scalePlacement(placement, factor);
}

void scaleMessage(LayerSelectionMove &move, float factor)
{
    scaleActions(*move.mutable_allactions(), factor);
}

void scaleMessage(LayerSelectionMoveV2 &move, float factor)
{
    scaleActions(*move.mutable_allactions(), factor);
}

void scaleMessage(LayerSelectionDeformation &selection, float factor)
{
    scaleActions(*selection.mutable_allactions(), factor);
    scaleDeformation(*selection.mutable_moveparams(), factor);
}

void scaleMessage(PaintPotAction &fill, float factor)
{
    scaleFill(fill, factor);
}

void scaleMessage(DeformationAction &warp, float factor)
{
    scaleDeformation(warp, factor);
}

template <typename Message>
std::optional<Any> scaledCopy(const Any &action, float factor)
{
    std::optional<Message> message = unpackMessage<Message>(action);
    if (!message)
        return std::nullopt;
    scaleMessage(*message, factor);
    // Starts from the original because repackInto() takes the URL prefix from its target.
    Any scaled = action;
    repackInto(scaled, *message);
    return scaled;
}

template <typename... Kinds>
std::optional<Any> scaledCopyOfKind(const Any &action, float factor)
{
    std::optional<Any> scaled;
    // A damaged message of one of the kinds stays as it is.
    ((action.Is<Kinds>() ? void(scaled = scaledCopy<Kinds>(action, factor)) : void()), ...);
    return scaled;
}

std::optional<Any> scaledBareAction(const Any &action, float factor)
{
    // A kind added here needs a scaleMessage() overload; kinds not listed give none.
    return scaledCopyOfKind<DrawLine, PlacePhotoAction, LayerSelectionMove, LayerSelectionMoveV2,
                            LayerSelectionDeformation, PaintPotAction, DeformationAction>(action, factor);
}

} // namespace

std::optional<Any> scaleAction(const Any &filed, float factor)
{
    // An action without an envelope is scaled directly; selections hold their strokes that way.
    if (!filed.Is<PaintMsg>())
        return scaledBareAction(filed, factor);
    std::optional<PaintMsg> envelope = unpackMessage<PaintMsg>(filed);
    if (!envelope)
        return std::nullopt;
    std::optional<Any> inner = scaledBareAction(envelope->msg(), factor);
    if (!inner)
        return std::nullopt;
    *envelope->mutable_msg() = std::move(*inner);
    Any scaled = filed;
    repackInto(scaled, *envelope);
    return scaled;
}

void scaleDrawData(DrawData &record, float factor)
{
    scaleActions(*record.mutable_allactions(), factor);
    scaleActions(*record.mutable_redoundoactions(), factor);
}

void scaleBrushData(BrushData &brushes, float factor)
{
    for (auto &[key, info] : *brushes.mutable_brushinfos()) {
        Brush &brush = *info.mutable_brush();
        brush.set_width(brush.width() * factor);
        // For a later brush version smallwidth stays as it is and only width is scaled.
        if (brush.ver() <= 7)
            brush.set_smallwidth(brush.smallwidth() * factor);
    }
}
