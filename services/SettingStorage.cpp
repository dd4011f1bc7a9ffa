/*
 * Saves a JSON settings document as a compressed file and reads it back, keeping the previous file
 * as a fallback. submit serialises a document into the shared state and wakes the thread in run,
 * which passes the bytes to writeBytes; the static write takes the same path on the caller's
 * thread. The mutex guards the pending bytes, the flags and the counter, and is not held during
 * disk work. load tries the current file, then the older copy, and renames what it cannot use.
 * Neither static method takes a lock, so the caller must keep them apart from a writer working in
 * the same folder.
 */
#include "services/SettingStorage.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtEndian>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char *const SettingStorage::FormatVersionKey = "formatVersion";

namespace {

const QString FileName = "s.dat";
// Both suffixes are appended to the full path, so the three names lie in one folder and the
// renames stay within one file system.
const QString NewSuffix = ".new";
const QString OldSuffix = ".old";
/// The settings are a few kilobytes; a length header beyond this belongs to a damaged file.
constexpr quint32 MaxUncompressedSize = 64u << 20;

// A rename lives in the folder's own data, so syncing the file alone does not make its new name
// durable.
bool syncFolder(const QString &folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

bool renameOver(const QString &from, const QString &to)
{
    // Unlike QFile::rename this replaces the target in one step.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    qDebug() << "Cannot rename" << from << "to" << to;
    return false;
}

// load passes over Missing, returns Good, and sets Damaged and Newer aside.
enum class FileState { Missing, Good, Damaged, Newer };

// Fills document only when it returns Good; in the other cases the caller's object stays as it
// was.
FileState readFile(const QString &path, QJsonObject &document)
{
    QFile file(path);
    if (!file.exists())
        return FileState::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Cannot read" << path;
        return FileState::Damaged;
    }
    const QByteArray compressed = file.readAll();
    // qCompress puts the uncompressed length in front as four big-endian bytes. Checking it first
    // keeps a damaged header from making qUncompress allocate up to 4 GiB: 67108864 still passes,
    // 67108865 does not.
    if (compressed.size() < 4 || qFromBigEndian<quint32>(compressed.constData()) > MaxUncompressedSize)
        return FileState::Damaged;
    const QByteArray json = qUncompress(compressed);
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(json, &error);
    if (json.isEmpty() || error.error != QJsonParseError::NoError || !parsed.isObject())
        return FileState::Damaged;
    const QJsonValue version = parsed.object().value(SettingStorage::FormatVersionKey);
    // toInt gives 0 for a number that is not whole, so 1.5 is refused here just as 0 is.
    if (!version.isDouble() || version.toInt() < 1)
        return FileState::Damaged;
    if (version.toInt() > SettingStorage::FormatVersion)
        return FileState::Newer;
    document = parsed.object();
    return FileState::Good;
}

/// Renames the file so that it is neither read nor overwritten again, and keeps it for a person to look at.
QString setAside(const QString &path, FileState state)
{
    const QString stem = QString("%1.%2-%3")
                             .arg(path, state == FileState::Newer ? "newer" : "damaged",
                                  QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss"));
    QString target = stem;
    // Two files set aside within the same second would get the same name; the later one gets "-2",
    // then "-3" and so on.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QString("%1-%2").arg(stem).arg(n);
    if (!QFile::rename(path, target)) {
        qDebug() << "Cannot set aside" << path;
        return QString();
    }
    return target;
}

bool writeBytes(const QString &folder, const QByteArray &json)
{
    if (!QDir().mkpath(folder)) {
        qDebug() << "Cannot make the settings folder" << folder;
        return false;
    }
    const QString path = QDir(folder).filePath(FileName);
    const QString newPath = path + NewSuffix;
    {
        // The settings hold the login token: only the user may read them. The file is made afresh with those
        // rights, so that a copy left with wider ones, or a reader that opened it before, gets nothing.
        ::unlink(QFile::encodeName(newPath).constData());
        // O_EXCL makes the open fail if the name exists again after the unlink, so the bytes only
        // go into a file created here.
        const int descriptor =
            ::open(QFile::encodeName(newPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QFile file;
        const QByteArray compressed = qCompress(json);
        // The order matters: flush hands Qt's buffer to the system, and only then can fsync bring
        // all the bytes to the disk.
        if (descriptor < 0 || ::fchmod(descriptor, 0600) != 0
            || !file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
            || file.write(compressed) != compressed.size() || !file.flush() || ::fsync(file.handle()) != 0) {
            // Once file is open it closes the descriptor itself; closing it here as well would
            // close it twice.
            if (descriptor >= 0 && !file.isOpen())
                ::close(descriptor);
            qDebug() << "Cannot write" << newPath;
            return false;
        }
    }
    // If an earlier write stopped between the two renames, there is no current file and this step
    // is skipped, so the older copy survives until the new file is in place.
    if (QFileInfo::exists(path)) {
        // The former file becomes the older copy and keeps the former token: narrowed as well, should an earlier
        // program have left it readable to others.
        ::chmod(QFile::encodeName(path).constData(), 0600);
        if (!renameOver(path, path + OldSuffix))
            return false;
    }
    if (!renameOver(newPath, path))
        return false;
    syncFolder(folder);
    return true;
}

// Works on its own copy, so the caller's document does not gain the key; a version already in it
// is replaced.
QByteArray withVersion(QJsonObject document)
{
    document.insert(SettingStorage::FormatVersionKey, SettingStorage::FormatVersion);
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

} // namespace

SettingStorage::SettingStorage(const QString &folder, std::chrono::milliseconds interval)
    : m_state(std::make_shared<State>())
{
    // Folder and interval are set before the thread starts and not changed afterwards, so they are
    // read without the mutex.
    m_state->folder = folder;
    m_state->interval = interval;
    m_thread = std::thread(&SettingStorage::run, m_state);
}

// May block for the default timeout of stop. A thread still joinable when its std::thread is
// destroyed would terminate the program.
SettingStorage::~SettingStorage()
{
    stop();
}

SettingStorage::Loaded SettingStorage::load(const QString &folder)
{
    Loaded loaded;
    const QString path = QDir(folder).filePath(FileName);
    bool sawUnusable = false;
    for (const QString &candidate : {path, path + OldSuffix}) {
        QJsonObject document;
        const FileState state = readFile(candidate, document);
        // A missing current file is not a fault: when only the older copy exists and is good, the
        // outcome is Read, not FromOlder.
        if (state == FileState::Missing)
            continue;
        if (state == FileState::Good) {
            loaded.outcome = sawUnusable ? Loaded::FromOlder : Loaded::Read;
            loaded.document = document;
            return loaded;
        }
        sawUnusable = true;
        loaded.newerVersion = loaded.newerVersion || state == FileState::Newer;
        const QString target = setAside(candidate, state);
        if (!target.isEmpty())
            loaded.setAside.append(target);
    }
    loaded.outcome = sawUnusable ? Loaded::Defaults : Loaded::Fresh;
    return loaded;
}

bool SettingStorage::write(const QString &folder, const QJsonObject &document)
{
    return writeBytes(folder, withVersion(document));
}

void SettingStorage::submit(const QJsonObject &document)
{
    // Serialised before the lock is taken, so the writer is held up only for the assignment.
    const QByteArray json = withVersion(document);
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->stopping)
            return;
        m_state->pending = json;
        m_state->hasPending = true;
    }
    m_state->wake.notify_one();
}

bool SettingStorage::stop(std::chrono::milliseconds timeout)
{
    if (!m_thread.joinable())
        return true;
    std::unique_lock lock(m_state->mutex);
    m_state->stopping = true;
    m_state->wake.notify_one();
    // Waiting releases the mutex, which the thread needs to take the last document and to set
    // stopped.
    const bool finished = m_state->finished.wait_for(lock, timeout, [this] { return m_state->stopped; });
    lock.unlock();
    if (finished) {
        m_thread.join();
    } else {
        // The thread holds its own share of the state and ends by itself once the disk answers.
        qDebug() << "The settings writer did not finish in time";
        m_thread.detach();
    }
    return finished;
}

// Counts the successful writes of the thread only; the static write does not add to it.
int SettingStorage::writeCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->writes;
}

QString SettingStorage::filePath() const
{
    return QDir(m_state->folder).filePath(FileName);
}

void SettingStorage::run(std::shared_ptr<State> state)
{
    std::unique_lock lock(state->mutex);
    bool failed = false;
    for (;;) {
        // After a failure the document waits for the next waking, unless a newer one comes.
        state->wake.wait_for(lock, state->interval, [&] { return (state->hasPending && !failed) || state->stopping; });
        failed = false;
        if (state->hasPending) {
            // Taking the bytes out leaves the slot free for a submit that arrives while the lock
            // is released.
            const QByteArray json = std::exchange(state->pending, QByteArray());
            state->hasPending = false;
            lock.unlock();
            const bool written = writeBytes(state->folder, json);
            lock.lock();
            if (written) {
                ++state->writes;
            } else if (!state->hasPending) {
                // The failed document goes back only if no newer one took its place. With failed
                // set, pending bytes no longer end the wait, so the next try comes when the
                // interval runs out or at a stop.
                state->pending = json;
                state->hasPending = true;
                failed = true;
            }
        }
        // A stop gives a failed write no further try, but a document that arrived during the last
        // write still gets its turn.
        if (state->stopping && (!state->hasPending || failed))
            break;
    }
    state->stopped = true;
    state->finished.notify_all();
}
