/*
 * Offers the add or subtract mode, kept in appTools(), and the opacity, kept by the engine
 * runtime; both are loaded first and written back on change.
 */
#include "widgets/ToolbarLeafPen.h"

#include "engine/EngineRuntime.h"
#include "engine/Params.h"
#include "widgets/RadioGroup.h"
#include "widgets/Tools.h"
#include "widgets/UISliderItem.h"

ToolbarLeafPen::ToolbarLeafPen(QWidget *parent)
    : Toolbar(Tool::LeafPen, parent)
{
    addTitle();
    // Index 1 means subtract in all three places that convert the mode.
    m_modes = addChoice({QStringLiteral("添加"), QStringLiteral("减去")}, appTools()->leafPenSubtracts() ? 1 : 0,
                        [](int mode) { appTools()->setLeafPenSubtract(mode == 1); });
    params()->setF("opacity", appEngineRuntime()->leafPenOpacity());
    m_opacity = addSlider(QStringLiteral("不透明度"), params(), "opacity")->setRange(0, 1, 100, QStringLiteral("%"));
    finish();

    // Connected after the opacity was loaded above, so the start value is not sent back.
    onParam("opacity", [](double opacity) { appEngineRuntime()->setLeafPenOpacity(opacity); });
    connect(appTools(), &Tools::optionsChanged, this,
            [this] { m_modes->setCurrent(appTools()->leafPenSubtracts() ? 1 : 0); });
}
