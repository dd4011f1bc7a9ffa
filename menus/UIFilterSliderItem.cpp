/*
 * Builds a slider row for one filter parameter and turns slider positions into parameter values.
 * setup turns the bounds and the starting value into whole positions, and onSliderChanged does the
 * reverse, writes the value to the box and emits it. The step count and the minimum kept by setup
 * link the two directions, so setup must run before onSliderChanged, with a step count other than
 * zero.
 */
#include "menus/UIFilterSliderItem.h"

#include "widgets/QyxSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

UIFilterSliderItem::UIFilterSliderItem(QWidget *parent)
    : CustomWidget(parent)
{
    setFixedHeight(40);
    setStyleSheet("QLineEdit{   background:rgb(245,246,247);   border:1px solid rgb(192, 193, 194);   "
                  "border-radius:4px;   font-family:Microsoft YaHei;   font-size:14px;   font-weight:300;   "
                  "color:#222222;}");
}

UIFilterSliderItem *UIFilterSliderItem::setup(const QString &label, float min, float max, float value, int steps)
{
    m_min = min;
    m_max = max;
    m_steps = steps;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 50, 0);
    row->setSpacing(20);
    row->addStretch(1);

    auto *text = new QLabel(label);
    text->setObjectName("lb-14-4-2");
    row->addWidget(text, 0, Qt::AlignRight);

    m_slider = new QyxSlider;
    m_slider->setFixedWidth(300);
    m_slider->setColors(QColor("#377BF6"), QColor("#DCDCDD"));
    // Both products are worked out in double precision from the single-precision bounds and cut toward zero, so that
    // a minimum such as 0.1, which single precision holds a little above itself, starts one position early.
    const double lastPosition = double(steps) * (double(max) - double(min));
    // With steps 10, minimum 0.1 and value 1.0 the product is just under 9 and is cut to 8, which
    // the box shows as 0.90.
    const double position = double(steps) * (double(value) - double(min));
    m_slider->setRange(0, int(lastPosition));
    m_slider->setValue(int(position), false);
    row->addWidget(m_slider, 0, Qt::AlignRight);

    m_valueBox = new QLineEdit;
    m_valueBox->setFixedSize(50, 25);
    m_valueBox->setAlignment(Qt::AlignCenter);
    m_valueBox->setReadOnly(true);
    row->addWidget(m_valueBox, 0, Qt::AlignRight);

    connect(m_slider, &QyxSlider::sliderReleased, this, [this] { onSliderChanged(m_slider->value()); });
    // Fills the box and emits sliderChanged before setup returns, so a receiver connected
    // afterwards does not get the starting value.
    onSliderChanged(m_slider->value());
    return this;
}

void UIFilterSliderItem::onSliderChanged(int value)
{
    const float val = float(value) / float(m_steps) + m_min;
    m_valueBox->setText(QString::number(double(val), 'f', 2));
    emit sliderChanged(val);
}
