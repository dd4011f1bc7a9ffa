/*
 * Lays the same strokes with StrokeBuilder and with a plain reference, ReferenceLayer, and demands
 * the same samples down to the last bit. Each data row holds a stroke, a sampling version and a
 * reading interval; the test feeds the moves to both sides and compares count, samples and carry
 * at each reading. In the reference a move starts where the last accepted one ended and inherits
 * the distance walked since the last sample, so the result depends on the order of the moves. A
 * last test restarts a builder whose first curve has not been read.
 */
#include "engine/render/StrokeBuilder.h"
#include "tests/support/TestMain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

/// The builder's straight and curved sampling as it was written first, one sample after another, kept here word for
/// word so that a faster builder can be held to it bit for bit.
class ReferenceLayer
{
public:
    // Neither the points nor the carry are cleared here, so one layer serves one stroke.
    void setStartPoint(float x, float y, float pressure) { m_last = {x, y, clampedPressure(pressure)}; }

    // Walks the line from the last position and lays a sample at each whole pixel of travel,
    // counted across moves through the carry. The end point gets a sample only when the spacing
    // happens to land on it.
    void addPoint(float x, float y, float pressure)
    {
        const StrokePoint to{x, y, pressure};
        // A move that goes nowhere is a tap: it leaves one sample, its pressure not clamped, and
        // changes neither the position nor the carry.
        if (endsAt(to.x, to.y)) {
            points.push_back(to);
            return;
        }

        const StrokePoint from = m_last;
        const double length = lengthOf(double(to.x) - from.x, double(to.y) - from.y);
        if (!isSaneLength(length))
            return;

        // A refused move has returned before this line, so the next one still starts from the old
        // position.
        m_last = {to.x, to.y, clampedPressure(to.pressure)};
        double distance = Spacing - carry;
        for (; distance <= length; distance += Spacing) {
            const double t = distance / length;
            points.push_back({float(mix(from.x, to.x, t)), float(mix(from.y, to.y, t)),
                              float(mix(from.pressure, m_last.pressure, t))});
        }
        carry = length - (distance - Spacing);
    }

    // The same walk along a quadratic curve, where the walker turns distance into the curve
    // parameter. Pressure runs evenly with that parameter, not with the distance.
    void addCurve(float controlX, float controlY, float endX, float endY, float pressure, int version)
    {
        // A curve that ends where it starts becomes a tap, however far away its control point
        // lies.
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
        double distance = Spacing - carry;
        for (; distance <= walker.length(); distance += Spacing) {
            // Skips the sample but keeps counting the distance: leaving the loop here would make
            // the carry too large by the spacings not walked.
            if (walker.isFinished())
                continue;
            const double t = walker.advanceTo(distance);
            points.push_back({float(x.at(t)), float(y.at(t)), float(mix(start.pressure, m_last.pressure, t))});
        }
        carry = walker.length() - (distance - Spacing);
    }

    std::vector<StrokePoint> points;
    double carry = 0;

private:
    static constexpr double Spacing = 1.0;

    // Accepts up to 1048576 pixels. Because it asks what is allowed, it also refuses a NaN length,
    // for which the comparison is false.
    static bool isSaneLength(double length)
    {
        constexpr double longest = 1 << 20;
        return length <= longest;
    }
    static float clampedPressure(float pressure) { return std::clamp(pressure, 0.0f, 100.0f); }
    static double lengthOf(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }
    // The form of this sum matters: from + t * (to - from) rounds differently and would change the
    // last bits.
    static double mix(double from, double to, double t) { return (1 - t) * from + t * to; }

    // The tolerance is relative, about one part in 100000: near 4000 a step of 0.04 still counts
    // as no move, while near zero hardly anything does.
    bool endsAt(float x, float y) const { return qFuzzyCompare(x, m_last.x) && qFuzzyCompare(y, m_last.y); }

    struct CurveAxis
    {
        float start;
        float control;
        float end;

