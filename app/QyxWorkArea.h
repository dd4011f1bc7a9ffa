#pragma once

#include <QStackedWidget>

class EngineWork;
class QyxWorkBook;

/// The pages of the open works, one of them in front.
class QyxWorkArea : public QStackedWidget
{
    Q_OBJECT

public:
    using QStackedWidget::QStackedWidget;

    /// Takes over the book and brings it to the front. Deleting the book takes it out again.
    void addWorkBook(QyxWorkBook *book);

    // Both are null while no work is open.
    QyxWorkBook *currentWorkBook() const;
    EngineWork *currentWork() const;
};

/// Made on first use; the window that shows it adopts it.
QyxWorkArea *appWorkArea();
