#include "engine/EngineRuntime.h"

#include "engine/EngineBrush.h"
#include "engine/render/PreviewBrushWidget.h"
#include "engine/storage/EngineDraft.h"

#include <QApplication>
#include <QWidget>

EngineRuntime::EngineRuntime() = default;

EngineRuntime::~EngineRuntime() = default;

PreviewBrushWidget *EngineRuntime::previewBrushWidget()
{
    if (!m_previewBrushWidget)
        m_previewBrushWidget = new PreviewBrushWidget;
    return m_previewBrushWidget;
}

void EngineRuntime::repaintBrushPreview()
{
    if (m_previewBrushWidget)
        m_previewBrushWidget->update();
}

double EngineRuntime::devicePixelRatio() const
{
    const QWidget *window = QApplication::activeWindow();
    return window ? window->devicePixelRatioF() : m_devicePixelRatio;
}

void EngineRuntime::runDeferredCleanups()
{
    EngineDraft::purgeInvalidDrafts();
}

EngineRuntime *appEngineRuntime()
{
    static auto *const instance = new EngineRuntime;
    return instance;
}
