/*
 * Deforms an image through eight points numbered clockwise from the top left, corners even and
 * edge middles odd. Dragging and mirroring change only the corners. cornerMatrix() then fits the
 * projection to them and puts the edge handles back in place, so the odd points are out of date
 * until it has run.
 */
#include "engine/render/FreeImgDeformation.h"

#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/CanvasView.h"

namespace {

/// The part of `drag` along `axis`; none along an axis of no length.
QPointF projected(const QPointF &drag, const QPointF &axis)
{
    // The axis' length cancels out and its sign does not matter: a drag of (3, 4) along (10, 0)
    // gives 30 / 100 of the axis, which is (3, 0).
    const double squared = QPointF::dotProduct(axis, axis);
    return squared > 0 ? axis * (QPointF::dotProduct(axis, drag) / squared) : QPointF();
}

} // namespace

void FreeImgDeformation::initEightPoints(const DeformationParams &params, bool common)
{
    const float l = params.left(), t = params.top(), r = params.right(), b = params.bottom();
    const float mx = (l + r) / 2, my = (t + b) / 2;
    m_points = {{l, t}, {mx, t}, {r, t}, {r, my}, {r, b}, {mx, b}, {l, b}, {l, my}};
    // Texture coordinates are taken from this copy, which dragging leaves alone.
    m_initialPoints = m_points;
    if (common)
        m_handleKinds.assign(8, Common);
    else
        m_handleKinds = {ScaleDiagonal, ScaleVertical, Rotate, ScaleHorizontal,
                         ScaleDiagonal, ScaleVertical, Rotate, ScaleHorizontal};
    m_outline = {0, 2, 4, 6, 0};
}

void FreeImgDeformation::initPoints(const DeformationParams &params)
{
    initEightPoints(params, false);
}

int FreeImgDeformation::initTexCoords(const DeformationParams &)
{
    m_meshTexCoords.clear();
    // Two triangles, in the same corner order as the positions in updateMesh(); change one only
    // with the other.
    for (const int corner : {0, 6, 2, 2, 6, 4}) {
        const QPointF texCoord = texCoordOf(m_initialPoints[size_t(corner)].x, m_initialPoints[size_t(corner)].y);
        m_meshTexCoords.insert(m_meshTexCoords.end(), {float(texCoord.x()), float(texCoord.y())});
    }
    // The bytes of the positions, six vertices of three floats, not of the twelve floats stored
    // here.
    return 18 * 4;
}

void FreeImgDeformation::dragHandle(float x, float y, float dx, float dy)
{
    const int grabbed = m_selectedIndex;
    if (grabbed == 2 || grabbed == 6) {
        // The centre is taken before the loop, since turning the first corner would already shift
        // it.
        const float cx = float((m_points[0].x + m_points[4].x) / 2);
        const float cy = float((m_points[0].y + m_points[4].y) / 2);
        const float angle = turnAngle(m_view->mapFromCanvas(cx, cy), x, y);
        for (const size_t corner : {0, 2, 4, 6})
            rotateAbout(m_points[corner], cx, cy, angle);
        return;
    }

    // The image's own axes on the screen.
    const QPointF drag(dx, dy);
    const QPointF alongH = projected(drag, toWidget(m_points[3]) - toWidget(m_points[7]));
    const QPointF alongV = projected(drag, toWidget(m_points[1]) - toWidget(m_points[5]));
    const auto moveBy = [this](int index, const QPointF &delta) {
        moveOnScreen(m_points[size_t((index + 8) % 8)], delta.x(), delta.y());
    };
    // The side or corner opposite the grabbed handle stays put. Grabbing 0 moves it by both parts,
    // 2 vertically and 6 (from -2) horizontally, while 4 rests. For handle 7 the index 8 wraps to
    // corner 0.
    switch (grabbed) {
    case 0:
    case 4:
        moveBy(grabbed, alongV + alongH);
        moveBy(grabbed + 2, alongV);
        moveBy(grabbed - 2, alongH);
        break;
    case 1:
    case 5:
        moveBy(grabbed - 1, alongV);
        moveBy(grabbed + 1, alongV);
        break;
    default:
        moveBy(grabbed - 1, alongH);
        moveBy(grabbed + 1, alongH);
        break;
    }
}

void FreeImgDeformation::updateMesh()
{
    const float w = m_canvasWidth, h = m_canvasHeight;
    // The mesh is always the plain canvas rectangle; the deformation lies wholly in the matrix.
    m_meshPositions = {0, 0, 0, 0, h, 0, w, 0, 0, w, 0, 0, 0, h, 0, w, h, 0};
}

bool FreeImgDeformation::meshMatrix(QMatrix4x4 &matrix)
{
    return cornerMatrix(matrix);
}

bool FreeImgDeformation::cornerMatrix(QMatrix4x4 &matrix)
{
    if (!fitCorners(2, matrix))
        return false;
    const float w = m_canvasWidth, h = m_canvasHeight;
    // The edge handles sit where the edges' middles went.
    const std::array<QPointF, 4> middles{QPointF(w / 2, 0), QPointF(w, h / 2), QPointF(w / 2, h), QPointF(0, h / 2)};
    // Relies on the projection that fitCorners() has just set. The middles are mapped, not
    // averaged from the corners, because perspective shifts them. A middle that cannot be mapped
    // leaves its handle where it was.
    for (size_t i = 0; i < 4; ++i) {
        if (const std::optional<QPointF> middle = m_projective.map(middles[i]))
            m_points[2 * i + 1] = DeformPoint::reduced(middle->x(), middle->y());
    }
    return true;
}

void FreeImgDeformation::mirrorPoints(bool horizontal)
{
    if (horizontal) {
        exchange(0, 2);
        exchange(4, 6);
    } else {
        exchange(0, 6);
        exchange(2, 4);
    }
}

float FreeImgDeformation::pivotX() const
{
    // The middle of the diagonal from 0 to 4, the same centre that dragHandle() turns about.
    return float((m_points[0].x + m_points[4].x) / 2);
}

float FreeImgDeformation::pivotY() const
{
    return float((m_points[0].y + m_points[4].y) / 2);
}
