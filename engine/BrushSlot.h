#pragma once

#include "engine/protobuf/BrushModel.pb.h"

#include <array>
#include <memory>

// A slot holds one brush of the library four times: as pen and as eraser, each as edited and as its default.

/// The built-in package that holds the default pen and the default eraser.
inline constexpr char DefaultBrushPackageId[] = "_kHzuHtXQMCAIAVdCUj7RQ";

/// Turns the brush into its eraser variant and returns it.
Brush *makeEraserBrush(Brush *brush);

std::unique_ptr<BrushSuper> makeBrushSlot(const Brush &working, const Brush &defaults);

/// A missing variant is created empty.
Brush *brushVariant(BrushSuper &slot, bool eraser, bool defaultCopy);
std::array<Brush *, 4> brushVariants(BrushSuper &slot);

inline bool isBuiltInSlot(const BrushSuper &slot)
{
    return slot.brush().buildin();
}
