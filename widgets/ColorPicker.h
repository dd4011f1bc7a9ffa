#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

/// The colour wheel: a hue ring around a square of saturation (left to right) and value (top to bottom).
class ColorPicker : public QWidget
{
    Q_OBJECT

public:
    explicit ColorPicker(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    /// Shows the colour without announcing it. A grey keeps the hue the ring showed.
    void setColor(const QColor &color);

    /// Where the wheel's parts lie at the present size, for painting and for the pointer.
    QPointF centre() const;
    qreal outerRadius() const;
    qreal innerRadius() const;
    QRectF square() const;

    QSize sizeHint() const override;

signals:
    void colorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Part { None, Ring, Square };

    void pick(const QPointF &point);
    void updateSquareImage();

    QColor m_color = Qt::black;
    /// Kept apart from the colour, so that a grey or black does not lose them.
    qreal m_hue = 0;
    qreal m_saturation = 0;
    qreal m_value = 0;
    Part m_dragging = Part::None;
    QImage m_squareImage;
    qreal m_squareHue = -1;
};
