#include "app/Setting.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace setting {

RunTime::RunTime()
    : dataFolder(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("Morvatelle"))
    , iconsFolder(QDir(QCoreApplication::applicationDirPath()).filePath("icons"))
    , cacheFolder(dataFolder)
{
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
