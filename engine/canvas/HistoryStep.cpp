/*
 * Undoes or redoes one history entry on the canvas in two phases: loadPixels reads the cached
 * pixels the entry needs into m_parts, then apply unpacks the recorded action and runs the step
 * overload for its type. Steps find their pixels by part number, so the order of loading must
 * match the order of writing. A step that edits its record puts it back into the entry for the
 * opposite direction to read. Steps may narrow m_region, at first the whole canvas, before apply
 * marks it dirty.
 */
#include "engine/canvas/HistoryStep.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/history/PaintDataHelper.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"

namespace {

/// Keeps the properties that change without an undo step, so that a layer comes back the way it was last seen. A
/// record that never went through this undo has none kept, and redo then leaves the layer as it was created.
template <typename Flags>
void keepFlags(const Layer &layer, Flags *flags)
{
    flags->set_islock(layer.isLocked());
    flags->set_islockalpha(layer.isLockAlpha());
    flags->set_visible(layer.isVisible());
    flags->set_name(layer.name());
}

} // namespace

HistoryStep::HistoryStep(CoreFunctionWidget *canvas, HistoryEntryPtr entry, int key, HistoryDirection direction)
    : m_canvas(canvas)
    , m_entry(std::move(entry))
    , m_direction(direction)
    , m_filed(unwrapAction(m_entry->action()))
    , m_command{m_filed.author.value_or(ActionAuthor{key, canvas->ownUserId(), 0}), false, false}
    , m_region(canvas->canvasRect())
{
    // A room's actions that are replayed outside it keep their envelopes but act on the one member there is.
    m_command.key = key;
    // An undo keeps the recorded author, while a redo runs in the name of this canvas's own user.
    if (!undoing())
        m_command.userId = canvas->ownUserId();
}

// Returns false as soon as one needed cache can't be read; parts loaded before it stay in m_parts.
bool HistoryStep::loadPixels()
{
    if (m_entry->skipped)
        return true;

    const Any &action = m_filed.action;
    if (action.Is<ChangeCanvasSize>())
        return loadCanvasSizeParts();
    // These kinds swap one rectangle in both directions: undo reads the pixels from before the
    // action, redo those that restoreLayerPixels saved during the undo.
    if (action.Is<DrawLine>() || action.Is<PaintPotAction>() || action.Is<FilterAction>())
        return loadPart(undoing() ? m_entry->undoCacheName() : m_entry->redoCacheName(), m_entry->dirtyRect());
    // An empty optional lets the checks go on; a value, even false, is the final answer.
    if (const std::optional<bool> loaded = loadTransformPixels(action))
        return *loaded;
    // The other kinds are redone by running their command again.
    if (!undoing())
        return true;
    if (action.Is<ClearLayerAction>() || action.Is<DeleteLayerAction>())
        return loadPart(m_entry->undoCacheName(), m_entry->dirtyRect());

    // Names and rects run in parallel, and their index becomes the part number: for a layer merge,
    // part 0 belongs to the lower layer and part 1 to the upper one. An empty list loads nothing
    // and succeeds.
    const QStringList names = m_entry->undoPartNames();
    for (int part = 0; part < names.size(); ++part) {
        if (!loadPart(names[part], m_entry->undoRects()[part]))
            return false;
    }
    return true;
}

bool HistoryStep::loadPart(const QString &name, PixelRect rect)
{
    PixelBuffer pixels;
    if (!rect.isEmpty()) {
        pixels = PaintDataHelper::instance()->readCache(m_canvas->history(), name, rect);
        // A failed read is noted on the entry, with a separate flag for each direction.
        if (pixels.isEmpty()) {
            if (undoing())
                m_entry->cacheDropped = true;
            else
                m_entry->redoCacheFailed = true;
            return false;
        }
    }
    // An empty rect still adds a part, without pixels, so that later parts keep their numbers. If
    // a merge skipped an empty part 0, the upper layer's pixels would be written to the lower
    // layer.
    m_parts.push_back({rect, std::move(pixels)});
    return true;
}

// Tries the listed types in turn and stops at the first that unpacks. The result tells whether the
// action was of a listed type, not whether its step changed anything.
template <typename... Actions>
bool HistoryStep::dispatch()
{
    // The step works on this lambda's own copy of the message, so an edit is lost unless the step
    // calls replaceAction.
    const auto run = [this](auto action) {
        if (action)
            step(*action);
        return action.has_value();
    };
    return (run(unpackMessage<Actions>(m_filed.action)) || ...);
}

