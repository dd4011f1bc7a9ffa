/*
 * Joins a plain-text field and a counter label that is worked out anew from the whole text on each
 * change.
 */
#include "net/UIEditor.h"

#include "widgets/UI.h"

#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int MaxLength = 1000;

} // namespace

UIEditor::UIEditor(QWidget *parent)
    : CustomWidget(parent)
{
    setStyleSheet("UIEditor{   background:#FFFFFF;   border:none;   border-radius:8px;}"
                  "QTextEdit{   border:none;   font-family:Microsoft YaHei;   font-size:15px;   font-weight:400;"
                  "   color:#656565;}"
                  "QLabel{   font-family:Microsoft YaHei;   font-size:15px;   font-weight:400;   color:#A9A9A9;}");
    auto *column = UI::vbox(12, 10, 10, 6, 0, this);
    edit = new QTextEdit(this);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    edit->setPlaceholderText(QString::fromUtf8("添加作品说明"));
    // Pasted formatted text arrives as plain text, so the style sheet's font and colour hold for
    // the whole field.
    edit->setAcceptRichText(false);
    counter = new QLabel(QString::number(MaxLength), this);
    counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(edit, 1);
    column->addWidget(counter);
    connect(edit, &QTextEdit::textChanged, this, &UIEditor::updateCounter);
}

QString UIEditor::text() const
{
    return edit->toPlainText();
}

void UIEditor::updateCounter()
{
    // length() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    const int length = edit->toPlainText().length();
    // A text of 1000 still shows "0"; at 1001 the label turns into the message with the current
    // length.
    if (length <= MaxLength)
        counter->setText(QString::number(MaxLength - length));
    else
        counter->setText(QString::fromUtf8("限制1000个字，当前%1").arg(length));
}
