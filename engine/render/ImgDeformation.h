#pragma once

#include "engine/render/DeformPoint.h"
#include "engine/render/DeformationStep.h"
#include "engine/render/PixelRect.h"
#include "engine/render/ProjectiveMatrix.h"

#include <QMap>
#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QPointF>

#include <array>
#include <vector>

class CanvasView;
class DeformationParams;
class MsgPoint;
class QOpenGLVertexArrayObject;
class RenderTarget;

namespace google {
namespace protobuf {
template <typename Element>
class RepeatedPtrField;
} // namespace protobuf
} // namespace google

/// What the kinds of image deformation share: the control points of the transformed image in canvas pixels with
/// where they started, the handles drawn on them and the outline, the mesh the image is drawn with, the pointer
/// handling, and the steps that make every gesture, flip and reset undoable while the transform runs.
///
/// A kind decides where its points start, how a dragged handle moves the others, and how the mesh is built and with
/// which matrix it is drawn. Everything that draws needs the canvas's GL context current.
class ImgDeformation : protected QOpenGLFunctions
{
public:
    /// Told after every change of the steps.
    using StepListener = void (*)(bool redoAvailable, bool undoAvailable);
    /// Which image a control point's handle shows, which is also the key of its texture.
    enum HandleKind { ScaleDiagonal = 0, ScaleVertical = 1, ScaleHorizontal = 2, Rotate = 3, Common = 4 };

    /// Takes its GL functions from the current context.
    ImgDeformation(CanvasView *view, QOpenGLVertexArrayObject *vertexArray);
    virtual ~ImgDeformation();
    Q_DISABLE_COPY_MOVE(ImgDeformation)

    /// Builds the points, the mesh's texture coordinates and the drawing arrays from the transformed image's geometry.
    /// The textures are the controller's and may be null without handles.
    void prepare(const QMap<int, RenderTarget *> *handleTextures, float handleSize, const DeformationParams &params,
                 StepListener listener);

    /// Pointer input in widget coordinates. A press on no handle makes the drags move the whole shape.
    virtual void press(float x, float y);
    void drag(float x, float y);
    virtual void release();

    void flip(bool horizontal);
    void reset();
    void undoStep();
    void redoStep();
    bool canUndoStep() const { return !m_undoSteps.empty(); }
    bool canRedoStep() const { return !m_redoSteps.empty(); }

    const std::vector<DeformPoint> &points() const { return m_points; }
    const std::vector<DeformPoint> &initialPoints() const { return m_initialPoints; }
    const std::vector<int> &handleKinds() const { return m_handleKinds; }
    /// The recorded points replace the current ones when there are as many; no step is recorded.
    void setPoints(const google::protobuf::RepeatedPtrField<MsgPoint> &points);

    /// Clears `target` and draws `source` into it through the mesh.
    void render(int width, int height, RenderTarget *target, RenderTarget *source);
    /// The handles and the outline, into the bound framebuffer.
    void paintHandles();
    void notifySteps() const;

    virtual PixelRect currentBounds() const;
    virtual PixelRect initialBounds() const;
    /// How much the image is shrunk on the canvas, for the smoothing of the drawing.
    virtual float scaleHint() const { return 1; }

    /// +1, or -1 after an odd number of flips on that axis.
    int horizontalSign() const { return m_horizontalSign; }
    int verticalSign() const { return m_verticalSign; }
    /// The grabbed control point, or -1.
    int selectedIndex() const { return m_selectedIndex; }
    /// Vertex positions, three floats each, and texture coordinates, two each, as the last render drew them.
    const std::vector<float> &meshPositions() const { return m_meshPositions; }
    const std::vector<float> &meshTexCoords() const { return m_meshTexCoords; }

