#include "widgets/Toolbar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

ToolbarSlider::ToolbarSlider(const QString &title, int minimum, int maximum, const QString &suffix, QWidget *parent)
    : QWidget(parent)
    , m_slider(new QSlider(Qt::Horizontal))
    , m_spinBox(new QSpinBox)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new QLabel(title));
    m_slider->setFixedWidth(120);
    layout->addWidget(m_slider);
    m_spinBox->setSuffix(suffix);
    m_spinBox->setFixedWidth(64);
    layout->addWidget(m_spinBox);
    setRange(minimum, maximum);

    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        const QSignalBlocker blocker(m_spinBox);
        m_spinBox->setValue(value);
        emit valueChanged(value);
    });
    connect(m_spinBox, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(value);
        emit valueChanged(value);
    });
}

int ToolbarSlider::value() const
{
    return m_slider->value();
}

void ToolbarSlider::setValue(int value)
{
    const QSignalBlocker sliderBlocker(m_slider);
    const QSignalBlocker spinBoxBlocker(m_spinBox);
    m_slider->setValue(value);
    m_spinBox->setValue(m_slider->value());
}

void ToolbarSlider::setRange(int minimum, int maximum)
{
    const QSignalBlocker sliderBlocker(m_slider);
    const QSignalBlocker spinBoxBlocker(m_spinBox);
    m_slider->setRange(minimum, maximum);
    m_spinBox->setRange(minimum, maximum);
    m_spinBox->setValue(m_slider->value());
}

Toolbar::Toolbar(Tool::ToolId tool, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_tool(tool)
{
    setFixedHeight(Height);
    m_layout->setContentsMargins(10, 0, 10, 0);
    m_layout->setSpacing(18);
}

void Toolbar::addTitle()
{
    auto *title = new QLabel(Tool::name(m_tool));
    title->setObjectName("toolbarTitle");
    m_layout->addWidget(title);
}

ToolbarSlider *Toolbar::addSlider(const QString &title, int minimum, int maximum, const QString &suffix)
{
    auto *slider = new ToolbarSlider(title, minimum, maximum, suffix);
    m_layout->addWidget(slider);
    return slider;
}

QList<QAbstractButton *> Toolbar::addChoice(const QStringList &texts, int checked, std::function<void(int)> changed)
{
    auto *group = new QButtonGroup(this);
    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    QList<QAbstractButton *> buttons;
    for (int i = 0; i < texts.size(); ++i) {
        auto *button = new QToolButton;
        button->setText(texts[i]);
        button->setCheckable(true);
        button->setChecked(i == checked);
        group->addButton(button, i);
        row->addWidget(button);
        buttons << button;
    }
    connect(group, &QButtonGroup::idClicked, this, std::move(changed));
    m_layout->addLayout(row);
    return buttons;
}

QAbstractButton *Toolbar::addSwitch(const QString &text, bool checked, std::function<void(bool)> changed)
{
    auto *box = new QCheckBox(text);
    box->setChecked(checked);
    connect(box, &QCheckBox::toggled, this, std::move(changed));
    m_layout->addWidget(box);
    return box;
}

void Toolbar::finish()
{
    m_layout->addStretch(1);
}
