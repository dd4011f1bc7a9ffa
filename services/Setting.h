#pragma once

#include <QObject>
#include <QString>

#include "services/RunTimeThread.h"

#include <memory>


namespace setting {

/// Where the program keeps its files, and the services that run beside the user interface.
class RunTime : public QObject
{
    Q_OBJECT

public:
    RunTime();
    ~RunTime() override;

    QString brushesPath() const;
    /// The file of the tool memory.
    QString enSettingPath() const;

    /// Starts the brush library's saver thread with the jobs of the engine, which lives above the settings. Once.
    void startBrushSaver(RunTimeThread::Jobs jobs);
    /// Has the brush library saved in the background, soon. Nothing before the saver runs.
    void requestBrushSave();
    /// Waits up to five seconds for a pending save. Happens at the latest when the application object goes.
    void stopBrushSaver();

    /// The program's own folder among the user's data.
    const QString dataFolder;
    /// The built-in brush images, installed beside the program.
    const QString iconsFolder;
    /// Holds the drafts and the brush library; the data folder unless the user chose another.
    QString cacheFolder;

private:
    std::unique_ptr<RunTimeThread> m_brushSaver;
};

/// The logged-in account.
struct User
{
    int id = 0; ///< 0 when nobody is logged in
    QString nick;
};

} // namespace setting

/// The root of the settings. GUI thread only.
struct Setting
{
    setting::RunTime runTime;
    setting::User user;
};

/// Made on first use, which has to come after the application object exists.
Setting *appSetting();

int currentUserId();
