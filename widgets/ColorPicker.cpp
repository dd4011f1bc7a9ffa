#include "widgets/ColorPicker.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {
constexpr qreal RingShare = 0.14; ///< ring width as a share of the outer radius
constexpr qreal Gap = 4; ///< between the ring and the square's corners
} // namespace

ColorPicker::ColorPicker(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::CrossCursor);
}

QSize ColorPicker::sizeHint() const
{
    return QSize(180, 180);
}

void ColorPicker::setColor(const QColor &color)
{
    m_color = color.isValid() ? color.toRgb() : QColor(Qt::black);
    qreal hue, saturation, value, alpha;
    m_color.getHsvF(&hue, &saturation, &value, &alpha);
    if (hue >= 0 && saturation > 0)
        m_hue = hue;
    if (value > 0)
        m_saturation = saturation;
    m_value = value;
    update();
}

QPointF ColorPicker::centre() const
{
    return QPointF(width() / 2.0, height() / 2.0);
}

qreal ColorPicker::outerRadius() const
{
    return qMax(1.0, qMin(width(), height()) / 2.0 - 1);
}

qreal ColorPicker::innerRadius() const
{
    return outerRadius() * (1 - RingShare);
}

QRectF ColorPicker::square() const
{
    const qreal half = qMax(1.0, (innerRadius() - Gap) / M_SQRT2);
    return QRectF(centre() - QPointF(half, half), QSizeF(2 * half, 2 * half));
}

void ColorPicker::updateSquareImage()
{
    const QSize size = square().size().toSize();
    if (m_squareImage.size() == size && m_squareHue == m_hue)
        return;
    m_squareHue = m_hue;
    m_squareImage = QImage(size, QImage::Format_RGB32);
    const int w = qMax(1, size.width() - 1);
    const int h = qMax(1, size.height() - 1);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(m_squareImage.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = QColor::fromHsvF(m_hue, qreal(x) / w, 1 - qreal(y) / h).rgb();
    }
}

void ColorPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = centre();
    const qreal outer = outerRadius();
    const qreal inner = innerRadius();

    QConicalGradient spectrum(c, 0);
    for (int step = 0; step <= 6; ++step)
        spectrum.setColorAt(step / 6.0, QColor::fromHsvF(std::fmod(step / 6.0, 1.0), 1, 1));
    QPainterPath ring;
    ring.addEllipse(c, outer, outer);
    ring.addEllipse(c, inner, inner);
    painter.fillPath(ring, spectrum);

    updateSquareImage();
    const QRectF box = square();
    painter.drawImage(box.topLeft(), m_squareImage);

    // The hue mark sits in the middle of the ring, counter-clockwise from three o'clock as the hue grows.
    const qreal angle = m_hue * 2 * M_PI;
    const qreal middle = (outer + inner) / 2;
    const QPointF hueMark = c + QPointF(middle * std::cos(angle), -middle * std::sin(angle));
    const qreal markRadius = qMax(2.0, (outer - inner) / 2 - 1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(hueMark, markRadius, markRadius);

    const QPointF colourMark(box.left() + m_saturation * box.width(), box.top() + (1 - m_value) * box.height());
    painter.setPen(QPen(m_value > 0.6 && m_saturation < 0.4 ? Qt::black : Qt::white, 1.5));
    painter.drawEllipse(colourMark, 4, 4);
}

void ColorPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF point = event->localPos();
    const qreal distance = QLineF(centre(), point).length();
    if (square().contains(point))
        m_dragging = Part::Square;
    else if (distance >= innerRadius() - Gap && distance <= outerRadius() + 1)
        m_dragging = Part::Ring;
    else
        m_dragging = Part::None;
    if (m_dragging != Part::None)
        pick(point);
}

void ColorPicker::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging != Part::None)
        pick(event->localPos());
}

void ColorPicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_dragging == Part::None)
        return;
    pick(event->localPos());
    m_dragging = Part::None;
}

void ColorPicker::pick(const QPointF &point)
{
    if (m_dragging == Part::Ring) {
        const QPointF offset = point - centre();
        if (!offset.isNull()) {
            qreal turn = std::atan2(-offset.y(), offset.x()) / (2 * M_PI);
            if (turn < 0)
                turn += 1;
            m_hue = std::fmod(turn, 1.0);
        }
    } else {
        const QRectF box = square();
        m_saturation = qBound(0.0, (point.x() - box.left()) / box.width(), 1.0);
        m_value = qBound(0.0, 1 - (point.y() - box.top()) / box.height(), 1.0);
    }
    m_color = QColor::fromHsvF(m_hue, m_saturation, m_value).toRgb();
    update();
    emit colorChanged(m_color);
}
