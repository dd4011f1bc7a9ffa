#include "engine/render/DistortionImgDeformation.h"

#include <cmath>

namespace {

/// The part of `drag` along `axis`; none along an axis of no length.
QPointF projected(const QPointF &drag, const QPointF &axis)
{
    const double squared = QPointF::dotProduct(axis, axis);
    return squared > 0 ? axis * (QPointF::dotProduct(axis, drag) / squared) : QPointF();
}

/// How far `drag` goes along `axis`.
double reach(const QPointF &drag, const QPointF &axis)
{
    const double length = std::hypot(axis.x(), axis.y());
    return length > 0 ? std::abs(QPointF::dotProduct(axis, drag)) / length : 0;
}

} // namespace

void DistortionImgDeformation::initPoints(const DeformationParams &params)
{
    initEightPoints(params, true);
}

void DistortionImgDeformation::dragHandle(float, float, float dx, float dy)
{
    const int grabbed = m_selectedIndex;
    if (grabbed % 2 == 0) {
        moveOnScreen(m_points[size_t(grabbed)], dx, dy);
        return;
    }

    // The top and bottom edges (e = 1) and the right and left ones (e = 0): across is the line through the opposite
    // edge handles, along is the direction of the far edge parallel to this one.
    const int e = grabbed == 1 || grabbed == 5 ? 1 : 0;
    const QPointF drag(dx, dy);
    const QPointF across = toWidget(m_points[size_t(3 - 2 * e)]) - toWidget(m_points[size_t(7 - 2 * e)]);
    const QPointF along = toWidget(m_points[size_t(2 + 2 * e)]) - toWidget(m_points[size_t(4 + 2 * e)]);
    // The first movement decides for the whole gesture whether the edge slides or is pushed.
    if (m_edgeAxis < 0)
        m_edgeAxis = reach(drag, across) < reach(drag, along) ? 1 : 0;
    const QPointF delta = m_edgeAxis == 1 ? projected(drag, along) : projected(drag, across);
    for (const int corner : {grabbed - 1, (grabbed + 1) % 8})
        moveOnScreen(m_points[size_t(corner)], delta.x(), delta.y());
}

void DistortionImgDeformation::release()
{
    FreeImgDeformation::release();
    m_edgeAxis = -1;
}

PixelRect DistortionImgDeformation::currentBounds() const
{
    return PixelRect::truncated(0, 0, std::ceil(m_canvasWidth), std::ceil(m_canvasHeight));
}
