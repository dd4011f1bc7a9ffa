/*
 * Builds a row whose radio button holds the choice and whose narrow bar marks the row under the
 * pointer. A press anywhere on the row becomes a click on the radio button, which then reports the
 * new state. Entering a row walks the shared list of live buttons and switches the bar on for that
 * row and off for the others.
 */
#include "net/UICheckButton.h"

#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVector>

namespace {

/// Every live button, in the order they were made.
QVector<UICheckButton *> &liveButtons()
{
    static QVector<UICheckButton *> buttons;
    return buttons;
}

const char *const CheckButtonStyle = "QPushButton{   border:none;   background:transparent;}"
                                     "QPushButton:checked{   border:none;   background:#297BFF;}"
                                     "QLabel{   font-family:Microsoft YaHei;   font-size:14px;   font-weight:400;"
                                     "   color:#39393B}";

} // namespace

UICheckButton::UICheckButton(const QString &text, const QString &description, QWidget *parent)
    : CustomWidget(parent)
    , description(description)
{
    liveButtons().append(this);
    setStyleSheet(CheckButtonStyle);

    auto *row = UI::hbox(0, 0, this);
    indicator = new QPushButton(this);
    indicator->setCheckable(true);
    indicator->setFixedSize(4, 20);
    indicator->setFocusPolicy(Qt::NoFocus);
    // A press on the bar is a press on the row, which clicks the choice.
    indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Each radio button has its own row as parent, so Qt's automatic exclusion does not reach
    // across rows: checking one leaves the others as they are.
    radio = new QRadioButton(this);
    radio->setFixedSize(20, 20);
    radio->setIconSize(QSize(20, 20));
    auto *label = new QLabel(text, this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(indicator, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    row->addWidget(radio);
    row->addSpacing(10);
    row->addWidget(label);
    row->addStretch();

    connect(radio, &QRadioButton::clicked, this, [this](bool on) { emit checked(on, this); });
}

UICheckButton::~UICheckButton()
{
    // Pairs with the append in the constructor; a destroyed button left in the list would be
    // called by the next enterEvent().
    liveButtons().removeOne(this);
}

bool UICheckButton::isChecked() const
{
    return radio->isChecked();
}

void UICheckButton::setChecked(bool on)
{
    // Emits toggled() but not clicked(), and only clicked() is connected to checked().
    radio->setChecked(on);
}

void UICheckButton::setHovered(bool on)
{
    // There is no test for a change: the description is announced on each call with true, even
    // when the bar is already shown.
    indicator->setChecked(on);
    if (on)
        emit switched(description);
}

void UICheckButton::mousePressEvent(QMouseEvent *event)
{
    radio->click();
    event->accept();
}

void UICheckButton::enterEvent(QEvent *event)
{
    CustomWidget::enterEvent(event);
    const QVector<UICheckButton *> buttons = liveButtons();
    for (UICheckButton *button : buttons)
        button->setHovered(button == this);
}
