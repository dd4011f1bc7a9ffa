#include "tests/engine/storage/DiskFaults.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex hookMutex;
DiskHook::Callback hook;
bool hookSeesDataFlushes = false;
thread_local bool insideHook = false;

bool isAllowed(const QString &path)
{
    if (insideHook)
        return true;
    const std::lock_guard lock(hookMutex);
    insideHook = true;
    const bool allowed = !hook || hook(path);
    insideHook = false;
    if (!allowed)
        errno = ENOSPC;
    return allowed;
}

} // namespace

extern "C" int rename(const char *from, const char *to) noexcept
{
    return isAllowed(QFile::decodeName(to)) ? renameat(AT_FDCWD, from, AT_FDCWD, to) : -1;
}

/// No test can tell whether the disk has the data, so none waits for it.
extern "C" int fsync(int handle)
{
    return isAllowed(QFile::symLinkTarget(QString("/proc/self/fd/%1").arg(handle))) ? 0 : -1;
}

/// Flushes of a file's content alone reach only a hook that asked for them.
extern "C" int fdatasync(int handle)
{
    if (insideHook)
        return 0;
    {
        const std::lock_guard lock(hookMutex);
        if (!hookSeesDataFlushes)
            return 0;
    }
    return fsync(handle);
}

DiskHook::DiskHook(Callback callback, Flushes flushes)
{
    const std::lock_guard lock(hookMutex);
    hook = std::move(callback);
    hookSeesDataFlushes = flushes == Flushes::AlsoOfContentAlone;
}

DiskHook::~DiskHook()
{
    const std::lock_guard lock(hookMutex);
    hook = nullptr;
    hookSeesDataFlushes = false;
}

DiskHook DiskHook::failing(const QString &pathEnding, int occurrence)
{
    return DiskHook([=](const QString &path) mutable { return !path.endsWith(pathEnding) || --occurrence > 0; });
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_before);
    const rlimit limit{rlim_t(bytes), m_before.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_before);
}
