#pragma once

#include "widgets/CustomWidget.h"

class QLabel;
class QPushButton;

/// The previous/next bar under a picker's result list, with the label shown when there is nothing to page to.
class UIPager : public CustomWidget
{
    Q_OBJECT

public:
    explicit UIPager(QWidget *parent = nullptr);

    /// Shows "上一页" exactly when hasPrev, "下一页" exactly when hasNext, and the no-more label when neither.
    void setPageState(bool hasPrev, bool hasNext);

signals:
    void prev();
    void next();

private:
    QPushButton *prevButton = nullptr;
    QPushButton *nextButton = nullptr;
    QLabel *noMoreLabel = nullptr;
};
