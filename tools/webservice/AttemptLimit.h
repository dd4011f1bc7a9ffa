#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace webservice {

/// When a key (a phone number, a client address) is made to wait: after so many failures within the window it is
/// refused for the first delay, and every further failure within the window doubles the wait, up to the longest.
struct AttemptRule
{
    int failures = 5;
    qint64 windowMs = 15 * 60 * 1000;
    qint64 firstDelayMs = 60 * 1000;
    qint64 longestDelayMs = 60 * 60 * 1000;
};

/// Counts the failed attempts of each key and says how long a key must wait before it may try again. Times are
/// milliseconds on a clock that only goes forward.
class AttemptLimiter
{
public:
    explicit AttemptLimiter(const AttemptRule &rule = AttemptRule())
        : m_rule(rule)
    {
    }

    /// How long the key must still wait; 0 when it may try now.
    qint64 waitFor(const QString &key, qint64 now) const;
    /// One more failure of the key, which may make it wait.
    void failed(const QString &key, qint64 now);
    /// The key got it right: what it failed before is forgotten.
    void succeeded(const QString &key) { m_records.remove(key); }

    /// The clock the service counts attempts by.
    static qint64 clock();

private:
    struct Record
    {
        /// The times of the failures within the window, oldest first; no more than the rule's count.
        QList<qint64> failures;
        qint64 lastFailure = 0;
        qint64 lockedUntil = 0;
        /// The refusals since the key was last quiet for a whole window: each doubles the next one.
        int locks = 0;
        /// Whether nothing happened to the key for a whole window: neither a failure nor a wait.
        bool quiet(qint64 now, qint64 windowMs) const { return now - qMax(lastFailure, lockedUntil) >= windowMs; }
    };

    /// Forgets the keys that were quiet for a whole window.
    void sweep(qint64 now);

    AttemptRule m_rule;
    QHash<QString, Record> m_records;
    int m_sweepAt = 1024;
};

} // namespace webservice
