/*
 * Builds a modal question whose footer buttons end it with the matching answer.
 */
#include "app/QyxSaveQuestion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

QyxSaveQuestion::QyxSaveQuestion(const QString &title, QWidget *parent)
    : FramelessDialog(parent)
{
    setModal(true);
    setTitle("提示");

    auto *label = new QLabel(title.isEmpty() ? QString("是否保存对当前作品的修改？")
                                             : QString("是否保存对作品“%1”的修改？").arg(title));
    label->setObjectName("message-text");
    label->setWordWrap(true);
    // The title is inserted as it is, so plain text keeps angle brackets in it from being read as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(30, 0, 30, 0);
    label->setMinimumHeight(40);
    setBody(label);

    // The footer reads 不保存, 取消, 保存 from left to right; Return saves (accepting is saving) and Esc cancels.
    setButtons("保存", "取消", true, false);
    connect(okButton(), &QPushButton::clicked, this, [this] { done(Save); });
    auto *discard = new QPushButton("不保存");
    discard->setObjectName("cancel");
    discard->setFixedSize(65, 25);
    discard->setCursor(Qt::PointingHandCursor);
    connect(discard, &QPushButton::clicked, this, [this] { done(Discard); });
    // Inserting at the cancel button's own index pushes that button one place to the right, which
    // puts this one directly before it.
    footerLayout()->insertWidget(footerLayout()->indexOf(cancelButton()), discard);
}
