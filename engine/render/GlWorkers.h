#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

/// Threads with GL contexts of their own in the process's share group, so that textures can be made beside the GUI
/// thread: what a job makes is in every context of the process once the job has ended with glFinish. Made and
/// destroyed on the GUI thread; destroying waits for the jobs that were posted.
class GlWorkers
{
public:
    /// Up to `count` threads: fewer, or none, where no more contexts can be made.
    explicit GlWorkers(int count);
    ~GlWorkers();
    Q_DISABLE_COPY_MOVE(GlWorkers)

    int count() const { return int(m_threads.size()); }
    /// Runs on the first thread that is free, with its context current.
    void post(std::function<void()> job);

private:
    struct Queue;
    struct Thread;

    std::shared_ptr<Queue> m_queue;
    std::vector<std::unique_ptr<Thread>> m_threads;
};
