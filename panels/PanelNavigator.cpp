/*
 * Shows the navigator map and keeps a zoom slider and a percent box in step with the current
 * work's zoom. A typed percent moves the slider, and the slider's handler sets the zoom on the
 * work. The work reports its zoom back through the workspace, which sets both controls without
 * sending the value on again. The slider's scale is not linear: two static functions convert
 * between position and percent and must stay each other's inverse, apart from rounding.
 */
#include "panels/PanelNavigator.h"

#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/render/NavigatorMap.h"
#include "services/Setting.h"
#include "widgets/CustomWidget.h"
#include "widgets/QyxSlider.h"
#include "widgets/UI.h"
#include "widgets/Workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The zoom limits in percent. onZoomKey() writes them again as the factors 0.01f and 32.0f, and
// the last slider section ends at the upper one, so they change together.
constexpr int LowestPercent = 1;
constexpr int HighestPercent = 3200;

/// Halves upwards.
int roundHalfUp(double value)
{
    // Also for negative halves: -2.5 gives -2, where std::round() would give -3.
    return int(std::floor(value + 0.5));
}

EngineWork *currentWork()
{
    return appWorkspace() ? appWorkspace()->currentWork() : nullptr;
}

} // namespace

// Four straight sections that meet at their ends: position 32 is 2%, 1600 is 100%, 2600 is 1100%
// and 3200 is 3200%. Small zooms get many positions for each percent, while in the last section
// one step is 3.5 percent.
int PanelNavigator::sliderToPercent(int position)
{
    const double s = position;
    if (position <= 32)
        return roundHalfUp(s / 32 + 1);
    if (position <= 1600)
        return roundHalfUp(s / 16);
    if (position <= 2600)
        return roundHalfUp(s - 1500);
    return roundHalfUp((s - 2600) * 3.5 + 1100);
}

// The same sections solved for the position, so a changed border or slope must change in both
// functions. For example, 50% gives 800, and 2150% gives 1050 * 600 / 2100 + 2600 = 2900.
int PanelNavigator::percentToSlider(int percent)
{
    const double p = percent;
    if (percent <= 2)
        return roundHalfUp((p - 1) * 32);
    if (percent <= 100)
        return roundHalfUp(p * 16);
    if (percent <= 1100)
        return roundHalfUp(p + 1500);
    return roundHalfUp((p - 1100) * 600 / 2100 + 2600);
}

