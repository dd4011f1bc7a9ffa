#pragma once

#include "widgets/CustomWidget.h"

#include <QColor>

class QSpinBox;
class QyxSlider;

/// Hue, saturation and value of one colour as three slider rows with number boxes. The saturation and value grooves
/// show what their slider would give for the colour shown; the hue groove is the spectrum.
class UIHsvSliders : public CustomWidget
{
    Q_OBJECT

public:
    explicit UIHsvSliders(QWidget *parent = nullptr);

    /// Shows the colour without announcing it.
    void setColor(const QColor &c);
    QColor color() const { return m_color; }

signals:
    /// The user moved a slider or typed into a box; always opaque.
    void changed(QColor color);

private:
    enum Axis { Hue, Saturation, Value };

    void edit(Axis axis, int value, bool typed);
    /// Stores and shows the colour; a row the user is typing in keeps the number typed on its slider and box.
    void display(const QColor &c, int typedAxis);
    void updateGradients();

    QColor m_color;
    QyxSlider *m_hueSlider = nullptr;
    QyxSlider *m_saturationSlider = nullptr;
    QyxSlider *m_valueSlider = nullptr;
    QSpinBox *m_hueBox = nullptr;
    QSpinBox *m_saturationBox = nullptr;
    QSpinBox *m_valueBox = nullptr;
};
