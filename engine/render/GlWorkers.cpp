/*
 * Runs posted jobs on threads that each keep a context of their own current. The constructor
 * starts the threads one by one and waits for each to report whether its context works, stopping
 * at the first failure. After that, threads and callers meet only in the queue, under its mutex.
 * Destruction marks the queue as closing and joins the threads, which first finish the jobs still
 * waiting.
 */
#include "engine/render/GlWorkers.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

struct GlWorkers::Queue
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool closing = false;

    /// Null once the queue is closing and empty.
    std::function<void()> take()
    {
        std::unique_lock lock(mutex);
        // The condition also covers jobs posted before the wait began and wake-ups without cause.
        // Jobs left at closing are still handed out.
        wake.wait(lock, [this] { return closing || !jobs.empty(); });
        if (jobs.empty())
            return {};
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        return job;
    }
};

struct GlWorkers::Thread
{
    /// Surfaces belong to the GUI thread; the context is made in its own thread, which it has to live in.
    std::unique_ptr<QOffscreenSurface> surface;
    std::thread thread;
};

GlWorkers::GlWorkers(int count)
    : m_queue(std::make_shared<Queue>())
{
    QOpenGLContext *share = QOpenGLContext::globalShareContext();
    if (!share)
        return;
    for (int i = 0; i < count; ++i) {
        auto worker = std::make_unique<Thread>();
        worker->surface = std::make_unique<QOffscreenSurface>();
        worker->surface->setFormat(share->format());
        worker->surface->create();
        if (!worker->surface->isValid())
            break;

        std::promise<bool> started;
        std::future<bool> ready = started.get_future();
        worker->thread = std::thread([queue = m_queue, surface = worker->surface.get(), share,
                                      started = std::move(started)]() mutable {
            QOpenGLContext context;
            context.setShareContext(share);
            context.setFormat(share->format());
            const bool current = context.create() && context.makeCurrent(surface);
            // Reported before the first job is taken, so the constructor waits for the context
            // only, not for work.
            started.set_value(current);
            if (!current)
                return;
            while (const std::function<void()> job = queue->take())
                job();
            context.doneCurrent();
        });
        if (!ready.get()) {
            worker->thread.join();
            break;
        }
        m_threads.push_back(std::move(worker));
    }
}

GlWorkers::~GlWorkers()
{
    {
        // Without the mutex, a thread that had just found nothing to do could miss the
        // notification and sleep on, and join would never return.
        const std::lock_guard lock(m_queue->mutex);
        m_queue->closing = true;
    }
    m_queue->wake.notify_all();
    for (const std::unique_ptr<Thread> &worker : m_threads)
        worker->thread.join();
}

void GlWorkers::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->jobs.push_back(std::move(job));
    }
    m_queue->wake.notify_one();
}
