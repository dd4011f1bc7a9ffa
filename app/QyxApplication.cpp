#include "app/QyxApplication.h"

QyxApplication::QyxApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

QyxApplication *QyxApplication::instance()
{
    return qobject_cast<QyxApplication *>(QCoreApplication::instance());
}

bool QyxApplication::isPenNear()
{
    const QyxApplication *application = instance();
    return application && application->m_penNear;
}

bool QyxApplication::event(QEvent *event)
{
    if (event->type() != QEvent::TabletEnterProximity && event->type() != QEvent::TabletLeaveProximity)
        return QApplication::event(event);

    m_penNear = event->type() == QEvent::TabletEnterProximity;
    emit sendTabletDevice(m_penNear);
    return true;
}
