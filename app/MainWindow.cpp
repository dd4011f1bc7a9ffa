#include "app/MainWindow.h"

#include "services/WaitingMask.h"
#include "widgets/FramelessWidget.h"

#include <QPointer>

FramelessWidget *appMainWindow(FramelessWidget *window)
{
    static QPointer<FramelessWidget> stored;
    if (!stored && window) {
        stored = window;
        // The engine shows the mask while it rebuilds a draft; it knows nothing of windows.
        setAppWaitingMask({[](const QString &text) {
                               if (stored)
                                   stored->showWaiting(text);
                           },
                           [] {
                               if (stored)
                                   stored->hideWaiting();
                           }});
    }
    return stored;
}
