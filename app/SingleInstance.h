#pragma once

#include <QObject>
#include <QSharedMemory>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

/// Keeps the program to one instance per machine. The first instance holds a small shared-memory block, whose name
/// the installer and the uninstaller also know: while it exists the program counts as running. A later instance hands
/// its file to the first one over a local socket that only the same user can reach, and then ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    /// The block's fixed name.
    static constexpr char BlockKey[] = "6d3f0b9a1c7e4d2f8a5b0e9c3d1f7a4b";
    /// The size of the block and of the path in a hand-over.
    static constexpr int BlockSize = 520;
    /// The one kind of hand-over: a file to open.
    static constexpr quint32 FileKind = 1;

    /// The socket lives in a folder of the user's own, with the user's id in its name.
    explicit SingleInstance(const QString &blockKey = BlockKey, const QString &socketPath = defaultSocketPath(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    /// Removes a block that a process which crashed left behind; a block somebody still holds stays.
    static void dropStaleBlock(QSharedMemory &block)
    {
        // The block goes when its last user lets go of it.
        if (block.attach())
            block.detach();
    }

    /// True when this process is the first: it then holds the block and listens for hand-overs.
    bool acquire();

    /// Gives the running instance the file (or only asks it to show itself, for an empty path). False when no
    /// instance answered, or when the path does not fit into a hand-over.
    bool handOver(const QString &path, int timeoutMs = 3000);

    /// A folder that only this user may enter: the user's runtime folder, or else one of the user's own in the
    /// temporary folder. Empty when no such folder can be had.
    static QString privateFolder();
    static QString defaultSocketPath();

    /// The hand-over: the kind, four bytes little-endian, then the path in UTF-16, little-endian, filled with zeros to
    /// the block's size. Empty for a path that does not fit.
    static QByteArray encodeHandOver(const QString &path);
    /// The path of a well-formed hand-over; null for anything else.
    static QString decodeHandOver(const QByteArray &message);

signals:
    /// Another start asked for the window.
    void activationRequested();
    /// Another start handed over a file that exists.
    void fileHandedOver(const QString &path);

private:
    void onConnection();
    void onReadable(QLocalSocket *socket);

    const QString m_socketPath;
    QSharedMemory m_block;
    std::unique_ptr<QLocalServer> m_server;
};
