/*
 * Walks a stroke's evenly spaced samples and turns some of them into dabs. next() adds up the
 * distance since the last dab, and once that reaches the current interval it has makeDab() work
 * out size, flow, opacity, corners and grain offset, then draws the next interval from the dab's
 * size. Position and interval go back into the builder's progress after each dab, so a later
 * placer carries on from there. The random numbers come from the builder in a fixed order, which
 * replay relies on.
 */
#include "engine/render/DabPlacer.h"

#include "engine/protobuf/BrushModel.pb.h"
#include "engine/render/StrokeBuilder.h"

#include <cmath>

namespace {

// The first Brush.ver of each rule.
constexpr int WideSpacingVersion = 2;
constexpr int RaisedThinWidthVersion = 3;
constexpr int UnlimitedWidthVersion = 4;
constexpr int OptionalPressureVersion = 8;
constexpr int PerDabTextureOffsetVersion = 8;

constexpr double SmallestDab = 2.0;

float radians(float degrees)
{
    return float(degrees * 0.017453292519943295);
}

// Widths from 2 up to 2.5 become 2.5; a width of 1.9 stays as it is.
float raisedIfThin(float width)
{
    return width >= 2 ? std::max(width, 2.5f) : width;
}

} // namespace

PixelRect Dab::bounds() const
{
    const auto [left, right] = std::minmax({corners[0].x(), corners[1].x(), corners[2].x(), corners[3].x()});
    const auto [top, bottom] = std::minmax({corners[0].y(), corners[1].y(), corners[2].y(), corners[3].y()});
    return PixelRect::truncated(left, top, std::ceil(right), std::ceil(bottom));
}

bool isPixelPen(const Brush &brush)
{
    // These two brushes are older than the flag.
    return brush.pixelpen() || brush.id() == "1oNhw_4wTjiSLwJOxwp4qA" || brush.id() == "g1SmMcEeTEOlQTTIQkZgvQ";
}

// Starts at the sample that got the last dab, with the distance left over there. For a brush with
// pressusepercent the light-pressure values are fractions of the full ones: width 20 at 0.3 gives
// 6.
DabPlacer::DabPlacer(StrokeBuilder &builder, const Brush &brush, float sizeScale)
    : m_builder(builder)
    , m_brush(brush)
    , m_sizeScale(sizeScale)
    , m_pixelPen(isPixelPen(brush))
    , m_width(brush.width())
    , m_smallWidth(brush.pressusepercent() ? brush.width() * brush.smallwidthpercent() : brush.smallwidth())
    , m_smallFlow(brush.pressusepercent() ? brush.brushflow() * brush.smallbrushflowpercent() : brush.smallbrushflow())
    , m_index(builder.progress().drawn)
    , m_travelled(builder.progress().dabCarry)
{
    // Comes after the fraction is applied, so a small width of 2.2 derived from a large brush is
    // raised as well.
    if (brush.ver() >= RaisedThinWidthVersion) {
        m_width = raisedIfThin(m_width);
        m_smallWidth = raisedIfThin(m_smallWidth);
    }
}

std::optional<Dab> DabPlacer::next()
{
    StrokeBuilder::Progress &progress = m_builder.progress();
    // The first dab of a brush that turns with the stroke heads for the second sample. A live stroke may have only
    // the first one yet, so its dab waits for the next draw, and live painting gives the dabs its replay gives.
    const bool firstDabPending = m_index == 0 && progress.dabInterval == 0;
    if (firstDabPending && m_brush.rotflowfinger() && m_builder.count() == 1 && !m_builder.isFinished())
        return std::nullopt;
    std::optional<Dab> dab;
    // With an interval of 2.5 spacings and nothing left over, the next two samples are passed by,
    // the third gets a dab, and 0.5 is carried on. What is carried is less than one spacing and no
    // interval is shorter than that, so a new placer starting at this sample does not give it a
    // second dab.
    for (; !dab && m_index < m_builder.count(); ++m_index, m_travelled += StrokeBuilder::Spacing) {
        // A new stroke's interval is 0, so its first sample always gets a dab.
        if (m_travelled < progress.dabInterval)
            continue;

        dab = makeDab(m_builder.points()[m_index]);
        m_travelled -= progress.dabInterval;
        progress.drawn = m_index;
        progress.dabCarry = m_travelled;
        progress.dabInterval = jitteredInterval(dab->size);
    }
    return dab;
}

