/*
 * Writes save jobs on a background thread, so that posting one does not wait for the disk. post
 * leaves a job in m_job, and run takes and writes it until stop is called. m_mutex guards the job
 * and both flags; m_writing stays set until run asks for the next job.
 */
#include "engine/storage/AutoSaveManager.h"

#include "engine/storage/DraftTransaction.h"

AutoSaveManager::AutoSaveManager(QObject *parent)
    : QThread(parent)
{
}

AutoSaveManager::~AutoSaveManager()
{
    stop();
    wait();
}

void AutoSaveManager::post(SaveJob job)
{
    // The job of a sealed folder has nowhere to go.
    if (job.target.rootPath().isEmpty())
        return;
    // Declared before the lock, so a job that this one replaces is destroyed after the mutex is
    // released.
    auto slot = std::make_unique<SaveJob>(std::move(job));
    const QMutexLocker locker(&m_mutex);
    if (m_stopping)
        return;
    m_job.swap(slot);
    m_wakeUp.wakeOne();
}

void AutoSaveManager::flush()
{
    const QMutexLocker locker(&m_mutex);
    // Without a running thread a waiting job would never be taken, and flush would not return.
    while (m_writing || (m_job && isRunning()))
        m_idle.wait(&m_mutex);
}

void AutoSaveManager::discard()
{
    const QMutexLocker locker(&m_mutex);
    m_job.reset();
    while (m_writing)
        m_idle.wait(&m_mutex);
}

void AutoSaveManager::stop()
{
    const QMutexLocker locker(&m_mutex);
    m_stopping = true;
    m_wakeUp.wakeOne();
}

void AutoSaveManager::run()
{
    while (const std::unique_ptr<SaveJob> job = takeNextJob()) {
        // Every job holds the whole state, so the next one makes up for a failure.
        if (const SaveStep failed = DraftTransaction::write(*job); failed != SaveStep::Done)
            qWarning("Auto-save failed at step %d", int(failed));
    }
}

std::unique_ptr<SaveJob> AutoSaveManager::takeNextJob()
{
    const QMutexLocker locker(&m_mutex);
    m_writing = false;
    m_idle.wakeAll();
    while (!m_job && !m_stopping)
        m_wakeUp.wait(&m_mutex);
    m_writing = m_job != nullptr;
    return std::move(m_job);
}
