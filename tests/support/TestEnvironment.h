#pragma once

#include "engine/render/GlDialect.h"

#include <QTemporaryDir>

#include <optional>

/// Prepares the process for a test or a benchmark; has to be made before the application object.
///
/// The home, data and temporary folders point into a fresh folder that goes with this object, so nothing touches the
/// developer's own drafts and parallel tests never meet. With MORVATELLE_TEST_GL set to "es" or "desktop" the process
/// draws on the X display in that dialect; with MORVATELLE_TEST_DISPLAY set it shows its widgets there without GL;
/// otherwise it runs without a display. A test program that needs GL (or the display) and is started by hand without
/// its variable gets the ES dialect (or the display) all the same, and says so.
class TestEnvironment
{
public:
    enum class Needs { Nothing, Display, Gl };

    /// The default is taken where the test program is compiled: its registration says what it needs.
    explicit TestEnvironment(Needs needs = compiledNeeds());

    static constexpr Needs compiledNeeds()
    {
#if defined(MORVATELLE_GL_TEST)
        return Needs::Gl;
#elif defined(MORVATELLE_DISPLAY_TEST)
        return Needs::Display;
#else
        return Needs::Nothing;
#endif
    }

    /// None when the process runs without GL.
    static std::optional<GlDialect> dialect();

    /// Where to leave a picture for a person to look at: in the build's "artifacts" folder, named after the dialect.
    static QString artifactPath(const QString &fileName);

private:
    QTemporaryDir m_home;
};
