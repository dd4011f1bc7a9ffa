#include "engine/render/StrokeBuilder.h"

#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/EllipseOutline.h"

#include <algorithm>
#include <cmath>

namespace {

/// A damaged or hostile record must not make the builder lay samples without end.
bool isSaneLength(double length)
{
    constexpr double longest = 1 << 20;
    return length <= longest;
}

float clampedPressure(float pressure)
{
    return std::clamp(pressure, 0.0f, StrokeBuilder::FullPressure);
}

bool coincide(const StrokePoint &a, const StrokePoint &b)
{
    return qFuzzyCompare(a.x, b.x) && qFuzzyCompare(a.y, b.y);
}

double lengthOf(double dx, double dy)
{
    return std::sqrt(dx * dx + dy * dy);
}

double mix(double from, double to, double t)
{
    return (1 - t) * from + t * to;
}

/// One coordinate of a quadratic curve.
struct CurveAxis
{
    float start;
    float control;
    float end;

    double at(double t) const { return (1 - t) * (1 - t) * start + 2 * t * (1 - t) * control + t * t * end; }
    double slopeAt(double t) const { return (2 * control - 2 * start) + (2 * start - 4 * control + 2 * end) * t; }
};

/// Finds the curve parameters of samples that lie at growing distances along a curve, by a stroke version's rules.
class CurveWalker
{
public:
    CurveWalker(const CurveAxis &x, const CurveAxis &y, int version)
        : m_x(x)
        , m_y(y)
        , m_version(version)
    {
        float sum = 0;
        for (int i = 0; i < Steps; ++i) {
            const double from = double(i) / Steps;
            const double to = double(i + 1) / Steps;
            sum = float(sum + lengthOf(x.at(to) - x.at(from), y.at(to) - y.at(from)));
        }
        m_length = sum;
    }

    double length() const { return m_length; }
    /// The walk has run past the curve's end, and no further sample belongs to it.
    bool isFinished() const { return m_finished; }

    double advanceTo(double distance)
    {
        const double step = (distance - m_distance) / Steps;
        m_distance = distance;
        if (m_version < FirstArcLengthVersion)
            return distance / m_length;

        if (!integrate(step)) {
            // The curve turns back on itself and stands still here.
            m_t = m_version < FirstCuspVersion ? 1 : distance / m_length;
        }
        if (m_version >= FirstBoundedVersion && m_t > 1) {
            m_finished = true;
            m_t = 1;
        }
        return m_t;
    }

private:
    static constexpr int Steps = 10;
    static constexpr int FirstArcLengthVersion = 2;
    static constexpr int FirstBoundedVersion = 5;
    static constexpr int FirstCuspVersion = 6;

    bool integrate(double step)
    {
        for (int i = 0; i < Steps; ++i) {
            const double speed = lengthOf(m_x.slopeAt(m_t), m_y.slopeAt(m_t));
            if (speed <= 1e-12)
                return false;
            m_t += step / speed;
        }
        return true;
    }

    CurveAxis m_x;
    CurveAxis m_y;
    int m_version;
    double m_length = 0;
    double m_distance = 0;
    double m_t = 0;
    bool m_finished = false;
};

} // namespace

void StrokeBuilder::reset()
{
    m_points.clear();
    m_carry = 0;
    m_finished = false;
    m_progress = {};
    m_textureOffset = 0;
    m_stage = FinalStage;
    m_lineType = DrawLine::NORMAL;
}

void StrokeBuilder::setSeed(int seed, bool useTextureOffset)
{
    m_seed = seed;
    m_random.setSeed(quint32(seed));
    m_textureOffset = useTextureOffset ? m_random.nextFloat() : 0;
}

void StrokeBuilder::restart(bool reseed)
{
    if (reseed)
        m_random.setSeed(quint32(m_seed));
    m_progress = {};
}

