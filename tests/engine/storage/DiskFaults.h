#pragma once

#include <QString>

#include <functional>
#include <sys/resource.h>

// DiskFaults.cpp replaces rename(), fsync() and fdatasync() of the C library, so only tests that name it as a source get it.

/// Sees every rename and flush of the process, on whichever thread, just before it happens.
class DiskHook
{
public:
    /// Gets the name that is renamed to, or the file that is flushed. Returning false makes the call fail.
    using Callback = std::function<bool(const QString &path)>;

    enum class Flushes { Whole, AlsoOfContentAlone };

    /// `fdatasync()` calls are seen only with AlsoOfContentAlone.
    explicit DiskHook(Callback callback, Flushes flushes = Flushes::Whole);
    ~DiskHook();
    Q_DISABLE_COPY_MOVE(DiskHook)

    /// Fails the `occurrence`-th call for a path with that ending, and all later ones for it.
    static DiskHook failing(const QString &pathEnding, int occurrence = 1);
};

/// While it lives no file grows beyond that size, as on a disk that fills up in the middle of a write.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    Q_DISABLE_COPY_MOVE(FileSizeLimit)

private:
    rlimit m_before{};
};
