/*
 * Turns pointer gestures into movements of control points, and draws the image, its handles and
 * its outline from those points. prepare() has to come first, as it sizes the arrays that the
 * drawing code fills by index. The first effective drag of a gesture copies the points, and
 * release() makes an undo step of that copy and the result; flip and reset record theirs directly.
 * Points are kept in canvas coordinates: render() draws a mesh in them through the view's matrix,
 * while paintHandles() maps them to widget coordinates first.
 */
#include "engine/render/ImgDeformation.h"

#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/CanvasView.h"
#include "engine/render/GlScopes.h"
#include "engine/render/ProgramManager.h"
#include "engine/render/RenderTarget.h"
#include "engine/util/ColorUtils.h"
#include "engine/util/ImageUtils.h"

#include <QOpenGLContext>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
/// A handle is grabbed this many handle sizes from its centre.
constexpr float HitRadius = 2.5f;
/// Of the dashes of the outline, in widget pixels.
constexpr float DashLength = 15;
/// Translucent light grey.
constexpr QRgb OutlineColour = 0x66CCCCCC;

/// The texture coordinates of one handle square.
constexpr std::array<float, 12> QuadTexCoords{0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1};
/// The corners of a handle square in units of the handle size, in the order of QuadTexCoords.
constexpr std::array<float, 12> QuadCorners{-1, -1, -1, 1, 1, -1, 1, -1, -1, 1, 1, 1};

/// A line wider than the implementation draws would be an error, and so is any wide line in a core profile.
void setLineWidth(QOpenGLFunctions *gl, float width)
{
    const QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context->isOpenGLES() && context->format().profile() == QSurfaceFormat::CoreProfile)
        return;
    GLfloat range[2] = {1, 1};
    // The range starts as {1, 1} and both limits are held to at least 1, so the clamp has a valid
    // interval whatever the query yields. With a range of 1 to 1, a width of 4 becomes 1.
    gl->glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    gl->glLineWidth(std::clamp(width, std::max(range[0], 1.0f), std::max(range[1], 1.0f)));
}

} // namespace

ImgDeformation::ImgDeformation(CanvasView *view, QOpenGLVertexArrayObject *vertexArray)
    : m_vertexArray(vertexArray)
    , m_view(view)
{
    initializeOpenGLFunctions();
}

ImgDeformation::~ImgDeformation() = default;

void ImgDeformation::prepare(const QMap<int, RenderTarget *> *handleTextures, float handleSize,
                             const DeformationParams &params, StepListener listener)
{
    // The geometry is set before initPoints and initTexCoords run, so that both can build on it. A
    // picture of 600 by 400 on a canvas of 1000 by 800 gets left 200 and top 200.
    m_canvasWidth = params.canvasw();
    m_canvasHeight = params.canvash();
    m_imageWidth = params.bmw();
    m_imageHeight = params.bmh();
    // The picture lies centred on the canvas.
    m_imageLeft = (m_canvasWidth - m_imageWidth) / 2;
    m_imageTop = (m_canvasHeight - m_imageHeight) / 2;
    m_reverseV = params.reversev();

    initPoints(params);
    // initTexCoords returns bytes and a float takes four: 72 bytes give 18 floats, which are six
    // vertices. A negative result counts as 0, and an empty mesh makes drawMesh stop after
    // clearing the target.
    m_meshPositions.assign(size_t(std::max(initTexCoords(params), 0) / 4), 0.0f);
    allocOutline();

    m_selectedIndex = -1;
    m_handleSize = handleSize;
    m_handleTextures = handleTextures;
    m_dragThreshold = float(pointsToPixels(2.0));
    m_dragging = false;
    m_moveAll = false;
    m_outlineColour = premultipliedColorF(OutlineColour);
    m_stepOpen = false;
    m_undoSteps.clear();
    m_redoSteps.clear();
    m_stepBefore.clear();
    m_stepListener = listener;

    // Each handle is two triangles, so six vertices, with two texture coordinates, three position
    // floats, one index and one kind apiece. buildHandleQuads writes into these arrays without
    // resizing them, so the number of points must not change until the next prepare().
    const size_t count = m_points.size();
    m_handleTexCoords.assign(12 * count, 0.0f);
    m_handleVertices.assign(18 * count, 0.0f);
    m_handleIndices.assign(6 * count, 0.0f);
    m_handleTypes.assign(6 * count, 0.0f);
}

int ImgDeformation::initTexCoords(const DeformationParams &)
{
    return 0;
}

void ImgDeformation::allocOutline()
{
    m_outlineVertices.assign(3 * m_outline.size(), 0.0f);
    m_outlineIndices.assign(m_outline.size(), 0.0f);
}

