#pragma once

#include "widgets/CustomWidget.h"

class QLineEdit;
class QyxSlider;

/// One labelled parameter of a filter: a slider whose positions stand for `steps` per unit between a minimum and a
/// maximum, and a read-only box with the value. It reports a new value only when the slider is let go, so that a
/// drag renders the filter once.
class UIFilterSliderItem : public CustomWidget
{
    Q_OBJECT

public:
    explicit UIFilterSliderItem(QWidget *parent = nullptr);

    /// Builds the row; called once, right after construction.
    UIFilterSliderItem *setup(const QString &label, float min, float max, float value, int steps);

    QyxSlider *slider() const { return m_slider; }
    QLineEdit *valueBox() const { return m_valueBox; }

public slots:
    /// `value` is a slider position.
    void onSliderChanged(int value);

signals:
    void sliderChanged(float val);

private:
    QyxSlider *m_slider = nullptr;
    QLineEdit *m_valueBox = nullptr;
    float m_min = 0;
    float m_max = 0;
    int m_steps = 1;
};
