#pragma once

#include "engine/render/PixelRect.h"

#include <QImage>

class LayerCanvas;

/// Every pixel different from its neighbours, with every alpha; premultiplied.
QImage noisePicture(int width, int height, quint32 seed = 1);

/// Premultiplied RGBA bytes of the rectangle's size, different for every seed.
PixelBuffer noise(const PixelRect &rect, quint32 seed);

/// Shapes, thin lines and gradients, partly on transparency, for a person to judge a result by; premultiplied.
QImage shapesPicture(int width, int height);

/// Replaces the canvas's pixels by those of an image of its size.
void writeImage(LayerCanvas &canvas, const QImage &image);

/// The largest difference in any premultiplied channel of any pixel; 256 when the sizes differ.
int largestDifference(const QImage &first, const QImage &second);
