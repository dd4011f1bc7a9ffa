#include "app/MainWindow.h"

#include "engine/EngineWork.h"
#include "services/WaitingMask.h"
#include "widgets/FramelessWidget.h"
#include "widgets/QyxMessageBox.h"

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
        // The canvas's questions (leaving a painted selection or a running transform) use the program's own box.
        EngineWork::setQuestionPresenter([](const QString &text, const QString &title, bool withCancel) {
            QyxMessageBox box(text, title, withCancel);
            return box.exec() == 1;
        });
    }
    return stored;
}
