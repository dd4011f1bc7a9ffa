#include "widgets/QyxListViewH.h"

#include <QScrollBar>
#include <QWheelEvent>

QyxListViewH::QyxListViewH(IQyxListViewItemCreator *creator, QWidget *parent)
    : QyxListViewBase(Qt::Horizontal, creator, parent)
{
}

void QyxListViewH::scrollToColumn(int) { }

void QyxListViewH::wheelEvent(QWheelEvent *event)
{
    // A plain mouse wheel only turns vertically; here that moves along the columns.
    const QPoint delta = event->angleDelta();
    const int steps = qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y();
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(bar->value() - steps * bar->singleStep() / 40);
    event->accept();
}
