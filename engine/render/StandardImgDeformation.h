#pragma once

#include "engine/render/ImgDeformation.h"

/// Keeps the image a rectangle: two opposite corners scale it uniformly about its centre, the other two turn it.
class StandardImgDeformation : public ImgDeformation
{
public:
    using ImgDeformation::ImgDeformation;

    void press(float x, float y) override;
    float scaleHint() const override;

protected:
    void initPoints(const DeformationParams &params) override;
    int initTexCoords(const DeformationParams &params) override;
    void dragHandle(float x, float y, float dx, float dy) override;
    void updateMesh() override;
    bool meshMatrix(QMatrix4x4 &matrix) override;
    void mirrorPoints(bool horizontal) override;
    float pivotX() const override;
    float pivotY() const override;

private:
    float m_centreX = 0;
    float m_centreY = 0;
    /// From the first corner to the second about the centre, in radians.
    float m_cornerAngle = 0;
    float m_scaleX = 1;
    float m_scaleY = 1;
    bool m_scaleCaptured = false;
    float m_initialScaleX = 1;
    float m_initialScaleY = 1;
};
