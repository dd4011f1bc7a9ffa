#include "widgets/QyxListView.h"

QyxListView::QyxListView(IQyxListViewItemCreator *creator, QWidget *parent)
    : QyxListViewBase(Qt::Vertical, creator, parent)
{
}
