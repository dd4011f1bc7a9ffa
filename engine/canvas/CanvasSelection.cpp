#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"

namespace {

/// How dark the veil over what is not selected is.
constexpr float VeilOpacity = 0.4f;

} // namespace

void CoreFunctionWidget::enterSelectionMode(int key)
{
    MemberStroke *member = memberStroke(key);
    if (!member || !member->selectionLayer)
        return;
    const ContextUseGuard context(this);

    // A second entry must not keep the selection's own brush as the one to go back to.
    CurrentBrushes &brushes = CurrentBrushes::instance();
    if (!member->selectionPainting) {
        brushes.keepPenBrush(this, key);
        m_savedBrushTypes[key] = member->brushType;
    }
    brushes.setPenBrush(key, &brushes.selectionBrush);
    member->brushType = member->selectionBrushType;
    member->selectionPainting = true;
    if (key == m_ownKey)
        m_scene->toolKind = CanvasToolKind::Paint;

    Layer &veil = *member->selectionLayer;
    veil.setOpacity(VeilOpacity);
    veil.canvas()->fill(qRgb(0, 0, 0));
    veil.setDirtyRect({}, true);
    veil.setBlendMode(LayerInfo::NORMAL);
    markDirtyAndUpdate(std::nullopt, key);
}

void CoreFunctionWidget::leaveSelectionMode(bool repaint, bool discard, int key)
{
    MemberStroke *member = memberStroke(key);
    if (!member)
        return;
    const ContextUseGuard context(this);

    // The selection brush goes back to the brush that was picked before, unless another one was picked meanwhile.
    // Leaving when not painting a selection keeps the brush type that was chosen meanwhile.
    CurrentBrushes &brushes = CurrentBrushes::instance();
    if (member->selectionPainting) {
        Brush *kept = brushes.takeKeptPenBrush(this, key);
        if (brushes.penBrush(key) == &brushes.selectionBrush)
            brushes.setPenBrush(key, kept);
        member->brushType = m_savedBrushTypes.value(key);
    }
    brushes.takeKeptPenBrush(this, key);
    m_savedBrushTypes.remove(key);
    member->selectionPainting = false;

    if (discard) {
        if (m_draftFolder)
            m_history->clear(m_draftFolder->photosPath());
        if (member->selectionLayer)
            member->selectionLayer->clear(true);
    }
    if (repaint)
        markDirtyAndUpdate(std::nullopt, key);
}
