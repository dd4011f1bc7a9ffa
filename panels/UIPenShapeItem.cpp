/*
 * Draws one selectable picture with an optional caption. setChecked stores the state, passes it to
 * the picture and, when turning on, emits checked; a left press calls it only while the item is
 * unchecked. Items do not know each other, so the receiver of the signal must uncheck the earlier
 * one.
 */
#include "panels/UIPenShapeItem.h"

#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

UIPenShapeItem::UIPenShapeItem(const QString &source, const QString &caption, bool builtIn, QWidget *parent)
    : CustomWidget(parent)
    , m_builtIn(builtIn)
{
    QVBoxLayout *layout = UI::vbox(0, 0, this);
    // The pictures beside the program are enciphered; they are read and deciphered off the GUI thread.
    m_image = new ImageWidget(source, nullptr, true);
    m_image->setObjectName("img");
    m_image->setIconMargin(2);
    m_image->setFixedSize(60, 60);
    // Created without a parent, the picture is adopted by this item here.
    layout->addWidget(m_image);
    if (!caption.isEmpty()) {
        layout->addSpacing(6);
        auto *label = new QLabel(caption, this);
        label->setObjectName("lb-12-4-3");
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        layout->addSpacing(10);
    }
}

void UIPenShapeItem::setChecked(bool checked)
{
    m_checked = checked;
    m_image->setChecked(checked);
    if (checked)
        emit this->checked(this);
}

void UIPenShapeItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !m_checked)
        setChecked(true);
    // Accepted for the other buttons too, so the press is not passed on to the parent widget.
    event->accept();
}
