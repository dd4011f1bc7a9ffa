#pragma once

#include "engine/protobuf/ClipChanges.h"
#include "engine/protobuf/LayerAction.pb.h"

#include <string>
#include <vector>

// A clipping group is a run of neighbouring layers with one group id of 1 or more: a MASK_BOTTOM base, any number of
// MASK_MIDDLE layers and one MASK_TOP layer. Every other layer is Mask_NONE with group 0. The functions here work out
// what a layer command has to change for that to stay true; they change no layer themselves.

/// One layer's part in the clipping groups.
struct ClipRole
{
    std::string layerId;
    LayerInfo::ClipMaskType type = LayerInfo::Mask_NONE;
    int group = 0;
};

/// The layers of one member, bottom first.
using ClipRoles = std::vector<ClipRole>;

namespace ClipGroups {

/// Clips the layer at `index`, which is not the bottom one, to the layer below it.
ClipChanges clip(ClipRoles roles, int index);

/// Releases the layer at `index`, which is not the bottom one, and the layers of its group above it.
ClipChanges release(ClipRoles roles, int index);

/// `roles` already holds the copy, directly above its source and in the same role. Copies of version 0 cut the group
/// off above them.
ClipChanges afterCopy(ClipRoles roles, int sourceIndex, int version);

/// `roles` still holds the layer that is about to go.
ClipChanges forRemoval(ClipRoles roles, int index);

/// `roles` is in the new order.
ClipChanges afterMove(ClipRoles roles, int from, int to);

} // namespace ClipGroups
