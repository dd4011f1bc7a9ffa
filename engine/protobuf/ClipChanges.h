#pragma once

#include <google/protobuf/repeated_ptr_field.h>

class ClipMaskAction_ClipMaskLayerInfo;

/// What an action changed in the clipping groups, in the order in which the changes were made.
using ClipChanges = google::protobuf::RepeatedPtrField<ClipMaskAction_ClipMaskLayerInfo>;
