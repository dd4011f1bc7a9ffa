#include "panels/UIHsvSliders.h"

#include "widgets/QyxSlider.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

UIHsvSliders::UIHsvSliders(QWidget *parent)
    : CustomWidget(parent)
{
    QVBoxLayout *layout = UI::vbox(10, 2, 10, 4, 2, this);

    const auto addRow = [&](const QString &name, int maximum, Axis axis, QyxSlider *&slider, QSpinBox *&box) {
        QHBoxLayout *row = UI::hbox(0, 8);
        auto *label = new QLabel(name);
        label->setObjectName("lb-12-4-2");
        row->addWidget(label);

        slider = new QyxSlider;
        slider->setBarHeight(6);
        slider->setRange(0, maximum);
        row->addWidget(slider, 1);

        box = new QSpinBox;
        box->setRange(0, maximum);
        box->setFixedSize(35, 20);
        box->setAlignment(Qt::AlignCenter);
        // Without buttons the box is wide enough for three digits.
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        UI::blockWheel(box);
        row->addWidget(box);
        layout->addLayout(row);

        connect(slider, &QyxSlider::valueChanged, this, [this, axis](int value) { edit(axis, value, false); });
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this,
                [this, axis](int value) { edit(axis, value, true); });
    };
    addRow("H", 359, Hue, m_hueSlider, m_hueBox);
    addRow("S", 100, Saturation, m_saturationSlider, m_saturationBox);
    addRow("V", 100, Value, m_valueSlider, m_valueBox);

    m_hueSlider->setGradient({QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 255, 0), QColor(0, 255, 255),
                              QColor(0, 0, 255), QColor(255, 0, 255)});
}

void UIHsvSliders::edit(Axis axis, int value, bool typed)
{
    const QColor &c = m_color;
    QColor next;
    switch (axis) {
    case Hue:
        next = QColor::fromHsv(value, c.saturation(), c.value(), 255);
        break;
    case Saturation:
        next = QColor::fromHsvF(c.hueF(), value / 100.0, c.valueF(), 1);
        break;
    case Value:
        next = QColor::fromHsvF(c.hueF(), c.saturationF(), value / 100.0, 1);
        break;
    }
    if (next == c)
        return;
    // Every keystroke in a box is applied at once. The colour's percentage read back is cut and can be one below
    // the number typed (35 % is 34.9996 %), so writing it into the box would change what the user is typing: "1" of
    // "100" would turn into "0". The row being typed in therefore keeps the user's number.
    display(next, typed ? axis : -1);
    emit changed(next);
}

void UIHsvSliders::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    display(c, -1);
}

void UIHsvSliders::display(const QColor &c, int typedAxis)
{
    m_color = c;

    // Percentages are cut, not rounded, so that a box never claims more than the colour has.
    const int hue = c.hue();
    const int saturation = int(c.saturationF() * 100);
    const int value = int(c.valueF() * 100);
    const struct
    {
        QyxSlider *slider;
        QSpinBox *box;
        int number;
    } rows[] = {{m_hueSlider, m_hueBox, hue}, {m_saturationSlider, m_saturationBox, saturation},
                {m_valueSlider, m_valueBox, value}};
    for (int axis = Hue; axis <= Value; ++axis) {
        const auto &row = rows[axis];
        if (axis == typedAxis) {
            row.slider->setValue(row.box->value(), false);
            continue;
        }
        row.slider->setValue(row.number, false);
        const QSignalBlocker blocker(row.box);
        row.box->setValue(row.number);
    }
    updateGradients();
}

void UIHsvSliders::updateGradients()
{
    const int hue = qMax(0, m_color.hue());
    m_saturationSlider->setGradient(
        {QColor::fromHsv(hue, 0, m_color.value()), QColor::fromHsv(hue, 255, m_color.value())});
    m_valueSlider->setGradient({QColor(0, 0, 0), QColor::fromHsv(hue, m_color.saturation(), 255)});
}