// ---- Pointer input

int ImgDeformation::hitHandle(float x, float y) const
{
    // Each hit narrows the search to its own distance, so the nearest centre wins and not the
    // first in reach. With a handle size of 10 the search starts at 25 widget pixels.
    float radius = m_handleSize * HitRadius;
    int hit = -1;
    for (int i = 0; i < int(m_points.size()); ++i) {
        const QPointF centre = toWidget(m_points[size_t(i)]);
        const float distance = float(std::hypot(centre.x() - x, centre.y() - y));
        // Of equally near handles the later one wins, as it is drawn on top.
        if (distance <= radius) {
            hit = i;
            radius = distance;
        }
    }
    return hit;
}

void ImgDeformation::press(float x, float y)
{
    // No step is opened here but by the first drag that has an effect, so a mere click leaves
    // nothing to undo.
    m_selectedIndex = hitHandle(x, y);
    if (m_selectedIndex < 0)
        m_moveAll = true;
    m_lastX = x;
    m_lastY = y;
}

void ImgDeformation::drag(float x, float y)
{
    const float dx = x - m_lastX;
    const float dy = y - m_lastY;
    if (m_selectedIndex >= 0) {
        // A shaking hand must not move a handle it only meant to press: the movement adds up from the press until it
        // is large enough.
        if (!m_dragging && std::sqrt(dx * dx + dy * dy) < m_dragThreshold)
            return;
        // Has to come before the points move, as it copies the state that undo returns to. With a
        // threshold of 4 and a press at x = 100, drags to 102 and 103 return above and leave
        // m_lastX at 100; a drag to 105 then arrives here with dx = 5.
        beginStep();
        dragHandle(x, y, dx, dy);
        m_dragging = true;
    } else if (m_moveAll) {
        beginStep();
        for (DeformPoint &point : m_points)
            moveOnScreen(point, dx, dy);
    }
    // Updated only after dragHandle, because turnAngle measures from the previous pointer
    // position.
    m_lastX = x;
    m_lastY = y;
}

void ImgDeformation::release()
{
    m_selectedIndex = -1;
    m_dragging = false;
    m_moveAll = false;
    endStep();
}

void ImgDeformation::dragHandle(float, float, float, float) { }

void ImgDeformation::mirrorPoints(bool) { }

// ---- Steps

PointList ImgDeformation::copyOfPoints() const
{
    PointList copy;
    copy.reserve(m_points.size());
    for (const DeformPoint &point : m_points)
        copy.emplace_back(point.x, point.y);
    return copy;
}

void ImgDeformation::takePoints(const PointList &points)
{
    // Copies into the existing points and never changes their number, which the arrays sized in
    // prepare() depend on.
    const size_t count = std::min(points.size(), m_points.size());
    for (size_t i = 0; i < count; ++i)
        m_points[i] = {points[i].x(), points[i].y()};
}

void ImgDeformation::pushStep(DeformationStep step)
{
    // The undone steps start from points that the new step has just replaced, so they can't be
    // redone any more.
    m_redoSteps.clear();
    m_undoSteps.push_back(std::move(step));
}

void ImgDeformation::beginStep()
{
    // Called for every drag, but only the first one takes the copy. The whole gesture thus becomes
    // one step.
    if (m_stepOpen)
        return;
    m_stepOpen = true;
    m_stepBefore = copyOfPoints();
}

void ImgDeformation::endStep()
{
    if (!m_stepOpen)
        return;
    m_stepOpen = false;
    pushStep({std::move(m_stepBefore), copyOfPoints(), false, false});
    // A moved-from list is valid but its content is unspecified, so it is emptied explicitly.
    m_stepBefore.clear();
    notifySteps();
}

void ImgDeformation::flip(bool horizontal)
{
    // A gesture in progress is a step of its own.
    endStep();
    PointList before = copyOfPoints();
    mirrorPoints(horizontal);
    (horizontal ? m_horizontalSign : m_verticalSign) *= -1;
    // The step records the axis besides the points: undo and redo put the points back by copying,
    // but have to toggle the sign themselves.
    pushStep({std::move(before), copyOfPoints(), true, horizontal});
    notifySteps();
}

void ImgDeformation::reset()
{
    if (m_points.empty() || m_points == m_initialPoints)
        return;
    endStep();
    PointList before = copyOfPoints();
    m_points = m_initialPoints;
    // On a mirrored view the flip below records a step of its own, so going back to the points
    // before the reset takes two undos.
    pushStep({std::move(before), copyOfPoints(), false, false});
    m_horizontalSign = 1;
    m_verticalSign = 1;
    // On a mirrored view the image starts out mirrored, so that it shows the right way round.
    if (m_view->isMirrored())
        flip(true);
    notifySteps();
}

