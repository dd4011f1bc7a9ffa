#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

class QuaZip;
struct QuaZipFileInfo64;

/// Unpacks the installer's payload into a folder on a thread of its own. It reports through queued signals only, so
/// the window is touched on its own thread; a window that goes away first asks it to stop and waits for it.
class PayloadExtraction : public QThread
{
    Q_OBJECT

public:
    /// Error codes of a payload that cannot be installed, shown to the user; failures of the system keep its errno.
    static constexpr int NoPayload = 0x10001;
    static constexpr int DamagedEntry = 0x10002;
    static constexpr int UnsafeEntry = 0x10003;

    /// `installer` is the file that carries the payload; `folder` the existing folder to unpack into.
    PayloadExtraction(const QString &installer, const QString &folder, QObject *parent = nullptr);
    ~PayloadExtraction() override;

    /// True for an archive entry name that stays inside the folder: relative, without "." or ".." parts, without
    /// backslashes, drive letters, empty parts or control characters.
    static bool safeEntryName(const QString &name);

signals:
    /// The progress range, 0 .. number of entries.
    void rangeKnown(int minimum, int maximum);
    /// The entry about to be unpacked (the count after the last).
    void progressed(int value);
    void succeeded();
    void failed(int code);

protected:
    void run() override;

private:
    int extract();
    /// Unpacks the entries, adding the name of each one laid down to `installed`; 0 or the error code.
    int extractEntries(QuaZip &zip, const QList<QuaZipFileInfo64> &infos, const QString &root, QStringList *installed);

    const QString m_installer;
    const QString m_folder;
};
