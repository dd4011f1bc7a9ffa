/*
 * Keeps a slider, an optional spin box and one number of a Params in step. User input goes through
 * write(), which stores the number divided by the scale; showValue() reads it back, multiplied,
 * rounded and clamped. In between, values are ints in scaled units within m_min to m_max, and a
 * curved slider's position is converted by positionOf() and scaledAt(). The setters return the
 * item, so calls can be chained.
 */
#include "widgets/UISliderItem.h"

#include "engine/Params.h"
#include "widgets/QyxSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

#include <cmath>

UISliderItem::UISliderItem(const QString &label, Params *params, const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_params(params)
    , m_name(name)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(8);
    m_label = new QLabel(label, this);
    m_label->setObjectName("lb-12-4-2");
    m_label->setFixedWidth(50);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_slider = new QyxSlider(this);
    m_slider->setFixedHeight(20);
    m_layout->addWidget(m_label);
    m_layout->addWidget(m_slider, 1);

    connect(m_slider, &QyxSlider::valueChanged, this, &UISliderItem::onSliderMoved);
    if (m_params)
        connect(m_params, &Params::changedF, this, [this](const QString &changed) { onParamChanged(changed); });
    applyRange(0, 100);
}

UISliderItem *UISliderItem::setRange(float min, float max, float scale, const QString &suffix, bool linear)
{
    // Empty names stop onParamChanged from following a range that setRangeParams set earlier.
    m_minName.clear();
    m_maxName.clear();
    m_scale = scale;
    m_suffix = suffix;
    m_linear = linear;
    // Scale, suffix and curve must be stored before this, since applyRange uses them. With 0 to 1
    // and scale 100 the range is 0 to 100, and 0.5 shows as 50.
    applyRange(int(min * scale), int(max * scale));
    return this;
}

UISliderItem *UISliderItem::setRangeParams(const QString &minName, const QString &maxName, float scale,
                                           const QString &suffix, bool linear)
{
    m_minName = minName;
    m_maxName = maxName;
    m_scale = scale;
    m_suffix = suffix;
    m_linear = linear;
    if (m_params)
        applyRange(int(m_params->getF(minName) * scale), int(m_params->getF(maxName) * scale));
    return this;
}

UISliderItem *UISliderItem::addEditor(bool separator, bool framed)
{
    if (m_editor)
        return this;
    if (separator) {
        auto *line = new QWidget(this);
        line->setFixedWidth(1);
        line->setAttribute(Qt::WA_StyledBackground);
        line->setStyleSheet("background:#F2F2F3;");
        m_layout->addWidget(line);
    }
    m_editor = new QSpinBox(this);
    // Wide enough for "100%" in the program's font together with the box's frame and padding.
    m_editor->setFixedSize(44, 20);
    m_editor->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_editor->setAlignment(Qt::AlignCenter);
    // The value arrives when editing ends, so typing 75 does not write 7 first.
    m_editor->setKeyboardTracking(false);
    if (!framed)
        m_editor->setProperty("naked", true);
    m_layout->addWidget(m_editor);
    connect(m_editor, QOverload<int>::of(&QSpinBox::valueChanged), this, &UISliderItem::onEditorChanged);
    // Gives the new box the current range and suffix, since a QSpinBox starts at 0 to 99.
    applyRange(m_min, m_max);
    return this;
}

UISliderItem *UISliderItem::setMargins(int left, int top, int right, int bottom)
{
    m_layout->setContentsMargins(left, top, right, bottom);
    return this;
}

void UISliderItem::onParamChanged(const QString &name)
{
    if (!m_params)
        return;
    if (!m_minName.isEmpty() && (name == m_minName || name == m_maxName)) {
        // Only the displayed value is clamped to the new range; the stored number stays as it is.
        applyRange(int(m_params->getF(m_minName) * m_scale), int(m_params->getF(m_maxName) * m_scale));
        return;
    }
    if (name == m_name)
        showValue();
}

void UISliderItem::applyRange(int min, int max)
{
    m_min = min;
    // Reversed limits collapse to the minimum, which keeps the qBound in currentScaled() valid.
    m_max = qMax(min, max);
    if (m_linear)
        m_slider->setRange(m_min, m_max);
    else
        m_slider->setRange(1, CurvedPositions);
    if (m_editor) {
        // A narrower range can change the box's value; unblocked, that signal would write the
        // clamped number to the Params.
        const QSignalBlocker blocker(m_editor);
        m_editor->setRange(m_min, m_max);
        m_editor->setSuffix(m_suffix);
    }
    showValue();
}

int UISliderItem::currentScaled() const
{
    if (!m_params)
        return m_min;
    // Rounds because a number such as 29 / 100 may come back slightly below 29 after scaling.
    return qBound(m_min, int(std::lround(m_params->getF(m_name) * m_scale)), m_max);
}

void UISliderItem::showValue()
{
    const int scaled = currentScaled();
    if (m_editor) {
        const QSignalBlocker blocker(m_editor);
        m_editor->setValue(scaled);
    }
    // A curved position stands for a band of values, so the slider is left where the user put it.
    if (!m_writing)
        m_slider->setValue(positionOf(scaled), false);
}

// The square root undoes the square in scaledAt(). In a range of 0 to 100, 25 gives the fraction
// 0.25, root 0.5 and position 501, which scaledAt() turns back into 25.
int UISliderItem::positionOf(int scaled) const
{
    if (m_linear)
        return scaled;
    // An empty range would divide by zero below.
    if (m_max <= m_min)
        return 1;
    const double fraction = double(scaled - m_min) / (m_max - m_min);
    return 1 + int(std::lround(std::sqrt(qBound(0.0, fraction, 1.0)) * (CurvedPositions - 1)));
}

int UISliderItem::scaledAt(int position) const
{
    if (m_linear)
        return position;
    // Position 1 gives the minimum and 1000 the maximum. In a range of 0 to 100, positions 1 to 71
    // all give 0.
    const double t = double(qBound(1, position, CurvedPositions) - 1) / (CurvedPositions - 1);
    return m_min + int(std::lround(t * t * (m_max - m_min)));
}

void UISliderItem::onSliderMoved(int position)
{
    write(scaledAt(position));
}

void UISliderItem::onEditorChanged(int value)
{
    write(value);
    // write() leaves the slider alone while m_writing is set, so a typed value has to move it
    // here.
    m_slider->setValue(positionOf(value), false);
}

void UISliderItem::write(int scaled)
{
    // A zero scale could not be divided back out.
    if (!m_params || m_scale == 0)
        return;
    m_writing = true;
    m_params->setF(m_name, scaled / double(m_scale));
    // Params says nothing when the number stays, yet the spin box has to show it.
    showValue();
    m_writing = false;
}
