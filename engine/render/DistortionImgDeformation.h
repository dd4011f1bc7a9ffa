#pragma once

#include "engine/render/FreeImgDeformation.h"

/// The corners move freely, which distorts the image in perspective; an edge handle slides its edge along itself or
/// pushes it across, whichever the gesture starts with.
class DistortionImgDeformation : public FreeImgDeformation
{
public:
    using FreeImgDeformation::FreeImgDeformation;

    void release() override;
    /// The whole canvas: a distorted image may reach anywhere.
    PixelRect currentBounds() const override;

protected:
    void initPoints(const DeformationParams &params) override;
    void dragHandle(float x, float y, float dx, float dy) override;
    float pivotX() const override { return 0; }
    float pivotY() const override { return 0; }

private:
    /// -1 undecided, 0 across the edge, 1 along it; decided by the first movement of a gesture.
    int m_edgeAxis = -1;
};
