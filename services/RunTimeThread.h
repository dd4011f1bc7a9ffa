#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/// Saves the brush library in the background, and cleans up once, well after the program has started.
class RunTimeThread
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
    ~RunTimeThread();

    /// Returns at once. All requests made during one save are served by the next.
    void requestSave();

    /// Ends the thread after it has saved what is pending; false when that takes more than five seconds.
    bool stop();

private:
    void run();

    const Jobs m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_saveRequested = false;
    bool m_stopping = false;
    bool m_stopped = false;
    std::thread m_thread;
};
