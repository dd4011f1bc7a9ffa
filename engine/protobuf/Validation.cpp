/*
 * Decides whether actions, brushes, layer ids, file names and paths lie within the limits that the
 * program works with. isValidAction() tries an action against lists of kinds; a match is unpacked
 * by holdsValid(), searched for NaN and infinity through reflection and then handed to the
 * isValid() overload of its kind, which checks ids, ranges and counts. Selections go through
 * holdsValid() again for the strokes they contain. The checks share no state and change nothing,
 * except clearUnsafeBrushImages(), which edits the brush it is given.
 */
#include "engine/protobuf/Validation.h"

#include "engine/protobuf/BrushModel.pb.h"
#include "engine/protobuf/FillRules.h"
#include "engine/protobuf/FilterRules.h"

#include <QByteArrayList>

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kMaxLayerIdLength = 64;
/// In pixels, for a coordinate and for the whole path. The stroke builder keeps a sample per pixel of path.
constexpr double kMaxStrokeReach = 1e7;
/// Far more than a hand makes in one stroke; each point costs a curve of the stroke builder.
constexpr int kMaxStrokePoints = 1000000;
/// Beyond the texture size of any graphics device.
constexpr int kMaxCanvasSide = 65536;
/// The next frame gets the largest id plus one, which has to stay an int.
constexpr int kMaxFrameId = 1 << 30;
/// No dab is drawn wider than the largest canvas.
constexpr double kMaxDabWidth = kMaxCanvasSide;
/// A warp lays a grid over its rectangle whose cells are a fortieth of the source's longer side and at least 10
/// pixels wide; the grid's vertices and texture coordinates are held in memory, so their count is bounded.
constexpr double kWarpCellsAlongSource = 40;
constexpr double kSmallestWarpCell = 10;
constexpr double kMaxWarpCells = 1 << 20;

bool isOpacity(float value)
{
    return value >= 0 && value <= 1;
}

bool isCanvasSide(int extent)
{
    return extent > 0 && extent <= kMaxCanvasSide;
}

/// Written so that NaN fails.
bool isWithin(double value, double limit)
{
    return std::abs(value) <= limit;
}

/// The id of an existing frame, as actions name the frames they change.
bool isFrameId(int id)
{
    return id > 0 && id <= kMaxFrameId;
}

/// The frame that others follow; 0 for none.
bool isFrameOrNone(int id)
{
    return id == 0 || isFrameId(id);
}

bool isLayerIdOrNone(const std::string &id)
{
    return id.empty() || isValidLayerId(id);
}

/// Empty for a placement without a picture file of its own; otherwise a file of the photos folder and nothing else.
bool isPictureName(const std::string &name)
{
    return name.empty() || isSafeFileName(name);
}

using ClipInfos = google::protobuf::RepeatedPtrField<ClipMaskAction::ClipMaskLayerInfo>;

// An empty list passes. In each entry both the old and the new type must be a known enum value,
// since protobuf can keep unknown numbers in an enum field.
bool areValidClipChanges(const ClipInfos &changes)
{
    return std::all_of(changes.begin(), changes.end(), [](const ClipMaskAction::ClipMaskLayerInfo &change) {
        return isValidLayerId(change.layerid()) && LayerInfo::ClipMaskType_IsValid(change.oldtype())
               && LayerInfo::ClipMaskType_IsValid(change.newtype());
    });
}

bool isValid(const DrawLine &line, QSize)
{
    if (line.points().empty() || line.points_size() > kMaxStrokePoints || !isValidLayerId(line.layerid()))
        return false;
    // The length is bounded as well as the coordinates, because a path can be long while staying
    // near: x running 0, 4e6, 0, 4e6 keeps within the reach but is 1.2e7 long and fails.
    double length = 0;
    // Starts at the first point, so the loop's first step adds 0.
    const DrawPoint *previous = &line.points(0);
    for (const DrawPoint &point : line.points()) {
        if (!(isWithin(point.x(), kMaxStrokeReach) && isWithin(point.y(), kMaxStrokeReach)))
            return false;
        length += std::hypot(point.x() - previous->x(), point.y() - previous->y());
        previous = &point;
    }
    return length <= kMaxStrokeReach;
}