void ImgDeformation::undoStep()
{
    if (m_undoSteps.empty())
        return;
    // The step changes stacks before it is applied, and the reference is taken from its new place.
    // Taken before the move, it would refer to an element that pop_back destroys.
    m_redoSteps.push_back(std::move(m_undoSteps.back()));
    m_undoSteps.pop_back();
    const DeformationStep &step = m_redoSteps.back();
    takePoints(step.before);
    if (step.isFlip)
        (step.axisFlag ? m_horizontalSign : m_verticalSign) *= -1;
    notifySteps();
}

void ImgDeformation::redoStep()
{
    if (m_redoSteps.empty())
        return;
    m_undoSteps.push_back(std::move(m_redoSteps.back()));
    m_redoSteps.pop_back();
    const DeformationStep &step = m_undoSteps.back();
    takePoints(step.after);
    // A flip is its own inverse, so redoing toggles the same sign that undoing did.
    if (step.isFlip)
        (step.axisFlag ? m_horizontalSign : m_verticalSign) *= -1;
    notifySteps();
}

void ImgDeformation::notifySteps() const
{
    if (m_stepListener)
        m_stepListener(!m_redoSteps.empty(), !m_undoSteps.empty());
}

void ImgDeformation::setPoints(const google::protobuf::RepeatedPtrField<MsgPoint> &points)
{
    if (size_t(points.size()) != m_points.size())
        return;
    for (int i = 0; i < points.size(); ++i)
        m_points[size_t(i)] = {double(points.Get(i).x()), double(points.Get(i).y())};
}

// ---- Geometry

PixelRect ImgDeformation::boundsOf(const std::vector<DeformPoint> &points)
{
    if (points.empty())
        return {};
    // Starts from the first point and not from zero, which would pull the canvas origin into every
    // rectangle. Coordinates from -0.5 to 10.2 give -1 to 11.
    float left = float(points.front().x), right = left;
    float top = float(points.front().y), bottom = top;
    for (const DeformPoint &point : points) {
        left = std::min(left, float(point.x));
        right = std::max(right, float(point.x));
        top = std::min(top, float(point.y));
        bottom = std::max(bottom, float(point.y));
    }
    return PixelRect::truncated(std::floor(left), std::floor(top), std::ceil(right), std::ceil(bottom));
}

PixelRect ImgDeformation::currentBounds() const
{
    return boundsOf(m_points);
}

PixelRect ImgDeformation::initialBounds() const
{
    return boundsOf(m_initialPoints);
}

QPointF ImgDeformation::toWidget(const DeformPoint &point) const
{
    return m_view->mapFromCanvas(float(point.x), float(point.y));
}

DeformPoint ImgDeformation::toCanvas(const QPointF &widget) const
{
    const QPointF canvas = m_view->mapToCanvas(float(widget.x()), float(widget.y()));
    return DeformPoint::reduced(canvas.x(), canvas.y());
}

void ImgDeformation::moveOnScreen(DeformPoint &point, double dx, double dy) const
{
    // Goes through widget coordinates so that the movement follows the pointer under the view's
    // current mapping. Where the view shows the canvas at twice its size, 10 widget pixels move
    // the point by 5 canvas pixels.
    point = toCanvas(toWidget(point) + QPointF(dx, dy));
}

float ImgDeformation::turnAngle(const QPointF &centre, float x, float y) const
{
    const QPointF from = QPointF(m_lastX, m_lastY) - centre;
    const QPointF to = QPointF(x, y) - centre;
    const double lengths = std::hypot(from.x(), from.y()) * std::hypot(to.x(), to.y());
    // A pointer on the centre has no direction, and dividing by a zero length would make the angle
    // NaN.
    if (lengths <= 1e-12)
        return 0;
    // Rounding can push the quotient slightly past 1, for which acos returns NaN; hence the clamp.
    double angle = std::acos(std::clamp((from.x() * to.x() + from.y() * to.y()) / lengths, -1.0, 1.0));
    // acos gives only the size of the turn, and the cross product supplies its sign. From (1, 0)
    // to (0, 1) it is 1, so the angle stays at plus a quarter turn, which is also what takes (1,
    // 0) to (0, 1) in rotateAbout.
    if (!(from.x() * to.y() - from.y() * to.x() > 0))
        angle = -angle;
    // The screen turns the other way round on a mirrored view.
    if (m_view->isMirrored())
        angle = -angle;
    return float(angle);
}

