#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

/// Keeps the settings document in its folder, as zlib-compressed JSON in "s.dat".
///
/// A write goes to "s.dat.new" first and is flushed to the disk; then "s.dat" becomes "s.dat.old" and "s.dat.new"
/// becomes "s.dat", each by one rename. A process that dies at any moment leaves a complete "s.dat" or, between the
/// two renames, a complete "s.dat.old".
///
/// The writer thread writes the newest document it was handed; documents handed over while it writes are replaced by
/// the next one. It also wakes by itself at the interval and writes when something is pending.
class SettingStorage
{
public:
    /// The version of the document layout, stored in the document under FormatVersionKey.
    static constexpr int FormatVersion = 1;
    static const char *const FormatVersionKey;

    struct Loaded
    {
        enum Outcome {
            Fresh, ///< there was no settings file yet
            Read, ///< the settings file was read
            FromOlder, ///< the settings file was unusable and set aside; the older copy was read
            Defaults, ///< no usable file: all that was there is set aside
        };
        Outcome outcome = Fresh;
        QJsonObject document;
        /// The paths under which unusable files now lie.
        QStringList setAside;
        /// Some file came from a newer program.
        bool newerVersion = false;
    };

    /// Starts the writer thread.
    explicit SettingStorage(const QString &folder, std::chrono::milliseconds interval = std::chrono::seconds(30));
    /// Stops the writer if that has not happened yet.
    ~SettingStorage();
    SettingStorage(const SettingStorage &) = delete;
    SettingStorage &operator=(const SettingStorage &) = delete;

    /// Reads the settings of the folder, falling back to the older copy. Unusable files are renamed, not removed.
    static Loaded load(const QString &folder);

    /// Writes the document the way the writer thread does, on the calling thread.
    static bool write(const QString &folder, const QJsonObject &document);

    /// Hands the document to the writer thread; returns at once. The format version is added to it.
    void submit(const QJsonObject &document);

    /// Writes what is pending and ends the thread; false when that takes more than the timeout. Later submissions are
    /// dropped.
    bool stop(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

    /// Writes done since the start, for the curious.
    int writeCount() const;

    QString filePath() const;

private:
    /// Shared with the thread, which may outlive this object when a stop times out.
    struct State
    {
        QString folder;
        std::chrono::milliseconds interval;
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable finished;
        QByteArray pending;
        bool hasPending = false;
        bool stopping = false;
        bool stopped = false;
        int writes = 0;
    };
    static void run(std::shared_ptr<State> state);

    const std::shared_ptr<State> m_state;
    std::thread m_thread;
};
