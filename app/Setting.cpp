/*
 * Works out the program's folders and keeps a background thread saving brushes from construction
 * until the application object is destroyed; the settings are shared through one instance.
 */
#include "app/Setting.h"

#include "app/RunTimeThread.h"
#include "engine/EngineRuntime.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace setting {

RunTime::RunTime()
    : dataFolder(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("Morvatelle"))
    , iconsFolder(QDir(QCoreApplication::applicationDirPath()).filePath("icons"))
    , cacheFolder(dataFolder)
{
    EngineRuntime *const engine = appEngineRuntime();
    // Only the two jobs are given, so the defaults hold: waking every 30 seconds, clean-up after
    // 300.
    m_brushSaver = std::make_unique<RunTimeThread>(
        RunTimeThread::Jobs{[engine] { return engine->saveBrushes(); }, [engine] { engine->runDeferredCleanups(); }});
    connect(qApp, &QObject::destroyed, this, &RunTime::stopBrushSaver);
}

// Defined here because deleting through the unique_ptr needs the complete RunTimeThread type.
RunTime::~RunTime() = default;

void RunTime::requestBrushSave()
{
    m_brushSaver->requestSave();
}

void RunTime::stopBrushSaver()
{
    m_brushSaver->stop();
}

QString RunTime::brushesPath() const
{
    return QDir(cacheFolder).absoluteFilePath("brushes");
}

QString RunTime::enSettingPath() const
{
    return QDir(cacheFolder).absoluteFilePath("en_setting");
}

} // namespace setting

Setting *appSetting()
{
    // Made on first use and never deleted, so no destructor of it runs at exit.
    static auto *const instance = new Setting;
    return instance;
}

int currentUserId()
{
    return appSetting()->user.id;
}
