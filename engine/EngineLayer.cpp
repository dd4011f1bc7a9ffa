/*
 * Gives the user interface one layer to read and change. Reads go through info(), which stands in
 * a default record once the layer is gone. Nearly all changes first ask
 * EngineWork::canvasToEdit(), which gives null when the layer is gone, the document is not set up
 * or still loading, or the work is a replay; the request is then dropped silently. The canvas
 * calls that take a key get the one set by setKey(), which the work calls right after it makes a
 * handle.
 */
#include "engine/EngineLayer.h"

#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/render/Layer.h"

namespace {
constexpr int ThumbnailWidth = 42;
}

EngineLayer::EngineLayer(EngineWork *work, Layer *layer, QObject *parent)
    : QObject(parent)
    , m_work(work)
    , m_layer(layer)
{
    connect(layer, &Layer::layerContentChanged, this, &EngineLayer::onLayerContentChanged);
    connect(layer, &Layer::layerHideShow, this, &EngineLayer::layerVisibleChanged);
    connect(layer, &Layer::layerParamsChanged, this, &EngineLayer::layerParamsChanged);
}

Layer *EngineLayer::layer() const
{
    return m_layer;
}

const LayerInfo &EngineLayer::info() const
{
    // The default instance lives as long as the process, so the reference stays good without a
    // layer.
    return m_layer ? m_layer->info() : LayerInfo::default_instance();
}

QString EngineLayer::name() const
{
    // An unnamed layer with number 3 reads "图层3".
    return info().name().empty() ? QString("图层%1").arg(info().layerno()) : QString::fromStdString(info().name());
}

bool EngineLayer::isVisible() const
{
    return info().visible();
}

bool EngineLayer::isLocked() const
{
    return info().islock();
}

bool EngineLayer::isLockAlpha() const
{
    return info().islockalpha();
}

float EngineLayer::opacity() const
{
    return info().opacity();
}

int EngineLayer::blendMode() const
{
    return m_layer ? m_layer->blendMode() : LayerInfo::NORMAL;
}

bool EngineLayer::isClipped() const
{
    return info().clipmasktype() == LayerInfo::MASK_TOP || info().clipmasktype() == LayerInfo::MASK_MIDDLE;
}

bool EngineLayer::isActive() const
{
    // Without the null test, a handle whose layer is gone would match a null active layer.
    return m_layer && m_work->canvas()->activeLayer(m_key) == m_layer;
}

QImage EngineLayer::thumbnail()
{
    // A null image means "render again". After the layer is gone, the last picture is still
    // returned.
    if (m_thumbnail.isNull() && m_layer)
        m_thumbnail = m_work->canvas()->layerImage(m_layer, ThumbnailWidth);
    return m_thumbnail;
}

void EngineLayer::onLayerContentChanged()
{
    // Cleared before the signal, so that a listener that asks for the thumbnail at once gets a new
    // rendering.
    m_thumbnail = {};
    emit layerContentChanged();
}

void EngineLayer::setVisible(bool visible)
{
    if (CoreFunctionWidget *canvas = m_work->canvasToEdit(this))
        canvas->setLayerHidden(canvas->userCommand(m_key), m_layer, !visible);
}

void EngineLayer::setClipMask(bool on)
{
    if (CoreFunctionWidget *canvas = m_work->canvasToEdit(this))
        canvas->setLayerClipMask(canvas->userCommand(m_key), m_layer, on);
}

void EngineLayer::setLockAlpha(bool lock)
{
    if (CoreFunctionWidget *canvas = m_work->canvasToEdit(this))
        canvas->setLayerLockAlpha(canvas->userCommand(m_key), m_layer, lock);
}

void EngineLayer::setLocked(bool locked)
{
    if (CoreFunctionWidget *canvas = m_work->canvasToEdit(this))
        canvas->setLayerLocked(m_layer, locked);
}

void EngineLayer::previewOpacity(float opacity)
{
    // The unrecorded command keeps the many steps of a drag out of the history.
    if (CoreFunctionWidget *canvas = m_work->canvasToEdit(this))
        canvas->setLayerOpacity(canvas->userCommand(m_key).unrecorded(), m_layer, opacity, false);
}

void EngineLayer::commitOpacity(float startOpacity)
{
    // The previews have already changed the layer, so the caller has to keep the opacity from
    // before the drag: one from 1.0 to 0.4 ends with commitOpacity(1.0).
    if (CoreFunctionWidget *canvas = m_work->canvasToEdit(this))
        canvas->commitLayerOpacity(canvas->userCommand(m_key), m_layer, startOpacity);
}

void EngineLayer::setBlendMode(int index)
{
    CoreFunctionWidget *canvas = m_work->canvasToEdit(this);
    // The index is the enum's own number; one that the enum does not define is ignored.
    if (canvas && LayerInfo::BlendMode_IsValid(index))
        canvas->setLayerBlendMode(canvas->userCommand(m_key), m_layer, index);
}

void EngineLayer::clear()
{
    if (CoreFunctionWidget *canvas = m_work->canvasToEdit(this))
        canvas->clearLayer(canvas->userCommand(m_key), m_layer);
}

void EngineLayer::applyVisibilityToAllFrames()
{
    if (CoreFunctionWidget *canvas = m_work->canvasToEdit(this))
        canvas->setLayerVisibleInAllFrames(m_key, m_layer->id(), isVisible(), true);
}

void EngineLayer::activate()
{
    if (CoreFunctionWidget *canvas = m_work->canvasToEdit(this))
        canvas->setActiveLayer(m_key, m_layer);
}

void EngineLayer::rename(const QString &name)
{
    m_work->renameLayer(this, name);
}
