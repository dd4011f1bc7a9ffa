/*
 * Shows an engine work through its canvas and hands it back to the runtime at the end.
 */
#include "tests/support/ShownWork.h"

#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/storage/AutoSaveManager.h"

ShownWork::ShownWork()
    : ShownWork(appEngineRuntime()->createWork("work", 300, 200, 300))
{
}

ShownWork::ShownWork(EngineWork *work)
    : CanvasDriver(work->canvas())
    , m_work(work)
{
    show(ShownCanvas::DefaultWidgetSize);
}

ShownWork::~ShownWork()
{
    // Flushed first, because the canvas was obtained from the work that the next line releases.
    canvas()->autoSaveManager()->flush();
    appEngineRuntime()->releaseWork(m_work);
}

void useFreshDataFolder(std::optional<QTemporaryDir> &folder)
{
    folder.emplace();
    appEngineRuntime()->setDataFolder(folder->filePath("data"));
    appEngineRuntime()->loadDrafts();
}