bool isValid(const ScaleAction &, QSize)
{
    return true;
}

bool isValid(const PaintPotAction &fill, QSize canvas)
{
    // The one kind that needs the canvas: a fill whose seed lies outside its cut rectangle, or
    // whose rectangle is empty, has no pixel to start from.
    return isValidLayerId(fill.layerid()) && clampedFill(fill, canvas);
}

bool isValid(const AddLayerAction &add, QSize)
{
    return isValidLayerId(add.layerid()) && isLayerIdOrNone(add.srclayerid());
}

bool isValid(const CopyLayerAction &copy, QSize)
{
    return isValidLayerId(copy.layerid()) && isValidLayerId(copy.srclayerid())
           && areValidClipChanges(copy.clipmasklayerinfos());
}

bool isValid(const DeleteLayerAction &deletion, QSize)
{
    return isValidLayerId(deletion.layerid()) && isLayerIdOrNone(deletion.srclayerid())
           && areValidClipChanges(deletion.clipmasklayerinfos());
}

bool isValid(const ClearLayerAction &clear, QSize)
{
    return isValidLayerId(clear.layerid());
}

/// The positions are checked against the layer list when the layers move.
bool isValid(const ReorderLayerAction &move, QSize)
{
    return areValidClipChanges(move.clipmasklayerinfos());
}

bool isValid(const MergeLayerDownAction &merge, QSize)
{
    return isValidLayerId(merge.srclayerid()) && isLayerIdOrNone(merge.dstlayerid())
           && areValidClipChanges(merge.clipmasklayerinfos());
}

bool isValid(const ClipMaskAction &clip, QSize)
{
    return areValidClipChanges(clip.clipmasklayerinfos());
}

bool isValid(const ChangeLayerOpacityAction &change, QSize)
{
    return isValidLayerId(change.layerid()) && isOpacity(change.opacity());
}

/// The mode is checked by the layer, which keeps its own when it does not know the new one.
bool isValid(const ChangeLayerBlendModelAction &change, QSize)
{
    return isValidLayerId(change.layerid());
}

bool isValid(const HideShowAction &change, QSize)
{
    return isValidLayerId(change.layerid());
}

bool isValid(const LockLayerAlphaAction &change, QSize)
{
    return isValidLayerId(change.layerid());
}

bool isValid(const ModifyLayerNameAct &change, QSize)
{
    return isValidLayerId(change.layerid());
}

/// An empty id stands for every layer.
bool isValid(const FlipAction &flip, QSize)
{
    return isLayerIdOrNone(flip.layerid());
}

bool isValid(const FilterAction &filter, QSize)
{
    // The parameters are packed inside the filter as bytes, where the float check of the outer
    // message does not reach, so filterParams() unpacks and checks them itself. It gives none for
    // unknown types too.
    return isValidLayerId(filter.layerid()) && filterParams(filter.type(), filter.params());
}

bool isValid(const ChangeCanvasSize &change, QSize)
{
    if (!isCanvasSide(change.newwidth()) || !isCanvasSide(change.newheight()))
        return false;
    // With image set the block positions are not looked at. Otherwise the block of imgwidth by
    // imgheight has to lie inside the old canvas at its source position and inside the new one at
    // its destination.
    return change.image()
           || (isRangeInside(change.srcstartx(), change.imgwidth(), change.oldwidth())
               && isRangeInside(change.srcstarty(), change.imgheight(), change.oldheight())
               && isRangeInside(change.dststartx(), change.imgwidth(), change.newwidth())
               && isRangeInside(change.dststarty(), change.imgheight(), change.newheight()));
}

bool isValid(const AddFrameAction &add, QSize)
{
    return isFrameId(add.frameid()) && isFrameOrNone(add.srcframeid());
}

bool isValid(const DeleteFrameAction &deletion, QSize)
{
    return isFrameId(deletion.frameid()) && isFrameOrNone(deletion.srcframeid());
}

