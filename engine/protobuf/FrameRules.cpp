/*
 * Answers questions about a list of animation frames and reorders it. Frames are looked up by id
 * but moved by position, so frameIndex() translates between the two and also serves the id search
 * in nextFrameId().
 */
#include "engine/protobuf/FrameRules.h"

#include "engine/protobuf/DrawModel.pb.h"
#include "engine/protobuf/Validation.h"

#include <algorithm>
#include <cmath>
#include <limits>

int nextFrameId(const GifAllFrameData &frames)
{
    int largest = 0;
    for (const GifFrameData &frame : frames.datas())
        largest = std::max(largest, frame.id());
    if (largest < std::numeric_limits<int>::max())
        return largest + 1;

    // Only a damaged record runs out of ids.
    int id = 1;
    while (frameIndex(frames, id) >= 0)
        ++id;
    return id;
}

int frameIndex(const GifAllFrameData &frames, int frameId)
{
    for (int index = 0; index < frames.datas_size(); ++index) {
        if (frames.datas(index).id() == frameId)
            return index;
    }
    return -1;
}

int frameInsertPosition(const GifAllFrameData &frames, int afterId)
{
    // Searches from the end: with ids 3, 5, 7 and afterId 5 it steps past 7 and stops at position
    // 2, just behind the 5.
    int position = frames.datas_size();
    while (position > 0 && frames.datas(position - 1).id() != afterId)
        --position;
    return position;
}

bool moveFrame(GifAllFrameData &frames, int from, int to)
{
    if (!isValidIndex(from, frames.datas_size()) || !isValidIndex(to, frames.datas_size()))
        return false;
    const int step = from < to ? 1 : -1;
    // Neighbour swaps keep the order of the frames in between; equal positions swap nothing and
    // still succeed.
    for (int index = from; index != to; index += step)
        frames.mutable_datas()->SwapElements(index, index + step);
    return true;
}

bool needsFrameEntry(bool visible, float opacity)
{
    return visible || !qFuzzyCompare(opacity, 1.0f);
}

std::optional<int> storedFrameRate(const GifAllFrameData &frames)
{
    constexpr double maxDerivedRate = 24;
    if (frames.framerate() > 0)
        return frames.framerate();
    // An interval of 0.1 gives 10; one of 2 gives 0.5, which rounds to 1.
    if (frames.frameintervaltime() > 0)
        return int(std::clamp(std::round(1.0 / frames.frameintervaltime()), 1.0, maxDerivedRate));
    return std::nullopt;
}
