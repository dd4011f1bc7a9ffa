#include "engine/render/StrokeBuilder.h"

#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/EllipseOutline.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/// The length of a curve, as ten chords summed in single precision.
double curveLength(const CurveAxis &x, const CurveAxis &y)
{
    constexpr int chords = 10;
    float sum = 0;
    for (int i = 0; i < chords; ++i) {
        const double from = double(i) / chords;
        const double to = double(i + 1) / chords;
        sum = float(sum + lengthOf(x.at(to) - x.at(from), y.at(to) - y.at(from)));
    }
    return sum;
}

// How a stroke version finds the curve parameters of samples at growing distances along a curve.
constexpr int FirstArcLengthVersion = 2; ///< before it, the parameter grows with the distance
constexpr int FirstBoundedVersion = 5; ///< from it, the walk stops at the curve's end
constexpr int FirstCuspVersion = 6; ///< from it, a curve standing still goes on by distance instead of to its end
/// The step from one sample to the next is integrated by the curve's speed in this many parts.
constexpr int WalkSteps = 10;

/// Curves walked side by side, one lane each: each sample of a curve depends on the one before, so that a curve on
/// its own waits for every square root and division in turn, while the lanes' do not wait for one another.
template <int Lanes>
struct LaneWalk
{
    double t[Lanes];
    // The speed along an axis is slope0 + slope1 * t, in the same single precision terms as CurveAxis::slopeAt.
    double slopeX0[Lanes];
    double slopeX1[Lanes];
    double slopeY0[Lanes];
    double slopeY1[Lanes];
    double step[Lanes]; ///< the distance to the next sample, in parts
    bool standsStill[Lanes];

    /// Moves every lane's parameter to its next sample. Where a curve's speed is nil at a part, it stands still:
    /// its parameter is then set anew, whatever the later parts made of it.
    void advance()
    {
#if defined(__SSE2__)
        if constexpr (Lanes % 2 == 0) {
            constexpr int pairs = Lanes / 2;
            __m128d time[pairs], still[pairs];
            for (int p = 0; p < pairs; ++p) {
                time[p] = _mm_loadu_pd(t + 2 * p);
                still[p] = _mm_setzero_pd();
            }
            const __m128d nil = _mm_set1_pd(1e-12);
            for (int i = 0; i < WalkSteps; ++i) {
                for (int p = 0; p < pairs; ++p) {
                    const __m128d x =
                        _mm_add_pd(_mm_loadu_pd(slopeX0 + 2 * p), _mm_mul_pd(_mm_loadu_pd(slopeX1 + 2 * p), time[p]));
                    const __m128d y =
                        _mm_add_pd(_mm_loadu_pd(slopeY0 + 2 * p), _mm_mul_pd(_mm_loadu_pd(slopeY1 + 2 * p), time[p]));
                    const __m128d speed = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)));
                    still[p] = _mm_or_pd(still[p], _mm_cmple_pd(speed, nil));
                    time[p] = _mm_add_pd(time[p], _mm_div_pd(_mm_loadu_pd(step + 2 * p), speed));
                }
            }
            for (int p = 0; p < pairs; ++p) {
                _mm_storeu_pd(t + 2 * p, time[p]);
                const int mask = _mm_movemask_pd(still[p]);
                standsStill[2 * p] = mask & 1;
                standsStill[2 * p + 1] = mask & 2;
            }
            return;
        }
#endif
        for (int l = 0; l < Lanes; ++l)
            standsStill[l] = false;
        for (int i = 0; i < WalkSteps; ++i) {
            for (int l = 0; l < Lanes; ++l) {
                const double speed = lengthOf(slopeX0[l] + slopeX1[l] * t[l], slopeY0[l] + slopeY1[l] * t[l]);
                standsStill[l] = standsStill[l] || speed <= 1e-12;
                t[l] += step[l] / speed;
            }
        }
    }
};

} // namespace

