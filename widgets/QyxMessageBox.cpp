#include "widgets/QyxMessageBox.h"

#include <QLabel>

QyxMessageBox::QyxMessageBox(const QString &text, const QString &title, bool withCancel)
    : FramelessDialog(nullptr)
{
    setModal(true);
    setTitle(title, false, true);

    auto *label = new QLabel(text);
    label->setObjectName("message-text");
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setContentsMargins(30, 0, 30, 0);
    label->setMinimumHeight(40);
    setBody(label);

    setButtons("确定", withCancel ? "取消" : QString());
}
