#pragma once

#include <qopengl.h>

class QImage;

// RGBA textures with linear filtering, clamped to their edges. Creating one leaves unit 0 active and empty.

/// The pixels are undefined.
GLuint createTexture(int width, int height);
/// With these pixels, RGBA and bottom row first.
GLuint createTexture(int width, int height, const void *pixels);
/// Premultiplied, the image's top row first.
GLuint createTexture(const QImage &image, bool mipmap = false);

void deleteTexture(GLuint texture);
