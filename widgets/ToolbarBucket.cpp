/*
 * Loads the fill opacity from the engine into the bar's parameter set, binds a slider to it and
 * sends later changes back.
 */
#include "widgets/ToolbarBucket.h"

#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/Params.h"
#include "widgets/UISliderItem.h"

ToolbarBucket::ToolbarBucket(QWidget *parent)
    : Toolbar(Tool::Bucket, parent)
{
    addTitle();
    // Set before onParam connects, so loading the engine's value does not write it back.
    params()->setF("opacity", appEngineRuntime()->bucketOpacity());
    m_opacity = addSlider(QStringLiteral("不透明度"), params(), "opacity")->setRange(0, 1, 100, QStringLiteral("%"));
    // The canvas starts out filling by the current layer alone.
    m_allLayers =
        addSwitch(QStringLiteral("参考所有图层"), false, [](bool on) { EngineWork::setBucketSampleAllLayers(on); });
    finish();

    onParam("opacity", [](double opacity) { appEngineRuntime()->setBucketOpacity(opacity); });
}
