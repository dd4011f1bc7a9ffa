/*
 * Scales and turns an image by its four corners while keeping it a rectangle. press fixes the
 * centre for the whole drag, and dragHandle then either rotates all the corners about it or slides
 * one along the diagonal and rebuilds the other three from it. The mesh itself stays the plain
 * canvas rectangle; meshMatrix fits it to the corners and records the scales that scaleHint
 * compares. Corners are numbered round the rectangle from the top left, so 0 and 2 are opposite,
 * as are 1 and 3.
 */
#include "engine/render/StandardImgDeformation.h"

#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/CanvasView.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
/// The smoothing of a shrunk image never goes below this.
constexpr float SmallestScaleHint = 0.05f;

} // namespace

void StandardImgDeformation::initPoints(const DeformationParams &params)
{
    const float l = params.left(), t = params.top(), r = params.right(), b = params.bottom();
    m_points = {{l, t}, {r, t}, {r, b}, {l, b}};
    m_initialPoints = m_points;
    m_handleKinds = {ScaleDiagonal, Rotate, ScaleDiagonal, Rotate};
    m_outline = {0, 1, 2, 3, 0};

    // The turn from one corner to the next, with which a scaled corner rebuilds the others.
    const double cx = (m_initialPoints[0].x + m_initialPoints[2].x) / 2;
    const double cy = (m_initialPoints[0].y + m_initialPoints[2].y) / 2;
    const double ax = m_initialPoints[0].x - cx, ay = m_initialPoints[0].y - cy;
    const double bx = m_initialPoints[1].x - cx, by = m_initialPoints[1].y - cy;
    const double lengths = std::hypot(ax, ay) * std::hypot(bx, by);
    m_cornerAngle = 0;
    // An image without width and height has no angle between its corners, and dividing by zero is
    // avoided.
    if (lengths > 1e-12) {
        // Rounding can push the cosine just past 1, where acos returns NaN.
        const double angle = std::acos(std::clamp((ax * bx + ay * by) / lengths, -1.0, 1.0));
        // The cross product gives the direction: for a square, (-1, -1) to (1, -1) yields 2, so
        // the angle is plus a quarter turn.
        m_cornerAngle = float(ax * by - ay * bx > 0 ? angle : -angle);
    }
}

int StandardImgDeformation::initTexCoords(const DeformationParams &)
{
    m_meshTexCoords.clear();
    // Two triangles in the vertex order that updateMesh uses; the two lists must change together.
    for (const int corner : {0, 3, 1, 1, 3, 2}) {
        const QPointF texCoord = texCoordOf(m_initialPoints[size_t(corner)].x, m_initialPoints[size_t(corner)].y);
        m_meshTexCoords.insert(m_meshTexCoords.end(), {float(texCoord.x()), float(texCoord.y())});
    }
    return 18 * 4;
}

void StandardImgDeformation::press(float x, float y)
{
    ImgDeformation::press(x, y);
    // The centre is taken once per drag, so rounding in the moved corners cannot make it drift.
    if (m_selectedIndex >= 0) {
        m_centreX = float((m_points[0].x + m_points[2].x) / 2);
        m_centreY = float((m_points[0].y + m_points[2].y) / 2);
    }
}

void StandardImgDeformation::dragHandle(float x, float y, float dx, float dy)
{
    const int grabbed = m_selectedIndex;
    if (grabbed != 0 && grabbed != 2) {
        const float angle = turnAngle(m_view->mapFromCanvas(m_centreX, m_centreY), x, y);
        for (DeformPoint &point : m_points)
            rotateAbout(point, m_centreX, m_centreY, angle);
        return;
    }

    // A scaled corner moves only along the diagonal, so the rectangle keeps its shape.
    const QPointF diagonal = toWidget(m_points[0]) - toWidget(m_points[2]);
    const double squared = QPointF::dotProduct(diagonal, diagonal);
    // Coinciding corners give no direction to scale along, and the division below would fail.
    if (squared <= 0)
        return;
    // Projects the drag onto the diagonal: for a diagonal of (30, 40) and a drag of (10, 0), the
    // share is 300 / 2500 = 0.12 and the corner moves by (3.6, 4.8).
    const double share = QPointF::dotProduct(diagonal, QPointF(dx, dy)) / squared;
    DeformPoint &corner = m_points[size_t(grabbed)];
    moveOnScreen(corner, share * diagonal.x(), share * diagonal.y());

    const DeformPoint moved = corner;
    // Mirroring along one axis reverses the order of the corners and so the turn; along both axes
    // it cancels out.
    const double turn = m_horizontalSign * m_verticalSign;
    for (int step = 1; step < 4; ++step) {
        // The next corner lies at the corner angle, the opposite one at half a turn, and the last
        // at both together. By symmetry this holds from corner 0 and from corner 2.
        const double angle = step == 1 ? m_cornerAngle : step == 2 ? Pi : m_cornerAngle + Pi;
        DeformPoint &other = m_points[size_t((grabbed + step) % 4)];
        other = moved;
        rotateAbout(other, m_centreX, m_centreY, angle * turn);
    }
}

void StandardImgDeformation::updateMesh()
{
    const float w = m_canvasWidth, h = m_canvasHeight;
    m_meshPositions = {0, 0, 0, 0, h, 0, w, 0, 0, w, 0, 0, 0, h, 0, w, h, 0};
}

bool StandardImgDeformation::meshMatrix(QMatrix4x4 &matrix)
{
    if (!fitCorners(1, matrix))
        return false;
    // The first successful fit becomes the baseline for scaleHint; later fits update only the
    // current scales.
    if (!m_scaleCaptured) {
        m_initialScaleX = float(m_projective[ProjectiveMatrix::ScaleX]);
        m_initialScaleY = float(m_projective[ProjectiveMatrix::ScaleY]);
        m_scaleCaptured = true;
    }
    m_scaleX = float(m_projective[ProjectiveMatrix::ScaleX]);
    m_scaleY = float(m_projective[ProjectiveMatrix::ScaleY]);
    return true;
}

float StandardImgDeformation::scaleHint() const
{
    // A baseline of zero counts as unchanged instead of dividing by it. Otherwise 0.2 now against
    // 0.8 at first gives 0.25, and the smaller axis wins.
    const auto ratio = [](float now, float initial) { return initial != 0 ? std::abs(now / initial) : 1.0f; };
    return std::max(std::min(ratio(m_scaleY, m_initialScaleY), ratio(m_scaleX, m_initialScaleX)), SmallestScaleHint);
}

void StandardImgDeformation::mirrorPoints(bool horizontal)
{
    // Swaps left with right corners, or top with bottom ones below, so each number moves to the
    // mirrored place.
    if (horizontal) {
        exchange(0, 1);
        exchange(2, 3);
    } else {
        exchange(0, 3);
        exchange(1, 2);
    }
}

float StandardImgDeformation::pivotX() const
{
    // Follows the corners as they are now, whereas m_centreX keeps its value from the last press
    // on a handle.
    return float((m_points[0].x + m_points[2].x) / 2);
}

float StandardImgDeformation::pivotY() const
{
    return float((m_points[0].y + m_points[2].y) / 2);
}
