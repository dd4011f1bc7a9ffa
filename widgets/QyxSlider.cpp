#include "widgets/QyxSlider.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

QyxSlider::QyxSlider(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void QyxSlider::setRange(int min, int max)
{
    if (max < min)
        max = min;
    m_min = min;
    m_max = max;
    if (m_value < m_min || m_value > m_max)
        m_value = m_min;
    update();
}

void QyxSlider::setValue(int value, bool notify)
{
    if (value == m_value)
        return;
    value = qBound(m_min, value, m_max);
    if (value == m_value)
        return;
    m_value = value;
    update();
    if (notify)
        emit valueChanged(m_value);
}

void QyxSlider::setColors(const QColor &fill, const QColor &groove)
{
    m_fill = fill;
    m_groove = groove;
    update();
}

void QyxSlider::setGradient(const QVector<QColor> &colours)
{
    m_gradient = colours;
    update();
}

void QyxSlider::setBarHeight(int height)
{
    m_barHeight = qMax(1, height);
    update();
}

QSize QyxSlider::sizeHint() const
{
    return QSize(120, 20);
}

QSize QyxSlider::minimumSizeHint() const
{
    return QSize(2 * handleRadius() + 10, qMax(m_barHeight, 2 * handleRadius()));
}

int QyxSlider::handleRadius() const
{
    return qBound(3, (height() - 2) / 2, 7);
}

int QyxSlider::positionOf(int value) const
{
    const int radius = handleRadius();
    const int span = width() - 2 * radius;
    if (m_max == m_min || span <= 0)
        return radius;
    return radius + int((qint64(value - m_min) * span + (m_max - m_min) / 2) / (m_max - m_min));
}

int QyxSlider::valueAt(int x) const
{
    const int radius = handleRadius();
    const int span = width() - 2 * radius;
    if (span <= 0)
        return m_min;
    const double fraction = qBound(0.0, double(x - radius) / span, 1.0);
    return m_min + qRound(fraction * (qint64(m_max) - m_min));
}

void QyxSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const int radius = handleRadius();
    const QRectF groove(radius, (height() - m_barHeight) / 2.0, qMax(0, width() - 2 * radius), m_barHeight);
    const qreal round = m_barHeight / 2.0;
    const int handleX = positionOf(m_value);

    if (m_gradient.size() > 1) {
        QLinearGradient gradient(groove.topLeft(), groove.topRight());
        for (int i = 0; i < m_gradient.size(); ++i)
            gradient.setColorAt(double(i) / (m_gradient.size() - 1), m_gradient[i]);
        painter.setBrush(gradient);
        painter.drawRoundedRect(groove, round, round);
    } else {
        painter.setBrush(m_gradient.size() == 1 ? m_gradient.first() : m_groove);
        painter.drawRoundedRect(groove, round, round);
        if (m_gradient.isEmpty()) {
            // A slider that takes no input shows its value in grey.
            painter.setBrush(isEnabled() ? m_fill : QColor(0xC8, 0xC8, 0xCA));
            painter.drawRoundedRect(QRectF(groove.left(), groove.top(), handleX - groove.left(), groove.height()),
                                    round, round);
        }
    }

    const QPointF centre(handleX, height() / 2.0);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(isEnabled() ? QColor(0xC8, 0xC8, 0xCA) : QColor(0xE0, 0xE0, 0xE0), 1));
    painter.drawEllipse(centre, radius - 0.5, radius - 0.5);
}

void QyxSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    setValue(valueAt(event->pos().x()), true);
}

void QyxSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed)
        setValue(valueAt(event->pos().x()), true);
}

void QyxSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    setValue(valueAt(event->pos().x()), true);
    emit sliderReleased();
}
