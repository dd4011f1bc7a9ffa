#pragma once

#include <qopengl.h>

class QImage;

// RGBA textures with linear filtering, clamped to their edges. Creating one leaves unit 0 active and empty.

/// The pixels are undefined.
GLuint createTexture(int width, int height);
/// Premultiplied, the image's top row first.
GLuint createTexture(const QImage &image, bool mipmap = false);

void deleteTexture(GLuint texture);
