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

DiskHook::DiskHook(Callback callback)
{
    const std::lock_guard lock(hookMutex);
    hook = std::move(callback);
}

DiskHook::~DiskHook()
{
    const std::lock_guard lock(hookMutex);
    hook = nullptr;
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
