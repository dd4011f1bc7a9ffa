#pragma once

#include <QFile>

/// Replaces a file so that after any crash, power cut or failed write it holds either all of the old or all of the
/// new content.
///
/// The content goes to the path plus ".tmp" and takes the file's place, with its permissions, in commit(). Unlike
/// QSaveFile it fails when the disk refuses the flush, which is where a full or remote disk may first say so.
class AtomicFile
{
public:
    explicit AtomicFile(const QString &path);
    /// Where the content waits until commit(); a process that goes down before leaves it there.
    static QString temporaryPathOf(const QString &path) { return path + ".tmp"; }
    /// Removes the temporary file unless it was committed.
    ~AtomicFile();

    /// False once opening or any write has failed; commit() then fails too, so checking each write is optional.
    bool isGood() const { return m_good; }

    bool write(const char *data, qint64 size);
    bool write(const QByteArray &data) { return write(data.constData(), data.size()); }
    /// Appends the next `length` bytes of `source`, which must have that many left. The kernel copies them where it
    /// can, and the disk starts on them at once, so that commit() has less to wait for.
    bool copyFrom(QFile &source, qint64 length);
    /// The temporary file, for a writer that has to seek back. A failed write through it makes commit() fail.
    QIODevice *device() { return &m_temporary; }

    bool commit();
    /// As commit(), but leaves the content and the new name to the disk's own pace: for a file that is flushed later,
    /// or that a crash may lose because a flushed copy is kept elsewhere.
    bool commitUnflushed();

private:
    QString m_path;
    QFile m_temporary;
    bool m_good = false;
    bool m_ownsTemporary = false;
};

/// Writes the whole file through an AtomicFile. The folder has to exist.
bool writeFileAtomically(const QString &path, const QByteArray &data);

/// Renames a file over `target`, or a folder to a free name, in one step, and waits until the disk has the new name.
bool renameDurably(const QString &source, const QString &target);

/// Waits until the disk has the file's content, or the folder's list of names.
bool syncToDisk(const QString &path);
