/*
 * Sets process-wide defaults that Qt reads later: the XCB integration when the platform plugin
 * loads, the surface format and the sharing when contexts are created.
 */
#include "engine/render/GlDialect.h"

#include <QCoreApplication>
#include <QSurfaceFormat>

void requestGlDialect(GlDialect dialect)
{
    const bool es = dialect == GlDialect::Es;
    qputenv("QT_XCB_GL_INTEGRATION", es ? "xcb_egl" : "xcb_glx");

    QSurfaceFormat format;
    format.setAlphaBufferSize(8);
    format.setVersion(3, 0);
    format.setRenderableType(es ? QSurfaceFormat::OpenGLES : QSurfaceFormat::OpenGL);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
