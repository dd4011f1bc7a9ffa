// Undo and redo of placed pictures, of transforms of layers and selections and of selection moves.
//
// A commit keeps the old pixels of the layer over the entry's rectangle as its undo cache. The first undo keeps the
// pixels after the action as redo parts: part 0 holds a layer that the action made, the next part the layer it
// changed. Undo removes a made layer and keeps its flags in the action, from which redo makes it again.

#include "engine/canvas/HistoryStep.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/render/Layer.h"

/// What one of these actions did to the layers.
struct TransformFacts
{
    /// The layer that was transformed, or that the pixels were taken from.
    std::string layerId;
    /// The result went into a layer of its own, made for it.
    bool newLayer = false;
    std::string newLayerId;
    /// The pixels of the layer `layerId` changed. They stay when a copy went into a new layer.
    bool sourceChanged = true;
    /// The redo parts hold whole layers instead of the entry's rectangle.
    bool wholeLayers = false;
    /// A picture placed into the layer itself left the layer opaque. Undo gives it this opacity back.
    std::optional<float> opacityBefore;
    bool opaqueAfter = false;
    /// A placed picture that counts among the work's pictures.
    bool countsPicture = false;

    int redoParts() const { return int(newLayer) + int(sourceChanged); }
};

namespace {

TransformFacts placedPicture(const std::string &layerId, int type, float opacityBefore, bool opaqueAfter)
{
    TransformFacts facts;
    facts.layerId = layerId;
    if (isPictureSource(type)) {
        facts.opacityBefore = opacityBefore;
        facts.opaqueAfter = opaqueAfter;
    }
    facts.countsPicture = type == PlacementSource::Picture;
    return facts;
}

TransformFacts factsOf(const PlacePhotoAction &action)
{
    // Placements from before version 1 left the layer's opacity as it was.
    return placedPicture(action.layerid(), action.type(), action.layeropacity(), action.version() >= 1);
}

TransformFacts factsOf(const PlacePhotoActionV2 &action)
{
    return placedPicture(action.layerid(), action.type(), action.layeropacity(), true);
}

TransformFacts factsOf(const DeformationAction &action)
{
    TransformFacts facts = placedPicture(action.layerid(), action.type(), action.layeropacity(), true);
    if (action.newlayer()) {
        // The layer gave a copy of itself, or the picture went elsewhere: the layer kept its pixels and opacity.
        facts.newLayer = true;
        facts.newLayerId = action.newlayerid();
        facts.sourceChanged = false;
        facts.opacityBefore.reset();
        facts.opaqueAfter = false;
    }
    return facts;
}

PlacePhotoActionV3 placementOf(const LayerSelectionMoveV2 &move)
{
    return unpackMessage<PlacePhotoActionV3>(move.moveparams()).value_or(PlacePhotoActionV3());
}

TransformFacts factsOf(const LayerSelectionMoveV2 &move, const PlacePhotoActionV3 &placement)
{
    TransformFacts facts;
    facts.layerId = placement.layerid();
    facts.newLayer = placement.newlayer();
    facts.newLayerId = placement.newlayerid();
    // A cut into a new layer leaves a hole in the layer, which undo fills and redo makes again.
    facts.sourceChanged = !facts.newLayer || move.movetype() != 0;
    facts.wholeLayers = true;
    return facts;
}

TransformFacts factsOf(const LayerSelectionDeformation &action)
{
    const DeformationAction &warp = action.moveparams();
    TransformFacts facts;
    facts.layerId = warp.layerid();
    facts.newLayer = warp.newlayer();
    facts.newLayerId = warp.newlayerid();
    facts.sourceChanged = !(facts.newLayer && action.copy());
    return facts;
}

std::optional<TransformFacts> factsOf(const Any &action)
{
    if (const auto placed = unpackMessage<PlacePhotoAction>(action))
        return factsOf(*placed);
    if (const auto placed = unpackMessage<PlacePhotoActionV2>(action))
        return factsOf(*placed);
    if (const auto warp = unpackMessage<DeformationAction>(action))
        return factsOf(*warp);
    if (const auto move = unpackMessage<LayerSelectionMoveV2>(action))
        return factsOf(*move, placementOf(*move));
    if (const auto warp = unpackMessage<LayerSelectionDeformation>(action))
        return factsOf(*warp);
    return std::nullopt;
}

/// What changes of a layer without an undo step of its own, so that a removed layer comes back as it was last seen.
CanNotRedoInfos flagsOf(const Layer &layer)
{
    CanNotRedoInfos flags;
    flags.set_islock(layer.isLocked());
    flags.set_islockalpha(layer.isLockAlpha());
    flags.set_visible(layer.isVisible());
    flags.set_name(layer.name());
    return flags;
}

} // namespace