void StrokeBuilder::setStartPoint(float x, float y, float pressure, int stage)
{
    m_stage = stage;
    if (stage == FinalStage)
        m_last = {x, y, clampedPressure(pressure)};
    else
        m_anchor = {x, y};
}

void StrokeBuilder::addPoint(float x, float y, float pressure)
{
    addStraight({x, y, pressure});
}

void StrokeBuilder::addCurve(float controlX, float controlY, float endX, float endY, float pressure, int version)
{
    if (endsAt(endX, endY)) {
        addPoint(endX, endY, pressure);
        return;
    }

    const StrokePoint start = m_last;
    const CurveAxis x{start.x, controlX, endX};
    const CurveAxis y{start.y, controlY, endY};
    CurveWalker walker(x, y, version);
    if (!isSaneLength(walker.length()))
        return;

    m_last = {endX, endY, clampedPressure(pressure)};
    double distance = Spacing - m_carry;
    for (; distance <= walker.length(); distance += Spacing) {
        if (walker.isFinished())
            continue;
        const double t = walker.advanceTo(distance);
        appendPoint(float(x.at(t)), float(y.at(t)), float(mix(start.pressure, m_last.pressure, t)));
    }
    m_carry = walker.length() - (distance - Spacing);
}

void StrokeBuilder::addShapePoint(int brushVersion, int lineType, int stage, float x, float y)
{
    m_lineType = lineType;
    m_stage = stage;
    switch (stage == FinalStage ? lineType : DrawLine::NORMAL) {
    case DrawLine::LINE:
        addPoint(x, y);
        break;
    case DrawLine::RECTANGLE:
        addRectangle(x, y);
        break;
    case DrawLine::ELLIPSE:
        addEllipse(x, y, brushVersion);
        break;
    default:
        m_shapeEnd = {x, y};
    }
}

const StrokePoint *StrokeBuilder::pointAt(int index) const
{
    return index >= 0 && index < count() ? &m_points[index] : nullptr;
}

double StrokeBuilder::directionAt(int index) const
{
    const auto direction = [](const StrokePoint &from, const StrokePoint &to) {
        return std::atan2(double(to.y) - from.y, double(to.x) - from.x);
    };
    if (index > 0)
        return direction(m_points[index - 1], m_points[index]);
    return count() > 1 ? direction(m_points[0], m_points[1]) : 0;
}

bool StrokeBuilder::endsAt(float x, float y) const
{
    return coincide({x, y}, m_last);
}

void StrokeBuilder::addStraight(const StrokePoint &to)
{
    if (endsAt(to.x, to.y)) {
        m_points.push_back(to);
        return;
    }

    const StrokePoint from = m_last;
    const double length = lengthOf(double(to.x) - from.x, double(to.y) - from.y);
    if (!isSaneLength(length))
        return;

    m_last = {to.x, to.y, clampedPressure(to.pressure)};
    double distance = Spacing - m_carry;
    for (; distance <= length; distance += Spacing) {
        const double t = distance / length;
        appendPoint(float(mix(from.x, to.x, t)), float(mix(from.y, to.y, t)),
                    float(mix(from.pressure, m_last.pressure, t)));
    }
    m_carry = length - (distance - Spacing);
}

void StrokeBuilder::addRectangle(float x, float y)
{
    if (endsAt(x, y))
        return;

    const StrokePoint start = m_last;
    addStraight({x, start.y, FullPressure});
    addStraight({x, y, FullPressure});
    addStraight({start.x, y, FullPressure});
    addStraight({start.x, start.y, FullPressure});
}

void StrokeBuilder::addEllipse(float x, float y, int brushVersion)
{
    if (endsAt(x, y) || !isSaneLength(lengthOf(x - m_last.x, y - m_last.y)))
        return;

    constexpr int lastWholePixelVersion = 2;
    for (const QPointF &point : ellipseOutline({m_last.x, m_last.y}, {x, y}, brushVersion <= lastWholePixelVersion))
        appendPoint(float(point.x()), float(point.y()), FullPressure);
}