void HistoryStep::apply()
{
    if (m_entry->skipped)
        return;
    // The switch comes before the step, because the step looks up its layers in the canvas's
    // current layer stack.
    if (m_filed.author && m_canvas->needsFrameSwitch(m_command.frameId))
        m_canvas->selectFrame(m_command.frameId);

    const bool ofFrames = dispatch<AddFrameAction, DeleteFrameAction, DeleteFrameActions, ReorderFrameAction,
                                   LayerVisibleInAllFramesAction, LayerToFrameAction, CopyFramesAction>();
    // Frame actions end here; for the others the layer states of the frame are stored once the
    // step has changed them.
    if (!ofFrames) {
        dispatch<DrawLine, PaintPotAction, FilterAction, ClearLayerAction, AddLayerAction, CopyLayerAction,
                 DeleteLayerAction, MergeLayerDownAction, ReorderLayerAction, ClipMaskAction, ChangeLayerOpacityAction,
                 ChangeLayerBlendModelAction, HideShowAction, LockLayerAlphaAction, ChangeBgColorAction,
                 ChangeBgVisibleAction, ChangeCanvasSize, FlipAction>();
        dispatch<PlacePhotoAction, PlacePhotoActionV2, DeformationAction, LayerSelectionMoveV2,
                 LayerSelectionDeformation>();
        m_canvas->storeFrameLayerStates(m_command.frameId);
    }
    m_canvas->markDirtyAndUpdate(m_region, m_command.key);
}

Layer *HistoryStep::findLayer(const std::string &id) const
{
    return m_canvas->layerStack()->findLayer(m_command.key, id);
}

Layer *HistoryStep::activateLayer(const std::string &id)
{
    Layer *layer = findLayer(id);
    if (layer)
        m_canvas->setActiveLayer(m_command.key, layer);
    return layer;
}

void HistoryStep::replaceAction(const google::protobuf::Message &action)
{
    m_entry->setAction(packHistoryAction(action, m_command, m_canvas->roomMode()));
}

// Ignores a part that is empty or was not loaded, so steps can call it without checking.
void HistoryStep::writePart(size_t part, Layer *layer) const
{
    if (part < m_parts.size() && !m_parts[part].rect.isEmpty())
        layer->writePixelsInRect(m_parts[part].pixels, m_parts[part].rect);
}

void HistoryStep::restoreLayerPixels(Layer *layer)
{
    // The current pixels must be cached before writePart overwrites them, since a later redo loads
    // them.
    if (undoing())
        m_canvas->cacheLayerPixels(m_command.key, m_entry, m_entry->redoCacheName(), layer, m_entry->dirtyRect(), true);
    writePart(0, layer);
}

void HistoryStep::stepPixels(Layer *layer)
{
    if (!layer)
        return;
    restoreLayerPixels(layer);
    m_region = m_entry->dirtyRect();
    m_canvas->notifyLayerContentChanged(layer);
}

// Both callers are undo steps, hence the fixed Backward for the clip changes.
void HistoryStep::rebuildLayer(const LayerInfo &info, const std::string &id, const std::string &belowId, size_t part,
                               const ClipChanges &clipChanges)
{
    Layer *layer = m_canvas->addLayerAbove(m_command, id, belowId);
    if (!layer)
        return;
    layer->setInfo(info);
    layer->setId(id);
    layer->setBlendMode(info.blendmodel());
    writePart(part, layer);
    m_canvas->applyClipChanges(m_command.key, clipChanges, HistoryDirection::Backward);
    m_canvas->notifyLayerCountChanged(m_command.key);
    m_canvas->notifyLayerContentChanged(layer);
}

void HistoryStep::step(const DrawLine &action)
{
    Layer *layer = activateLayer(action.layerid());
    stepPixels(layer);
    // The pixels are back by now; this returns the layer's dirty rect to its value from before the
    // line.
    if (layer && undoing())
        layer->setDirtyRect(m_entry->layerRectBefore, true);
}

void HistoryStep::step(const PaintPotAction &action)
{
    stepPixels(findLayer(action.layerid()));
}

void HistoryStep::step(const FilterAction &action)
{
    stepPixels(findLayer(action.layerid()));
}

void HistoryStep::step(const ClearLayerAction &action)
{
    Layer *layer = undoing() ? activateLayer(action.layerid()) : findLayer(action.layerid());
    if (!layer)
        return;
    // Only the undo needs cached pixels, because redo simply clears the layer again.
    if (undoing()) {
        writePart(0, layer);
        m_canvas->notifyLayerContentChanged(layer);
    } else {
        m_canvas->clearLayer(m_command, layer);
    }
}

