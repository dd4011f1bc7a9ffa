#include "app/SingleInstance.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryFile>
#include <QTimer>
#include <QtEndian>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int HeaderSize = 4;
constexpr int MessageSize = HeaderSize + SingleInstance::BlockSize;
constexpr int ReadTimeoutMs = 2000;

/// A folder that exists, is no link, belongs to this user and lets nobody else in.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid()
           && (status.st_mode & 0077) == 0;
}

/// The project id that Qt gives ftok for the keys of its blocks.
constexpr int KeyProject = 'Q';
/// Fresh key files tried before giving up on a key that another key file's block holds.
constexpr int KeyFileAttempts = 8;

/// The process that made the block the key file's key reaches now; 0 when there is none.
pid_t makerOfBlock(const QString &keyFile)
{
    const key_t key = ::ftok(QFile::encodeName(keyFile).constData(), KeyProject);
    if (key == -1)
        return 0;
    const int id = ::shmget(key, 0, 0);
    struct shmid_ds status;
    if (id == -1 || ::shmctl(id, IPC_STAT, &status) != 0)
        return 0;
    return status.shm_cpid;
}

/// The maker that the key file names; 0 when it names none.
pid_t makerNamedIn(const QString &keyFile)
{
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = file.read(32).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid_t(pid) : 0;
}

} // namespace

SingleInstance::SingleInstance(const QString &blockFile, const QString &socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(socketPath)
    , m_block(std::make_unique<QSharedMemory>())
{
    nameBlock(*m_block, blockFile);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::nameBlock(QSharedMemory &block, const QString &blockFile)
{
    // A key of Qt's own would live in the temporary folder, which differs between starts of one session and is
    // shared between sessions and users; the key file of the session's folder does neither.
    if (!blockFile.isEmpty())
        block.setNativeKey(blockFile);
    else
        block.setKey(QString("%1-%2").arg(BlockKey).arg(::getuid()));
}

bool SingleInstance::blockIsForeign(const QString &keyFile)
{
    const pid_t maker = makerOfBlock(keyFile);
    return maker != 0 && maker != makerNamedIn(keyFile);
}

bool SingleInstance::makeBlock(std::unique_ptr<QSharedMemory> &block, int size)
{
    for (int attempt = 0; attempt < KeyFileAttempts; ++attempt) {
        dropStaleBlock(*block);
        if (block->create(size)) {
            QFile keyFile(block->nativeKey());
            if (keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
                keyFile.write(QByteArray::number(qint64(::getpid())));
            return true;
        }
        if (block->error() != QSharedMemory::AlreadyExists || !blockIsForeign(block->nativeKey()))
            return false;
        // A new key file put in the old one's place while that still exists gets another inode, and with it almost
        // always another key, which a new block works out afresh.
        const QString name = block->nativeKey();
        QTemporaryFile fresh(name + ".XXXXXX");
        fresh.setAutoRemove(false);
        if (!fresh.open() || ::rename(QFile::encodeName(fresh.fileName()).constData(),
                                      QFile::encodeName(name).constData()) != 0) {
            fresh.remove();
            return false;
        }
        block = std::make_unique<QSharedMemory>();
        block->setNativeKey(name);
    }
    qDebug() << "the instance block's key is taken by another key file's block";
    return false;
}

QString SingleInstance::privateFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QString::fromLocal8Bit(runtime);

    const QByteArray own = QFile::encodeName(fallbackFolder(::getuid()));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!isPrivateFolder(own)) {
        qDebug() << "the instance folder" << own << "is not the user's own; no hand-over is possible";
        return {};
    }
    return QFile::decodeName(own);
}

QString SingleInstance::fallbackFolder(uint userId)
{
    return QString("/tmp/morvatelle-%1").arg(userId);
}

QString SingleInstance::blockFileIn(const QString &folder, uint userId)
{
    return QDir(folder).filePath(QString("morvatelle-%1.block").arg(userId));
}

QString SingleInstance::socketPathIn(const QString &folder, uint userId)
{
    return QDir(folder).filePath(QString("morvatelle-%1.instance").arg(userId));
}

QString SingleInstance::defaultBlockFile()
{
    const QString folder = privateFolder();
    return folder.isEmpty() ? QString() : blockFileIn(folder, ::getuid());
}

QString SingleInstance::defaultSocketPath()
{
    const QString folder = privateFolder();
    return folder.isEmpty() ? QString() : socketPathIn(folder, ::getuid());
}

bool SingleInstance::acquire()
{
    if (!makeBlock(m_block, BlockSize)) {
        if (m_block->error() != QSharedMemory::AlreadyExists)
            qDebug() << "the instance block cannot be made:" << m_block->errorString();
        return m_block->error() != QSharedMemory::AlreadyExists;
    }
    // Nobody else can have attached yet; a block named by its key file has no lock to take.
    std::fill_n(static_cast<char *>(m_block->data()), BlockSize, 0);

    if (m_socketPath.isEmpty())
        return true;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever socket is there was left by an instance that no longer holds the block.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        qDebug() << "the instance socket cannot listen:" << m_server->errorString();
        m_server.reset();
        return true;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return true;
}

bool SingleInstance::handOver(const QString &path, int timeoutMs)
{
    const QByteArray message = encodeHandOver(path);
    if (message.isEmpty() || m_socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    return socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(timeoutMs);
}

QByteArray SingleInstance::encodeHandOver(const QString &path)
{
    // One UTF-16 unit stays free for the terminating zero.
    if (path.size() >= BlockSize / 2)
        return {};
    QByteArray message(MessageSize, '\0');
    qToLittleEndian<quint32>(FileKind, message.data());
    for (int i = 0; i < path.size(); ++i)
        qToLittleEndian<quint16>(path[i].unicode(), message.data() + HeaderSize + 2 * i);
    return message;
}

QString SingleInstance::decodeHandOver(const QByteArray &message)
{
    if (message.size() != MessageSize || qFromLittleEndian<quint32>(message.constData()) != FileKind)
        return {};
    QString path(""); // not null: an empty path is a well-formed request to show the window
    for (int i = 0; i < BlockSize / 2; ++i) {
        const quint16 unit = qFromLittleEndian<quint16>(message.constData() + HeaderSize + 2 * i);
        if (unit == 0)
            break;
        path.append(QChar(unit));
    }
    return path;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // A peer that never sends all of it is dropped.
        QTimer::singleShot(ReadTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void SingleInstance::onReadable(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < MessageSize)
        return;
    const QString path = decodeHandOver(socket->read(MessageSize));
    socket->disconnectFromServer();
    if (path.isNull()) {
        qDebug() << "a malformed hand-over was ignored";
        return;
    }
    emit activationRequested();
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    if (!file.isAbsolute() || !file.isFile()) {
        qDebug() << "a hand-over that names no existing file was ignored:" << path;
        return;
    }
    emit fileHandedOver(file.absoluteFilePath());
}
