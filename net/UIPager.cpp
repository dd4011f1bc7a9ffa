/*
 * Passes the clicks of two centred buttons on as its own signals and keeps no page number, so the
 * owner must call setPageState() after each page.
 */
#include "net/UIPager.h"

#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

UIPager::UIPager(QWidget *parent)
    : CustomWidget(parent)
{
    auto *row = UI::hbox(0, 50, this);
    prevButton = new QPushButton(QString::fromUtf8("上一页"), this);
    prevButton->setObjectName("btn-nake");
    nextButton = new QPushButton(QString::fromUtf8("下一页"), this);
    nextButton->setObjectName("btn-nake");
    noMoreLabel = new QLabel(QString::fromUtf8("~没有更多数据了~"), this);
    noMoreLabel->setObjectName("lb-12-4-9");
    noMoreLabel->hide();
    row->addStretch();
    row->addWidget(prevButton);
    row->addWidget(nextButton);
    row->addWidget(noMoreLabel);
    row->addStretch();
    connect(prevButton, &QPushButton::clicked, this, &UIPager::prev);
    connect(nextButton, &QPushButton::clicked, this, &UIPager::next);
}

void UIPager::setPageState(bool hasPrev, bool hasNext)
{
    prevButton->setVisible(hasPrev);
    nextButton->setVisible(hasNext);
    // On a first page with more to come only "下一页" shows; a single page hides both buttons and
    // shows the label.
    noMoreLabel->setVisible(!hasPrev && !hasNext);
}
