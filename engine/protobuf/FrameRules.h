#pragma once

#include <optional>

class GifAllFrameData;

/// One more than the largest id; 1 for the first frame.
int nextFrameId(const GifAllFrameData &frames);

/// The position of the first frame with that id; -1 when there is none.
int frameIndex(const GifAllFrameData &frames, int frameId);

/// Where a frame inserted after that one goes: first in the list when no frame has the id.
int frameInsertPosition(const GifAllFrameData &frames, int afterId);

/// Moves a frame, shifting those in between. False, with nothing changed, for a position outside the list.
bool moveFrame(GifAllFrameData &frames, int from, int to);

/// Whether a layer needs an entry in a frame's map: one without is shown hidden at full opacity.
bool needsFrameEntry(bool visible, float opacity);

/// The rate of a stored animation, derived from the frame interval in older records. None when it has neither, in
/// which case the animation is not loaded.
std::optional<int> storedFrameRate(const GifAllFrameData &frames);