bool isValid(const DeleteFrameActions &deletion, QSize canvas)
{
    return isFrameOrNone(deletion.selframeid())
           && std::all_of(deletion.delframeacts().begin(), deletion.delframeacts().end(),
                          [canvas](const DeleteFrameAction &each) { return isValid(each, canvas); });
}

bool isValid(const CopyFramesAction &copy, QSize)
{
    return isFrameOrNone(copy.srcframeid())
           && std::all_of(copy.frames().begin(), copy.frames().end(),
                          [](const CopyFrame &frame) { return isFrameId(frame.frameid()); });
}

bool isValid(const LayerToFrameAction &conversion, QSize canvas)
{
    return isFrameOrNone(conversion.srcframeid())
           && std::all_of(conversion.frames().begin(), conversion.frames().end(),
                          [canvas](const AddFrameAction &frame) { return isValid(frame, canvas); });
}

bool isValid(const LayerVisibleInAllFramesAction &change, QSize)
{
    return isValidLayerId(change.layerid())
           && std::all_of(change.frameids().begin(), change.frameids().end(), isFrameId);
}

template <typename Placement>
bool isValidPlacement(const Placement &placement)
{
    // A template because the placement kinds and the warp are unrelated messages that share these
    // field names.
    return isValidLayerId(placement.layerid()) && isPictureName(placement.imagepath());
}

/// Without an id the new layer gets a fresh one.
template <typename Placement>
bool hasValidNewLayer(const Placement &placement)
{
    return !placement.newlayer() || isLayerIdOrNone(placement.newlayerid());
}

bool isValid(const PlacePhotoAction &placement, QSize)
{
    return isValidPlacement(placement);
}

bool isValid(const PlacePhotoActionV2 &placement, QSize)
{
    return isValidPlacement(placement);
}

bool isValid(const PlacePhotoActionV3 &placement, QSize)
{
    return isValidPlacement(placement) && hasValidNewLayer(placement);
}

/// The rectangle and sizes that a warp starts from: those of a canvas and a picture that a device can hold, and for
/// the warp kind a grid that fits in memory.
bool isValid(const DeformationParams &params)
{
    const double extent = kMaxCanvasSide;
    // Edges may coincide but not be reversed. The comparisons are negated so that a NaN edge is
    // refused.
    if (!PhotoDeformationType_IsValid(params.type()) || !(params.left() <= params.right())
        || !(params.top() <= params.bottom()))
        return false;
    for (const float coordinate : {params.left(), params.top(), params.right(), params.bottom()}) {
        // A placement may hang over the canvas, so coordinates get twice the largest side, 131072,
        // in either direction.
        if (!isWithin(coordinate, 2 * extent))
            return false;
    }
    for (const float size : {params.canvasw(), params.canvash(), params.bmw(), params.bmh()}) {
        if (!(size >= 0 && size <= extent))
            return false;
    }
    // The other kinds build no grid, so the cell count does not concern them.
    if (params.type() != Deformation)
        return true;
    // A picture of 2000 by 1000 has cells of 2000 / 40 = 50 pixels, so a rectangle of 5000 by 2500
    // takes 100 * 50 = 5000 cells. At 200 pixels the quotient 5 is raised to 10.
    const double cell = std::max(std::max(params.bmw(), params.bmh()) / kWarpCellsAlongSource, kSmallestWarpCell);
    // An edge length of 0 still counts as one cell, which keeps the product from vanishing.
    const double columns = std::max(1.0, std::ceil((params.right() - params.left()) / cell));
    const double rows = std::max(1.0, std::ceil((params.bottom() - params.top()) / cell));
    return columns * rows <= kMaxWarpCells;
}

