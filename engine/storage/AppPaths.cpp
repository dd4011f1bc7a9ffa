#include "engine/storage/AppPaths.h"

#include "engine/util/FileUtils.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr char SessionPrefix[] = "Morvatelle-session-";

bool isOwnFolder(const QString &path)
{
    const QFileInfo folder(path);
    return folder.isDir() && !folder.isSymLink() && folder.ownerId() == ::geteuid();
}

/// Marks a folder as in use for as long as this object and its process live.
class FolderLock
{
public:
    explicit FolderLock(const QString &path)
        : m_handle(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
        , m_held(m_handle >= 0 && ::flock(m_handle, LOCK_EX | LOCK_NB) == 0)
    {
    }

    ~FolderLock()
    {
        if (m_handle >= 0)
            ::close(m_handle);
    }

    Q_DISABLE_COPY_MOVE(FolderLock)

    bool isHeld() const { return m_held; }

private:
    int m_handle;
    bool m_held;
};

/// A crash leaves its undo caches behind, and they can be gigabytes.
void removeAbandonedSessions(const QString &parent)
{
    for (const QFileInfo &entry : QDir(parent).entryInfoList({SessionPrefix + QString('*')}, QDir::Dirs)) {
        if (!isOwnFolder(entry.filePath()))
            continue;
        if (const FolderLock lock(entry.filePath()); lock.isHeld())
            removePath(entry.filePath());
    }
}

class Session
{
public:
    ~Session()
    {
        if (isOwnFolder(m_path))
            removePath(m_path);
    }

    QString path()
    {
        const QMutexLocker locker(&m_mutex);
        // Checked each time: a cleaner of the temporary folder may take ours away, and then anybody can claim its name.
        if (isOwnFolder(m_path) || startIn(QStandardPaths::TempLocation) || startIn(QStandardPaths::CacheLocation))
            return m_path;
        // Nothing can be made below this, whereas an empty text would send callers to the root folder.
        return "/dev/null";
    }

private:
    bool startIn(QStandardPaths::StandardLocation location)
    {
        const QString parent = QStandardPaths::writableLocation(location);
        if (!AppPaths::ensureDir(parent))
            return false;
        removeAbandonedSessions(parent);
        QTemporaryDir folder(parent + '/' + SessionPrefix + "XXXXXX");
        if (!folder.isValid())
            return false;
        folder.setAutoRemove(false);
        m_path = folder.path();
        m_lock = std::make_unique<FolderLock>(m_path);
        return true;
    }

    QMutex m_mutex;
    QString m_path;
    std::unique_ptr<FolderLock> m_lock;
};

} // namespace

QString AppPaths::tempDir()
{
    static Session session;
    return session.path();
}

QTemporaryDir AppPaths::makePrivateTempDir()
{
    return QTemporaryDir(tempDir() + "/XXXXXX");
}

QString AppPaths::paintCacheDir()
{
    return tempDir() + "/Cache/PaintCache";
}

QString AppPaths::exportDraftTempDir()
{
    const QString path = tempDir() + "/exportDraftTmp";
    ensureDir(path);
    return path;
}

QString AppPaths::publishCoverPath()
{
    return tempDir() + "/publish_cover.jpg";
}

QString AppPaths::publishDataPath()
{
    return tempDir() + "/publish_data.zip";
}

QString AppPaths::publishVideoPath()
{
    return tempDir() + "/publish_video.mp4";
}

bool AppPaths::ensureDir(const QString &path)
{
    return !path.isEmpty() && QDir().mkpath(path);
}
