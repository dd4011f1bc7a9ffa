/*
 * Collects the points of one stroke from press to release and tracks how many of the leading ones
 * are final. Each recorded point goes through append(), which adds a raw twin while the stabiliser
 * is on, so both lists keep the same indices. move() then raises m_settled, either to the newest
 * point or as far as smoothing has got, and release() sets the pressure of the end.
 */
#include "engine/canvas/StrokeCapture.h"

#include "engine/canvas/StrokePainter.h"
#include "engine/render/StrokeBuilder.h"
#include "engine/render/StrokeSmoothing.h"

#include <algorithm>

namespace {

constexpr double MouseEndPressure = 20;
constexpr double MouseFirstMovePressure = 50;
constexpr double FullPressure = StrokeBuilder::FullPressure;

// Zero counts as a measured pressure; only a negative one is replaced.
double pressureOr(double pressure, double mousePressure)
{
    return pressure >= 0 ? pressure : mousePressure;
}

} // namespace

StrokeCapture::StrokeCapture(DrawLine::LineType type, int seed, int stabilizerLevel, const QPointF &position,
                             double pressure)
    : m_stabilizerLevel(isShape(type) ? 0 : stabilizerLevel)
{
    m_line.set_ver(StrokePainter::CurrentVersion);
    m_line.set_linetype(type);
    m_line.set_randomseed(seed);
    const double start = pressureOr(pressure, MouseEndPressure);
    append(position, start, start);
}

void StrokeCapture::move(const QPointF &position, double pressure)
{
    if (isShape(m_line.linetype())) {
        append(position, 0, 0);
        return;
    }

    // Asked before append() adds the point, so a mouse stroke starts with 20, then 50, then
    // FullPressure.
    const bool firstMove = m_line.points_size() == 1;
    append(position, pressureOr(pressure, firstMove ? MouseFirstMovePressure : FullPressure), 0);
    if (m_stabilizerLevel > 0)
        stabilize();
    else if (!firstMove)
        m_settled = m_line.points_size();
}

void StrokeCapture::release(const QPointF &position, double pressure)
{
    if (isShape(m_line.linetype()))
        return;

    // A tap stays one point where it was pressed: a mouse keeps its 20, a pen that reported 0 both
    // times gets FullPressure.
    if (m_line.points_size() == 1) {
        DrawPoint *tap = m_line.mutable_points(0);
        const double strongest = std::max<double>(tap->pressure(), pressure);
        tap->set_pressure(float(strongest > 0 ? strongest : FullPressure));
        return;
    }

    const double end = pressureOr(pressure, MouseEndPressure);
    append(position, end, end);
    // The window is centred on the first point that is not painted yet, so the painted ones stay as they are.
    if (m_stabilizerLevel > 0 && m_settled > 0)
        smoothStrokeTail(true, m_line.points_size() - m_settled - 1, m_line, m_raw);
}

void StrokeCapture::append(const QPointF &position, double pressure, double rawPressure)
{
    DrawPoint *point = m_line.add_points();
    point->set_x(float(position.x()));
    point->set_y(float(position.y()));
    point->set_pressure(float(pressure));
    if (m_stabilizerLevel > 0) {
        DrawPoint *raw = m_raw.add_points();
        *raw = *point;
        raw->set_pressure(float(rawPressure));
    }
}

// The window grows with the stroke until it has the size of the level, so that painting starts early.
void StrokeCapture::stabilize()
{
    // At level 5, 7 points give a half window of 3 but need 8 points to smooth; with 8, the first
    // 5 settle.
    const int count = m_raw.points_size();
    const int halfWindow = std::min(m_stabilizerLevel, (count - 1) / 2);
    if (halfWindow >= 1 && count >= 2 * halfWindow + 2 && smoothStrokeTail(false, halfWindow, m_line, m_raw) != -1)
        m_settled = count - halfWindow;
}
