/*
 * Paints one colour swatch and keeps its checked state, which setChecked() changes from code and a
 * mouse press toggles.
 */
#include "panels/ColorCard.h"

#include <QMouseEvent>
#include <QPainter>

ColorCard::ColorCard(QWidget *parent)
    : CustomWidget(parent)
{
}

void ColorCard::setColor(QColor color)
{
    m_color = color;
    m_empty = false;
    update();
}

void ColorCard::clear()
{
    m_empty = true;
    update();
}

void ColorCard::setChecked(bool checked)
{
    if (m_empty || checked == m_checked)
        return;
    m_checked = checked;
    update();
    if (checked)
        emit this->checked(this);
}

void ColorCard::mousePressEvent(QMouseEvent *event)
{
    if (m_empty) {
        // Lets the press travel on to the parent widget.
        event->ignore();
        return;
    }
    m_checked = !m_checked;
    update();
    if (m_checked)
        emit checked(this);
    else
        emit uncheckedByUser(this);
}

void ColorCard::paintContent(QPainter *painter)
{
    const int w = width();
    const int h = height();
    if (m_empty) {
        painter->fillRect(0, 0, w, h, QColor(232, 232, 235));
        return;
    }
    painter->fillRect(0, 0, w, h, m_color);
    if (m_checked) {
        painter->setPen(QPen(Qt::white, 1));
        painter->setBrush(Qt::NoBrush);
        // The outline runs one pixel inside the edge: at width 20 it covers columns 1 to 18, so
        // the colour still shows around it.
        painter->drawRect(1, 1, w - 3, h - 3);
    }
}
