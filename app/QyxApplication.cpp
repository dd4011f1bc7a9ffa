/*
 * Application object that installs font fallbacks and dialog texts on construction, and turns
 * tablet proximity events into the shared pen state and a signal.
 */
#include "app/QyxApplication.h"

#include "engine/util/FontFallbacks.h"
#include "services/PenProximity.h"
#include "widgets/StandardDialogs.h"

QyxApplication::QyxApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    installFontFallbacks();
    standardDialogs::installQtTexts(this);
}

QyxApplication *QyxApplication::instance()
{
    return qobject_cast<QyxApplication *>(QCoreApplication::instance());
}

bool QyxApplication::isPenNear()
{
    return PenProximity::isNear();
}

bool QyxApplication::event(QEvent *event)
{
    if (event->type() != QEvent::TabletEnterProximity && event->type() != QEvent::TabletLeaveProximity)
        return QApplication::event(event);

    const bool near = event->type() == QEvent::TabletEnterProximity;
    // Set before the signal goes out, so that a slot asking isPenNear() gets the new state.
    PenProximity::instance()->setNear(near);
    emit sendTabletDevice(near);
    return true;
}
