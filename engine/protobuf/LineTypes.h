#pragma once

#include "engine/protobuf/DrawModel.pb.h"

/// Whether a DrawLine.LineType fills the polygon of its points instead of only painting along them.
constexpr bool isLeafPen(int lineType)
{
    return lineType == DrawLine::SALIXLEAF || lineType == DrawLine::SALIXLEAF_SOLID;
}

/// Whether a recorded line of that type is an outline between its first and its last point.
constexpr bool isShape(int lineType)
{
    return lineType != DrawLine::NORMAL && !isLeafPen(lineType);
}
