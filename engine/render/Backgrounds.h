#pragma once

#include "engine/render/Quad.h"

#include <QRgb>

class QMatrix4x4;
class QOpenGLVertexArrayObject;

inline constexpr QRgb Transparent = 0;

// What shows where nothing is painted. Both draw into the bound framebuffer.

void clearFramebuffer(QRgb color);

/// `cellSize` is in device pixels.
void drawCheckerboard(QOpenGLVertexArrayObject *vao, const QMatrix4x4 &matrix, const Quad &quad, QRgb paperColor,
                      float cellSize = 20);
