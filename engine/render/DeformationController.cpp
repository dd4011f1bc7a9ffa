/*
 * Routes pointer input, commands, rendering and queries about a deformation to one active object,
 * created on first use. The constructor loads the textures and copies the record before it calls
 * setKind, since instanceFor hands these to the object it makes. The forwarding calls use m_active
 * unchecked and rely on setKind having set it. Shape and steps live in the kind objects, so a
 * switch carries neither over.
 */
#include "engine/render/DeformationController.h"

#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/AllImgDeformation.h"
#include "engine/render/DistortionImgDeformation.h"
#include "engine/render/FreeImgDeformation.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/StandardImgDeformation.h"

#include <QImage>

#include <climits>

namespace {

/// The kind in force before the first one is chosen, which no record names.
constexpr int NoKind = INT_MIN;

QImage handleImage(const char *path)
{
    QImage image(QString::fromLatin1(path));
    // A missing image must not leave a handle kind without a texture.
    if (image.isNull()) {
        image = QImage(16, 16, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
    }
    return image;
}

} // namespace

DeformationController::DeformationController(CanvasView *view, QOpenGLVertexArrayObject *vertexArray,
                                             const DeformationParams *params, bool withHandles)
    : m_kind(NoKind)
    , m_params(std::make_unique<DeformationParams>())
    , m_withHandles(withHandles)
    , m_vertexArray(vertexArray)
    , m_view(view)
{
    if (withHandles) {
        const QImage scale = handleImage(":/engine/resource/images/canvas_scale.png");
        // Each scale direction has a texture of its own, so that it could be drawn differently.
        m_handleTextures.insert(ImgDeformation::ScaleDiagonal, new RenderTarget(scale));
        m_handleTextures.insert(ImgDeformation::ScaleVertical, new RenderTarget(scale));
        m_handleTextures.insert(ImgDeformation::ScaleHorizontal, new RenderTarget(scale));
        m_handleTextures.insert(ImgDeformation::Rotate,
                                new RenderTarget(handleImage(":/engine/resource/images/canvas_rotate.png")));
        m_handleTextures.insert(ImgDeformation::Common,
                                new RenderTarget(handleImage(":/engine/resource/images/canvas_common.png")));
        // As half a side, a quarter of the texture's width makes the square half as wide as the
        // texture: width 16 gives 4, a square of 8.
        m_handleSize = float(m_handleTextures.value(ImgDeformation::ScaleDiagonal)->width()) * 0.25f;
    }
    if (params)
        m_params->CopyFrom(*params);
    // NoKind differs from Standard, which is 0, so even that first choice passes setKind's
    // equality check and fills m_active.
    setKind(m_params->type());
}

DeformationController::~DeformationController()
{
    qDeleteAll(m_handleTextures);
    // The kinds were given this map's address, so it is emptied before they go.
    m_handleTextures.clear();
    m_standard.reset();
    m_free.reset();
    m_distortion.reset();
    m_all.reset();
}

ImgDeformation *DeformationController::instanceFor(int kind)
{
    const auto made = [this](auto &slot) -> ImgDeformation * {
        using KindClass = typename std::decay_t<decltype(slot)>::element_type;
        if (!slot) {
            slot = std::make_unique<KindClass>(m_view, m_vertexArray);
            slot->prepare(&m_handleTextures, m_handleSize, *m_params, m_stepListener);
        }
        return slot.get();
    };
    switch (kind) {
    case Standard:
        return made(m_standard);
    case Free:
        return made(m_free);
    case Distortion:
        return made(m_distortion);
    // 3, -1 and 7 all share m_all: going from 3 to 7 alters the record but keeps the object and
    // its steps.
    default:
        return made(m_all);
    }
}

void DeformationController::setKind(int kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    auto params = std::make_unique<DeformationParams>(*m_params);
    // The record's type is an open enumeration: an unknown kind is kept as it is, and served by the warp.
    params->set_type(PhotoDeformationType(kind));
    // Replaces the record object, so a pointer taken from params() earlier is invalid after a
    // switch. Comes before instanceFor, which prepares a new kind from this record.
    m_params = std::move(params);
    m_active = instanceFor(kind);
    // Each kind has its own steps, so what can be undone may differ after the switch though no
    // step was taken.
    m_active->notifySteps();
}

void DeformationController::press(float x, float y)
{
    m_active->press(x, y);
}

void DeformationController::move(float x, float y)
{
    m_active->drag(x, y);
}

void DeformationController::release()
{
    m_active->release();
}

void DeformationController::flip(bool horizontal)
{
    m_active->flip(horizontal);
}

void DeformationController::reset()
{
    m_active->reset();
}

void DeformationController::undoStep()
{
    m_active->undoStep();
}

void DeformationController::redoStep()
{
    m_active->redoStep();
}

void DeformationController::render(int width, int height, RenderTarget *target, RenderTarget *source)
{
    m_active->render(width, height, target, source);
}

void DeformationController::drawHandles()
{
    if (m_withHandles)
        m_active->paintHandles();
}

const std::vector<DeformPoint> &DeformationController::points() const
{
    return m_active->points();
}

void DeformationController::setPoints(const google::protobuf::RepeatedPtrField<MsgPoint> &points)
{
    // Reaches the active kind alone, so the recorded kind has to be chosen first.
    m_active->setPoints(points);
}

PixelRect DeformationController::currentBounds() const
{
    return m_active->currentBounds();
}

PixelRect DeformationController::dirtyBounds() const
{
    // The starting area counts because the image may have left it; for Distortion the current
    // bounds already span the canvas.
    return m_active->initialBounds().united(m_active->currentBounds());
}
