#pragma once

#include "engine/render/PixelRect.h"

#include <QPointF>
#include <QRgb>
#include <qopengl.h>

class CanvasView;
class DrawLine;
class QOpenGLVertexArrayObject;

/// Draws what follows the pointer over the picture on the screen. Positions are widget pixels.
class CanvasOverlays
{
public:
    CanvasOverlays(const CanvasView &view, QOpenGLVertexArrayObject *vao);

    /// A cross, with a circle around it if that is wide enough to make out; both in contrast to `picture`.
    void drawBrushCursor(const QPointF &position, float diameter, GLuint picture);
    void drawColorPicker(const QPointF &position, QRgb oldColor, QRgb newColor);
    /// The line, rectangle or ellipse between the first and the last point.
    void drawShapeOutline(const DrawLine &shape, QRgb color);

    /// The bounds of what was drawn, which the next frame has to paint over.
    PixelRect covered() const { return m_covered; }

private:
    template <typename CursorProgram>
    void drawOverPicture(CursorProgram &program, const PixelRect &rect, GLuint picture);
    template <typename QuadProgram>
    void drawQuad(QuadProgram &program, const PixelRect &rect);

    const CanvasView &m_view;
    QOpenGLVertexArrayObject *const m_vao;
    PixelRect m_covered;
};
