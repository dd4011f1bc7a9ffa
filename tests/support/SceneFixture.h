#pragma once

#include "engine/render/CanvasScene.h"
#include "engine/render/LayerStack.h"
#include "tests/support/CanvasFixture.h"

/// A layer stack with its scene, set up as a canvas widget does for a painter alone, and a texture for a screen.
struct SceneFixture : CanvasFixture
{
    static constexpr QRgb Backdrop = 0xFFCACACC;

    SceneFixture(int width, int height, QSize widgetSize = {200, 150}, float devicePixelRatio = 1);

    /// Outside team mode the member draws into the scene's composite layer.
    MemberStroke &addMember(int key);
    /// On top of the member's layers, with one colour (not premultiplied) in a rectangle, by default everywhere.
    Layer *addLayer(QRgb color, std::optional<PixelRect> rect = std::nullopt, int key = 0);

    MemberStroke &member(int key = 0) { return *scene.memberStroke(key); }
    const LayerCanvas &picture() const { return *scene.compositeLayer->canvas(); }

    /// Paints a frame onto `screen`.
    void composite();
    /// The same with the whole canvas marked as changed.
    void compositeAll();

    CanvasScene scene;
    LayerStack stack;
    LayerCanvas screen;
};

/// Sets the pixels of a rectangle to a colour that is not premultiplied.
void paintRect(LayerCanvas &canvas, const PixelRect &rect, QRgb color);
