#pragma once

#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/AnimationFrameCallbacks.h"

#include <QRgb>

#include <optional>
#include <vector>

class LayerStack;

struct AddedFrame
{
    int newId = 0;
    int afterId = 0;
    /// Owned by the animation.
    GifFrameData *frame = nullptr;
};

struct RemovedFrame
{
    /// The frame before the removed one; 0 when that was the first.
    int previousId = 0;
    GifFrameData removed;
    /// Owned by the animation; null when no frame is left.
    GifFrameData *nowSelected = nullptr;
};

/// The frames of a work's animation. A frame says which layers are visible, and how opaque; showing one on the layers
/// is up to the canvas widget.
class AnimationFrames
{
public:
    /// By layer id; a layer without an entry is hidden.
    using Visibility = google::protobuf::Map<std::string, VisLayerInfo>;
    using FrameList = google::protobuf::RepeatedPtrField<GifFrameData>;

    /// As `afterId`: after the selected frame.
    static constexpr int AfterSelected = -1;
    /// As `newId`: one above the largest id.
    static constexpr int NextId = -1;
    /// In frames per second: a new animation's, and a stored one's that says nothing of its speed.
    static constexpr int DefaultFrameRate = 10;

    /// New frames record the layers that `memberKey` has in the stack.
    AnimationFrames(const LayerStack *layerStack, int memberKey);

    GifAllFrameData &frames() { return m_frames; }
    const GifAllFrameData &frames() const { return m_frames; }
    void setFrames(GifAllFrameData frames);
    const FrameList &frameList() const { return m_frames.datas(); }
    /// Null when no frame has that id.
    GifFrameData *findFrame(int id);

    /// 0 when no frame is selected.
    int selectedFrameId() const { return m_frames.selframeid(); }
    void setSelectedFrameId(int id) { m_frames.set_selframeid(id); }
    /// In frames per second.
    int frameRate() const { return m_frames.framerate(); }
    void setFrameRate(int frameRate) { m_frames.set_framerate(frameRate); }
    bool isPreviewing() const { return m_previewing; }
    void setPreviewing(bool previewing) { m_previewing = previewing; }
    QRgb backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(QRgb color) { m_backgroundColor = color; }

    const AnimationFrameCallbacks &listener() const { return m_listener; }
    void setListener(AnimationFrameCallbacks listener);

    /// False when no frame is selected.
    bool setSelectedFrameBackground(bool visible);
    /// Makes the selected frame the cover.
    void updateCoverPos();

    /// Inserts a frame after `afterId`, or at the front when no frame has that id; the selection stays.
    /// Without `visibility` it repeats the frame it follows, or for an `afterId` of 0 the present state of the layers.
    AddedFrame addFrame(int afterId, int newId, const Visibility *visibility, bool bgVisible);
    /// Inserts copies of the listed frames one after another, skipping unknown ids.
    std::vector<AddedFrame> copyFrames(const QList<int> &ids, int afterId, bool bgVisible);
    /// Selects the frame before the removed one, or else the first. None when no frame has that id.
    std::optional<RemovedFrame> removeFrame(int id);
    bool setFrameVisibility(int id, const Visibility &visibility);
    void clear();

    /// What a frame has to hold to show the member's layers as they are now.
    Visibility visibilityOfLayers() const;

private:
    GifAllFrameData m_frames;
    const LayerStack *m_layerStack;
    int m_memberKey;
    AnimationFrameCallbacks m_listener;
    bool m_previewing = false;
    QRgb m_backgroundColor = 0;
};
