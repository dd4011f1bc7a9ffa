#pragma once

#include "engine/render/PixelRect.h"

#include <QStringList>

#include <atomic>

/// The folder with the pixel cache files of one history. No two histories share one, and it goes with this object.
/// Usable from any thread.
class RedoUndoCache
{
public:
    RedoUndoCache();
    ~RedoUndoCache();
    Q_DISABLE_COPY_MOVE(RedoUndoCache)

    QString rootPath() const;
    /// The same path, with the folder created.
    QString root() const;
    QString filePath(const QString &name) const;

    /// False, leaving no file, when not every byte could be written.
    bool writeFile(const QString &name, const PixelBuffer &pixels);

    // These return the number of bytes freed.
    qint64 removeFile(const QString &name);
    qint64 removeFiles(const QStringList &names);
    qint64 wipe();

    /// The bytes in the cache files of all histories.
    static qint64 totalBytes();

private:
    void count(qint64 bytes);

    const int m_number;
    std::atomic<qint64> m_bytes{0};
};
