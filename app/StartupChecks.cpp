#include "app/StartupChecks.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

GlProbeResult probeOpenGl(GlDialect dialect)
{
    QSurfaceFormat format;
    format.setVersion(3, 0);
    format.setRenderableType(dialect == GlDialect::Es ? QSurfaceFormat::OpenGLES : QSurfaceFormat::OpenGL);
    QOpenGLContext context;
    context.setFormat(format);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    GlProbeResult result;
    if (!context.create() || !surface.isValid() || !context.makeCurrent(&surface))
        return result;
    const auto *renderer = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    result.renderer = QString::fromLatin1(renderer ? renderer : "");
    result.ok = context.format().majorVersion() >= 3;
    result.software = isSoftwareRenderer(result.renderer);
    context.doneCurrent();
    return result;
}

bool isSoftwareRenderer(const QString &renderer)
{
    for (const char *name : {"llvmpipe", "softpipe", "swrast", "software", "SwiftShader", "Basic Render Driver"}) {
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

GlDialect chooseGlDialect(GlDialect wanted, const GlProbeResult &probe)
{
    return probe.ok && !probe.software ? wanted : GlDialect::Es;
}

QString driverWarning(const GlProbeResult &probe)
{
    if (!probe.ok)
        return "未能使用显卡的OpenGL，已改用兼容模式，绘画可能较慢。请更新显卡驱动。";
    if (probe.software)
        return "当前由处理器代替显卡绘制画面，绘画可能较慢。请更新显卡驱动。";
    return {};
}

double displayScaleFor(int screenWidth, int scaleAlgorithm)
{
    if (scaleAlgorithm != 0)
        return 1.0;
    if (screenWidth >= 3840)
        return 2.0;
    if (screenWidth >= 2560)
        return 1.5;
    return 1.0;
}
