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
/// Beyond the texture size of any graphics device.
constexpr int kMaxCanvasSide = 65536;

bool isOpacity(float value)
{
    return value >= 0 && value <= 1;
}

bool isCanvasSide(int extent)
{
    return extent > 0 && extent <= kMaxCanvasSide;
}

bool isValid(const DrawLine &line, QSize)
{
    if (line.points().empty() || !isValidLayerId(line.layerid()))
        return false;
    double length = 0;
    const DrawPoint *previous = &line.points(0);
    for (const DrawPoint &point : line.points()) {
        // Written so that NaN fails.
        if (!(std::abs(point.x()) <= kMaxStrokeReach && std::abs(point.y()) <= kMaxStrokeReach
              && std::isfinite(point.pressure())))
            return false;
        length += std::hypot(point.x() - previous->x(), point.y() - previous->y());
        previous = &point;
    }
    return length <= kMaxStrokeReach;
}

bool isValid(const PaintPotAction &fill, QSize canvas)
{
    return isValidLayerId(fill.layerid()) && clampedFill(fill, canvas);
}

bool isValid(const CopyLayerAction &copy, QSize)
{
    return isValidLayerId(copy.layerid()) && isValidLayerId(copy.srclayerid());
}

bool isValid(const ChangeLayerOpacityAction &change, QSize)
{
    return isValidLayerId(change.layerid()) && isOpacity(change.opacity());
}

bool isValid(const FilterAction &filter, QSize)
{
    return isValidLayerId(filter.layerid()) && filterParams(filter.type(), filter.params());
}

bool isValid(const ChangeCanvasSize &change, QSize)
{
    if (!isCanvasSide(change.newwidth()) || !isCanvasSide(change.newheight()))
        return false;
    return change.image()
           || (isRangeInside(change.srcstartx(), change.imgwidth(), change.oldwidth())
               && isRangeInside(change.srcstarty(), change.imgheight(), change.oldheight())
               && isRangeInside(change.dststartx(), change.imgwidth(), change.newwidth())
               && isRangeInside(change.dststarty(), change.imgheight(), change.newheight()));
}

template <typename Placement>
bool isValidPlacement(const Placement &placement)
{
    return isValidLayerId(placement.layerid()) && hasFiniteFloats(placement)
           && (!isPictureSource(placement.type()) || isSafeFileName(placement.imagepath()));
}

/// Without an id the new layer gets a fresh one.
template <typename Placement>
bool hasValidNewLayer(const Placement &placement)
{
    return !placement.newlayer() || placement.newlayerid().empty() || isValidLayerId(placement.newlayerid());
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

bool isValid(const DeformationAction &warp, QSize)
{
    constexpr int controlPoints[PhotoDeformationType_ARRAYSIZE] = {4, 8, 8, 16};
    const DeformationParams &params = warp.deforparams();
    return isValidPlacement(warp) && hasValidNewLayer(warp) && hasFiniteFloats(params)
           && PhotoDeformationType_IsValid(params.type()) && warp.points_size() == controlPoints[params.type()]
           && std::all_of(warp.points().begin(), warp.points().end(), hasFiniteFloats);
}

// Defined below, where it sees every overload of isValid().
template <typename Action>
bool holdsValid(const Any &any, QSize canvas);

bool areValidStrokes(const ActionList &strokes, QSize canvas)
{
    return std::all_of(strokes.begin(), strokes.end(),
                       [&](const Any &stroke) { return holdsValid<DrawLine>(stroke, canvas); });
}

bool isValid(const LayerSelectionDeformation &move, QSize canvas)
{
    return areValidStrokes(move.allactions(), canvas) && isValid(move.moveparams(), canvas);
}

bool isValid(const LayerSelectionMove &move, QSize canvas)
{
    return areValidStrokes(move.allactions(), canvas) && holdsValid<PlacePhotoActionV2>(move.moveparams(), canvas);
}

bool isValid(const LayerSelectionMoveV2 &move, QSize canvas)
{
    return areValidStrokes(move.allactions(), canvas) && holdsValid<PlacePhotoActionV3>(move.moveparams(), canvas);
}

template <typename Action>
bool holdsValid(const Any &any, QSize canvas)
{
    const std::optional<Action> action = unpackMessage<Action>(any);
    return action && isValid(*action, canvas);
}

/// For the kinds that make their layer when it is missing and carry nothing else to check.
template <typename Action>
bool namesValidLayer(const Any &any)
{
    const std::optional<Action> action = unpackMessage<Action>(any);
    return action && isValidLayerId(action->layerid());
}

template <typename... Kinds>
bool isValidIfOneOf(const Any &action, QSize canvas)
{
    return ((!action.Is<Kinds>() || holdsValid<Kinds>(action, canvas)) && ...);
}

template <typename... Kinds>
bool namesValidLayerIfOneOf(const Any &action)
{
    return ((!action.Is<Kinds>() || namesValidLayer<Kinds>(action)) && ...);
}

} // namespace

bool isValidLayerId(const std::string &id)
{
    return !id.empty() && id.size() <= kMaxLayerIdLength
           && id.find_first_not_of("0123456789abcdefABCDEF-") == std::string::npos;
}

bool isSafeFileName(const std::string &name)
{
    using namespace std::string_literals;
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\\0"s) == std::string::npos;
}

void clearUnsafeBrushImages(Brush &brush)
{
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
    const QByteArrayList names = QByteArray::fromStdString(path).split('/');
    return std::all_of(names.begin(), names.end(),
                       [](const QByteArray &name) { return isSafeFileName(name.toStdString()); });
}

bool isSafeContainerPath(const std::string &path)
{
    return !path.empty() && path.front() == '/' && isSafeRelativePath(path.substr(1));
}

bool hasFiniteFloats(const google::protobuf::Message &message)
{
    const google::protobuf::Descriptor *type = message.GetDescriptor();
    for (int index = 0; index < type->field_count(); ++index) {
        const google::protobuf::FieldDescriptor *field = type->field(index);
        if (field->type() == field->TYPE_FLOAT && !std::isfinite(message.GetReflection()->GetFloat(message, field)))
            return false;
    }
    return true;
}

bool isValidAction(const Any &action, QSize canvasSize)
{
    return namesValidLayerIfOneOf<AddLayerAction, ClearLayerAction, ChangeLayerBlendModelAction>(action)
           && isValidIfOneOf<DrawLine, PaintPotAction, CopyLayerAction, ChangeLayerOpacityAction, FilterAction,
                             ChangeCanvasSize, PlacePhotoAction, PlacePhotoActionV2, PlacePhotoActionV3,
                             DeformationAction, LayerSelectionDeformation, LayerSelectionMove, LayerSelectionMoveV2>(
               action, canvasSize);
}
