#pragma once

#include "engine/render/DeformPoint.h"
#include "engine/render/DeformationPreview.h"
#include "engine/render/PixelRect.h"

#include <QMap>

#include <memory>
#include <vector>

class AllImgDeformation;
class CanvasView;
class DeformationParams;
class DistortionImgDeformation;
class FreeImgDeformation;
class ImgDeformation;
class MsgPoint;
class QOpenGLVertexArrayObject;
class RenderTarget;
class StandardImgDeformation;

namespace google {
namespace protobuf {
template <typename Element>
class RepeatedPtrField;
} // namespace protobuf
} // namespace google

/// Drives one running free transform or warp of an image: keeps one object of each kind of deformation, of which one
/// is active, the textures of the handles and the record of the transformed image's geometry, and hands pointer input,
/// the option bar's commands, rendering and queries to the active kind.
///
/// Every kind is made the first time it is chosen, from the geometry the controller was made with, and keeps its shape
/// and its steps while another kind is active. Needs the canvas's GL context current throughout, also to be destroyed.
///
/// The compositor reaches it as the scene's DeformationPreview.
class DeformationController : public DeformationPreview
{
public:
    /// Told after every change of the active kind's steps.
    using StepListener = void (*)(bool redoAvailable, bool undoAvailable);

    /// The kinds, as DeformationParams::type names them. Any other value is a warp as well.
    enum Kind { Standard = 0, Free = 1, Distortion = 2, Warp = 3 };

    /// Starts with the kind that `params` names. The record is copied; null stands for a record of zeros. Without
    /// handles nothing is drawn over the canvas and a press grabs a control point only exactly on it, as a replay
    /// needs.
    DeformationController(CanvasView *view, QOpenGLVertexArrayObject *vertexArray, const DeformationParams *params,
                          bool withHandles);
    ~DeformationController() override;
    Q_DISABLE_COPY_MOVE(DeformationController)

    /// Makes `kind` the active kind (3 and every value beyond 2 choose the warp), and stores it in the parameter
    /// record. Nothing happens when it is active already.
    void setKind(int kind);

    /// Pointer input in widget coordinates.
    void press(float x, float y);
    void move(float x, float y);
    void release();

    /// Mirrors the shape left to right or top to bottom, as a step that can be undone.
    void flip(bool horizontal);
    /// Puts the shape back where it started, as a step that can be undone.
    void reset();
    /// The steps of the active kind, inside the running transform.
    void undoStep();
    void redoStep();

    /// Clears `target` and draws `source` into it through the active kind's shape.
    void render(int width, int height, RenderTarget *target, RenderTarget *source) override;
    /// The outline and the handles over the canvas, into the bound framebuffer; nothing without handles.
    void drawHandles() override;

    /// The active kind's control points in canvas pixels, as a commit records them.
    const std::vector<DeformPoint> &points() const;
    /// The geometry of the transformed image, whose type is the active kind.
    const DeformationParams *params() const { return m_params.get(); }
    /// Takes recorded control points; a count other than the active kind's changes nothing.
    void setPoints(const google::protobuf::RepeatedPtrField<MsgPoint> &points);

    /// Where the shape lies now, in canvas pixels.
    PixelRect currentBounds() const override;
    /// Where the shape lay at the start joined with where it lies now: all that a commit changes.
    PixelRect dirtyBounds() const;

private:
    /// The object that serves `kind`, made and prepared on first use.
    ImgDeformation *instanceFor(int kind);

    std::unique_ptr<StandardImgDeformation> m_standard;
    std::unique_ptr<FreeImgDeformation> m_free;
    std::unique_ptr<DistortionImgDeformation> m_distortion;
    std::unique_ptr<AllImgDeformation> m_all;
    int m_kind;
    ImgDeformation *m_active = nullptr;
    /// Keyed by the handle kinds of ImgDeformation.
    QMap<int, RenderTarget *> m_handleTextures;
    /// Half the side of a handle square, in widget pixels.
    float m_handleSize = 0;
    std::unique_ptr<DeformationParams> m_params;
    bool m_withHandles;
    StepListener m_stepListener = nullptr;
    QOpenGLVertexArrayObject *m_vertexArray;
    CanvasView *m_view;
};
