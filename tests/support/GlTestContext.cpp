#include "tests/support/GlTestContext.h"

#include "tests/support/TestEnvironment.h"

GlTestContext::GlTestContext()
{
    const std::optional<GlDialect> dialect = TestEnvironment::dialect();
    if (!dialect)
        qFatal("This needs GL: set MORVATELLE_TEST_GL to \"es\" or \"desktop\" and run it on an X display");

    m_context.setShareContext(QOpenGLContext::globalShareContext());
    if (!m_context.create())
        qFatal("Cannot create a GL context");
    if (m_context.isOpenGLES() != (dialect == GlDialect::Es) || m_context.format().majorVersion() < 3)
        qFatal("The GL context is not of the dialect and version asked for");

    m_surface.setFormat(m_context.format());
    m_surface.create();
    makeCurrent();
    if (!m_vao.create())
        qFatal("Cannot create a vertex array object");
}

GlTestContext::~GlTestContext()
{
    makeCurrent();
    m_vao.destroy();
    m_context.doneCurrent();
}

void GlTestContext::makeCurrent()
{
    if (!m_context.makeCurrent(&m_surface))
        qFatal("Cannot make the GL context current");
}
