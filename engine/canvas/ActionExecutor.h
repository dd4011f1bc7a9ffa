#pragma once

#include "engine/canvas/CommandContext.h"
#include "engine/protobuf/LayerAction.pb.h"

#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class CoreFunctionWidget;
class DraftFolder;
class Layer;

/// Turns recorded actions into the changes that the user's commands once made, by giving the canvas those commands.
/// Every call needs the canvas's GL context.
///
/// An action that is damaged, unknown or cannot be applied is passed over. When it was to be recorded it enters the
/// history all the same, so the draft never loses it.
class ActionExecutor
{
public:
    ActionExecutor(CoreFunctionWidget *canvas, DraftFolder *draft);
    ~ActionExecutor();

    /// Applies an action as it is filed in a record; with `record` it enters the canvas's history. A stroke is only
    /// begun: call continueStroke() while hasStroke().
    void executeAction(const Any &filed, bool record);

    bool hasStroke() const { return m_stroke != nullptr; }
    /// Paints on for about `dabBudget` pixels of path, and commits the stroke at its end.
    void continueStroke(int dabBudget);
    /// Drops a stroke that was begun, and a selection whose nested actions were being given out.
    void abandonStroke();

    // ---- Selection replay: a selection action's nested actions are given out one by one, then it is placed.
    /// Whether a selection move or deformation waits for its nested actions and its final placement.
    bool hasPendingSelection() const;
    /// The next nested action of the pending selection, or null when every one was given out.
    const Any *nextNestedAction();
    /// Leaves selection painting and applies the final placement, which ends the pending selection.
    void finishPendingSelection(bool record);

    /// How many actions were passed over as damaged, unknown or impossible to apply.
    int passedOver() const { return m_passedOver; }

    // ---- Output scale
    /// The scale at which the records are played: sizes and placements that the records keep unscaled are multiplied
    /// by it when they are applied.
    void setOutputScale(float scale) { m_scale = scale; }
    float outputScale() const { return m_scale; }

    // ---- Placements, moves and transforms
    /// Whether the picture file is not the one that was recorded: both MD5 texts are known and differ.
    static bool isPictureChanged(const QString &path, const std::string &md5);

private:
    struct Stroke;

    void attribute(const std::optional<ActionAuthor> &author, bool record);
    void dispatch(const Any &action);
    template <typename... Kinds>
    bool applyOneOf(const Any &action);
    void endAction();

    Layer *findLayer(const std::string &id) const;
    /// Makes a missing layer, so that the later actions find what the recording had. Null when that fails.
    Layer *layerFor(const std::string &id) const;
    void showFrame(int frameId);

    void apply(const DrawLine &line);
    void apply(const PaintPotAction &action);
    void apply(const RedoUndoMsg &action);

    void apply(const AddLayerAction &action);
    void apply(const CopyLayerAction &action);
    void apply(const DeleteLayerAction &action);
    void apply(const ClearLayerAction &action);
    void apply(const ReorderLayerAction &action);
    void apply(const MergeLayerDownAction &action);
    void apply(const ClipMaskAction &action);
    void apply(const ChangeLayerOpacityAction &action);
    void apply(const ChangeLayerBlendModelAction &action);
    void apply(const HideShowAction &action);
    void apply(const LockLayerAlphaAction &action);
    void apply(const ModifyLayerNameAct &action);
    void apply(const ChangeBgColorAction &action);
    void apply(const ChangeBgVisibleAction &action);
    void apply(const ChangeCanvasSize &action);

    void apply(const AddFrameAction &action);
    void apply(const DeleteFrameAction &action);
    void apply(const DeleteFrameActions &action);
    void apply(const ReorderFrameAction &action);
    void apply(const CopyFramesAction &action);
    void apply(const LayerToFrameAction &action);
    void apply(const LayerVisibleInAllFramesAction &action);
    void apply(const SwitchTouguangtaiAction &action);

    // Filters and flips
    void apply(const FilterAction &action);
    void apply(const FlipAction &action);

    // ---- Placements, moves and transforms
    struct PendingSelection;

    void apply(const PlacePhotoAction &action);
    void apply(const PlacePhotoActionV2 &action);
    void apply(const PlacePhotoActionV3 &action);
    void apply(const DeformationAction &action);
    void apply(const LayerSelectionMove &action);
    void apply(const LayerSelectionMoveV2 &action);
    void apply(const LayerSelectionDeformation &action);
    void apply(const ScaleAction &action);
    /// Where the picture of a placement is; none when it may not or cannot be placed. An empty name stands for the
    /// placeholder picture and gives an empty path.
    std::optional<QString> picturePath(const std::string &imagePath) const;
    /// The picture is there and is the recorded one; counts the placement as passed over otherwise.
    std::optional<QString> recordedPicture(const std::string &imagePath, const std::string &md5);
    template <typename Selection>
    void beginSelection(const Selection &action);
    void clearSelection(int key);
    /// The pending selection, when it is of that kind and its placement is being applied.
    template <typename Selection>
    const Selection *placedSelection() const;
    /// The recorded size of the canvas, which placements by matrix are drawn in.
    QSizeF outputSize() const;

    CoreFunctionWidget *m_canvas;
    DraftFolder *m_draft;

    // The action being applied.
    Any m_filed;
    CommandContext m_command;
    bool m_mustEnterHistory = false;
    int m_sequenceBefore = 0;
    std::unique_ptr<Stroke> m_stroke;
    int m_passedOver = 0;

    // ---- Placements, moves and transforms
    std::unique_ptr<PendingSelection> m_pending;
    /// The pending selection's final placement is being applied.
    bool m_placingSelection = false;
    /// The action being applied made a selection pending.
    bool m_selectionBegun = false;
    /// The output scale, by which the records that are not rescaled are multiplied.
    float m_scale = 1.0f;
};
