// The replies that the dialogs take apart themselves: the cloud drafts, the publish form's lists, the pickers of
// topics and activities, the room list and the login. A small stand-in for the web service inside this process,
// on 127.0.0.1, answers every request of the dialog with the input; the dialog is then left until it has let go of
// its requests, with every message box it raises answered at once.

#include "net/CloudDraftsDialog.h"
#include "net/QyxLoginDialog.h"
#include "net/QyxPublishDialog.h"
#include "net/UIActivity.h"
#include "net/UITopic.h"
#include "services/Setting.h"
#include "team/TeamRoomsDialog.h"
#include "tests/fuzz/FuzzChoice.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

/// Answers each request with the current input as a JSON body, once its head and body have come.
class CannedService : public QObject
{
public:
    CannedService()
    {
        if (!m_server.listen(QHostAddress::LocalHost))
            abort();
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onReadable(socket); });
            }
        });
    }

    QString base() const { return QString("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray body;
    int answered = 0;

private:
    void onReadable(QTcpSocket *socket)
    {
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        const int headEnd = request.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        int length = 0;
        for (const QByteArray &line : request.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        }
        if (request.size() < headEnd + 4 + length)
            return;
        m_requests.remove(socket);
        ++answered;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

CannedService *service = nullptr;

/// A reply names addresses of its own (covers, pictures, files); whatever they are, they never leave this computer:
/// all but the stand-in go to a proxy on a loopback port where nothing listens.
class LoopbackOnly : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (query.peerHostName() == "127.0.0.1" && query.peerPort() == int(service->port()))
            return {QNetworkProxy::NoProxy};
        return {QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 1)};
    }
};

/// Answers whatever message box is up, as a user who has read it.
void answerBoxes()
{
    if (QWidget *box = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(box))
            dialog->reject();
        else
            box->close();
    }
}

/// Lets the dialog run until none of its requests is left, or a second has passed.
void settle(QObject *dialog)
{
    const QDeadlineTimer deadline(1000);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        answerBoxes();
    } while (!dialog->findChildren<QNetworkReply *>().isEmpty() && !deadline.hasExpired());
    QCoreApplication::processEvents();
}

template <typename Dialog, typename... Arguments>
void run(const std::function<void(Dialog &)> &act, Arguments... arguments)
{
    auto dialog = std::make_unique<Dialog>(arguments...);
    if (act)
        act(*dialog);
    settle(dialog.get());
    dialog.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void logIn(QyxLoginDialog &dialog, bool withPassword)
{
    // The phone, the password and the SMS code, in the order of the form.
    const QList<QLineEdit *> fields = dialog.findChildren<QLineEdit *>();
    for (QLineEdit *field : fields)
        field->setText(field == fields.first() ? "13800138000" : "123456");
    if (withPassword)
        dialog.onPwdLogin();
    else
        dialog.onSmsLogin();
}

} // namespace

void startFuzzTarget()
{
    service = new CannedService;
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnly);
    appSetting()->runTime.apiBase = service->base() + "/index.php";
    appSetting()->runTime.roomBase = service->base();
    // A message box that a reply raises is answered as soon as it is shown, whoever runs the event loop then.
    auto *boxes = new QTimer;
    QObject::connect(boxes, &QTimer::timeout, &answerBoxes);
    boxes->start(1);
}

void fuzzChoice(uint8_t choice, const QByteArray &reply)
{
    // The first byte: which dialog asks.
    service->body = reply;
    appSetting()->user.token = "token";
    appSetting()->user.id = 7;
    switch (choice % 7) {
    case 0: run<CloudDraftsDialog>({}); break;
    case 1: run<QyxPublishDialog>({}, nullptr, nullptr); break;
    case 2: run<UITopic>([](UITopic &picker) { picker.search(); }); break;
    case 3: run<UIActivity>([](UIActivity &picker) { picker.search(); }); break;
    case 4: run<TeamRoomsDialog>([](TeamRoomsDialog &rooms) { rooms.onRefresh(); }); break;
    case 5: run<QyxLoginDialog>([](QyxLoginDialog &dialog) { logIn(dialog, true); }); break;
    default: run<QyxLoginDialog>([](QyxLoginDialog &dialog) { logIn(dialog, false); }); break;
    }
}
