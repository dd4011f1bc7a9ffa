#pragma once

class CanvasView;
class LayerCanvas;
struct CanvasScene;

// A member's name stands with its lower left corner on the place where that member last painted.

/// Draws into the bound framebuffer, turned with the view. Outside a replay the user's own name is left out.
/// Returns whether there was anything to draw.
bool drawLabelsOnScreen(const CanvasView &view, const CanvasScene &scene);

/// Draws every member's name into a canvas-sized picture.
void drawLabelsIntoPicture(LayerCanvas &picture, const CanvasScene &scene);