bool isValid(const DeformationAction &warp, QSize)
{
    // Indexed by the deformation type, so type 3 needs 16 points. A type added to the enum needs
    // an entry here, as the array would otherwise fill up with 0.
    constexpr int controlPoints[PhotoDeformationType_ARRAYSIZE] = {4, 8, 8, 16};
    const DeformationParams &params = warp.deforparams();
    // The order matters: isValid(params) confirms that the type is a known one before it is used
    // as an index in the next condition.
    return isValidPlacement(warp) && hasValidNewLayer(warp) && isValid(params)
           && warp.points_size() == controlPoints[params.type()]
           && std::all_of(warp.points().begin(), warp.points().end(), [](const MsgPoint &point) {
                  return isWithin(point.x(), kMaxStrokeReach) && isWithin(point.y(), kMaxStrokeReach);
              });
}

// Defined below, where it sees every overload of isValid().
template <typename Action>
bool holdsValid(const Any &any, QSize canvas);

bool areValidStrokes(const ActionList &strokes, QSize canvas)
{
    // holdsValid() fails for anything but a DrawLine, so a selection with another kind among its
    // strokes is refused as a whole.
    return std::all_of(strokes.begin(), strokes.end(),
                       [&](const Any &stroke) { return holdsValid<DrawLine>(stroke, canvas); });
}

bool isValid(const LayerSelectionDeformation &move, QSize canvas)
{
    // moveparams is a message of its own here, already covered by the outer float check; the moves
    // below keep theirs packed and need holdsValid().
    return areValidStrokes(move.allactions(), canvas) && isValid(move.moveparams(), canvas);
}

bool isValid(const LayerSelectionMove &move, QSize canvas)
{
    return areValidStrokes(move.allactions(), canvas) && holdsValid<PlacePhotoActionV2>(move.moveparams(), canvas);
}

bool isValid(const LayerSelectionMoveV2 &move, QSize canvas)
{
    for (const int size : {move.sourcewidth(), move.sourceheight(), move.sourcedrawwidth(), move.sourcedrawheigh()}) {
        if (!(size >= 0 && size <= kMaxCanvasSide))
            return false;
    }
    return areValidStrokes(move.allactions(), canvas) && holdsValid<PlacePhotoActionV3>(move.moveparams(), canvas);
}

/// Every float of an action, at every depth, is finite: none of them means anything as NaN or infinity.
template <typename Action>
bool holdsValid(const Any &any, QSize canvas)
{
    const std::optional<Action> action = unpackMessage<Action>(any);
    return action && hasFiniteFloats(*action) && isValid(*action, canvas);
}

template <typename... Kinds>
bool isValidIfOneOf(const Any &action, QSize canvas)
{
    // A kind that does not match counts as passed, so the fold fails only when the action is of a
    // listed kind and breaks its rules.
    return ((!action.Is<Kinds>() || holdsValid<Kinds>(action, canvas)) && ...);
}

bool isFiniteField(const google::protobuf::Message &message, const google::protobuf::FieldDescriptor *field)
{
    using Field = google::protobuf::FieldDescriptor;
    const google::protobuf::Reflection *reflection = message.GetReflection();
    const bool repeated = field->is_repeated();
    const int count = repeated ? reflection->FieldSize(message, field) : 1;
    for (int index = 0; index < count; ++index) {
        switch (field->cpp_type()) {
        case Field::CPPTYPE_FLOAT:
            if (!std::isfinite(repeated ? reflection->GetRepeatedFloat(message, field, index)
                                        : reflection->GetFloat(message, field)))
                return false;
            break;
        case Field::CPPTYPE_DOUBLE:
            if (!std::isfinite(repeated ? reflection->GetRepeatedDouble(message, field, index)
                                        : reflection->GetDouble(message, field)))
                return false;
            break;
        case Field::CPPTYPE_MESSAGE:
            // Descends into nested messages; together with hasFiniteFloats() this walks the whole
            // tree. Map entries are repeated messages and are covered too.
            if (!hasFiniteFloats(repeated ? reflection->GetRepeatedMessage(message, field, index)
                                          : reflection->GetMessage(message, field)))
                return false;
            break;
        default:
            return true;
        }
    }
    return true;
}

} // namespace

bool isValidLayerId(const std::string &id)
{
    // Hex digits and hyphens only, so an id can hold neither a dot nor a path separator.
    return !id.empty() && id.size() <= kMaxLayerIdLength
           && id.find_first_not_of("0123456789abcdefABCDEF-") == std::string::npos;
}

