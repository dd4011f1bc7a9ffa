#pragma once

#include "engine/render/PixelRect.h"

class RenderTarget;

/// What the compositor needs of a running transform or warp.
class DeformationPreview
{
public:
    virtual ~DeformationPreview() = default;

    /// Replaces the content of `target` by the deformed `source`.
    virtual void render(int width, int height, RenderTarget *target, RenderTarget *source) = 0;

    /// The canvas pixels that the deformed image covers; empty when there are none.
    virtual PixelRect currentBounds() const = 0;

    /// Draws the outline and the handles into the bound framebuffer.
    virtual void drawHandles() = 0;
};
