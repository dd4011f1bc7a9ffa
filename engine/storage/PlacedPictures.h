#pragma once

#include "engine/protobuf/ActionPacking.h"

#include <QString>

#include <vector>

/// What an action says about the picture that it places or warps.
struct PlacedPicture
{
    QString fileName; ///< in the draft's photos folder, as recorded: check it before making a path of it
    int type = PlacementSource::Picture;
};

/// In the order of the actions, repeats included.
std::vector<PlacedPicture> placedPictures(const ActionList &actions);