        double at(double t) const { return (1 - t) * (1 - t) * start + 2 * t * (1 - t) * control + t * t * end; }
        // The derivative of at(). Both brackets are worked out in float and only then widened by
        // t, so their rounding is part of the result.
        double slopeAt(double t) const { return (2 * control - 2 * start) + (2 * start - 4 * control + 2 * end) * t; }
    };

    // Turns a distance along the curve into the curve parameter. It remembers where it got to, so
    // distances have to come in rising order.
    class CurveWalker
    {
    public:
        CurveWalker(const CurveAxis &x, const CurveAxis &y, int version)
            : m_x(x)
            , m_y(y)
            , m_version(version)
        {
            // The length is that of ten chords, rounded to float after each one; a double sum
            // would shift the carry.
            float sum = 0;
            for (int i = 0; i < Steps; ++i) {
                const double from = double(i) / Steps;
                const double to = double(i + 1) / Steps;
                sum = float(sum + lengthOf(x.at(to) - x.at(from), y.at(to) - y.at(from)));
            }
            m_length = sum;
        }

        double length() const { return m_length; }
        bool isFinished() const { return m_finished; }

        // Below version 2 the parameter is simply the share of the length. From version 2 on it is
        // integrated from the previous sample in ten small steps.
        double advanceTo(double distance)
        {
            const double step = (distance - m_distance) / Steps;
            m_distance = distance;
            if (m_version < 2)
                return distance / m_length;

            // Where the curve stands still the integration gives up: versions 2 to 5 jump to the
            // end of the curve, version 6 falls back to the share of the length.
            if (!integrate(step))
                m_t = m_version < 6 ? 1 : distance / m_length;
            // The first sample to overshoot is laid on the end point and later ones are dropped.
            // Versions 2 to 4 run on past the end instead.
            if (m_version >= 5 && m_t > 1) {
                m_finished = true;
                m_t = 1;
            }
            return m_t;
        }

    private:
        static constexpr int Steps = 10;

