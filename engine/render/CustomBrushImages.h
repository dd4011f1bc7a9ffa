#pragma once

class Brush;

/// Whether the brush's shape is a picture file of the user's, which has to travel with the brush.
bool brushHasCustomShape(const Brush &brush);

/// The same for the brush's texture.
bool brushHasCustomTexture(const Brush &brush);
