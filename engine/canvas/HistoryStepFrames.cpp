/*
 * Steps the making, deleting, moving and copying of frames, and a layer's visibility across them,
 * back or forward. An undo that removes made frames keeps a fixed order: their present state goes
 * into the action, replaceAction() passes it on for the redo, and only then are they deleted,
 * since a deleted frame can no longer be looked up.
 */
#include "engine/canvas/HistoryStep.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/render/AnimationFrames.h"

/// A frame changes after it was made, and a redo brings it back the way it was last seen.
void HistoryStep::keepFrame(AddFrameAction &action) const
{
    // A frame that is not found leaves the recorded values in place.
    if (const GifFrameData *frame = m_canvas->animationFrames()->findFrame(action.frameid())) {
        *action.mutable_vislayersinfo() = frame->allvislayersinfo();
        action.set_bgvisible(frame->bgvisible());
    }
}

void HistoryStep::step(AddFrameAction &action)
{
    if (!undoing()) {
        m_canvas->addFrame(m_command.key, action.srcframeid(), action.frameid(), &action.vislayersinfo(),
                           action.bgvisible(), false);
        return;
    }
    keepFrame(action);
    replaceAction(action);
    m_canvas->deleteFrame(m_command.key, action.frameid(), false);
    m_canvas->selectFrame(action.srcframeid());
    m_command.frameId = action.frameid();
}

void HistoryStep::step(const DeleteFrameAction &action)
{
    if (undoing()) {
        m_canvas->addFrame(m_command.key, action.srcframeid(), action.frameid(), &action.vislayersinfo(),
                           action.bgvisible(), false);
    } else {
        m_canvas->deleteFrame(m_command.key, action.frameid(), false);
    }
}

void HistoryStep::step(const DeleteFrameActions &action)
{
    const auto &removals = action.delframeacts();
    if (!undoing()) {
        QList<int> ids;
        // Prepending reverses the record: removals of frames 5, 7 and 9 are passed on as 9, 7, 5.
        for (const DeleteFrameAction &removal : removals)
            ids.prepend(removal.frameid());
        m_canvas->deleteFrames(m_command.key, -1, ids, false);
        return;
    }
    // The last removal is taken back first, so a frame whose source was removed after it finds
    // that source there again.
    for (auto removal = removals.rbegin(); removal != removals.rend(); ++removal) {
        m_canvas->animationFrames()->addFrame(removal->srcframeid(), removal->frameid(), &removal->vislayersinfo(),
                                              removal->bgvisible());
    }
    m_canvas->selectFrame(action.selframeid());
    emit m_canvas->notifyGifMakeViewDataSetChanged(true, true, true);
}

void HistoryStep::step(const ReorderFrameAction &action)
{
    // A frame moved from index 1 to 4 goes back from 4 to 1.
    if (undoing())
        m_canvas->reorderFrame(m_command.key, action.dstindex(), action.srcindex(), false);
    else
        m_canvas->reorderFrame(m_command.key, action.srcindex(), action.dstindex(), false);
    m_command.frameId = m_canvas->selectedFrameId();
}

void HistoryStep::step(const LayerVisibleInAllFramesAction &action)
{
    const QList<int> frameIds(action.frameids().begin(), action.frameids().end());
    // Undo inverts the recorded flag: a layer that was shown (true != true) is hidden, one that
    // was hidden (false != true) is shown.
    m_canvas->applyLayerVisibleInFrames(m_command.key, action.layerid(), frameIds, action.visible() != undoing(),
                                        false);
    m_command.frameId = m_canvas->selectedFrameId();
}

void HistoryStep::step(LayerToFrameAction &action)
{
    if (undoing()) {
        QList<int> ids;
        // Each reference points into the action itself, so one replaceAction() after the loop
        // covers all the frames.
        for (AddFrameAction &added : *action.mutable_frames()) {
            keepFrame(added);
            ids.append(added.frameid());
        }
        replaceAction(action);
        m_canvas->deleteFrames(m_command.key, -1, ids, false);
    } else {
        m_canvas->layersToFrames(m_command.key, action.srcframeid(), &action, false);
        emit m_canvas->notifyGifMakeViewDataSetChanged(true, true, false);
    }
    m_command.frameId = m_canvas->selectedFrameId();
}

void HistoryStep::step(CopyFramesAction &action)
{
    if (!undoing()) {
        m_canvas->copyFrames(m_command.key, action.srcframeid(), &action, action.bgvisible(), false);
        return;
    }
    QList<int> ids;
    for (CopyFrame &copy : *action.mutable_frames()) {
        if (const GifFrameData *frame = m_canvas->animationFrames()->findFrame(copy.frameid())) {
            *copy.mutable_vislayersinfo() = frame->allvislayersinfo();
            // The action has a single background flag for all copies, so the last frame found
            // decides it.
            action.set_bgvisible(frame->bgvisible());
        }
        ids.append(copy.frameid());
    }
    replaceAction(action);
    m_canvas->deleteFrames(m_command.key, action.srcframeid(), ids, false);
}
