/*
 * Runs a tiny HTTP responder on the test's own event loop and writes an account and the
 * responder's address into the shared settings. Replies go out only while that loop runs.
 */
#include "SignedIn.h"

#include "services/Setting.h"

#include <QTcpSocket>

SignedIn::SignedIn()
{
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Peeking leaves the bytes in the socket, so a head that arrives in two parts is found
            // whole on the second signal.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                // Whatever was asked: the end of the request's head is enough to answer.
                if (!socket->peek(socket->bytesAvailable()).contains("\r\n\r\n"))
                    return;
                const QByteArray body = R"({"status":1,"msg":"ok","data":[]})";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                              "Content-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    });
    // Port 0 lets the system pick a free port, which serverPort() can report only after listening
    // has begun.
    m_server.listen(QHostAddress::LocalHost, 0);
    const QString base = QString("http://127.0.0.1:%1").arg(m_server.serverPort());
    setting::RunTime &runTime = appSetting()->runTime;
    runTime.apiBase = base + "/index.php";
    runTime.roomBase = base;
    setting::User &user = appSetting()->user;
    user.id = 1;
    user.phone = "13800000000";
    user.nick = "测试用户";
    user.token = "test-token";
    user.isPhoneSeted = true;
}

SignedIn::~SignedIn()
{
    appSetting()->user.logout();
}
