#pragma once

#include "engine/render/ImgDeformation.h"

/// Eight handles: the corners scale the image along its own axes, the edge handles one axis, two corners turn it. The
/// image stays a parallelogram.
class FreeImgDeformation : public ImgDeformation
{
public:
    using ImgDeformation::ImgDeformation;

protected:
    void initPoints(const DeformationParams &params) override;
    int initTexCoords(const DeformationParams &params) override;
    void dragHandle(float x, float y, float dx, float dy) override;
    void updateMesh() override;
    bool meshMatrix(QMatrix4x4 &matrix) override;
    void mirrorPoints(bool horizontal) override;
    float pivotX() const override;
    float pivotY() const override;

    /// Fills the eight points and their handle kinds from the content rectangle.
    void initEightPoints(const DeformationParams &params, bool common);
    /// The projective matrix of the corners 0, 2, 4, 6; the edge points move to the images of the edges' midpoints.
    bool cornerMatrix(QMatrix4x4 &matrix);
};
