/*
 * Keeps one numbered folder of pixel files per history and counts their bytes in two places, the
 * object and a process-wide total. Single writes and removals go through count, while wipe removes
 * the folder and takes the object's whole count off the total.
 */
#include "engine/history/RedoUndoCache.h"

#include "engine/storage/AppPaths.h"
#include "engine/util/FileUtils.h"

namespace {

std::atomic<qint64> bytesOfAllCaches{0};
std::atomic<int> cachesCreated{0};

} // namespace

RedoUndoCache::RedoUndoCache()
    : m_number(++cachesCreated)
{
}

RedoUndoCache::~RedoUndoCache()
{
    wipe();
}

QString RedoUndoCache::rootPath() const
{
    // The parent folder belongs to this process alone, so a number is name enough.
    return AppPaths::paintCacheDir() + '/' + QString::number(m_number);
}

QString RedoUndoCache::root() const
{
    const QString path = rootPath();
    AppPaths::ensureDir(path);
    return path;
}

QString RedoUndoCache::filePath(const QString &name) const
{
    return rootPath() + '/' + name;
}

bool RedoUndoCache::writeFile(const QString &name, const PixelBuffer &pixels)
{
    // root() creates the folder if needed; filePath() would only name it.
    if (!writeBinaryFile(root() + '/' + name, pixels))
        return false;
    // Adds the full size, so the name must be new; PaintDataHelper::writeCache checks that under
    // its mutex.
    count(pixels.size());
    return true;
}

qint64 RedoUndoCache::removeFile(const QString &name)
{
    const QFileInfo file(filePath(name));
    // Read before the removal, after which there is nothing left to measure.
    const qint64 size = file.size();
    if (!file.isFile() || !removePath(file.filePath()))
        return 0;
    count(-size);
    return size;
}

qint64 RedoUndoCache::removeFiles(const QStringList &names)
{
    qint64 freed = 0;
    for (const QString &name : names)
        freed += removeFile(name);
    return freed;
}

qint64 RedoUndoCache::wipe()
{
    removePath(rootPath());
    // The exchange gives the count to one caller, so a second wipe with no write in between
    // subtracts 0.
    const qint64 freed = m_bytes.exchange(0);
    bytesOfAllCaches -= freed;
    return freed;
}

qint64 RedoUndoCache::totalBytes()
{
    return bytesOfAllCaches;
}

void RedoUndoCache::count(qint64 bytes)
{
    m_bytes += bytes;
    bytesOfAllCaches += bytes;
}
