#include "tests/support/ToastSpy.h"

#include "app/Toast.h"

#include <QCoreApplication>

#include <utility>

ToastSpy::ToastSpy()
{
    QCoreApplication::instance()->installEventFilter(this);
}

QStringList ToastSpy::take()
{
    return std::exchange(m_texts, {});
}

bool ToastSpy::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        if (const auto *toast = qobject_cast<Toast *>(watched))
            m_texts.append(toast->text());
    }
    return false;
}
