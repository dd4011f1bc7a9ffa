#pragma once

#include "engine/canvas/CommandContext.h"
#include "engine/history/HistoryEntry.h"
#include "engine/protobuf/ClipChanges.h"
#include "engine/protobuf/LayerAction.pb.h"

#include <functional>

class CoreFunctionWidget;
class Layer;
struct TransformFacts;

/// One undo or redo of a history entry on a canvas.
///
/// It runs in two parts, so that an entry whose cache files are gone or damaged changes nothing at all: loadPixels(),
/// and then, with the GL context current, apply().
class HistoryStep
{
public:
    /// `key` is the member in whose history the entry is filed.
    HistoryStep(CoreFunctionWidget *canvas, HistoryEntryPtr entry, int key, HistoryDirection direction);

    /// A replayed step leaves the work's count of placed pictures alone: the record already counts them.
    void setFromReplay(bool fromReplay) { m_fromReplay = fromReplay; }

    /// Reads the cache files that the step needs. When one is unusable, the entry is marked so and false is returned.
    bool loadPixels();
    void apply();

    /// Writes the loaded pixels into the entry's rectangle of a layer. An undo first keeps what is there for the redo.
    void restoreLayerPixels(Layer *layer);

    /// Under whom the step itself is recorded.
    const ActionAuthor &author() const { return m_command; }

private:
    bool undoing() const { return m_direction == HistoryDirection::Backward; }
    bool loadPart(const QString &name, PixelRect rect);

    /// Runs the step for the first of these kinds that the action is of; false when it is of none.
    template <typename... Actions>
    bool dispatch();

    // Layer actions: HistoryStep.cpp
    void step(const DrawLine &action);
    void step(const PaintPotAction &action);
    void step(const FilterAction &action);
    void step(const ClearLayerAction &action);
    void step(AddLayerAction &action);
    void step(CopyLayerAction &action);
    void step(DeleteLayerAction &action);
    void step(MergeLayerDownAction &action);
    void step(const ReorderLayerAction &action);
    void step(const ClipMaskAction &action);
    void step(const ChangeLayerOpacityAction &action);
    void step(const ChangeLayerBlendModelAction &action);
    void step(const HideShowAction &action);
    void step(const LockLayerAlphaAction &action);
    void step(const ChangeBgColorAction &action);
    void step(const ChangeBgVisibleAction &action);

    Layer *findLayer(const std::string &id) const;
    Layer *activateLayer(const std::string &id);
    void stepPixels(Layer *layer);
    void rebuildLayer(const LayerInfo &info, const std::string &id, const std::string &belowId, size_t part,
                      const ClipChanges &clipChanges);
    void writePart(size_t part, Layer *layer) const;
    /// For what the opposite step has to know and the recorded action did not.
    void replaceAction(const google::protobuf::Message &action);

    // Frame actions: HistoryStepFrames.cpp
    void step(AddFrameAction &action);
    void step(const DeleteFrameAction &action);
    void step(const DeleteFrameActions &action);
    void step(const ReorderFrameAction &action);
    void step(const LayerVisibleInAllFramesAction &action);
    void step(LayerToFrameAction &action);
    void step(CopyFramesAction &action);

    void keepFrame(AddFrameAction &action) const;

    // Placed pictures, transforms and moves of layers and selections: HistoryStepTransforms.cpp
    /// None when the action is of none of these kinds.
    std::optional<bool> loadTransformPixels(const Any &action);
    void step(const PlacePhotoAction &action);
    void step(const PlacePhotoActionV2 &action);
    void step(DeformationAction &action);
    void step(LayerSelectionMoveV2 &action);
    void step(LayerSelectionDeformation &action);
    /// `keepFlags` stores a new layer's flags in the action before undo removes the layer; redo gives back `flags`.
    void stepTransform(const TransformFacts &facts, const CanNotRedoInfos *flags,
                       const std::function<void(const Layer &)> &keepFlags);

    // Canvas size: HistoryStepCanvasSize.cpp
    bool loadCanvasSizeParts();
    void step(const ChangeCanvasSize &action);

    // Filters and flips: HistoryStepFilters.cpp
    void step(const FlipAction &action);

    struct PixelPart
    {
        PixelRect rect;
        PixelBuffer pixels;
    };

    CoreFunctionWidget *const m_canvas;
    const HistoryEntryPtr m_entry;
    const HistoryDirection m_direction;
    UnwrappedAction m_filed;
    /// Unrecorded: the commands that make up the step file nothing.
    CommandContext m_command;
    std::vector<PixelPart> m_parts;
    /// What has to be composited again afterwards.
    PixelRect m_region;
    bool m_fromReplay = false;
};
