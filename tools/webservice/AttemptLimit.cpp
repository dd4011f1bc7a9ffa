#include "AttemptLimit.h"

#include <QElapsedTimer>

namespace webservice {

qint64 AttemptLimiter::waitFor(const QString &key, qint64 now) const
{
    const auto found = m_records.constFind(key);
    if (found == m_records.constEnd())
        return 0;
    return qMax<qint64>(0, found->lockedUntil - now);
}

void AttemptLimiter::failed(const QString &key, qint64 now)
{
    if (m_records.size() >= m_sweepAt)
        sweep(now);
    Record &record = m_records[key];
    if (record.quiet(now, m_rule.windowMs))
        record = Record();
    while (!record.failures.isEmpty() && now - record.failures.first() >= m_rule.windowMs)
        record.failures.removeFirst();
    record.failures.append(now);
    record.lastFailure = now;
    if (record.failures.size() > m_rule.failures)
        record.failures.removeFirst();
    if (record.failures.size() < m_rule.failures)
        return;
    qint64 delay = m_rule.firstDelayMs;
    for (int i = 0; i < record.locks && delay < m_rule.longestDelayMs; ++i)
        delay *= 2;
    record.lockedUntil = now + qMin(delay, m_rule.longestDelayMs);
    ++record.locks;
}

qint64 AttemptLimiter::clock()
{
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

void AttemptLimiter::sweep(qint64 now)
{
    for (auto it = m_records.begin(); it != m_records.end();) {
        it = it->quiet(now, m_rule.windowMs) ? m_records.erase(it) : std::next(it);
    }
    // Swept again when the live keys have doubled, so that a sweep costs little per failure.
    m_sweepAt = qMax(1024, 2 * m_records.size());
}

} // namespace webservice
