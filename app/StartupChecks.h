#pragma once

#include "engine/render/GlDialect.h"

#include <QString>

/// What the throw-away context at start found out about the machine's OpenGL.
struct GlProbeResult
{
    bool ok = false;
    /// A renderer that draws on the processor.
    bool software = false;
    QString renderer;
};

/// Makes a context of the dialect and asks it for its renderer. Needs an application object, which it leaves as it
/// was; the caller throws it away afterwards so that the real one can start with the right surface format.
GlProbeResult probeOpenGl(GlDialect dialect);

bool isSoftwareRenderer(const QString &renderer);

/// The dialect to paint with: the one the settings ask for, unless the probe failed or found a software renderer,
/// which only OpenGL ES serves well.
GlDialect chooseGlDialect(GlDialect wanted, const GlProbeResult &probe);

/// The warning for the user, empty when there is none.
QString driverWarning(const GlProbeResult &probe);

/// The display scale for the primary screen's width in pixels, by the settings' scaling rule (0 is the only one).
double displayScaleFor(int screenWidth, int scaleAlgorithm);
