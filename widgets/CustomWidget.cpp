#include "widgets/CustomWidget.h"

#include "engine/Params.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

CustomWidget::CustomWidget(QWidget *parent)
    : QWidget(parent)
{
}

CustomWidget *CustomWidget::create()
{
    return new CustomWidget;
}

CustomWidget *CustomWidget::create(const QString &objectName)
{
    auto *widget = new CustomWidget;
    widget->setObjectName(objectName);
    return widget;
}

Params *CustomWidget::params()
{
    if (!m_params)
        m_params = new Params(this);
    return m_params;
}

void CustomWidget::paintContent(QPainter *) { }

void CustomWidget::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass draws no style-sheet background unless it asks the style to.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    paintContent(&painter);
}

void CustomWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit mousePressed();
    QWidget::mousePressEvent(event);
}

void CustomWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit mouseReleased();
    QWidget::mouseReleaseEvent(event);
}

void CustomWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base would treat the second press as a plain press once more.
    if (event->button() == Qt::LeftButton)
        emit mouseDoubleClick();
    event->ignore();
}
