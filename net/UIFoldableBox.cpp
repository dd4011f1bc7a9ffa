#include "net/UIFoldableBox.h"

#include "widgets/UI.h"

#include <QVBoxLayout>
#include <QVector>

namespace {

/// Every live box, in the order they were made.
QVector<UIFoldableBox *> &liveBoxes()
{
    static QVector<UIFoldableBox *> boxes;
    return boxes;
}

const char *const InactiveHead = "#box-head{ background:#FFFFFF; border:none; border-radius:8px;}";
const char *const ActiveHead = "#box-head{ background:#FFFFFF; border:1px solid #377BF6; border-radius:8px;}";

} // namespace

UIFoldableBox::UIFoldableBox(bool headOnly, QWidget *parent)
    : CustomWidget(parent)
{
    liveBoxes().append(this);
    setStyleSheet("UIFoldableBox{   background:transparent;   border:none;}"
                  "#box-body{   background:#FFFFFF;   border:1px solid #CCCCCC;   border-radius:8px;}");
    auto *column = UI::vbox(0, 2, this);
    head = new CustomWidget(this);
    head->setObjectName("box-head");
    head->setMinimumHeight(40);
    head->setStyleSheet(InactiveHead);
    column->addWidget(head);
    if (!headOnly) {
        body = new CustomWidget(this);
        body->setObjectName("box-body");
        body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        body->hide();
        column->addWidget(body);
    }
    connect(head, &CustomWidget::mousePressed, this, &UIFoldableBox::onHeadPressed);
}

UIFoldableBox::~UIFoldableBox()
{
    liveBoxes().removeOne(this);
}

void UIFoldableBox::setHeadLayout(QLayout *layout)
{
    head->setLayout(layout);
}

void UIFoldableBox::setBodyLayout(QLayout *layout)
{
    if (body)
        body->setLayout(layout);
}

void UIFoldableBox::setOpened(bool on)
{
    if (on == opened)
        return;
    if (body)
        body->setVisible(on);
    opened = on;
    emit changed(on);
    if (!on)
        return;
    const QVector<UIFoldableBox *> boxes = liveBoxes();
    for (UIFoldableBox *box : boxes) {
        if (liveBoxes().contains(box))
            box->setOpened(box == this);
    }
}

void UIFoldableBox::setActive(bool on)
{
    if (on == active)
        return;
    // A sheet changed before the head was first polished is not applied again to rules already worked out for it
    // (once a widget inside the head has a sheet of its own); polishing first makes the change take effect.
    head->ensurePolished();
    head->setStyleSheet(on ? ActiveHead : InactiveHead);
    active = on;
    if (!on)
        return;
    const QVector<UIFoldableBox *> boxes = liveBoxes();
    for (UIFoldableBox *box : boxes) {
        if (liveBoxes().contains(box))
            box->setActive(box == this);
    }
}

void UIFoldableBox::onHeadPressed()
{
    setOpened(!opened);
    setActive(true);
}
