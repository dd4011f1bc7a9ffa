#pragma once

#include "widgets/QyxListViewBase.h"
#include "widgets/QyxListViewItem.h"

/// A vertical list of rows; row heights come from the creator's itemHeight.
class QyxListView : public QyxListViewBase
{
    Q_OBJECT

public:
    explicit QyxListView(IQyxListViewItemCreator *creator, QWidget *parent = nullptr);
};