void ImgDeformation::rotateAbout(DeformPoint &point, double cx, double cy, double angle)
{
    const double cosine = std::cos(angle), sine = std::sin(angle);
    const double x = point.x - cx, y = point.y - cy;
    point = DeformPoint::reduced(cx + x * cosine - y * sine, cy + y * cosine + x * sine);
}

bool ImgDeformation::fitCorners(size_t stride, QMatrix4x4 &matrix)
{
    // Needs more than 3 * stride points, in the order top left, top right, bottom right, bottom
    // left, to match the canvas corners below. A stride of 2 takes points 0, 2, 4 and 6.
    std::array<QPointF, 4> corners;
    for (size_t i = 0; i < 4; ++i)
        corners[i] = QPointF(float(qRound(m_points[stride * i].x)), float(qRound(m_points[stride * i].y)));
    const float w = m_canvasWidth, h = m_canvasHeight;
    if (m_projective.setPolyToPoly({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)}, corners))
        m_hasProjective = true;
    if (!m_hasProjective)
        return false;
    // Applied from right to left: the fit first places the canvas rectangle on the corners, then
    // the view maps the result to the target.
    matrix = m_view->viewMatrix() * m_projective.toMatrix4x4();
    matrix.optimize();
    return true;
}

void ImgDeformation::exchange(int first, int second)
{
    DeformPoint &a = m_points[size_t(first)];
    DeformPoint &b = m_points[size_t(second)];
    const DeformPoint formerA = a;
    a = b;
    b = DeformPoint::reduced(formerA.x, formerA.y);
}

QPointF ImgDeformation::texCoordOf(double x, double y) const
{
    // For a picture 600 wide with its left edge at 200, x = 350 gives u = 0.25. Points outside the
    // picture give values below 0 or above 1. An empty picture gives 0 instead of a division by
    // zero.
    const double u = m_imageWidth != 0 ? (float(x) - m_imageLeft) / m_imageWidth : 0;
    double v = m_imageHeight != 0 ? (float(y) - m_imageTop) / m_imageHeight : 0;
    // Textures made from layers hold their bottom row first.
    if (!m_reverseV)
        v = 1 - v;
    return {float(u), float(v)};
}

// ---- Drawing

bool ImgDeformation::meshMatrix(QMatrix4x4 &matrix)
{
    // The vertex positions are canvas coordinates already, so the view's matrix is enough. Kinds
    // that need another mapping override this.
    matrix = m_view->viewMatrix();
    matrix.optimize();
    return true;
}

void ImgDeformation::render(int width, int height, RenderTarget *target, RenderTarget *source)
{
    // Comes first because drawMesh takes both the vertex count and the coordinates from the
    // positions filled here.
    updateMesh();
    drawMesh(width, height, target, source);
}

void ImgDeformation::drawMesh(int width, int height, RenderTarget *target, RenderTarget *source)
{
    if (!target)
        return;
    // Cleared before the other checks, so that a missing source, mesh or matrix leaves an empty
    // target and not the previous picture.
    target->clear(false);
    QMatrix4x4 matrix;
    if (!source || m_meshPositions.empty() || !meshMatrix(matrix))
        return;

    TargetScope scope(*target);
    // Replaces the viewport that the scope has set to the whole texture. The scope puts the outer
    // one back when it ends.
    glViewport(0, 0, width, height);
    BlendScope blend;
    BlitProgram &blit = ProgramManager::instance()->blit;
    // The texture coordinates go in as a bare pointer with a count derived from the positions: 18
    // position floats are six vertices and so 12 texture floats. m_meshTexCoords has to hold at
    // least that many.
    blit.bind(m_vertexArray);
    blit.setMvpMatrix(matrix)
        .setSrcImage(source->texture())
        .setOpacity(1.0f)
        .setBlitType(BlitProgram::Copy)
        .setInPosition(m_meshPositions)
        .setInTexcoord(m_meshTexCoords.data(), int(m_meshPositions.size() / 3 * 2))
        .setUseBotColor(false)
        .setNeedAA(true)
        .setScal(scaleHint())
        .setNeedBorderAA(false)
        .setSrcImgSize(float(source->width()), float(source->height()))
        .setHighQuality(false);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(m_meshPositions.size() / 3));
    blit.release();
}

void ImgDeformation::paintHandles()
{
    // Both arrays are rebuilt for every painting, since they hold widget coordinates, which change
    // with the view as well as with the points.
    buildHandleQuads();
    buildOutline();
    drawHandleQuads();
}

