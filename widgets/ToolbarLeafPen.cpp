#include "widgets/ToolbarLeafPen.h"

#include "engine/EngineRuntime.h"
#include "widgets/Tools.h"

#include <QAbstractButton>

ToolbarLeafPen::ToolbarLeafPen(QWidget *parent)
    : Toolbar(Tool::LeafPen, parent)
{
    addTitle();
    m_modes = addChoice({QStringLiteral("添加"), QStringLiteral("减去")}, appTools()->leafPenSubtracts() ? 1 : 0,
                        [](int mode) { appTools()->setLeafPenSubtract(mode == 1); });
    m_opacity = addSlider(QStringLiteral("不透明度"), 0, 100, QStringLiteral("%"));
    m_opacity->setValue(qRound(appEngineRuntime()->leafPenOpacity() * 100));
    finish();

    connect(m_opacity, &ToolbarSlider::valueChanged, this,
            [](int percent) { appEngineRuntime()->setLeafPenOpacity(percent / 100.0); });
    connect(appTools(), &Tools::optionsChanged, this,
            [this] { m_modes[appTools()->leafPenSubtracts() ? 1 : 0]->setChecked(true); });
}
