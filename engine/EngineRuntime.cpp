/*
 * Sets up the process-wide runtime, hands the brush saver its two jobs and makes the shared brush
 * preview on demand.
 */
#include "engine/EngineRuntime.h"

#include "engine/BrushPkgManager.h"

#include "engine/EngineBrush.h"
#include "engine/render/PreviewBrushWidget.h"
#include "engine/storage/EngineDraft.h"
#include "services/Setting.h"

#include <QApplication>
#include <QWidget>

EngineRuntime::EngineRuntime() = default;

void EngineRuntime::startBrushSaver()
{
    appSetting()->runTime.startBrushSaver(
        RunTimeThread::Jobs{[this] { return saveBrushes(); }, [this] { runDeferredCleanups(); }});
}

// Defaulted here because m_pens destroys EngineBrush objects, and the header only declares that
// class.
EngineRuntime::~EngineRuntime() = default;

PreviewBrushWidget *EngineRuntime::previewBrushWidget()
{
    // The pointer turns null when the panel that adopted the widget destroys it; the next request
    // then makes a new one.
    if (!m_previewBrushWidget) {
        // The preview answers the library's requests, so the library has to exist before it.
        BrushPkgManager::instance();
        m_previewBrushWidget = new PreviewBrushWidget;
    }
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
    // With no active window, as during start-up, the stored ratio applies, 1.0 unless it was set.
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
