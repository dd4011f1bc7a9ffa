#include "services/Setting.h"

#include "services/RunTimeThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace setting {

RunTime::RunTime()
    : dataFolder(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("Morvatelle"))
    , iconsFolder(QDir(QCoreApplication::applicationDirPath()).filePath("icons"))
    , cacheFolder(dataFolder)
{
    connect(qApp, &QObject::destroyed, this, &RunTime::stopBrushSaver);
}

void RunTime::startBrushSaver(RunTimeThread::Jobs jobs)
{
    if (!m_brushSaver)
        m_brushSaver = std::make_unique<RunTimeThread>(std::move(jobs));
}

RunTime::~RunTime() = default;

void RunTime::requestBrushSave()
{
    if (m_brushSaver)
        m_brushSaver->requestSave();
}

void RunTime::stopBrushSaver()
{
    if (m_brushSaver)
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
    static auto *const instance = new Setting;
    return instance;
}

int currentUserId()
{
    return appSetting()->user.id;
}
