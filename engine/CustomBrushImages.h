#pragma once

class Brush;

/// Whether the brush's shape is a picture file of the user's, which has to travel with the brush.
bool brushHasCustomShape(const Brush &brush);

/// The same for the brush's texture.
bool brushHasCustomTexture(const Brush &brush);

/// For a brush from outside: clears each image reference that is more than the bare name of a file, so that it cannot
/// make the program read, or pass on, a file from anywhere else.
void clearUnsafeBrushImages(Brush &brush);