    /// The rectangle from the floor of the smallest to the ceiling of the largest coordinates, in single precision.
    static PixelRect boundsOf(const std::vector<DeformPoint> &points);

protected:
    /// Builds the points, their handle kinds and the outline.
    virtual void initPoints(const DeformationParams &params) = 0;
    /// Builds the texture coordinates and returns the byte size of the vertex positions.
    virtual int initTexCoords(const DeformationParams &params);
    virtual void allocOutline();
    virtual void dragHandle(float x, float y, float dx, float dy);
    /// Draws the outline with the bound program.
    virtual void drawOutline();
    /// Fills the vertex positions.
    virtual void updateMesh() { }
    /// From the vertex positions to the target. False when there is no sound one, and nothing is drawn.
    virtual bool meshMatrix(QMatrix4x4 &matrix);
    virtual void mirrorPoints(bool horizontal);
    /// Canvas coordinates of what the handles turn about.
    virtual float pivotX() const { return 0; }
    virtual float pivotY() const { return 0; }

    QPointF toWidget(const DeformPoint &point) const;
    DeformPoint toCanvas(const QPointF &widget) const;
    /// Moves the point by widget pixels.
    void moveOnScreen(DeformPoint &point, double dx, double dy) const;
    /// The turn from the last pointer position to (x, y) about `centre`, all in widget coordinates, in radians.
    float turnAngle(const QPointF &centre, float x, float y) const;
    /// Turns the point about (cx, cy) in canvas coordinates.
    static void rotateAbout(DeformPoint &point, double cx, double cy, double angle);
    /// Exchanges two control points' coordinates.
    void exchange(int first, int second);
    /// Fits m_projective from the canvas rectangle to the corners, points 0, stride, 2 stride and 3 stride rounded to
    /// whole pixels, and gives the matrix from the vertex positions to the target through it. Corners on one line have
    /// no matrix and keep the last one, so the image stays as it was last drawn; false when there never was one.
    bool fitCorners(size_t stride, QMatrix4x4 &matrix);

    /// Where `point` of the canvas lies on the content's texture.
    QPointF texCoordOf(double x, double y) const;

    std::vector<DeformPoint> m_points;
    std::vector<DeformPoint> m_initialPoints;
    std::vector<int> m_handleKinds;
    int m_selectedIndex = -1;
    float m_lastX = 0;
    float m_lastY = 0;
    std::vector<float> m_meshPositions;
    float m_canvasWidth = 0;
    float m_canvasHeight = 0;
    float m_dragThreshold = 0;
    bool m_dragging = false;
    /// Indices into the points; the first comes again at the end.
    std::vector<int> m_outline;
    bool m_moveAll = false;
    std::vector<float> m_meshTexCoords;
    std::vector<float> m_outlineVertices;
    std::vector<float> m_outlineIndices;
    int m_horizontalSign = 1;
    int m_verticalSign = 1;
    float m_handleSize = 0;
    const QMap<int, RenderTarget *> *m_handleTextures = nullptr;
    std::vector<float> m_handleTexCoords;
    std::vector<float> m_handleVertices;
    std::vector<float> m_handleIndices;
    std::vector<float> m_handleTypes;
    std::array<float, 4> m_outlineColour{};
    bool m_stepOpen = false;
    std::vector<DeformationStep> m_redoSteps;
    std::vector<DeformationStep> m_undoSteps;
    PointList m_stepBefore;
    StepListener m_stepListener = nullptr;
    QOpenGLVertexArrayObject *m_vertexArray;
    CanvasView *m_view;

    /// Where the content's picture lies on the canvas, and its size there.
    float m_imageLeft = 0;
    float m_imageTop = 0;
    float m_imageWidth = 1;
    float m_imageHeight = 1;
    bool m_reverseV = false;

    ProjectiveMatrix m_projective;
    bool m_hasProjective = false;

private:
    int hitHandle(float x, float y) const;
    void beginStep();
    void endStep();
    PointList copyOfPoints() const;
    void takePoints(const PointList &points);
    void pushStep(DeformationStep step);
    void buildHandleQuads();
    void buildOutline();
    void drawHandleQuads();
    void drawMesh(int width, int height, RenderTarget *target, RenderTarget *source);
};