bool isSafeFileName(const std::string &name)
{
    using namespace std::string_literals;
    // The s suffix makes a string of three characters; as a plain literal the set would end at its
    // null character and a name containing one would pass.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\\0"s) == std::string::npos;
}

void clearUnsafeBrushImages(Brush &brush)
{
    // One leading textures/ is taken off before the check: textures/a.png is judged as a.png,
    // while textures/a/b.png fails on the remaining slash.
    const auto isSafeReference = [](const std::string &reference) {
        const std::string packageFolder = "textures/";
        return isSafeFileName(reference.compare(0, packageFolder.size(), packageFolder) == 0
                                  ? reference.substr(packageFolder.size())
                                  : reference);
    };
    if (!isSafeReference(brush.masktexpath()))
        brush.clear_masktexpath();
    if (!isSafeReference(brush.texpath()))
        brush.clear_texpath();
}

bool isSafeRelativePath(const std::string &path)
{
    // split() keeps empty parts, so a leading, trailing or doubled slash gives an empty name and
    // fails, as does an empty path.
    const QByteArrayList names = QByteArray::fromStdString(path).split('/');
    return std::all_of(names.begin(), names.end(),
                       [](const QByteArray &name) { return isSafeFileName(name.toStdString()); });
}

bool isSafeContainerPath(const std::string &path)
{
    // The test for an empty path must precede front(). A lone slash fails, because nothing is left
    // after it.
    return !path.empty() && path.front() == '/' && isSafeRelativePath(path.substr(1));
}

bool hasFiniteFloats(const google::protobuf::Message &message)
{
    const google::protobuf::Descriptor *type = message.GetDescriptor();
    for (int index = 0; index < type->field_count(); ++index) {
        if (!isFiniteField(message, type->field(index)))
            return false;
    }
    return true;
}

bool isUsableBrush(const Brush &brush)
{
    // Has to come first: std::max() below would return the width when its second argument is NaN,
    // and the brush could pass.
    if (!hasFiniteFloats(brush))
        return false;
    // With the percent flag a width of 100 and a share of 0.5 give 50; otherwise the stored small
    // width counts. Which of the two is wider is not assumed, hence the maximum below.
    const double smallWidth =
        brush.pressusepercent() ? double(brush.width()) * brush.smallwidthpercent() : brush.smallwidth();
    const double widest = std::max(std::abs(double(brush.width())), std::abs(smallWidth));
    // Dynamics may widen the dab: a widest value of 100 with dynamicwidth 1 is judged as 200.
    return widest * (1 + std::abs(brush.dynamicwidth())) <= kMaxDabWidth && isWithin(brush.minwidth(), kMaxDabWidth);
}

bool isValidAction(const Any &action, QSize canvasSize)
{
    // An action of a kind in none of these lists passes. Envelopes are not opened, so the rules
    // take effect on a bare action only. A new kind needs an isValid() overload above the
    // definition of holdsValid() and a place in a list.
    return isValidIfOneOf<DrawLine, PaintPotAction, ScaleAction>(action, canvasSize)
           && isValidIfOneOf<AddLayerAction, CopyLayerAction, DeleteLayerAction, ClearLayerAction, ReorderLayerAction,
                             MergeLayerDownAction, ClipMaskAction, ChangeLayerOpacityAction,
                             ChangeLayerBlendModelAction, HideShowAction, LockLayerAlphaAction, ModifyLayerNameAct,
                             FlipAction, FilterAction, ChangeCanvasSize>(action, canvasSize)
           && isValidIfOneOf<AddFrameAction, DeleteFrameAction, DeleteFrameActions, CopyFramesAction,
                             LayerToFrameAction, LayerVisibleInAllFramesAction>(action, canvasSize)
           && isValidIfOneOf<PlacePhotoAction, PlacePhotoActionV2, PlacePhotoActionV3, DeformationAction,
                             LayerSelectionDeformation, LayerSelectionMove, LayerSelectionMoveV2>(action, canvasSize);
}
