/*
 * Tests nearness per axis, so the accepted area is a square.
 */
#include "engine/render/DeformPoint.h"

#include <cmath>

bool DeformPoint::isNear(double otherX, double otherY) const
{
    constexpr double Tolerance = 0.00001;
    return std::abs(x - otherX) < Tolerance && std::abs(y - otherY) < Tolerance;
}
