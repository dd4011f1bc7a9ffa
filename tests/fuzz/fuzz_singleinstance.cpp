// What a later start hands the running instance over its local socket: the message is decoded by itself, and sent
// in pieces over a real socket to a listening instance, which may only ever report an existing file.

#include "app/SingleInstance.h"
#include "tests/fuzz/FuzzChoice.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>

namespace {

SingleInstance *instance = nullptr;
QString socketPath;
int reports = 0;

} // namespace

void startFuzzTarget()
{
    socketPath = fuzzPath("instance.socket");
    instance = new SingleInstance(fuzzPath("instance.key"), socketPath);
    if (!instance->acquire())
        abort();
    QObject::connect(instance, &SingleInstance::activationRequested, [] { ++reports; });
    QObject::connect(instance, &SingleInstance::fileHandedOver, [](const QString &path) {
        const QFileInfo file(path);
        if (!file.isAbsolute() || !file.isFile())
            __builtin_trap();
    });
}

void fuzzChoice(uint8_t choice, const QByteArray &message)
{
    // The first byte: the size of the pieces the message is sent in.
    const QString decoded = SingleInstance::decodeHandOver(message);
    // A path never runs past the block.
    if (decoded.size() > SingleInstance::BlockSize / 2)
        __builtin_trap();

    const int piece = 1 + choice * 8;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(2000))
        abort();
    for (int at = 0; at < message.size(); at += piece) {
        socket.write(message.mid(at, piece));
        socket.waitForBytesWritten(2000);
        QCoreApplication::processEvents();
    }
    socket.disconnectFromServer();
    QElapsedTimer waited;
    waited.start();
    while (socket.state() != QLocalSocket::UnconnectedState && waited.elapsed() < 100) {
        QCoreApplication::processEvents();
        socket.waitForDisconnected(1);
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
