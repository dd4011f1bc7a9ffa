/*
 * Keeps an animation's ordered frames, selection, cover and speed in one message, m_frames. Frames
 * are found by id at each call, because positions shift as frames are added, moved and removed.
 * Adding leaves the selection alone, while removing and clearing reset it. The layers are only
 * read, to record their state in a new frame.
 */
#include "engine/render/AnimationFrames.h"

#include "engine/protobuf/FrameRules.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"

// The stack is not owned and must outlive this object, as visibilityOfLayers reads it later.
AnimationFrames::AnimationFrames(const LayerStack *layerStack, int memberKey)
    : m_layerStack(layerStack)
    , m_memberKey(memberKey)
{
    setFrameRate(DefaultFrameRate);
}

void AnimationFrames::setFrames(GifAllFrameData frames)
{
    m_frames = std::move(frames);
}

GifFrameData *AnimationFrames::findFrame(int id)
{
    const int index = frameIndex(m_frames, id);
    return index < 0 ? nullptr : m_frames.mutable_datas(index);
}

void AnimationFrames::setListener(AnimationFrameCallbacks listener)
{
    m_listener = std::move(listener);
}

bool AnimationFrames::setSelectedFrameBackground(bool visible)
{
    GifFrameData *frame = findFrame(selectedFrameId());
    if (frame)
        frame->set_bgvisible(visible);
    return frame;
}

void AnimationFrames::updateCoverPos()
{
    // Without a selected frame the index is negative, and the cover falls back to position 0.
    m_frames.set_coverpos(std::max(frameIndex(m_frames, selectedFrameId()), 0));
}

AddedFrame AnimationFrames::addFrame(int afterId, int newId, const Visibility *visibility, bool bgVisible)
{
    // Resolved first, so that the tests below and the returned afterId see a real id, or 0 when
    // nothing is selected.
    if (afterId == AfterSelected)
        afterId = selectedFrameId();

    GifFrameData frame;
    frame.set_id(newId == NextId ? nextFrameId(m_frames) : newId);
    frame.set_bgvisible(bgVisible);
    // A given visibility wins over the layers' state and the previous frame. A positive afterId
    // that names no frame leaves the map empty, which hides every layer.
    if (visibility)
        *frame.mutable_allvislayersinfo() = *visibility;
    else if (afterId <= 0)
        *frame.mutable_allvislayersinfo() = visibilityOfLayers();
    else if (const GifFrameData *previous = findFrame(afterId))
        *frame.mutable_allvislayersinfo() = previous->allvislayersinfo();

    // With frames 1, 2, 3 and afterId 1, the new frame 4 is appended at index 3 and then moved to
    // 1, giving 1, 4, 2, 3.
    const int position = frameInsertPosition(m_frames, afterId);
    *m_frames.add_datas() = std::move(frame);
    moveFrame(m_frames, m_frames.datas_size() - 1, position);
    GifFrameData *added = m_frames.mutable_datas(position);
    return {added->id(), afterId, added};
}

std::vector<AddedFrame> AnimationFrames::copyFrames(const QList<int> &ids, int afterId, bool bgVisible)
{
    // Looked up first: the id of a frame that was deleted since may be given to one of the copies.
    std::vector<const GifFrameData *> sources;
    for (const int id : ids) {
        if (const GifFrameData *source = findFrame(id))
            sources.push_back(source);
    }

    std::vector<AddedFrame> copies;
    for (const GifFrameData *source : sources) {
        copies.push_back(addFrame(afterId, NextId, &source->allvislayersinfo(), bgVisible));
        // The next copy follows this one, which keeps the order of the ids: copying 2 and 3 after
        // 3 appends 4, then 5. An id listed twice is copied twice.
        afterId = copies.back().newId;
    }
    return copies;
}

std::optional<RemovedFrame> AnimationFrames::removeFrame(int id)
{
    const int index = frameIndex(m_frames, id);
    if (index < 0)
        return std::nullopt;

    RemovedFrame result;
    // Copied before the deletion destroys the message.
    result.removed = m_frames.datas(index);
    m_frames.mutable_datas()->DeleteSubrange(index, 1);
    if (index > 0)
        result.previousId = m_frames.datas(index - 1).id();
    // The selection moves even if another frame was selected. Of 1, 2, 3, removing 3 selects 2;
    // removing 1 also selects 2, but with a previousId of 0.
    if (!frameList().empty())
        result.nowSelected = m_frames.mutable_datas(std::max(index - 1, 0));
    setSelectedFrameId(result.nowSelected ? result.nowSelected->id() : 0);
    return result;
}

bool AnimationFrames::setFrameVisibility(int id, const Visibility &visibility)
{
    GifFrameData *frame = findFrame(id);
    // Replaces the whole map, so layers missing from the new one become hidden in this frame.
    if (frame)
        *frame->mutable_allvislayersinfo() = visibility;
    return frame;
}

void AnimationFrames::clear()
{
    setSelectedFrameId(0);
    m_frames.clear_datas();
    m_previewing = false;
    // Called last, so the listener finds the list already empty and the preview flag off.
    if (m_listener.framesCleared)
        m_listener.framesCleared();
}

AnimationFrames::Visibility AnimationFrames::visibilityOfLayers() const
{
    Visibility visibility;
    for (const auto &layer : m_layerStack->layersOf(m_memberKey)) {
        if (!needsFrameEntry(layer->isVisible(), layer->opacity()))
            continue;
        VisLayerInfo &entry = visibility[layer->id()];
        entry.set_visible(layer->isVisible());
        entry.set_opacity(layer->opacity());
    }
    return visibility;
}
