#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <memory>

struct SaveJob;

/// The thread that writes a work's auto-save jobs. It holds one job: a newer one replaces a job that is still waiting.
class AutoSaveManager : public QThread
{
public:
    explicit AutoSaveManager(QObject *parent = nullptr);
    /// Stops the thread and waits for it.
    ~AutoSaveManager() override;

    /// Never waits for a write.
    void post(SaveJob job);

    /// Waits until every job posted so far is written or has failed.
    void flush();
    /// Drops the waiting job and waits for the one being written.
    void discard();

    /// The thread ends after the job that is waiting now; later ones are dropped.
    void stop();

protected:
    void run() override;

private:
    std::unique_ptr<SaveJob> takeNextJob();

    QMutex m_mutex;
    QWaitCondition m_wakeUp;
    QWaitCondition m_idle;
    std::unique_ptr<SaveJob> m_job;
    bool m_writing = false;
    bool m_stopping = false;
};
