/*
 * Tells whether a transform runs on the canvas and what its pixels came from, as noted in the own
 * member's stroke, and turns the canvas's layer-operation switch into the transformRunning signal.
 */
#include "engine/EngineWork.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/render/CanvasScene.h"

bool EngineWork::isTransformRunning() const
{
    return m_canvas && m_canvas->transformRuns();
}

bool EngineWork::isPictureTransform() const
{
    if (!isTransformRunning())
        return false;
    const MemberStroke *own = m_canvas->memberStroke(m_canvas->ownKey());
    return own && (own->transformSource == TransformSource::Picture || own->transformSource == TransformSource::Text);
}

bool EngineWork::isSelectionTransform() const
{
    if (!isTransformRunning())
        return false;
    const MemberStroke *own = m_canvas->memberStroke(m_canvas->ownKey());
    return own && own->transformSource == TransformSource::Selection;
}

void EngineWork::onLayerOperateEnable(bool enable)
{
    // Layer operations are disabled for as long as a transform runs, so the signal carries the
    // opposite of the flag.
    const bool runs = !enable;
    emit transformRunning(runs, runs && isPictureTransform());
}