// Each jittered call takes a number from the builder, so reordering these calls, or dropping the
// one for opacity, would change every recorded stroke.
Dab DabPlacer::makeDab(const StrokePoint &sample)
{
    const double pressure = double(sample.pressure) / StrokeBuilder::FullPressure;
    const double width = jitteredWidth(pressure);

    Dab dab;
    // The scale comes after the lower limit, so a scale below 1 can give dabs smaller than
    // SmallestDab.
    dab.size = std::max(SmallestDab, limitedWidth(width)) * m_sizeScale;
    dab.flow = jitteredFraction(m_smallFlow, m_brush.brushflow(), m_brush.dynamicbrushflow(), pressure);
    dab.opacity = jitteredFraction(m_brush.smallalpha(), m_brush.alpha(), m_brush.dynamicalpha(), pressure);
    // A dab too thin to draw at its width is made fainter instead: 1.5 keeps 0.75 of its opacity,
    // 0.6 keeps half.
    if (width < SmallestDab)
        dab.opacity *= width < 1 ? 0.5f : 0.75f;
    dab.corners = cornersOf({sample.x, sample.y}, dab.size, jitteredAngle());
    dab.textureOffset = textureOffset();
    return dab;
}

std::array<QPointF, 4> DabPlacer::cornersOf(QPointF center, double size, double angle) const
{
    QPointF topLeft = center - QPointF(size, size) * 0.5;
    QPointF bottomRight = center + QPointF(size, size) * 0.5;
    // The square snaps to the grid cell that holds the centre: centre (25, 7) at size 10 gives
    // (20, 0) to (30, 10). It is still turned around the sample, not around the middle of the
    // cell.
    if (m_pixelPen) {
        const QPointF cell(std::trunc(center.x() / size), std::trunc(center.y() / size));
        topLeft = cell * size;
        bottomRight = (cell + QPointF(1, 1)) * size;
    }

    const double cos = std::cos(angle);
    const double sin = std::sin(angle);
    const auto turned = [&](double x, double y) {
        const double dx = x - center.x();
        const double dy = y - center.y();
        return QPointF(center.x() + dx * cos - dy * sin, center.y() + dx * sin + dy * cos);
    };
    // This order is what the triangle indices in DabBuffers expect.
    return {turned(topLeft.x(), topLeft.y()), turned(topLeft.x(), bottomRight.y()),
            turned(bottomRight.x(), topLeft.y()), turned(bottomRight.x(), bottomRight.y())};
}

double DabPlacer::jitteredWidth(double pressure)
{
    // Returns without taking a random number, so the draws that follow shift by one compared with
    // a pressure brush.
    if (m_brush.ver() >= OptionalPressureVersion && !m_brush.supportpressure())
        return m_width;
    const double base = m_smallWidth + pressure * (double(m_width) - m_smallWidth);
    const double jitter = m_brush.dynamicwidth();
    // Jitter is a share of the width: base 10, jitter 0.2 and a draw of 0.75 give 11.
    return base + base * (2.0 * m_builder.nextFloat() * jitter - jitter);
}

double DabPlacer::limitedWidth(double width) const
{
    if (width < m_brush.minwidth())
        return m_brush.minwidth();
    if (width > m_brush.maxwidth() && m_brush.ver() < UnlimitedWidthVersion)
        return m_brush.maxwidth();
    return width;
}

// Here jitter is added outright: from 0.2 to 1 at half pressure is 0.6, and jitter 0.1 with a draw
// of 0.75 makes it 0.65. The number is drawn even when jitter is 0.
float DabPlacer::jitteredFraction(float light, float full, float jitter, double pressure)
{
    const double value = light + pressure * (double(full) - light) - jitter + 2.0 * m_builder.nextFloat() * jitter;
    return float(std::clamp(value, 0.0, 1.0));
}

double DabPlacer::jitteredAngle()
{
    const double direction = m_brush.rotflowfinger() ? m_builder.directionAt(m_index) : 0;
    const double jitter = radians(m_brush.dynamicrot());
    return radians(m_brush.rotation()) + (2.0 * m_builder.nextFloat() * jitter - jitter) + direction;
}

float DabPlacer::textureOffset()
{
    // Older brushes share one offset across the stroke and take no random number here.
    if (m_brush.ver() < PerDabTextureOffsetVersion)
        return m_builder.textureOffset();
    return m_brush.usetexoffset() ? m_builder.nextFloat() : 0;
}

double DabPlacer::jitteredInterval(double size)
{
    const double jitter = m_brush.dynamicspa();
    const double spacing = m_brush.spacing() - jitter + 2.0 * m_builder.nextFloat() * jitter;
    const double widest = m_brush.ver() >= WideSpacingVersion ? 2.5 : 1.0;
    // The interval grows with the dab: spacing 0.1, roundness 1 and size 20 give 2. The lower
    // limit of one sample spacing keeps it above 0 even when jitter takes the spacing below 0.
    return std::max(StrokeBuilder::Spacing, std::clamp(spacing, 0.0, widest) * m_brush.roundness() * size);
}