std::optional<bool> HistoryStep::loadTransformPixels(const Any &action)
{
    const std::optional<TransformFacts> facts = factsOf(action);
    if (!facts)
        return std::nullopt;
    if (undoing())
        return !facts->sourceChanged || loadPart(m_entry->undoCacheName(), m_entry->dirtyRect());

    const QStringList names = m_entry->redoPartNames();
    if (names.size() < facts->redoParts()) {
        // Only an undo by this canvas names the parts, and an entry reaches the redo list only through one.
        m_entry->redoCacheFailed = true;
        return false;
    }
    const PixelRect rect = facts->wholeLayers ? m_canvas->canvasRect() : m_entry->dirtyRect();
    for (int part = 0; part < facts->redoParts(); ++part) {
        if (!loadPart(names[part], rect))
            return false;
    }
    return true;
}

void HistoryStep::stepTransform(const TransformFacts &facts, const CanNotRedoInfos *flags,
                                const std::function<void(const Layer &)> &keepFlags)
{
    const PixelRect rect = facts.wholeLayers ? m_canvas->canvasRect() : m_entry->dirtyRect();
    // Where the pixels of the layer `layerId` are among the redo parts.
    const int sourcePart = facts.newLayer ? 1 : 0;

    if (undoing()) {
        m_entry->setRedoPartCount(facts.redoParts());
        const QStringList redoNames = m_entry->redoPartNames();
        if (facts.newLayer) {
            if (Layer *made = findLayer(facts.newLayerId)) {
                keepFlags(*made);
                m_canvas->cacheLayerPixels(m_command.key, m_entry, redoNames[0], made, rect, true);
                m_canvas->deleteLayer(m_command, made);
            }
        }
        Layer *layer = activateLayer(facts.layerId);
        if (layer && facts.sourceChanged) {
            if (facts.opacityBefore)
                layer->setOpacity(*facts.opacityBefore);
            m_canvas->cacheLayerPixels(m_command.key, m_entry, redoNames[sourcePart], layer, rect, true);
            writePart(0, layer);
        }
        if (layer)
            m_canvas->notifyLayerContentChanged(layer);
    } else {
        std::string activeId = facts.layerId;
        if (facts.newLayer) {
            // Not made when the id has been taken meanwhile; its pixels are passed over then.
            if (Layer *made = m_canvas->addLayerAbove(m_command, facts.newLayerId, facts.layerId)) {
                if (flags)
                    made->applyCanNotRedoInfos(*flags);
                writePart(0, made);
                activeId = made->id();
                m_canvas->notifyLayerContentChanged(made);
            }
        }
        activateLayer(activeId);
        Layer *layer = findLayer(facts.layerId);
        if (layer && facts.sourceChanged) {
            if (facts.opaqueAfter)
                layer->setOpacity(1);
            writePart(sourcePart, layer);
        }
        if (layer)
            m_canvas->notifyLayerContentChanged(layer);
    }

    if (facts.countsPicture && !m_fromReplay)
        m_canvas->adjustPhotoCount(!undoing());
}

void HistoryStep::step(const PlacePhotoAction &action)
{
    stepTransform(factsOf(action), nullptr, {});
}

void HistoryStep::step(const PlacePhotoActionV2 &action)
{
    stepTransform(factsOf(action), nullptr, {});
}

void HistoryStep::step(DeformationAction &action)
{
    stepTransform(factsOf(action), action.has_cannotredoinfos() ? &action.cannotredoinfos() : nullptr,
                  [&](const Layer &made) {
                      *action.mutable_cannotredoinfos() = flagsOf(made);
                      replaceAction(action);
                  });
}

void HistoryStep::step(LayerSelectionMoveV2 &action)
{
    PlacePhotoActionV3 placement = placementOf(action);
    stepTransform(factsOf(action, placement), placement.has_cannotredoinfos() ? &placement.cannotredoinfos() : nullptr,
                  [&](const Layer &made) {
                      *placement.mutable_cannotredoinfos() = flagsOf(made);
                      action.mutable_moveparams()->PackFrom(placement);
                      replaceAction(action);
                  });
}

void HistoryStep::step(LayerSelectionDeformation &action)
{
    DeformationAction &warp = *action.mutable_moveparams();
    stepTransform(factsOf(action), warp.has_cannotredoinfos() ? &warp.cannotredoinfos() : nullptr,
                  [&](const Layer &made) {
                      *warp.mutable_cannotredoinfos() = flagsOf(made);
                      replaceAction(action);
                  });
}
