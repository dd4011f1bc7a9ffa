/*
 * Lists the pictures that a sequence of actions refers to, by unwrapping each action and trying it
 * as each of four placement messages.
 */
#include "engine/storage/PlacedPictures.h"

#include "engine/protobuf/LayerAction.pb.h"

namespace {

// Placement must offer imagepath() and type(). An action that does not unpack as it adds nothing.
template <typename Placement>
void collect(const Any &action, std::vector<PlacedPicture> &pictures)
{
    if (const std::optional<Placement> placement = unpackMessage<Placement>(action))
        pictures.push_back({QString::fromStdString(placement->imagepath()), placement->type()});
}

} // namespace

std::vector<PlacedPicture> placedPictures(const ActionList &actions)
{
    std::vector<PlacedPicture> pictures;
    for (const Any &filed : actions) {
        const Any action = unwrapAction(filed).action;
        collect<DeformationAction>(action, pictures);
        collect<PlacePhotoActionV3>(action, pictures);
        collect<PlacePhotoActionV2>(action, pictures);
        collect<PlacePhotoAction>(action, pictures);
    }
    return pictures;
}
