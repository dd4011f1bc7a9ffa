#pragma once

#include <QMutex>

/// Holds one mutex locked from lock until unlock, and unlocks it on every way out of the scope, exceptions included.
class ScopedMutex
{
public:
    ScopedMutex() = default;
    explicit ScopedMutex(QMutex *mutex) { lock(mutex); }
    ~ScopedMutex() { unlock(); }
    ScopedMutex(const ScopedMutex &) = delete;
    ScopedMutex &operator=(const ScopedMutex &) = delete;

    /// Unlocks a mutex held before, then remembers and locks this one.
    void lock(QMutex *mutex)
    {
        unlock();
        m_mutex = mutex;
        if (m_mutex)
            m_mutex->lock();
    }

    void unlock()
    {
        if (m_mutex)
            m_mutex->unlock();
        m_mutex = nullptr;
    }

private:
    QMutex *m_mutex = nullptr;
};
