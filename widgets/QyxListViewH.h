#pragma once

#include "widgets/QyxListViewBase.h"
#include "widgets/QyxListViewItem.h"

/// A horizontal list of columns; column widths come from the creator's itemWidth.
class QyxListViewH : public QyxListViewBase
{
    Q_OBJECT

public:
    explicit QyxListViewH(IQyxListViewItemCreator *creator, QWidget *parent = nullptr);

    /// A place for lists that bring a column into view; the list itself does not scroll.
    virtual void scrollToColumn(int column);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