        bool integrate(double step)
        {
            for (int i = 0; i < Steps; ++i) {
                const double speed = lengthOf(m_x.slopeAt(m_t), m_y.slopeAt(m_t));
                if (speed <= 1e-12)
                    return false;
                // Distance divided by speed gives the change of the parameter; the check above
                // keeps a vanishing speed out of the division.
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

    StrokePoint m_last;
};

/// One move of a stroke: a straight segment when the control point is missing.
struct Move
{
    float controlX = std::numeric_limits<float>::quiet_NaN();
    float controlY = std::numeric_limits<float>::quiet_NaN();
    float x = 0;
    float y = 0;
    float pressure = 100;

    // Only the x coordinate decides, so a move with a NaN control y alone still goes down the
    // curve path.
    bool isCurve() const { return !std::isnan(controlX); }
};

struct Stroke
{
    StrokePoint start;
    std::vector<Move> moves;
};

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

/// A pen's wave of changing pressure, its curves running through the middles of its moves.
Stroke wave(int moves, float step, float amplitude)
{
    const auto at = [&](int i) {
        return StrokePoint{300 + step * i, 1000 + amplitude * float(std::sin(i * 0.05)),
                           float(20 + 80 * std::sin(M_PI * i / moves))};
    };
    Stroke stroke{at(0), {}};
    StrokePoint previous = stroke.start;
    for (int i = 1; i <= moves; ++i) {
        const StrokePoint point = at(i);
        // The control point is the previous wave point and the end is halfway to the next, so
        // neighbouring curves share a tangent where they meet. For the first move the control
        // point is the start itself.
        stroke.moves.push_back(
            {previous.x, previous.y, (previous.x + point.x) / 2, (previous.y + point.y) / 2, point.pressure});
        previous = point;
    }
    return stroke;
}

/// Curves and segments of every length from a hundredth of a pixel to thousands, at any angle and pressure.
Stroke randomStroke(unsigned seed, int moves)
{
    std::mt19937 generator(seed);
    const auto uniform = [&](float from, float to) {
        return std::uniform_real_distribution<float>(from, to)(generator);
    };
    Stroke stroke{{uniform(0, 4000), uniform(0, 4000), uniform(0, 100)}, {}};
    float x = stroke.start.x;
    float y = stroke.start.y;
    for (int i = 0; i < moves; ++i) {
        // Drawing the exponent rather than the length makes short and long reaches equally common:
        // 10^-2 is 0.01 and 10^3.5 about 3162.
        const float reach = std::pow(10.0f, uniform(-2, 3.5f));
        const float controlX = x + uniform(-reach, reach);
        const float controlY = y + uniform(-reach, reach);
        x += uniform(-reach, reach);
        y += uniform(-reach, reach);
        // Goes beyond 0 to 100 on both sides, so that clamping is exercised too.
        const float pressure = uniform(-20, 120);
        if (generator() % 5 == 0)
            stroke.moves.push_back({NaN, NaN, x, y, pressure});
        else
            stroke.moves.push_back({controlX, controlY, x, y, pressure});
    }
    return stroke;
}

// QCOMPARE compares floating-point numbers with a tolerance; comparing the bits as integers leaves
// none and even tells 0 from -0.
quint32 bitsOf(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

quint64 bitsOf(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// Lets a Stroke travel through a test data column.
Q_DECLARE_METATYPE(Stroke)

/// The samples are part of a recorded stroke: however the builder lays them, every one of them has to come out bit
/// for bit as it always did, and so does the distance carried into the next segment.
class StrokeLayingTest : public QObject
{
    Q_OBJECT

private slots:
    void samplesAreBitForBitTheSame_data()
    {
        QTest::addColumn<Stroke>("stroke");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("readEvery"); // how many moves the caller lays between two looks at the samples

        const auto add = [](const char *name, const Stroke &stroke) {
            // These stand on both sides of each version check in the reference: below 2, below 5,
            // below 6 and from 6 on.
            for (const int version : {1, 2, 4, 5, 6}) {
                // The last interval is longer than any stroke here, so those rows look only once,
                // after the final move.
                for (const int readEvery : {1, 3, 1000000}) {
                    QTest::addRow("%s, version %d, read every %d", name, version, readEvery)
                        << stroke << version << readEvery;
                }
            }
        };
        add("wave of 600 moves", wave(600, 2.4f, 700));
        add("slow wave of tiny moves", wave(400, 0.07f, 3));
        add("long curves", Stroke{{10, 10, 0}, {{4000, 10, 4000, 3000, 100}, {-2000, 5000, 123.25f, 7000, 50}}});
        // Each control point lies on the start of its curve, so the slope there is zero and the
        // first integration step gives up.
        add("curve starting at rest", Stroke{{100, 100, 100}, {{100, 100, 300, 180, 100}, {300, 180, 500, 100, 30}}});
        // At the turn of the first curve the speed drops from 800 to about 0.5, where a step of
        // 0.1 can move the parameter by 0.2.
        add("curve turning back on itself",
            Stroke{{0, 0, 50}, {{400, 0, 1, 0.5f, 50}, {-300, 0.5f, 200, 0.5f, 50}, {0, 0, 200.5f, 0.5f, 70}}});
        add("sub-pixel steps and taps", Stroke{{5.5f, 5.5f, 10},
                                               {{5.6f, 5.5f, 5.7f, 5.6f, 20},
                                                {5.7f, 5.6f, 5.7f, 5.6f, 30},
                                                {NaN, NaN, 5.9f, 5.9f, 40},
                                                {6.5f, 5.9f, 7.25f, 6.5f, 200},
                                                {NaN, NaN, 7.25f, 6.5f, -3},
                                                {9, 9, 12, 6, 60}}});
        // Too long, or NaN once an infinite or missing coordinate enters the sum. The curve to
        // (20, 20) is accepted and must still start at (1, 1).
        add("segments that are ignored", Stroke{{1, 1, 100},
                                                {{NaN, NaN, 3e6f, 1, 100},
                                                 {2e6f, 1, 5, 5, 100},
                                                 {Infinity, 1, 9, 9, 100},
                                                 {4, NaN, 12, 12, 100},
                                                 {14, 12, 20, 20, 100},
                                                 {NaN, NaN, NaN, 3, 100},
                                                 {30, 20, 30, 40, 100}}});
        for (unsigned seed = 1; seed <= 6; ++seed)
            add(qPrintable(QString("random moves %1").arg(seed)), randomStroke(seed, 300));
    }

    void samplesAreBitForBitTheSame()
    {
        QFETCH(Stroke, stroke);
        QFETCH(int, version);
        QFETCH(int, readEvery);

        ReferenceLayer expected;
        StrokeBuilder builder;
        builder.reset();
        expected.setStartPoint(stroke.start.x, stroke.start.y, stroke.start.pressure);
        builder.setStartPoint(stroke.start.x, stroke.start.y, stroke.start.pressure);
        int compared = 0;
        // Continues from the last compared sample. A failing check returns from this lambda only,
        // which is why the loop below asks whether the test has failed.
        const auto compare = [&] {
            QCOMPARE(builder.count(), int(expected.points.size()));
            for (; compared < builder.count(); ++compared) {
                const StrokePoint &ours = *builder.pointAt(compared);
                const StrokePoint &theirs = expected.points[compared];
                if (bitsOf(ours.x) != bitsOf(theirs.x) || bitsOf(ours.y) != bitsOf(theirs.y)
                    || bitsOf(ours.pressure) != bitsOf(theirs.pressure)) {
                    QFAIL(qPrintable(QString("sample %1 is (%2, %3, %4) instead of (%5, %6, %7)")
                                         .arg(compared)
                                         .arg(double(ours.x), 0, 'g', 9)
                                         .arg(double(ours.y), 0, 'g', 9)
                                         .arg(double(ours.pressure), 0, 'g', 9)
                                         .arg(double(theirs.x), 0, 'g', 9)
                                         .arg(double(theirs.y), 0, 'g', 9)
                                         .arg(double(theirs.pressure), 0, 'g', 9)));
                }
            }
            QCOMPARE(bitsOf(builder.carry()), bitsOf(expected.carry));
        };

        for (size_t i = 0; i < stroke.moves.size(); ++i) {
            const Move &move = stroke.moves[i];
            if (move.isCurve()) {
                expected.addCurve(move.controlX, move.controlY, move.x, move.y, move.pressure, version);
                builder.addCurve(move.controlX, move.controlY, move.x, move.y, move.pressure, version);
            } else {
                expected.addPoint(move.x, move.y, move.pressure);
                builder.addPoint(move.x, move.y, move.pressure);
            }
            if ((i + 1) % size_t(readEvery) == 0) {
                compare();
                if (QTest::currentTestFailed())
                    return;
            }
        }
        compare();
        // Guards against a row that passes because neither side laid a sample.
        QVERIFY(compared > 0);
    }

    // The reference never sees the first curve, so a sample or a carry left over from before the
    // reset shows up as a difference.
    void restartedStrokeForgetsTheCurvesNotYetRead()
    {
        StrokeBuilder builder;
        builder.setStartPoint(0, 0, 100);
        builder.addCurve(50, 0, 50, 50, 100, 6);
        builder.reset();
        builder.setStartPoint(0, 0, 100);
        builder.addCurve(0, 20, 20, 20, 100, 6);

        ReferenceLayer expected;
        expected.setStartPoint(0, 0, 100);
        expected.addCurve(0, 20, 20, 20, 100, 6);
        QCOMPARE(builder.count(), int(expected.points.size()));
        QCOMPARE(bitsOf(builder.points().back().x), bitsOf(expected.points.back().x));
        QCOMPARE(bitsOf(builder.carry()), bitsOf(expected.carry));
    }
};

MORVATELLE_TEST_MAIN(StrokeLayingTest)
#include "tst_strokelaying.moc"
