/*
 * Gives the scene its lookups and the special members of its structs, which own their surfaces
 * through smart pointers.
 */
#include "engine/render/CanvasScene.h"

#include "engine/render/Backgrounds.h"
#include "engine/render/Layer.h"
#include "engine/render/PictureTileCache.h"

#include <utility>

// Defined here because the header only forward-declares LayerCanvas, and unique_ptr needs the
// complete type to delete it.
MemberStroke::MemberStroke() = default;
MemberStroke::~MemberStroke() = default;

MemberLabel::MemberLabel() = default;
MemberLabel::~MemberLabel() = default;

CanvasScene::CanvasScene() = default;
CanvasScene::~CanvasScene() = default;

MemberStroke *CanvasScene::memberStroke(int key)
{
    return const_cast<MemberStroke *>(std::as_const(*this).memberStroke(key));
}

const MemberStroke *CanvasScene::memberStroke(int key) const
{
    // Uses find() rather than operator[], which would add an empty stroke for an unknown key.
    const auto found = memberStrokes.find(key);
    return found == memberStrokes.end() ? nullptr : &found->second;
}

QRgb CanvasScene::paper() const
{
    return backgroundVisible ? backgroundColor : Transparent;
}
