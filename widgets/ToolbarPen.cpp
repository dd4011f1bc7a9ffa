/*
 * Builds the options bar of a stroke tool from two parameter sets. The stabiliser slider works on
 * the bar's own set, which is kept equal to the level in the shared tool registry. The size and
 * opacity sliders work directly on the brush given to setBrush and are made anew for each brush.
 */
#include "widgets/ToolbarPen.h"

#include "widgets/Tools.h"
#include "widgets/UI.h"
#include "widgets/UISliderItem.h"

#include <QHBoxLayout>

ToolbarPen::ToolbarPen(Tool::ToolId tool, QWidget *parent)
    : Toolbar(tool, parent)
    , m_brushOptions(new QWidget)
{
    addTitle();
    UI::hbox(0, 18, m_brushOptions);
    row()->addWidget(m_brushOptions);

    params()->setF("stabilizer", appTools()->stabilizerLevel());
    m_stabilizer = addSlider(QStringLiteral("防抖"), params(), "stabilizer")->setRange(0, Tools::MaxStabilizerLevel);
    finish();

    // The pen's and the eraser's bars show the one level.
    onParam("stabilizer", [](double level) { appTools()->setStabilizerLevel(int(level)); });
    // The loop between bar and registry ends by itself: setStabilizerLevel returns without a
    // signal when the level it gets is the one it has.
    connect(appTools(), &Tools::optionsChanged, this,
            [this] { params()->setF("stabilizer", appTools()->stabilizerLevel()); });
}

void ToolbarPen::setBrush(Params *brush)
{
    // The sliders are bound to one parameter set for their life.
    delete m_size;
    delete m_opacity;
    // Cleared before the early return, so that the slider getters answer null without a brush.
    m_size = m_opacity = nullptr;
    m_brush = brush;
    m_brushOptions->setVisible(brush != nullptr);
    if (!brush)
        return;
    m_size = new UISliderItem(QStringLiteral("大小"), brush, "width");
    m_size->setRangeParams("minWidth", "maxWidth", 1, QStringLiteral("px"), false)->addEditor(false, true);
    m_opacity = new UISliderItem(QStringLiteral("不透明度"), brush, "alpha");
    m_opacity->setRange(0, 1, 100, QStringLiteral("%"))->addEditor(false, true);
    for (UISliderItem *item : {m_size, m_opacity}) {
        fitSlider(item);
        // Adding to the layout makes m_brushOptions the parent of the slider, which was made
        // without one.
        m_brushOptions->layout()->addWidget(item);
    }
}
