#pragma once

/// The animation timeline is open and plays its frames: commands that change a work wait until it stops.
bool animationPlays();
/// Tells the user that the animation must stop first and returns true while it plays; the caller then does nothing.
bool refuseWhileAnimationPlays();