template <int Lanes>
void StrokeBuilder::walkCurves(std::vector<PendingCurve> &curves, std::vector<StrokePoint> &points)
{
    LaneWalk<Lanes> walk;
    PendingCurve *curve[Lanes];
    CurveAxis x[Lanes], y[Lanes];
    double distance[Lanes], previous[Lanes];
    int sample[Lanes];
    size_t next = 0;
    const auto take = [&](int l) {
        curve[l] = next < curves.size() ? &curves[next++] : nullptr;
        if (!curve[l]) {
            // An idle lane goes on walking, where it costs nothing and harms nobody.
            walk.slopeX0[l] = walk.slopeY0[l] = 1;
            walk.slopeX1[l] = walk.slopeY1[l] = 0;
            walk.t[l] = 0;
            distance[l] = previous[l] = 0;
            return;
        }
        const PendingCurve &taken = *curve[l];
        x[l] = {taken.startX, taken.controlX, taken.endX};
        y[l] = {taken.startY, taken.controlY, taken.endY};
        walk.slopeX0[l] = 2 * x[l].control - 2 * x[l].start;
        walk.slopeX1[l] = 2 * x[l].start - 4 * x[l].control + 2 * x[l].end;
        walk.slopeY0[l] = 2 * y[l].control - 2 * y[l].start;
        walk.slopeY1[l] = 2 * y[l].start - 4 * y[l].control + 2 * y[l].end;
        walk.t[l] = 0;
        distance[l] = taken.firstDistance;
        previous[l] = 0;
        sample[l] = 0;
    };
    for (int l = 0; l < Lanes; ++l)
        take(l);

    for (;;) {
        bool walking = false;
        for (int l = 0; l < Lanes; ++l) {
            walking = walking || curve[l];
            walk.step[l] = (distance[l] - previous[l]) / WalkSteps;
            previous[l] = distance[l];
        }
        if (!walking)
            break;
        walk.advance();

        for (int l = 0; l < Lanes; ++l) {
            if (!curve[l])
                continue;
            PendingCurve &walked = *curve[l];
            bool finished = false;
            double t = distance[l] / walked.length;
            if (walked.version >= FirstArcLengthVersion) {
                if (walk.standsStill[l]) {
                    // The curve turns back on itself and stands still here.
                    walk.t[l] = walked.version < FirstCuspVersion ? 1 : t;
                }
                if (walked.version >= FirstBoundedVersion && walk.t[l] > 1) {
                    finished = true;
                    walk.t[l] = 1;
                }
                t = walk.t[l];
            }
            points[walked.offset + size_t(sample[l])] = {float(x[l].at(t)), float(y[l].at(t)),
                                                         float(mix(walked.startPressure, walked.endPressure, t))};
            ++walked.laid;
            distance[l] += Spacing;
            if (finished || ++sample[l] == walked.samples)
                take(l);
        }
    }
}

void StrokeBuilder::layCurves() const
{
    size_t total = m_points.size();
    for (PendingCurve &curve : m_pendingCurves) {
        curve.offset = total;
        curve.laid = 0;
        total += size_t(curve.samples);
    }
    m_points.resize(total);

    // While a stroke is painted, the caller draws after every move and a lane of its own is quickest.
    if (m_pendingCurves.size() == 1)
        walkCurves<1>(m_pendingCurves, m_points);
    else
        walkCurves<8>(m_pendingCurves, m_points);

    // A curve that stopped at its end leaves room it did not need.
    size_t end = m_pendingCurves.front().offset;
    for (const PendingCurve &curve : m_pendingCurves) {
        if (end != curve.offset) {
            const auto from = m_points.begin() + std::ptrdiff_t(curve.offset);
            std::copy(from, from + curve.laid, m_points.begin() + std::ptrdiff_t(end));
        }
        end += size_t(curve.laid);
    }
    m_points.resize(end);
    m_pendingCurves.clear();
}

void StrokeBuilder::reset()
{
    m_points.clear();
    m_pendingCurves.clear();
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
    const double length = curveLength({start.x, controlX, endX}, {start.y, controlY, endY});
    if (!isSaneLength(length))
        return;

    // Where the samples fall along the curve, and so how far the last of them lies from its end, does not depend on
    // where they fall on the plane; that is left to layCurves().
    m_last = {endX, endY, clampedPressure(pressure)};
    const double first = Spacing - m_carry;
    double distance = first;
    int samples = 0;
    for (; distance <= length; distance += Spacing)
        ++samples;
    m_carry = length - (distance - Spacing);
    if (samples > 0) {
        m_pendingCurves.push_back({start.x, controlX, endX, start.y, controlY, endY, start.pressure, m_last.pressure,
                                   version, length, first, samples, 0, 0});
    }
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
    layPendingCurves();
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
        appendPoint(to.x, to.y, to.pressure);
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
