#pragma once

#include <QColor>
#include <QVector>
#include <QWidget>

/// The program's painted horizontal slider: a groove, its filled part and a round handle.
class QyxSlider : public QWidget
{
    Q_OBJECT

public:
    explicit QyxSlider(QWidget *parent = nullptr);

    /// A value outside the new range becomes its minimum.
    void setRange(int min, int max);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    /// Clamps to the range; announces a change only with `notify`.
    void setValue(int value, bool notify);
    int value() const { return m_value; }

    void setColors(const QColor &fill, const QColor &groove);
    /// Paints the groove as a horizontal gradient of these colours instead of the fill and groove colours.
    void setGradient(const QVector<QColor> &colours);
    void setBarHeight(int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // --- Reading the groove back, for the colour sliders that follow their colour ---
    const QVector<QColor> &gradient() const { return m_gradient; }
    // --- end of reading the groove back ---

signals:
    void valueChanged(int value);
    void sliderReleased();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int handleRadius() const;
    int valueAt(int x) const;
    int positionOf(int value) const;

    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    QColor m_fill = QColor(0x37, 0x7B, 0xF6);
    QColor m_groove = QColor(0xDC, 0xDC, 0xDD);
    QVector<QColor> m_gradient;
    int m_barHeight = 4;
    bool m_pressed = false;
};
