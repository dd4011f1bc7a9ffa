#pragma once

/// Where the canvas lies in its widget. Steps, ranges and values are scroll-bar units of widget pixels.
struct CanvasTransformInfo
{
    int horizontalPageStep = 0;
    int horizontalRange = 0;
    int horizontalValue = 0;
    int verticalPageStep = 0;
    int verticalRange = 0;
    int verticalValue = 0;
    float zoom = 1;
    float rotation = 0; ///< in degrees
};

/// Listens to the pans, zooms and rotations of a canvas.
class NotifyCanvasTransform
{
public:
    virtual ~NotifyCanvasTransform() = default;

    virtual void canvasTransformChanged(const CanvasTransformInfo &info) = 0;
};
