/*
 * Starts the application, installs the fallback fonts and the Qt texts before the window is built,
 * then shows the uninstaller centred on the primary screen's available area.
 */
#include "engine/util/FontFallbacks.h"
#include "setup/UninstallWindow.h"
#include "widgets/StandardDialogs.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    installFontFallbacks();
    standardDialogs::installQtTexts(&application);
    uninstaller::QyxSetupWnd window;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return application.exec();
}
