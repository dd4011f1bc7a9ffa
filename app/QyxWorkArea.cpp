#include "app/QyxWorkArea.h"

#include "app/QyxWorkBook.h"
#include "engine/EngineRuntime.h"

#include <QPointer>

void QyxWorkArea::addWorkBook(QyxWorkBook *book)
{
    setCurrentIndex(addWidget(book));
}

QyxWorkBook *QyxWorkArea::currentWorkBook() const
{
    return qobject_cast<QyxWorkBook *>(currentWidget());
}

EngineWork *QyxWorkArea::currentWork() const
{
    const QyxWorkBook *book = currentWorkBook();
    return book ? book->work() : nullptr;
}

QyxWorkArea *appWorkArea()
{
    static QPointer<QyxWorkArea> instance;
    if (!instance) {
        instance = new QyxWorkArea;
        // The engine mirrors the view of the work in front, which only the work area knows.
        appEngineRuntime()->setCurrentWorkSource([] { return instance ? instance->currentWork() : nullptr; });
    }
    return instance;
}
