/*
 * Runs two jobs on one low-priority thread that sleeps on a condition variable. requestSave and
 * stop set flags under the mutex and wake it; run collects the flags, then works unlocked so that
 * requestSave need not wait for a save.
 */
#include "services/RunTimeThread.h"

#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr std::chrono::seconds StopTimeout(5);
constexpr int LowPriority = 10;
} // namespace

// m_thread is the last member, so the state that run uses exists before the thread starts.
RunTimeThread::RunTimeThread(Jobs jobs)
    : m_jobs(std::move(jobs))
    , m_thread(&RunTimeThread::run, this)
{
}

RunTimeThread::~RunTimeThread()
{
    // After a timeout this waits without limit: the thread still uses the members, and destroying
    // a joinable std::thread would terminate the program.
    if (!stop())
        m_thread.join();
}

void RunTimeThread::requestSave()
{
    const std::lock_guard lock(m_mutex);
    m_saveRequested = true;
    m_changed.notify_all();
}

bool RunTimeThread::stop()
{
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_changed.notify_all();
    if (!m_changed.wait_for(lock, StopTimeout, [this] { return m_stopped; }))
        return false;
    // The lock is still held, but run needs the mutex no more once m_stopped can be seen here, so
    // joining cannot deadlock.
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

void RunTimeThread::run()
{
    // On Linux a thread id given here lowers the priority of that thread alone.
    setpriority(PRIO_PROCESS, gettid(), LowPriority);

    const auto cleanUpTime = std::chrono::steady_clock::now() + m_jobs.cleanUpDelay;
    bool cleanedUp = false;
    bool unsaved = false;

    std::unique_lock lock(m_mutex);
    for (bool last = false; !last;) {
        m_changed.wait_for(lock, m_jobs.wakeInterval, [this] { return m_saveRequested || m_stopping; });
        unsaved |= std::exchange(m_saveRequested, false);
        last = m_stopping;
        lock.unlock();

        // A failed save keeps unsaved set, so the next waking tries again without a new request;
        // the pass that sees m_stopping is the last try.
        if (unsaved)
            unsaved = !m_jobs.saveBrushes();
        // Checked only on a waking, so the clean-up comes at the first one past the delay, and not
        // in the last pass.
        if (!last && !cleanedUp && std::chrono::steady_clock::now() > cleanUpTime) {
            m_jobs.cleanUp();
            cleanedUp = true;
        }
        lock.lock();
    }
    m_stopped = true;
    m_changed.notify_all();
}
