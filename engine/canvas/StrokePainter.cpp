/*
 * Feeds the points of a line to a StrokeBuilder and draws the dabs that this adds onto the
 * member's stroke canvas. paintSettled() and paintRest() advance the same m_nextPoint, so each
 * goes on where the other stopped, but only paintRest() can finish the stroke. The constructor
 * enters the stroke in the MemberStroke and the destructor takes it out again. Both canvases share
 * m_paintedCells with the painter, which lets clearing touch just the painted cells. The line is
 * held by reference and has to outlive the painter.
 */
#include "engine/canvas/StrokePainter.h"

#include "engine/render/CanvasScene.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerCanvas.h"
#include "engine/render/StrokeBuilder.h"

namespace {

// The DrawLine.ver from which each rule holds.
constexpr int TapPressureVersion = 1;
constexpr int NoLeadInVersion = 3;
constexpr int CurvedEndVersion = 4;
constexpr int MeanPressureVersion = 6; ///< brings the straight lead-in back, too

} // namespace

StrokePainter::StrokePainter(MemberStroke &member, const DrawLine &line, const Brush &brush, const QString &imageFolder)
    : m_member(member)
    , m_line(line)
    , m_brush(brush)
    , m_imageFolder(imageFolder)
    , m_builder(std::make_unique<StrokeBuilder>())
{
    m_builder->setSeed(line.randomseed(), brush.usetexoffset());
    m_member.strokeBrush = &m_brush;
    // Has to be set before clearCanvases(), which reads it to decide about the selection layer.
    m_member.strokeLineType = line.linetype();
    m_member.strokeShown = true;
    clearCanvases();
    m_paintedCells.reset(m_member.strokeCanvas->width(), m_member.strokeCanvas->height());
    m_member.strokeCanvas->setPaintedCells(&m_paintedCells);
    m_member.antiAliasCanvas->setPaintedCells(&m_paintedCells);
}

StrokePainter::~StrokePainter()
{
    // The canvases point at m_paintedCells and the member at m_brush; both die with this object,
    // so the pointers are taken back here.
    m_member.strokeCanvas->setPaintedCells(nullptr);
    m_member.antiAliasCanvas->setPaintedCells(nullptr);
    clearCanvases();
    m_member.dirtyRegion = m_member.dirtyRegion.united(m_bounds);
    m_member.strokeBrush = nullptr;
    m_member.strokeShown = false;
}

PixelRect StrokePainter::paintSettled(int count)
{
    if (isShape(m_line.linetype()) || m_nextPoint >= count)
        return {};
    while (m_nextPoint < count)
        feedPoint(m_nextPoint++, false);
    return drawNewDabs();
}

PixelRect StrokePainter::paintRest(int budget)
{
    if (m_complete)
        return {};

    const int pointCount = m_line.points_size();
    if (isShape(m_line.linetype())) {
        feedShape();
        m_nextPoint = pointCount;
    }
    const int laidBefore = m_builder->count();
    // The budget is checked before each point, so the last one taken may overshoot it: with a
    // budget of 100 and 60 laid per point, two points are fed. After a shape no points are left
    // for this loop.
    for (; m_nextPoint < pointCount && m_builder->count() - laidBefore < budget; ++m_nextPoint)
        feedPoint(m_nextPoint, m_nextPoint == pointCount - 1);
    // Settled before drawNewDabs(), which tells the leaf pens whether the stroke has ended.
    m_complete = m_nextPoint == pointCount;
    if (m_complete)
        m_builder->finish();
    return drawNewDabs();
}

// The path runs through the midpoints of the segments, with the points themselves as control points.
void StrokePainter::feedPoint(int index, bool isLast)
{
    const int version = m_line.ver();
    const DrawPoint &point = m_line.points(index);
    if (index == 0) {
        m_builder->setStartPoint(point.x(), point.y(), point.pressure());
        if (isLast) {
            m_builder->addPoint(point.x(), point.y(),
                                version >= TapPressureVersion ? point.pressure() : StrokeBuilder::FullPressure);
        }
        return;
    }

    // With version 6 and the points (0,0), (10,0), (10,10), (20,10), the path goes straight to
    // (5,0), curves around (10,0) to (10,5), and ends with a curve around (10,10) to (20,10).
    // Pressures of 20 and 50 meet at 35; before version 6 the midpoint took the 50.
    const DrawPoint &previous = m_line.points(index - 1);
    const float midX = (previous.x() + point.x()) / 2;
    const float midY = (previous.y() + point.y()) / 2;
    const float midPressure =
        version >= MeanPressureVersion ? (previous.pressure() + point.pressure()) / 2 : point.pressure();
    if (index == 1) {
        // Versions 3 to 5 add nothing here, so their first piece of path is the one fed with the
        // third point.
        if (version < NoLeadInVersion || version >= MeanPressureVersion)
            m_builder->addPoint(midX, midY, midPressure);
    } else if (!isLast) {
        m_builder->addCurve(previous.x(), previous.y(), midX, midY, midPressure, version);
    } else if (version >= CurvedEndVersion) {
        m_builder->addCurve(previous.x(), previous.y(), point.x(), point.y(), point.pressure(), version);
    } else {
        m_builder->addPoint(point.x(), point.y(), point.pressure());
    }
}

void StrokePainter::feedShape()
{
    if (m_line.points().empty())
        return;
    // Only the two ends shape the result; the moves recorded between them are ignored.
    const DrawPoint &first = *m_line.points().begin();
    const DrawPoint &last = *m_line.points().rbegin();
    m_builder->reset(); // shapes have no texture offset
    m_builder->setStartPoint(first.x(), first.y(), StrokeBuilder::FullPressure);
    m_builder->addShapePoint(m_brush.ver(), m_line.linetype(), StrokeBuilder::FinalStage, last.x(), last.y());
}

PixelRect StrokePainter::drawNewDabs()
{
    LayerCanvas &stroke = *m_member.strokeCanvas;
    const PixelRect drawn =
        isLeafPen(m_line.linetype())
            ? stroke.drawStrokePoints(m_line.linetype(), m_brush, *m_builder, CurrentBrushes::instance().fixedBrush,
                                      *m_member.antiAliasCanvas, m_complete, *m_member.selectionLayer->canvas())
            : stroke.drawDabs(*m_builder, m_brush, m_imageFolder);
    m_bounds = m_bounds.united(drawn);
    return drawn;
}

// m_nextPoint and m_bounds stay as they are: later calls paint on from the next point, and the
// destructor still marks the whole stroke as dirty.
void StrokePainter::clearCanvases()
{
    if (m_paintedCells.isEmpty()) {
        m_member.strokeCanvas->clearDirty();
        m_member.antiAliasCanvas->clearDirty();
    } else {
        // Everything this painter drew lies in its cells, which are far less than the bounds of a long stroke.
        const std::vector<PixelRect> painted = m_paintedCells.rectsWithin(m_member.strokeCanvas->rect());
        m_member.strokeCanvas->clearRects(painted);
        m_member.antiAliasCanvas->clearRects(painted);
        m_paintedCells.reset(m_member.strokeCanvas->width(), m_member.strokeCanvas->height());
    }
    if (m_member.strokeLineType == DrawLine::SALIXLEAF_SOLID)
        m_member.selectionLayer->clear(true);
}
