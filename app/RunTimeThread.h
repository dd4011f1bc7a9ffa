#pragma once

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

/// Saves the brush library in the background, and cleans up once, well after the program has started.
class RunTimeThread : public QThread
{
public:
    struct Jobs
    {
        /// After a failure it is tried again at the next waking.
        std::function<bool()> saveBrushes;
        std::function<void()> cleanUp;
        std::chrono::milliseconds wakeInterval = std::chrono::seconds(30);
        std::chrono::milliseconds cleanUpDelay = std::chrono::seconds(300);
    };

    /// Starts the thread.
    explicit RunTimeThread(Jobs jobs);
    ~RunTimeThread() override;

    /// Returns at once. All requests made during one save are served by the next.
    void requestSave();

    /// Ends the thread after it has saved what is pending; false when that takes more than five seconds.
    bool stop();

protected:
    void run() override;

private:
    const Jobs m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_saveRequested = false;
    bool m_stopping = false;
    bool m_stopped = false;
};
