#include "app/Program.h"

#include "app/CrashHandler.h"
#include "app/Installation.h"
#include "app/QyxApplication.h"
#include "app/QyxMainWin.h"
#include "app/QyxWorkArea.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/StartupChecks.h"
#include "app/WebServices.h"
#include "services/Setting.h"
#include "services/SettingStorage.h"
#include "services/Toast.h"
#include "services/Upgrade.h"
#include "widgets/Toast.h"
#include "widgets/UI.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTimer>

namespace {

/// What has to be known of the settings before the application object exists: the renderer, the tablet interface
/// and the scaling rule. They are read straight from the settings file; the settings object itself needs the
/// application.
struct EarlySettings
{
    GlDialect dialect = GlDialect::Es;
    bool wintab = false;
    int scaleAlgorithm = 0;
};

EarlySettings readEarlySettings()
{
    const QJsonObject runTime =
        SettingStorage::load(setting::RunTime::defaultDataFolder()).document.value("RunTime").toObject();
    EarlySettings early;
    early.dialect = runTime.value("renderModeV2").toInt(0) == 1 ? GlDialect::Desktop : GlDialect::Es;
    early.wintab = runTime.value("tabletInterfaceTypeV2").toInt(0) != 0;
    early.scaleAlgorithm = runTime.value("scaleAlgorithm").toInt(0);
    return early;
}

/// The primary screen's width and the machine's OpenGL, found out with an application object that is thrown away,
/// because the scale and the surface format have to be set before the real one is made.
struct Probe
{
    int screenWidth = 0;
    GlProbeResult gl;
};

Probe probeMachine(char *program, GlDialect dialect)
{
    requestGlDialect(dialect);
    int argc = 1;
    char *argv[] = {program, nullptr};
    const QGuiApplication probe(argc, argv);
    Probe found;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        found.screenWidth = int(screen->geometry().width() * screen->devicePixelRatio());
    found.gl = probeOpenGl(dialect);
    return found;
}

/// The file named on the command line, made absolute while the working folder is still the caller's.
QString startupFile(const QStringList &arguments)
{
    return arguments.size() == 2 ? QFileInfo(arguments[1]).absoluteFilePath() : QString();
}

} // namespace

int runProgram(int argc, char **argv, const ProgramHooks &hooks)
{
    installCrashHandler();

    const EarlySettings early = readEarlySettings();
    const Probe probe = probeMachine(argv[0], early.dialect);
    // A scale the user set himself stays.
    double scale = displayScaleFor(probe.screenWidth, early.scaleAlgorithm);
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    else if (scale != 1.0)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    if (early.wintab)
        qputenv("wexo_use_wintab", "1");
    else
        qunsetenv("wexo_use_wintab");
    requestGlDialect(hooks.dialect ? *hooks.dialect : chooseGlDialect(early.dialect, probe.gl));

    QyxApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    // Taken out first, so that the options leave the meaning of the other arguments as it is.
    const setting::ServiceOverrides overrides =
        setting::ServiceOverrides::take(arguments, QProcessEnvironment::systemEnvironment());
    if (arguments.size() >= 3 || (arguments.size() == 2 && arguments[1] == "setup")) {
        registerInstallation(arguments.size() >= 3 ? arguments[2].toInt() : 3);
        return 0;
    }

    const QString file = startupFile(arguments);
    SingleInstance instance;
    if (hooks.singleInstance && !instance.acquire()) {
        // The block is held by a running program, or by the installer or the uninstaller while they change the
        // program's folder; in either case this start gives way.
        if (!instance.handOver(file))
            qDebug() << "The program is running or being installed; this start ends.";
        return 0;
    }

    installToastWindow();
    // Before any web client exists, since each takes the bases when it is made.
    QStringList refused;
    appSetting()->runTime.setServiceOverrides(checkedServiceOverrides(overrides, &refused));
    for (const QString &message : refused)
        qWarning().noquote() << message;
    appUpgrade();
    appSetting();
    installWebServices();
    installRoomLink();
    startEngine(scale);
    UI::applyStyle(&application);

    QyxMainWin window;
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        if (window.isMinimized())
            window.showMaximized();
        window.raise();
        window.activateWindow();
    });
    QObject::connect(&instance, &SingleInstance::fileHandedOver, &window, [&window](const QString &path) {
        qInfo().noquote() << "opening the handed-over file" << path;
        window.setStartupFile(path);
    });
    window.setStartupFile(file);
    // Without a window manager a frameless window is not maximised for it, so it takes the screen itself as well.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();

    const QString warning = driverWarning(probe.gl);
    if (!warning.isEmpty())
        QTimer::singleShot(500, &window, [&window, warning] { showToast(warning, &window); });
    QTimer::singleShot(0, &window, startWebServices);
    if (hooks.afterShow)
        QTimer::singleShot(0, &window, [&window, &hooks] { hooks.afterShow(window); });

    const int code = QApplication::exec();
    appSetting()->runTime.stopBrushSaver();
    appSetting()->stopWriter();
    return code;
}
