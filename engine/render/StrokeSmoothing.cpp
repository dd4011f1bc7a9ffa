#include "engine/render/StrokeSmoothing.h"

#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/PolynomialFit.h"

#include <algorithm>

namespace {

constexpr int MaxDegree = 10;

/// Fits the raw points within `level` of `centre` and writes the fitted points from `centre` to `last`.
void fitWindow(DrawLine &smoothed, const DrawLine &raw, int centre, int level, int last)
{
    const int first = centre - level;
    std::vector<double> xs;
    std::vector<double> ys;
    for (int i = first; i <= centre + level; ++i) {
        xs.push_back(raw.points(i).x());
        ys.push_back(raw.points(i).y());
    }
    const int degree = std::min(level, MaxDegree);
    xs = PolynomialFit::smooth(xs, level, degree);
    ys = PolynomialFit::smooth(ys, level, degree);
    for (int i = centre; i <= last; ++i) {
        smoothed.mutable_points(i)->set_x(float(xs[i - first]));
        smoothed.mutable_points(i)->set_y(float(ys[i - first]));
    }
}

} // namespace

int smoothStrokeTail(bool final, int level, DrawLine &smoothed, const DrawLine &raw)
{
    const int count = raw.points_size();
    if (level < 1 || level > (count - 1) / 2 || smoothed.points_size() < count)
        return -1;

    // The stabiliser starts with the fourth point, so the second would never be the centre of a window.
    if (count == 4)
        fitWindow(smoothed, raw, 1, 1, 1);

    const int centre = count - level - 1;
    fitWindow(smoothed, raw, centre, level, final ? count - 1 : centre);
    return centre;
}
