#include "tests/support/SampleStroke.h"

#include "engine/render/StrokeBuilder.h"

#include <QtMath>

Brush plainBrush(float width)
{
    Brush brush;
    brush.set_ver(8);
    brush.set_color(int(0xFF000000));
    brush.set_width(width);
    brush.set_smallwidth(width);
    brush.set_maxwidth(5000);
    brush.set_alpha(1);
    brush.set_smallalpha(1);
    brush.set_brushflow(1);
    brush.set_smallbrushflow(1);
    brush.set_spacing(0.08f);
    brush.set_roundness(1);
    brush.set_hardness(1);
    brush.set_texscale(1);
    brush.set_contrast(100);
    brush.set_depth(100);
    return brush;
}

Brush jitteryBrush(float width)
{
    Brush brush = plainBrush(width);
    brush.set_supportpressure(true);
    brush.set_smallwidth(width / 4);
    brush.set_dynamicwidth(0.3f);
    brush.set_brushflow(0.7f);
    brush.set_smallbrushflow(0.2f);
    brush.set_dynamicbrushflow(0.25f);
    brush.set_smallalpha(0.5f);
    brush.set_dynamicalpha(0.1f);
    brush.set_rotation(20);
    brush.set_dynamicrot(15);
    brush.set_rotflowfinger(true);
    brush.set_roundness(0.5f);
    brush.set_hardness(0.6f);
    brush.set_spacing(0.6f);
    brush.set_dynamicspa(0.3f);
    brush.set_usetexoffset(true);
    return brush;
}

void layWave(StrokeBuilder &builder, int seed, const QRectF &area, int waves, int segments,
             const std::function<void()> &afterMove)
{
    const auto pointAt = [&](int index) {
        const double t = double(index) / segments;
        return StrokePoint{float(area.left() + t * area.width()),
                           float(area.center().y() + area.height() / 2 * qSin(2 * M_PI * waves * t)),
                           float(20 + 80 * qSin(M_PI * t))};
    };

    builder.reset();
    builder.setSeed(seed, true);
    StrokePoint previous = pointAt(0);
    builder.setStartPoint(previous.x, previous.y, previous.pressure);
    for (int i = 1; i <= segments; ++i) {
        const StrokePoint point = pointAt(i);
        builder.addCurve(previous.x, previous.y, (previous.x + point.x) / 2, (previous.y + point.y) / 2, point.pressure,
                         6);
        afterMove();
        previous = point;
    }
}
