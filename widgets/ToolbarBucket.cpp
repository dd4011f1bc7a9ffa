#include "widgets/ToolbarBucket.h"

#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"

ToolbarBucket::ToolbarBucket(QWidget *parent)
    : Toolbar(Tool::Bucket, parent)
{
    addTitle();
    m_opacity = addSlider(QStringLiteral("不透明度"), 0, 100, QStringLiteral("%"));
    m_opacity->setValue(qRound(appEngineRuntime()->bucketOpacity() * 100));
    // The canvas starts out filling by the current layer alone.
    m_allLayers = addSwitch(QStringLiteral("参考所有图层"), false, [](bool on) { EngineWork::setBucketSampleAllLayers(on); });
    finish();

    connect(m_opacity, &ToolbarSlider::valueChanged, this,
            [](int percent) { appEngineRuntime()->setBucketOpacity(percent / 100.0); });
}
