#pragma once

#include "engine/protobuf/BrushModel.pb.h"

#include <QString>

#include <memory>
#include <vector>

/// One package of the brush library.
struct BrushPackageEntry
{
    QString id;
    /// The folder of a built-in package in the resource bundle; empty for the user's packages.
    QString folderName;
    QString name;
    int ver = 1;
    bool buildin = false;
    /// The brush slots in display order.
    std::vector<std::unique_ptr<BrushSuper>> brushes;
};
