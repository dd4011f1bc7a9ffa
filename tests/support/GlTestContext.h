#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLVertexArrayObject>

/// A current off-screen context in the test's dialect that shares with every other context of the process.
/// Aborts when the display cannot give that dialect: a GL test never passes by being skipped.
class GlTestContext
{
public:
    GlTestContext();
    ~GlTestContext();

    void makeCurrent();
    QOpenGLContext *context() { return &m_context; }
    QOpenGLExtraFunctions *gl() { return m_context.extraFunctions(); }

    /// Created but not bound.
    QOpenGLVertexArrayObject *vao() { return &m_vao; }

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    QOpenGLVertexArrayObject m_vao;
};