void HistoryStep::step(AddLayerAction &action)
{
    m_region = {};
    if (undoing()) {
        if (Layer *layer = findLayer(action.layerid())) {
            // The flags have to be read and packed into the entry before deleteLayer removes the
            // layer that holds them.
            keepFlags(*layer, action.mutable_cannotredoinfos());
            replaceAction(action);
            m_canvas->deleteLayer(m_command, layer);
        }
    } else if (Layer *layer = m_canvas->addLayerAbove(m_command, action.layerid(), action.srclayerid())) {
        if (action.has_cannotredoinfos())
            layer->applyCanNotRedoInfos(action.cannotredoinfos());
        m_canvas->notifyLayerCountChanged(m_command.key);
    }
}

// Redo copies the source layer again instead of loading pixels. Undo also hands the recorded clip
// changes to deleteLayer, with the direction.
void HistoryStep::step(CopyLayerAction &action)
{
    if (undoing()) {
        if (Layer *copy = findLayer(action.layerid())) {
            keepFlags(*copy, action.mutable_cannotredoinfos());
            replaceAction(action);
            m_canvas->deleteLayer(m_command, copy, action.clipmasklayerinfos(), m_direction);
        }
    } else if (Layer *copy = m_canvas->copyLayer(m_command, findLayer(action.srclayerid()), action.layerid())) {
        if (action.has_cannotredoinfos())
            copy->applyCanNotRedoInfos(action.cannotredoinfos());
        m_canvas->notifyLayerCountChanged(m_command.key);
    }
}

void HistoryStep::step(DeleteLayerAction &action)
{
    if (undoing()) {
        rebuildLayer(action.layerinfo(), action.layerid(), action.srclayerid(), 0, action.clipmasklayerinfos());
    } else if (Layer *layer = findLayer(action.layerid())) {
        // Refreshes the recorded info, so that the next undo brings back a name or visibility
        // changed since the last one.
        keepFlags(*layer, action.mutable_layerinfo());
        replaceAction(action);
        m_canvas->deleteLayer(m_command, layer, action.clipmasklayerinfos(), m_direction);
    }
}

void HistoryStep::step(MergeLayerDownAction &action)
{
    if (undoing()) {
        if (Layer *lower = findLayer(action.dstlayerid())) {
            // Part 0 covers only its own rect, so merged pixels outside it would remain without
            // this clear.
            lower->clear(true);
            lower->setModified(true);
            writePart(0, lower);
            lower->setOpacity(action.dstlayeralpha());
            m_canvas->notifyLayerContentChanged(lower);
        }
        // The upper layer's place is given by the id of the lower one, which is still in the
        // stack.
        rebuildLayer(action.layerinfo(), action.srclayerid(), action.dstlayerid(), 1, action.clipmasklayerinfos());
    } else if (const Layer *upper = findLayer(action.srclayerid())) {
        keepFlags(*upper, action.mutable_layerinfo());
        replaceAction(action);
        m_canvas->mergeLayerDown(m_command, action);
    }
}

void HistoryStep::step(const ReorderLayerAction &action)
{
    m_canvas->reorderLayer(m_command, action, m_direction);
}

void HistoryStep::step(const ClipMaskAction &action)
{
    m_canvas->setLayerClipMask(m_command, action, m_direction);
}

void HistoryStep::step(const ChangeLayerOpacityAction &action)
{
    // m_region is left alone, so the whole canvas is marked dirty.
    if (Layer *layer = findLayer(action.layerid()))
        layer->setOpacity(undoing() ? action.srcopacity() : action.opacity());
}

void HistoryStep::step(const ChangeLayerBlendModelAction &action)
{
    if (Layer *layer = findLayer(action.layerid()))
        layer->setBlendMode(undoing() ? action.srcblendmode() : action.dstblendmode());
}

void HistoryStep::step(const HideShowAction &action)
{
    // Hiding gives true == true on undo, so the layer shows, and true == false on redo, so it
    // hides. Showing works the other way round.
    if (Layer *layer = findLayer(action.layerid()))
        layer->setVisible(action.ishide() == undoing());
}

void HistoryStep::step(const LockLayerAlphaAction &action)
{
    m_region = {};
    // Locking gives true != false on redo, which locks, and true != true on undo, which unlocks.
    if (Layer *layer = findLayer(action.layerid()))
        m_canvas->setLayerLockAlpha(m_command, layer, action.islock() != undoing());
}

void HistoryStep::step(const ChangeBgColorAction &action)
{
    m_canvas->setBackgroundColor(m_command, QRgb(undoing() ? action.oldcolor() : action.newcolor()));
}

void HistoryStep::step(const ChangeBgVisibleAction &action)
{
    // The argument means hidden, not visible: an action that showed the background gives true on
    // undo and false on redo.
    m_canvas->setBackgroundHidden(m_command, action.isvisible() == undoing());
}
