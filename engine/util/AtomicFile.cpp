/*
 * Writes new content to a temporary file beside the target and renames it into place. Two flags
 * carry the state: m_good says that everything so far has worked, m_ownsTemporary that the
 * destructor still has a file to delete. Both commits use up m_good, close the file and rename it,
 * and differ in whether they wait for the disk. The free functions below offer the same flush and
 * rename for paths.
 */
#include "engine/util/AtomicFile.h"

#include "engine/util/FileUtils.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

bool syncHandle(int handle)
{
    // EINVAL is a file system that has nothing to flush.
    return ::fsync(handle) == 0 || errno == EINVAL;
}

} // namespace

AtomicFile::AtomicFile(const QString &path)
    : m_path(path)
    , m_temporary(temporaryPathOf(path))
{
    if (path.isEmpty())
        return;
    // Made anew, so that a link left under the temporary name cannot redirect the write.
    QFile::remove(m_temporary.fileName());
    // Both flags start from the same result, but a later failure clears just m_good, so the
    // temporary file is still removed.
    m_good = m_ownsTemporary = m_temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
    if (const QFileInfo old(path); m_good && old.isFile())
        m_temporary.setPermissions(old.permissions());
}

AtomicFile::~AtomicFile()
{
    if (m_ownsTemporary) {
        m_temporary.close();
        QFile::remove(m_temporary.fileName());
    }
}

bool AtomicFile::write(const char *data, qint64 size)
{
    m_good = m_good && m_temporary.write(data, size) == size;
    return m_good;
}

bool AtomicFile::copyFrom(QFile &source, qint64 length)
{
    if (!m_good || !source.isOpen() || length < 0)
        return m_good = false;
    qint64 from = source.pos();
    qint64 to = m_temporary.pos();
    // The copy works on raw handles with offsets of its own, so both QFile positions are moved
    // afterwards. Without that the next write() would land on top of the copied bytes.
    m_good = copyFileRange(source.handle(), from, m_temporary.handle(), to, length, true) == RangeCopy::Copied
             && source.seek(from) && m_temporary.seek(to);
    return m_good;
}

bool AtomicFile::commit()
{
    // Taking m_good away makes a second commit fail. The content is flushed before the rename, or
    // a crash could leave the new name on unwritten data.
    const bool complete = std::exchange(m_good, false) && syncHandle(m_temporary.handle());
    m_temporary.close();
    if (!complete || m_temporary.error() != QFile::NoError || !renameDurably(m_temporary.fileName(), m_path))
        return false;
    // The temporary name is free again, and the destructor must not delete what another writer may
    // since have put there.
    m_ownsTemporary = false;
    return true;
}

bool AtomicFile::commitUnflushed()
{
    const bool complete = std::exchange(m_good, false);
    m_temporary.close();
    if (!complete || m_temporary.error() != QFile::NoError
        || std::rename(QFile::encodeName(m_temporary.fileName()).constData(), QFile::encodeName(m_path).constData())
               != 0)
        return false;
    m_ownsTemporary = false;
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &data)
{
    AtomicFile file(path);
    return file.write(data) && file.commit();
}

bool renameDurably(const QString &source, const QString &target)
{
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // The name has changed whatever the flush says, and callers act on the result as on what is now in the folder.
    syncToDisk(QFileInfo(target).absolutePath());
    return true;
}

bool syncToDisk(const QString &path)
{
    // Reading rights are enough for fsync, and a folder cannot be opened for writing at all.
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool synced = syncHandle(handle);
    ::close(handle);
    return synced;
}
