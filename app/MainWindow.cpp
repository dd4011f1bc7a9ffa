#include "app/MainWindow.h"

#include "widgets/FramelessWidget.h"

#include <QPointer>

FramelessWidget *appMainWindow(FramelessWidget *window)
{
    static QPointer<FramelessWidget> stored;
    if (!stored)
        stored = window;
    return stored;
}