void ImgDeformation::buildHandleQuads()
{
    const QPointF pivot = m_view->mapFromCanvas(pivotX(), pivotY());
    for (size_t i = 0; i < m_points.size(); ++i) {
        const QPointF centre = toWidget(m_points[i]);
        // The angle is taken in widget coordinates, so handles turn with what is seen. A diagonal
        // scale handle to the lower right at 45 degrees ends up at angle 0 and is drawn unturned.
        // The test below takes in kinds 0 to 2, so the order of HandleKind matters.
        double angle = std::atan2(centre.y() - pivot.y(), centre.x() - pivot.x());
        // The scale arrows point along the diagonal, away from the pivot.
        if (m_handleKinds[i] <= ScaleHorizontal)
            angle -= Pi / 4;
        const double cosine = std::cos(angle), sine = std::sin(angle);
        for (size_t vertex = 0; vertex < 6; ++vertex) {
            // The corners run from -1 to 1, so a square is two handle sizes wide: 20 widget pixels
            // for a size of 10.
            const double x = QuadCorners[2 * vertex] * m_handleSize;
            const double y = QuadCorners[2 * vertex + 1] * m_handleSize;
            // Vertex 1 of handle 2 has its position at 18 * 2 + 3 * 1 = 39 and its texture
            // coordinates at 12 * 2 + 2 * 1 = 26.
            float *position = &m_handleVertices[18 * i + 3 * vertex];
            position[0] = float(centre.x() + x * cosine - y * sine);
            position[1] = float(centre.y() + x * sine + y * cosine);
            position[2] = 0;
            m_handleTexCoords[12 * i + 2 * vertex] = QuadTexCoords[2 * vertex];
            m_handleTexCoords[12 * i + 2 * vertex + 1] = QuadTexCoords[2 * vertex + 1];
            m_handleIndices[6 * i + vertex] = float(i);
            m_handleTypes[6 * i + vertex] = float(m_handleKinds[i]);
        }
    }
}

void ImgDeformation::buildOutline()
{
    for (size_t i = 0; i < m_outline.size(); ++i) {
        // m_outline holds indices, so the outline follows the points without being rebuilt itself.
        // The arrays written here got their size in allocOutline.
        const QPointF position = toWidget(m_points[size_t(m_outline[i])]);
        m_outlineVertices[3 * i] = float(position.x());
        m_outlineVertices[3 * i + 1] = float(position.y());
        m_outlineVertices[3 * i + 2] = 0;
        m_outlineIndices[i] = float(i);
    }
}

void ImgDeformation::drawOutline()
{
    // The outline ends with its first point again, so the segment that closes the loop has no
    // length.
    glDrawArrays(GL_LINE_LOOP, 0, GLsizei(m_outline.size()));
}

void ImgDeformation::drawHandleQuads()
{
    // The map needs a texture under each of the five kinds, as value() returns null for a missing
    // key and the result is dereferenced. Returning here leaves out the outline too.
    if (!m_handleTextures || m_handleTextures->size() < 5 || m_points.empty())
        return;
    // Handles and outline are in widget coordinates, unlike the mesh, and so take the overlay's
    // matrix instead of the view's.
    QMatrix4x4 overlay = m_view->overlayMatrix();
    overlay.optimize();
    ProgramManager *programs = ProgramManager::instance();
    BlendScope blend;

    ControllerProgram &handles = programs->controller;
    handles.bind(m_vertexArray);
    handles.setMvpMatrix(overlay)
        .setPressIndex(m_selectedIndex)
        .setScaTex(m_handleTextures->value(ScaleDiagonal)->texture())
        .setVscaTex(m_handleTextures->value(ScaleVertical)->texture())
        .setHscaTex(m_handleTextures->value(ScaleHorizontal)->texture())
        .setRotTex(m_handleTextures->value(Rotate)->texture())
        .setCommonTex(m_handleTextures->value(Common)->texture())
        .setAPtIndex(m_handleIndices)
        .setATexType(m_handleTypes)
        .setInPosition(m_handleVertices)
        .setInTexcoord(m_handleTexCoords);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(6 * m_points.size()));
    handles.release();

    DotLineProgram &line = programs->dotLine;
    line.bind(m_vertexArray);
    line.setMvpMatrix(overlay)
        .setAPosition(m_outlineVertices)
        .setANumber(m_outlineIndices)
        .setVColor(m_outlineColour)
        .setVColor2(m_outlineColour)
        .setVDist(DashLength);
    setLineWidth(this, float(pointsToPixels(2.0)));
    drawOutline();
    // The line width is state of the context and would carry over to later line drawing, so it
    // goes back to GL's initial value.
    glLineWidth(1);
    line.release();
}
