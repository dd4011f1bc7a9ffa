#pragma once

#include <QObject>
#include <QSharedMemory>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

/// Keeps the program to one instance per user and session. The first instance holds a small shared-memory block,
/// named by a key file in the session's own folder, which the installer and the uninstaller look at too: while it
/// exists the program counts as running. A later instance hands its file to the first one over a local socket in the
/// same folder, which only the same user can reach, and then ends. Other sessions of the same user, and other users,
/// have folders of their own and so instances of their own, whatever temporary folder they are given.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    /// The part of the block's name that is the same for everybody.
    static constexpr char BlockKey[] = "6d3f0b9a1c7e4d2f8a5b0e9c3d1f7a4b";
    /// The size of the block and of the path in a hand-over.
    static constexpr int BlockSize = 520;
    /// The one kind of hand-over: a file to open.
    static constexpr quint32 FileKind = 1;

    /// The block is named by its key file and the socket lives beside it, both in the session's folder.
    explicit SingleInstance(const QString &blockFile = defaultBlockFile(),
                            const QString &socketPath = defaultSocketPath(), QObject *parent = nullptr);
    ~SingleInstance() override;

    /// Gives the block the name of the session's instance (the one the program holds), or of the instance whose key
    /// file is given. Without a folder of the session the block still gets a name of the user's own.
    static void nameBlock(QSharedMemory &block, const QString &blockFile = defaultBlockFile());

    /// Removes a block that a process which crashed left behind; a block somebody still holds stays.
    static void dropStaleBlock(QSharedMemory &block)
    {
        // The block goes when its last user lets go of it.
        if (block.attach())
            block.detach();
    }

    /// Makes the block that `block` names and records this process in its key file as the block's maker. A block
    /// that the key file's key reaches but another key file's maker made (keys fold the file's inode into 16 bits,
    /// so two key files can share one) is left to its maker, and the key file is made anew until its key is free.
    /// `block` may be replaced by a new one of the same name. False when the block exists already or cannot be made.
    static bool makeBlock(std::unique_ptr<QSharedMemory> &block, int size);
    /// True when the block that the key file's key reaches was not made for this key file.
    static bool blockIsForeign(const QString &keyFile);

    /// True when this process is the first: it then holds the block and listens for hand-overs. Asked once.
    bool acquire();

    /// Gives the running instance the file (or only asks it to show itself, for an empty path). False when no
    /// instance answered, or when the path does not fit into a hand-over.
    bool handOver(const QString &path, int timeoutMs = 3000);

    /// The session's folder, which only this user may enter: the user's runtime folder ($XDG_RUNTIME_DIR), or
    /// without a usable one the user's own folder under /tmp (fallbackFolder). Empty when no such folder can be had.
    static QString privateFolder();
    /// The folder used without a runtime folder: named by the user's id, and the same whatever $TMPDIR says, so
    /// that every start of this user finds the others.
    static QString fallbackFolder(uint userId);
    /// The key file of the block and the socket of the instance of user `userId` in the session folder `folder`.
    static QString blockFileIn(const QString &folder, uint userId);
    static QString socketPathIn(const QString &folder, uint userId);
    /// Both in privateFolder(); empty when there is none.
    static QString defaultBlockFile();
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
    std::unique_ptr<QSharedMemory> m_block;
    std::unique_ptr<QLocalServer> m_server;
};
