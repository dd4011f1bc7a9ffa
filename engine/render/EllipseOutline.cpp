#include "engine/render/EllipseOutline.h"

#include <algorithm>
#include <cmath>

namespace {

/// The midpoint algorithm's walk from (0, ry) to (rx, 0). `Number` is the precision in which values are kept: float
/// is what recorded ellipses were drawn with, and double holds whole numbers without overflowing.
template <typename Number>
std::vector<QPointF> quadrant(Number rx, Number ry, bool wholePixels)
{
    const double rx2 = Number(rx * rx);
    const double ry2 = Number(ry * ry);
    std::vector<QPointF> points;
    Number x = 0;
    Number y = ry;

    // While the outline is flatter than 45 degrees, x steps.
    const int lastStep = rx > 0 ? int(rx2 / std::sqrt(rx2 + ry2)) : 0;
    Number decision = Number(rx2 + 2 * ry2 - 2 * ry * rx2);
    for (int step = 0; step <= lastStep; ++step) {
        double growth = (2 * step + 3) * 2 * ry2;
        if (decision >= 0) {
            growth -= 4 * rx2 * (y - 1);
            // A very flat outline reaches the axis early, and has to stay on it.
            y = std::max<Number>(y - 1, 0);
        }
        decision = Number(decision + growth);
        x = Number(step + 1);
        points.emplace_back(x, y);
    }

    // From there on y steps.
    decision = Number(rx2 * (double(y) * y - y) + ry2 * (double(x) * x + x) - rx2 * ry2);
    while (y >= 0) {
        if (wholePixels)
            points.emplace_back(x, y);
        y -= 1;
        double growth = -2 * rx2 * y - rx2;
        if (decision < 0) {
            x += 1;
            growth += 2 * ry2 * x + 2 * ry2;
        }
        decision = Number(decision + growth);
        if (!wholePixels)
            points.emplace_back(x, y);
    }
    return points;
}

} // namespace

std::vector<QPointF> ellipseOutline(QPointF corner, QPointF opposite, bool wholePixels)
{
    const auto half = [wholePixels](double length) {
        const float exact = float(length) / 2;
        return wholePixels ? std::trunc(exact) : exact;
    };
    const QPointF center(half(corner.x() + opposite.x()), half(corner.y() + opposite.y()));
    const float rx = half(std::abs(corner.x() - opposite.x()));
    const float ry = half(std::abs(corner.y() - opposite.y()));

    std::vector<QPointF> arc = wholePixels ? quadrant<double>(rx, ry, true) : quadrant<float>(rx, ry, false);
    std::vector<QPointF> outline;
    outline.reserve(4 * arc.size());
    for (const QPointF sign : {QPointF(1, 1), QPointF(1, -1), QPointF(-1, -1), QPointF(-1, 1)}) {
        for (const QPointF &offset : arc)
            outline.push_back(center + QPointF(sign.x() * offset.x(), sign.y() * offset.y()));
        std::reverse(arc.begin(), arc.end());
    }
    return outline;
}