PanelNavigator::PanelNavigator(QWidget *parent)
    : Panel(parent)
    , m_zoomSpin(new QSpinBox)
    , m_zoomSlider(new QyxSlider)
    , m_fit(Panel::toolButton(":/rc/svgs/quanping.svg", "btn-normal"))
    , m_mirror(Panel::toolButton(":/rc/svgs/shuipingfanzhuan.svg", "btn-checkable"))
{
    setFixedWidth(220);
    QVBoxLayout *layout = UI::vbox(0, 0, this);

    CustomWidget *titleBar = CustomWidget::create();
    titleBar->setFixedHeight(32);
    QHBoxLayout *titleLayout = UI::hbox(10, 0, 10, 0, 0, titleBar);
    auto *title = new QLabel("导航器");
    title->setObjectName("lb-12-4-2");
    titleLayout->addWidget(title);
    titleLayout->addStretch(0);
    layout->addWidget(titleBar);

    NavigatorMap *map = appEngineRuntime()->navigatorMap();
    map->setFixedSize(200, 220);
    map->setCursor(Qt::PointingHandCursor);
    layout->addWidget(map, 0, Qt::AlignHCenter);

    CustomWidget *bottomBar = CustomWidget::create();
    bottomBar->setFixedHeight(40);
    QHBoxLayout *bottomLayout = UI::hbox(10, 0, 10, 0, 4, bottomBar);
    UI::blockWheel(m_zoomSpin);
    m_zoomSpin->setFixedSize(40, 20);
    // Wide enough for "3200%" in the program's font, without arrows: the value is typed.
    m_zoomSpin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_zoomSpin->setAlignment(Qt::AlignCenter);
    m_zoomSpin->setRange(LowestPercent, HighestPercent);
    m_zoomSpin->setSuffix("%");
    bottomLayout->addWidget(m_zoomSpin);
    m_zoomSlider->setFixedWidth(100);
    // Positions, not percent, though both scales end at 3200; 100% lies at 1600, the middle.
    m_zoomSlider->setRange(1, 3200);
    bottomLayout->addWidget(m_zoomSlider);
    bottomLayout->addWidget(m_fit, 0, Qt::AlignRight);
    m_mirror->setCheckable(true);
    bottomLayout->addWidget(m_mirror, 0, Qt::AlignRight);
    layout->addWidget(bottomBar);

    connect(m_fit, &QPushButton::clicked, this, [] {
        if (EngineWork *work = currentWork())
            work->fitView(2);
    });
    // The icon follows every change of state, whereas the view is mirrored only on clicked, which
    // setChecked() does not emit.
    connect(m_mirror, &QPushButton::toggled, this, [this](bool checked) {
        m_mirror->setIcon(QIcon(checked ? ":/rc/svgs/shuipingfanzhuan#ffffff.svg" : ":/rc/svgs/shuipingfanzhuan.svg"));
    });
    connect(m_mirror, &QPushButton::clicked, this, [](bool checked) { appEngineRuntime()->setViewMirrored(checked); });
    connect(m_zoomSlider, &QyxSlider::valueChanged, this, &PanelNavigator::onSliderChanged);
    connect(m_zoomSpin, &QSpinBox::textChanged, this, [this] { onSpinChanged(); });
    if (Workspace *workspace = appWorkspace())
        connect(workspace, &Workspace::currentWorkInfoChanged, this, &PanelNavigator::onCurrentWorkInfoChanged);
    connect(&appSetting()->runTime, &setting::RunTime::canvasZoom, this, &PanelNavigator::onZoomKey);
}

void PanelNavigator::onSliderChanged(int position)
{
    const int percent = sliderToPercent(position);
    m_updatingSpin = true;
    // The flag stops onSpinChanged() from moving the slider again while it is being handled.
    m_zoomSpin->setValue(percent);
    m_updatingSpin = false;
    if (m_updatingFromWork)
        return;
    if (EngineWork *work = currentWork())
        work->setZoom(float(percent / 100.0));
}

void PanelNavigator::onSpinChanged()
{
    if (m_updatingSpin)
        return;
    // The box does not call the work itself; the zoom goes on through the slider's valueChanged.
    m_zoomSlider->setValue(percentToSlider(m_zoomSpin->value()), false);
}

void PanelNavigator::onCurrentWorkInfoChanged(int zoom, int)
{
    m_updatingFromWork = true;
    // The slider comes first, because its handler writes its rounded percent into the box: 1500%
    // becomes position 2714, which reads back as 1499%. Setting the box afterwards leaves the
    // exact zoom, and m_updatingFromWork keeps the rounded one from reaching the work.
    m_zoomSlider->setValue(percentToSlider(zoom), false);
    m_updatingSpin = true;
    m_zoomSpin->setValue(zoom);
    m_updatingSpin = false;
    m_updatingFromWork = false;
}

void PanelNavigator::onZoomKey(bool zoomIn)
{
    EngineWork *work = currentWork();
    if (!work)
        return;
    // The work's answer comes back through the zoom signal and moves both controls.
    const int value = m_zoomSpin->value();
    // One percent per key press, held at the limits: 3199 and 3200 both give 32.0f, and 2 and 1
    // both give 0.01f.
    if (zoomIn)
        work->setZoom(value + 1 < HighestPercent ? float((value + 1) / 100.0) : 32.0f);
    else
        work->setZoom(value - 1 >= LowestPercent ? float((value - 1) / 100.0) : 0.01f);
}
