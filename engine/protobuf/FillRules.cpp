/*
 * Settles where a fill runs on a given canvas and re-expresses its seed relative to that place, or
 * reports none.
 */
#include "engine/protobuf/FillRules.h"

#include "engine/protobuf/LayerAction.pb.h"

#include <algorithm>

std::optional<PaintPotAction> clampedFill(const PaintPotAction &fill, QSize canvas)
{
    const bool inRegion = fill.ver() >= RegionFillVersion;
    PaintPotAction clamped = fill;
    clamped.set_minx(inRegion ? std::max(fill.minx(), 0) : 0);
    clamped.set_miny(inRegion ? std::max(fill.miny(), 0) : 0);
    clamped.set_maxx(inRegion ? std::min(fill.maxx(), canvas.width()) : canvas.width());
    clamped.set_maxy(inRegion ? std::min(fill.maxy(), canvas.height()) : canvas.height());

    // A region fill's seed counts from its recorded corner: with minx -10 and x 15 it lies at
    // canvas 5, and against the cut corner 0 it is stored as 5.
    const double x = double(fill.x()) + (inRegion ? fill.minx() : 0);
    const double y = double(fill.y()) + (inRegion ? fill.miny() : 0);
    if (!(x >= clamped.minx() && x < clamped.maxx() && y >= clamped.miny() && y < clamped.maxy()))
        return std::nullopt;
    clamped.set_x(float(x - clamped.minx()));
    clamped.set_y(float(y - clamped.miny()));
    return clamped;
}
