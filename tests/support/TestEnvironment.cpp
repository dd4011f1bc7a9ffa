/*
 * Sets up the process environment that Qt, X and Mesa read later, which is why it runs ahead of
 * the application object. The constructor first settles the variables for the dialect and the
 * display, then redirects the home folders, and last derives the platform plugin from those
 * variables. dialect() reads the environment afresh on each call, so the constructor and
 * artifactPath() follow the same setting.
 */
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {
constexpr char DialectVariable[] = "MORVATELLE_TEST_GL";
constexpr char DisplayVariable[] = "MORVATELLE_TEST_DISPLAY";
} // namespace

TestEnvironment::TestEnvironment(Needs needs)
{
    // The test registration sets these; a program started by hand takes the same defaults.
    if (needs == Needs::Gl) {
        // Recorded before the default is written, since afterwards the variable is set in both
        // cases and the message could not tell them apart.
        const bool given = !qEnvironmentVariableIsEmpty(DialectVariable);
        if (!given)
            qputenv(DialectVariable, "es");
        std::fprintf(stderr, "Drawing in the \"%s\" GL dialect%s\n", qgetenv(DialectVariable).constData(),
                     given ? "" : " (MORVATELLE_TEST_GL is not set; set it to \"desktop\" for the other)");
    }
    if (needs == Needs::Display && qEnvironmentVariableIsEmpty(DisplayVariable))
        qputenv(DisplayVariable, "1");
    if (needs != Needs::Nothing && qEnvironmentVariableIsEmpty("DISPLAY"))
        qFatal("This test needs an X display: run it under xvfb-run -a, for example");

    if (!m_home.isValid())
        qFatal("Cannot create the test's home folder: %s", qPrintable(m_home.errorString()));

    // X looks for its cookie in the home folder unless told otherwise.
    if (qEnvironmentVariableIsEmpty("XAUTHORITY"))
        qputenv("XAUTHORITY", QFile::encodeName(QDir::home().filePath(".Xauthority")));

    // HOME changes in this loop, so the XAUTHORITY default above has to be worked out before it.
    for (const char *variable :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        // The folder is named after its variable: XDG_DATA_HOME becomes "xdg_data_home" inside the
        // temporary home.
        const QString folder = m_home.filePath(QString::fromLatin1(variable).toLower());
        QDir().mkpath(folder);
        // The runtime folder must be accessible to its owner alone; Qt warns about wider
        // permissions.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(folder));
    }
    // Mesa would fill its cache from a thread of its own while the folder is being removed.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");

    const std::optional<GlDialect> gl = dialect();
    qputenv("QT_QPA_PLATFORM", gl || qEnvironmentVariableIsSet(DisplayVariable) ? "xcb" : "offscreen");
    if (gl)
        requestGlDialect(*gl);
}

std::optional<GlDialect> TestEnvironment::dialect()
{
    const QByteArray name = qgetenv(DialectVariable);
    if (name.isEmpty())
        return std::nullopt;
    if (name != "es" && name != "desktop")
        qFatal("%s must be \"es\" or \"desktop\"", DialectVariable);
    return name == "es" ? GlDialect::Es : GlDialect::Desktop;
}

QString TestEnvironment::artifactPath(const QString &fileName)
{
    const QDir folder(QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../artifacts"));
    folder.mkpath(".");
    // In the ES dialect "brush.png" becomes "es-brush.png", so runs in the two dialects do not
    // overwrite each other's pictures.
    return folder.filePath(dialect() ? qEnvironmentVariable(DialectVariable) + '-' + fileName : fileName);
}
