#pragma once

#include <QPointF>

#include <vector>

/// Control points in canvas pixels.
using PointList = std::vector<QPointF>;

/// One entry of the undo and redo lists that a running deformation keeps.
struct DeformationStep
{
    PointList before;
    PointList after;
    /// The step mirrored the image instead of moving control points.
    bool isFlip = false;
    /// For a flip: left to right rather than top to bottom.
    bool axisFlag = false;
};
