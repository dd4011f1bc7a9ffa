/*
 * Works the room list, its rows and the pages of TeamDialog as a user would, and checks the
 * requests that go out and the team settings left behind. Room requests go to FakeRoomHttp, which
 * runs in the same thread and so answers only while an event loop turns; sign-in, reports and
 * pictures go to the loopback WebService. A modal page blocks the click that opens it, so its
 * answer (ModalAnswer, Notice, PasswordTyping) is set up before the click and acts from inside the
 * page's loop. The cases share appSetting() and the signed-in account: init() resets the team
 * part, and a case that changes the room base or the bucket puts it back.
 */
#include "app/QyxStartPage.h"
#include "net/AliossHelper.h"
#include "team/TeamDialog.h"
#include "team/TeamRoomItem.h"
#include "team/TeamRoomsDialog.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/ArrivedRequest.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "widgets/ImageSelector.h"
#include "widgets/ImageWidget.h"
#include "widgets/QyxListView.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/WaitingDialog.h"

#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

#include <functional>
#include <memory>

using namespace accountTesting;

namespace {

/// A scripted stand-in for the room routes on 127.0.0.1: every request is kept, and answered with the body the
/// test's answer function gives for it, at once or, while holding, when released.
class FakeRoomHttp : public QObject
{
public:
    // One request taken apart on arrival. The path is without its query, and the items keep their
    // order, which createdRoomIsEntered compares.
    struct Request
    {
        QString method;
        QString path;
        QList<QPair<QString, QString>> items;

        /// The first item of the key; a null text when there is none.
        QString value(const QString &key) const
        {
            // An item that is present but null comes back as an empty, non-null text, so that
            // has() can tell an empty value from an absent key.
            for (const auto &item : items) {
                if (item.first == key)
                    return item.second.isNull() ? QString("") : item.second;
            }
            return QString();
        }
        // Needed where absence matters: QString compares a null text equal to an empty one, so
        // comparing value() with "" passes in both cases.
        bool has(const QString &key) const { return !value(key).isNull(); }
    };
    using Answer = std::function<QByteArray(const Request &)>;

    FakeRoomHttp()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &FakeRoomHttp::onConnection);
        // Port 0 lets the system pick a free port, which base() then reads back. A failure shows
        // through isListening(), which initTestCase checks.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    ~FakeRoomHttp() override
    {
        // The sockets are children of m_server and die with it, after the destructor body and
        // after the members declared later. Their signals would then reach an object that is half
        // gone, so they are cut off first.
        for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
            socket->disconnect(this);
    }

    bool isListening() const { return m_server.isListening(); }
    QString base() const { return QString("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    // The function is called when a reply is written, which while holding means at release(). Many
    // cases capture their locals by reference; cleanup() waits for the connections to go, and
    // init() then replaces the function.
    void setAnswer(Answer answer) { m_answer = std::move(answer); }
    /// While holding, requests wait for release(), which answers them in order.
    void hold() { m_holding = true; }
    void release()
    {
        // Holding ends first, so requests that arrive from here on are answered at once.
        m_holding = false;
        // The waiting requests are taken out of the member before the first reply, so no request
        // can be answered twice.
        const auto held = m_held;
        m_held.clear();
        for (const auto &pending : held) {
            // The pointer is null when the client has given up its connection in the meantime.
            if (pending.first)
                respond(pending.first, pending.second);
        }
    }

    const QList<Request> &requests() const { return m_requests; }
    /// The requests to the path, oldest first.
    QList<Request> requestsTo(const QString &path) const
    {
        QList<Request> found;
        for (const Request &request : m_requests) {
            if (request.path == path)
                found << request;
        }
        return found;
    }
    bool waitForRequests(int count, int ms = 10000)
    {
        // Waiting turns the event loop, without which the server would not receive anything. More
        // requests than asked for also end the wait, so cases that need an exact number compare it
        // themselves.
        return QTest::qWaitFor([&] { return m_requests.size() >= count; }, ms);
    }
    void forget() { m_requests.clear(); }
    /// Waits until every connection has gone, so that no request of a finished test comes in late.
    bool waitForQuiet(int ms = 10000)
    {
        // m_open falls when a socket object is destroyed, which is later than its disconnection.
        // At 0 no handler of this server has a socket left.
        return QTest::qWaitFor([&] { return m_open == 0; }, ms);
    }

    static QByteArray json(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

private:
    void onConnection()
    {
        // One newConnection signal can stand for several waiting connections, so they are taken
        // until none is left.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            ++m_open;
            // The socket may still be delivering signals here, so it is deleted from the event
            // loop and not on the spot.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        }
    }

    void onRead(QTcpSocket *socket)
    {
        // A request can arrive in several pieces. The bytes of each socket are gathered until
        // arrivedRequest() finds a whole request in them; until then nothing is recorded.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const std::optional<ArrivedRequest> arrived = arrivedRequest(buffer);
        if (!arrived)
            return;
        // `buffer` refers into the hash and must not be used after this. Removing the entry also
        // keeps a later socket at the same address from starting with old bytes.
        m_buffers.remove(socket);

        Request request;
        request.method = QString::fromLatin1(arrived->method());
        request.path = arrived->url().path();
        request.items = arrived->items();
        m_requests << request;
        // The socket is held through a QPointer because it can be deleted before release() comes
        // to it. The request is recorded in either case, so waitForRequests() works while holding.
        if (m_holding)
            m_held.append({QPointer<QTcpSocket>(socket), request});
        else
            respond(socket, request);
    }

    void respond(QTcpSocket *socket, const Request &request)
    {
        // Without an answer function the reply is an empty object. Every reply has the HTTP status
        // 200; refusals are expressed in the JSON body.
        const QByteArray body = m_answer ? m_answer(request) : QByteArray("{}");
        // Content-Length counts bytes, and body is already UTF-8, so Chinese text is measured
        // correctly. One request per connection is enough, since the reply closes it.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes after the pending bytes have been written, so the reply is not cut off.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Answer m_answer;
    bool m_holding = false;
    // Requests that arrived while holding, in their order of arrival.
    QList<QPair<QPointer<QTcpSocket>, Request>> m_held;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    // Connections whose socket object still exists; waitForQuiet() waits for 0.
    int m_open = 0;
};

// Carries whole seconds only. joinReplies reads the text back with the same format and does not
// compare with a clock.
const char TimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// A room as the server lists it, with its texts and numbers made from the id, so that a mix-up of
// rooms shows: room 77 has the owner 5077 and the group "group-77". Type 2 is a room with a
// password, type 1 an open one. A negative secondsLeft makes a room that is already over.
QJsonObject roomObject(int id, int type = 1, int secondsLeft = 7200)
{
    return {{"id", id},
            {"name", QString("房间%1").arg(id)},
            {"nick", QString("房主%1").arg(id)},
            {"expireTime", QDateTime::currentDateTime().addSecs(secondsLeft).toString(TimeFormat)},
            {"joinedUserCount", 2},
            {"userLimit", 8},
            {"type", type},
            {"desc", QString("房间%1的公告").arg(id)},
            {"currOwnerId", 5000 + id},
            {"groupId", QString("group-%1").arg(id)}};
}

// A successful page with these rooms, in this order. An empty list makes the page that ends a
// listing.
QByteArray listReply(const QList<int> &ids)
{
    QJsonArray rooms;
    for (int id : ids)
        rooms.append(roomObject(id));
    return FakeRoomHttp::json({{"status", 0}, {"data", rooms}});
}

// The record a list hands to a row, so that a RoomItem can be tried without a list around it.
QyxListViewBase::Record rowOf(const QJsonObject &room, bool recent)
{
    return {{RoomItem::RoomRole, room}, {RoomItem::RecentRole, recent}};
}

/// The rows of the list as ids, a recently joined room marked with "*".
QString listing(TeamRoomsDialog &dialog)
{
    // Reads the records and not the row widgets, so rows outside the visible part count as well.
    // Two rooms, the first joined recently, read "1* 4".
    QStringList parts;
    for (int index = 0; index < dialog.listView()->count(); ++index) {
        const QyxListViewBase::Record record = dialog.listView()->itemData(index);
        parts << QString::number(record.value(RoomItem::RoomRole).toJsonObject().value("id").toInt())
                     + (record.value(RoomItem::RecentRole).toBool() ? "*" : "");
    }
    return parts.join(' ');
}

QString endText(TeamRoomsDialog &dialog)
{
    // The label at the end of the list is found by its object name; its text tells whether further
    // pages can follow.
    return dialog.listView()->findChild<QLabel *>("lb-12-4-9")->text();
}

QString labelText(QWidget *row, const char *name)
{
    return row->findChild<QLabel *>(name)->text();
}

/// Answers the next file dialog with the path.
std::unique_ptr<ModalAnswer> chooseFile(const QString &path)
{
    // Has to be called before the click that opens the dialog, as that click blocks.
    // "fileNameEdit" is the object name inside Qt's own file dialog, which a dialog of the system
    // would not have.
    return ModalAnswer::on<QFileDialog>([path](QFileDialog *dialog) {
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText(path);
        // accept() is protected in QFileDialog, so it is called by name. It is queued to run once
        // this handler has returned to the dialog's loop.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
}

QPushButton *childButton(QWidget *parent, const char *name)
{
    // Finds by object name, for buttons without a text of their own; buttonOf() goes by the text.
    return parent->findChild<QPushButton *>(name);
}

QRadioButton *radioOf(QWidget *page, const QString &text)
{
    for (QRadioButton *button : page->findChildren<QRadioButton *>()) {
        if (button->text() == text)
            return button;
    }
    // A wrong text here is a mistake in the test, and qFatal() ends the program with the name of
    // the button. The return below is there for the compiler.
    qFatal("No radio button reads %s", qPrintable(text));
    return nullptr;
}

/// Clicks the button; a busy box that is still up after twenty seconds is closed, so that the test cannot hang.
void clickBounded(QPushButton *button)
{
    // The click can block in the loop of a busy box, and the timer fires inside that loop. As a
    // local it is gone when the click returns, so it cannot close a box of a later step.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        // Closing the box ends its loop and lets the click return. The case then fails by its own
        // checks and not by hanging.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<WaitingDialog *>(widget); box && box->isVisible()) {
                qWarning("The busy box stayed up");
                box->close();
            }
        }
    });
    guard.start(20000);
    button->click();
}

void resetTeam()
{
    setting::Team &team = appSetting()->team;
    // Many cases wait for this flag. Left over from an earlier case, it would end such a wait at
    // once.
    team.inTeamMode = false;
    team.roomId = 0;
    team.wsUrl.clear();
    team.ownerId = 0;
    team.imGroupId.clear();
    team.endTime = QDateTime();
    team.notice.clear();
}

/// Runs one page of a fresh TeamDialog and does the action once it is up; its result, and whether it stayed open.
int runPage(const std::function<int(TeamDialog &)> &page, const std::function<void(TeamDialog &)> &action,
            bool *stayedOpen = nullptr)
{
    // The page lives for this one call, so the action must not keep pointers to its widgets. Its
    // result is the page's own: 1 for the confirming button, 0 for giving up, and 2 for the draft
    // button of the disconnected page.
    TeamDialog dialog;
    return runModal<TeamDialog>(
        dialog, [&] { return page(dialog); }, action, stayedOpen);
}

/// Answers the password page as a user does: whenever the page is ready for a password, types the next one and
/// presses 确定; once none is left, presses 取消. A refusal is answered with 确定, and what was on the screen under it
/// is kept. Acts until it goes.
class PasswordTyping
{
public:
    // Has to exist before the click that opens the page, because the click blocks until the page
    // is gone. The list is optional and is just watched; without a picture name no pictures are
    // taken.
    explicit PasswordTyping(const QStringList &passwords, QWidget *list = nullptr, const QString &picture = QString())
        : m_left(passwords)
        , m_tries(passwords.size())
        , m_list(list)
        , m_picture(picture)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { step(); });
        // A repeating poll and not a single handler: page and refusal alternate, and each tick
        // deals with whichever is on top.
        m_poll.start(20);
    }

    // The texts of the refusals in their order, one for each message box that was confirmed.
    QStringList refusals;
    QStringList titles;
    /// Every refusal came over the password page, and over the room list when one was given.
    bool pageUnderRefusal = true;
    bool listUnderRefusal = true;
    // Set when the passwords ran out and the page had to be given up, so it stays false after a
    // successful entry.
    bool cancelled = false;

private:
    void step()
    {
        // Only the topmost modal window can take input: the refusal when there is one, else the
        // page.
        QWidget *modal = QApplication::activeModalWidget();
        // A window can be the active modal one before it is on the screen. Waiting for its
        // exposure keeps the clicks and pictures from coming too early.
        if (!modal || !modal->windowHandle() || !modal->windowHandle()->isExposed())
            return;
        if (auto *box = qobject_cast<QyxMessageBox *>(modal)) {
            refusals << box->findChild<QLabel *>("message-text")->text();
            titles << box->windowTitle();
            // One refusal without the page under it makes this false for good. m_page is set by
            // the try before, so a refusal that came before any try counts as a failure too.
            pageUnderRefusal = pageUnderRefusal && m_page && m_page->isVisible();
            // Without a list there is nothing to watch, and the flag stays true.
            listUnderRefusal = listUnderRefusal && (!m_list || m_list->isVisible());
            if (refusals.size() == 1)
                lookAt(modal, "refused");
            // One window is dealt with per tick; the page below is looked at again in the next
            // one.
            box->okButton()->click();
            return;
        }
        auto *page = qobject_cast<TeamDialog *>(modal);
        // While a try is under way the page takes no other.
        if (!page || !page->okButton()->isEnabled())
            return;
        // Remembered before the try, since the refusal that may follow covers the page and is then
        // the active window.
        m_page = page;
        // Holds once, when the page is ready again after the first refusal. With two passwords one
        // is left then, and 1 + 1 is 2; after the second is typed 0 + 1 no longer matches.
        if (refusals.size() == 1 && m_left.size() + 1 == m_tries)
            lookAt(page, "again");
        // Without this the page would stay open and the click that opened it would not return.
        if (m_left.isEmpty()) {
            cancelled = true;
            buttonOf(page, "取消")->click();
            return;
        }
        // Taking the password out of the list moves on to the next one even when this one is
        // refused.
        page->findChild<QLineEdit *>()->setText(m_left.takeFirst());
        buttonOf(page, "确定")->click();
    }

    /// The windows as they lie on the screen, the list at the bottom and `top` above the others.
    void lookAt(QWidget *top, const QString &moment)
    {
        if (m_picture.isEmpty())
            return;
        // Gives the windows time to paint before they are grabbed.
        QTest::qWait(50);
        // The canvas is as large as the screen, so each window can be drawn at its own screen
        // position.
        QPixmap screen(QGuiApplication::primaryScreen()->size());
        screen.fill(Qt::darkGray);
        QPainter painter(&screen);
        // Drawn from the bottom to the top. When the page itself is `top` it is drawn twice at the
        // same place, which changes nothing. A null or hidden window is left out.
        for (QWidget *window : {m_list.data(), static_cast<QWidget *>(m_page.data()), top}) {
            if (window && window->isVisible())
                painter.drawPixmap(window->geometry().topLeft(), window->grab());
        }
        // The painter has to let go of the pixmap before it is saved.
        painter.end();
        screen.save(TestEnvironment::artifactPath(m_picture + "-" + moment + ".png"));
    }

    QTimer m_poll;
    QStringList m_left;
    // The number of passwords at the start, kept because m_left shrinks with each try.
    int m_tries = 0;
    QPointer<QWidget> m_list;
    QString m_picture;
    // The page of the latest try. It becomes null when the page is deleted, so a late tick does
    // not touch a dead one.
    QPointer<TeamDialog> m_page;
};

} // namespace

// The cases run in the order of declaration with one service, one fake room server and one folder
// for pictures. Expected numbers of requests are exact, so a case must leave no listing or reply
// under way when it ends.
class TestRoomDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WebService> m_service;
    FakeRoomHttp m_rooms;
    QTemporaryDir m_dir;

    // Read afresh at each use, as roomsOfTheLoopbackServer signs in other accounts.
    int ownId() const { return appSetting()->user.id; }

    /// A picture file of the colour in the format of the suffix.
    QString picture(const QString &name, const QColor &color)
    {
        // The suffix of the name decides the format: "red.png" becomes a PNG, "two.jpg" a JPEG.
        // The path is empty when the picture could not be written.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(color);
        const QString path = m_dir.filePath(name);
        return image.save(path) ? path : QString();
    }

    QList<WebService::Request> serviceRequestsTo(const QString &endpoint)
    {
        // The service's record is not emptied between the cases, so callers compare with a count
        // taken before or look at the last entry.
        QList<WebService::Request> found;
        for (const WebService::Request &request : m_service->requests()) {
            if (request.path.endsWith(endpoint))
                found << request;
        }
        return found;
    }

    /// The stored object of the key, as the storage keeps it.
    QByteArray storedObject(const QString &key) { return m_service->storedObject(key); }

    /// Fills the report page: the reason (none when empty) and the description.
    static void fillReport(TeamDialog &page, const QString &reason, const QString &desc)
    {
        // An empty reason leaves the radio buttons untouched, which is how reportChecks reaches
        // the check for a chosen type.
        if (!reason.isEmpty())
            radioOf(&page, reason)->click();
        page.findChild<QTextEdit *>()->setPlainText(desc);
    }

    /// Chooses the picture in the report page's last picker.
    static bool addImage(TeamDialog &page, const QString &path)
    {
        // The empty picker stands last. Once five pictures are chosen there is none, and the
        // result is false.
        ImageSelector *last = page.pickers().last();
        if (!last->imagePath().isEmpty())
            return false;
        // The answer to the file dialog is set up before the click, which blocks until that dialog
        // closes.
        const auto file = chooseFile(path);
        childButton(last, "image-selector-add")->click();
        return file->answered() && last->imagePath() == path;
    }

    /// Fills the create-room page.
    static void fillCreate(TeamDialog &page, const QString &name, const QString &notice, bool locked,
                           const QString &pwd)
    {
        fieldOf(&page, "最多20个字")->setText(name);
        page.findChild<QTextEdit *>()->setPlainText(notice);
        // The choice between locked and open comes before the password, because choosing the open
        // room hides the password field and empties it.
        radioOf(&page, locked ? "加密" : "公开")->click();
        if (locked)
            passwordEditOf(page)->setText(pwd);
    }

    static QLineEdit *passwordEditOf(TeamDialog &page)
    {
        // The page has a field for the name as well, so the password field is told apart by its
        // echo mode.
        for (QLineEdit *edit : page.findChildren<QLineEdit *>()) {
            if (edit->echoMode() == QLineEdit::Password)
                return edit;
        }
        qFatal("No password field");
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        appUI();
        QVERIFY(m_dir.isValid());
        m_service = serviceForSettings();
        QVERIFY(m_service);
        // The pictures of a report are stored in this bucket. reportStopsWhenTheStorageFails
        // replaces it for a moment and puts it back.
        appSetting()->runTime.ossBucket = "morvatelle";
        QVERIFY(signIn(*m_service, "13600000611"));
        QVERIFY(m_rooms.isListening());
        // From here on the room routes lead to the fake server, while the account and the reports
        // stay with the service.
        appSetting()->runTime.roomBase = m_rooms.base();
    }

    // Without this wait a request still on its way could arrive after forget() and be counted in
    // the next case.
    void cleanup() { QVERIFY(m_rooms.waitForQuiet()); }

    void init()
    {
        resetTeam();
        m_rooms.forget();
        // The default is an empty page, so a dialog in a case without an answer of its own
        // finishes its listing.
        m_rooms.setAnswer([](const FakeRoomHttp::Request &) { return listReply({}); });
    }

    void socketAddressIsAPlainHostAndPort_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("url");
        const QString room = "/room/1/12/345";
        // The path that roomSocketUrl() adds for room 12 and user 345, the numbers used by the
        // case below.
        QTest::newRow("name and port") << "h:9000"
                                       << "ws://h:9000" + room;
        QTest::newRow("dotted name") << "rooms.example.com"
                                     << "ws://rooms.example.com" + room;
        QTest::newRow("hyphens inside") << "a-b.c1:65535"
                                        << "ws://a-b.c1:65535" + room;
        QTest::newRow("lowest port") << "h:1"
                                     << "ws://h:1" + room;
        QTest::newRow("IPv4") << "127.0.0.1:8899"
                              << "ws://127.0.0.1:8899" + room;
        QTest::newRow("IPv6 with port") << "[::1]:9000"
                                        << "ws://[::1]:9000" + room;
        QTest::newRow("IPv6 in brackets") << "[2001:db8::7]"
                                          << "ws://[2001:db8::7]" + room;
        // A bare IPv6 address is put into brackets, as its colons could otherwise be taken for a
        // port.
        QTest::newRow("bare IPv6") << "::1"
                                   << "ws://[::1]" + room;
        const QStringList refused = {"",
                                     "h:0",
                                     "h:65536",
                                     "h:",
                                     "h:90a",
                                     "h:+80",
                                     "h:9000/evil",
                                     "h:9000?x=1",
                                     "h:9000#top",
                                     "user@h:9000",
                                     "ws://h:9000",
                                     "h 1:80",
                                     "h\n:80",
                                     "-h.com",
                                     "h-.com",
                                     "a..b",
                                     ".h",
                                     "h.",
                                     QString(64, 'a') + ".com",
                                     "300.1.1.1",
                                     "1.2.3",
                                     "1.2.3.4.5",
                                     "h:9000:1",
                                     "[::1",
                                     "[::1]x",
                                     "[::1]:0",
                                     "[fe80::1%eth0]:80",
                                     "[h]:80",
                                     "[1.2.3.4]",
                                     "例子.com",
                                     "h%2F:80"};
        // The line break is written out in the row's name alone, to keep the log readable; the
        // address under test still holds it.
        for (const QString &address : refused)
            QTest::newRow(qPrintable("refused " + QString(address).replace('\n', "\\n"))) << address << QString();
    }

    void socketAddressIsAPlainHostAndPort()
    {
        QFETCH(QString, address);
        QFETCH(QString, url);
        QCOMPARE(TeamDialog::roomSocketUrl(address, 12, 345), url);
    }

    void leftTimeCountsDown_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // A time that has passed shows as zero and not as a negative time.
        QTest::newRow("over") << qint64(-5) << "00:00:00";
        QTest::newRow("now") << qint64(0) << "00:00:00";
        QTest::newRow("one second") << qint64(1) << "00:00:01";
        QTest::newRow("under an hour") << qint64(59 * 60 + 59) << "00:59:59";
        QTest::newRow("an hour") << qint64(3600) << "01:00:00";
        // Hours are not turned into days: 100 * 3600 + 61 seconds are 100 hours, one minute and
        // one second.
        QTest::newRow("three hour digits") << qint64(100 * 3600 + 61) << "100:01:01";
    }

    void leftTimeCountsDown()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        // Both ends come from this one moment, so the result does not depend on how long the case
        // takes.
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(RoomItem::leftTimeText(now, now.addSecs(seconds)), text);
        // A room without a valid end time counts as over.
        QCOMPARE(RoomItem::leftTimeText(now, QDateTime()), QString("00:00:00"));
    }

    // The list gives its row widgets to other rooms while scrolling, so setData() has to overwrite
    // what the room before left behind: the lock, the tag, the time and the countdown.
    void reusedRowShowsOnlyItsRoom()
    {
        RoomItem row;
        // Type 2 brings the lock icon, and the names hold markup and an entity that a label
        // showing rich text would interpret.
        QJsonObject locked = roomObject(3, 2, 7200);
        locked["name"] = "<b>粗</b>&amp;";
        locked["nick"] = "<img src=x>";
        row.setData(rowOf(locked, true));
        auto *icon = row.findChild<ImageWidget *>();
        QVERIFY(!icon->icon().isNull());
        // isHidden() and not isVisible(), because the row itself is never shown and none of its
        // children would be visible.
        QVERIFY(!row.findChild<QLabel *>("recent-join")->isHidden());
        // Names are the users' own text and show as typed.
        for (const char *name : {"room-name", "room-master"})
            QCOMPARE(row.findChild<QLabel *>(name)->textFormat(), Qt::PlainText);
        QCOMPARE(labelText(&row, "room-name"), QString("<b>粗</b>&amp;"));
        QCOMPARE(labelText(&row, "room-master"), QString("<img src=x>"));
        QCOMPARE(labelText(&row, "member"), QString("2/8"));
        // The room was made with 7200 seconds left and some time has passed since, so the label
        // may already read a few seconds under two hours.
        QVERIFY2(QRegularExpression("^0(1:59:5[0-9]|2:00:00)$").match(labelText(&row, "left-time")).hasMatch(),
                 qPrintable(labelText(&row, "left-time")));
        QVERIFY(row.countingDown());

        // An open room that ended a minute ago: the icon and the tag must go, and the countdown
        // must stop.
        row.setData(rowOf(roomObject(4, 1, -60), false));
        QVERIFY(icon->icon().isNull());
        QVERIFY(row.findChild<QLabel *>("recent-join")->isHidden());
        QCOMPARE(labelText(&row, "room-name"), QString("房间4"));
        QCOMPARE(labelText(&row, "left-time"), QString("00:00:00"));
        QVERIFY(!row.countingDown());

        row.setData(rowOf(roomObject(5), false));
        QVERIFY(row.countingDown());
        // A row taken out of use must not go on counting for a room it no longer shows.
        row.onRecycled();
        QVERIFY(!row.countingDown());
    }

    void dialogTakesItsSizeFromTheScreen()
    {
        TeamRoomsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("茶绘房间"));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::right() is left() + width() - 1, so the difference is the width less one. The
        // large layout therefore starts at an available width of 1400.
        const bool wide = screen.right() - screen.left() > 1398;
        QCOMPARE(dialog.size(), wide ? QSize(1220, 880) : QSize(820, 620));
        QCOMPARE(dialog.listView()->width(), wide ? 1154 : 754);
        QCOMPARE(dialog.findChild<QWidget *>("col-head-wg")->width(), dialog.width() - 80);
        // The factor is worked out in float and then widened. It differs from 2.0 / 3.0 in double
        // by more than QCOMPARE allows.
        QCOMPARE(dialog.scale(), wide ? 1.0 : double(2.0f / 3.0f));
        // The listing it started ends here, so that no request of it reaches the next case's server.
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
    }

    void listsJoinedRoomsFirstAndLeavesThemOutOfThePages()
    {
        // With 1, 2 and 3 joined, page 1 adds 4 and 5, page 2 adds nothing, page 3 adds 6, and the
        // empty page 4 ends the listing.
        const QHash<int, QList<int>> pages = {{1, {2, 4, 5}}, {2, {1, 3}}, {3, {6}}, {4, {}}};
        m_rooms.setAnswer([&](const FakeRoomHttp::Request &request) {
            if (request.path == "/room/joinedRoom/list")
                return listReply({1, 2, 3});
            return listReply(pages.value(request.value("pageNo").toInt()));
        });
        TeamRoomsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
        QCOMPARE(listing(dialog), QString("1* 2* 3* 4 5"));
        QCOMPARE(endText(dialog), QString("正在加载更多数据..."));
        // The first listing takes exactly two requests: the joined rooms, then the first page of
        // the search.
        QCOMPARE(m_rooms.requests().size(), 2);
        const FakeRoomHttp::Request joined = m_rooms.requests().at(0);
        QCOMPARE(joined.path, QString("/room/joinedRoom/list"));
        QCOMPARE(joined.value("userId"), QString::number(ownId()));
        QCOMPARE(joined.value("pageNo"), QString("1"));
        QCOMPARE(joined.value("pageSize"), QString("3"));
        QCOMPARE(joined.value("status"), QString("1"));
        const FakeRoomHttp::Request first = m_rooms.requests().at(1);
        QCOMPARE(first.path, QString("/room/search"));
        QCOMPARE(first.value("keyword"), QString(""));
        QCOMPARE(first.value("pageNo"), QString("1"));
        QCOMPARE(first.value("pageSize"), QString("24"));
        // Type 0 asks for rooms with and without a password; the box in
        // searchesByKeywordWithoutJoinedRooms turns it into 1.
        QCOMPARE(first.value("type"), QString("0"));
        // The shown rows carry the tag exactly for the joined rooms.
        auto *top = qobject_cast<RoomItem *>(dialog.listView()->itemWidget(0));
        // The top row is room 1, which was joined; row 3 below is room 4, which was not.
        QVERIFY(top);
        QVERIFY(!top->findChild<QLabel *>("recent-join")->isHidden());
        QVERIFY(dialog.listView()->itemWidget(3)->findChild<QLabel *>("recent-join")->isHidden());

        // A page of joined rooms only adds nothing but keeps the pages coming.
        emit dialog.listView()->loadMore();
        // The signal reaches its handler directly, so the loading has begun by the time emit
        // returns.
        QVERIFY(dialog.isLoading());
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
        QCOMPARE(listing(dialog), QString("1* 2* 3* 4 5"));
        // What ends the listing is a page that came empty, not one whose rooms were all left out.
        // Page 2 held rooms 1 and 3 and added no row, so page 3 can still be asked for.
        QVERIFY(dialog.hasMore());
        dialog.onLoadMore();
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
        QCOMPARE(listing(dialog), QString("1* 2* 3* 4 5 6"));
        dialog.onLoadMore();
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
        QCOMPARE(listing(dialog), QString("1* 2* 3* 4 5 6"));
        // The empty page 4 has ended the listing; the rows stay as they are.
        QVERIFY(!dialog.hasMore());
        QCOMPARE(endText(dialog), QString("没有更多数据了"));
        QStringList sent;
        for (const auto &request : m_rooms.requestsTo("/room/search"))
            sent << request.value("pageNo") + ":" + request.value("keyword");
        // One request per page with an empty keyword: no page is skipped and none is asked for
        // twice.
        QCOMPARE(sent, QStringList({"1:", "2:", "3:", "4:"}));
        // The end of the list asks for nothing more.
        dialog.onLoadMore();
        // Nothing was sent, so the dialog is not even loading for a moment.
        QVERIFY(!dialog.isLoading());
    }

    void searchesByKeywordWithoutJoinedRooms()
    {
        m_rooms.setAnswer([](const FakeRoomHttp::Request &request) {
            if (request.path == "/room/joinedRoom/list")
                return listReply({1});
            return listReply(request.value("pageNo") == "1" ? QList<int>{1, 2} : QList<int>{1, 7});
        });
        TeamRoomsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
        QCOMPARE(listing(dialog), QString("1* 2"));
        // The requests of the first listing are dropped, so that the counts below begin with the
        // search.
        m_rooms.forget();

        // A space, a plus and an ampersand have a meaning of their own in a query. They must reach
        // the server as typed.
        dialog.searchEdit()->setText("山水 +&");
        buttonOf(&dialog, "搜索")->click();
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
        // Room 1 was joined, but a search by keyword neither asks for the joined rooms nor marks
        // them.
        QCOMPARE(listing(dialog), QString("1 2"));
        // The box starts the search again at page 1, this time with type 1.
        dialog.noPasswordBox()->click();
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
        dialog.onLoadMore();
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
        // No room is left out of a keyword's pages.
        QCOMPARE(listing(dialog), QString("1 2 1 7"));
        QStringList sent;
        for (const auto &request : m_rooms.requests())
            sent << request.path + " " + request.value("keyword") + " " + request.value("type") + " "
                        + request.value("pageNo");
        // Three requests and no joined list among them: the search, the search after the box, and
        // its second page.
        QCOMPARE(sent,
                 QStringList({"/room/search 山水 +& 0 1", "/room/search 山水 +& 1 1", "/room/search 山水 +& 1 2"}));

        // Return searches again; Esc leaves the list open.
        QTest::keyClick(dialog.searchEdit(), Qt::Key_Return);
        // The fourth request since forget(), sent by the Return key.
        QVERIFY(m_rooms.waitForRequests(4));
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
        QCOMPARE(m_rooms.requests().last().value("pageNo"), QString("1"));
        // A plain QDialog would close on Esc.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
    }

    void failedPagesEndTheListing_data()
    {
        QTest::addColumn<QByteArray>("joinedReply");
        QTest::addColumn<QByteArray>("firstReply");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("end");
        const QByteArray joined = listReply({1, 2});
        const QString end = "没有更多数据了";
        // A refused page drops the data it carries and the joined rooms that had already come, so
        // the list stays empty.
        QTest::newRow("page refused") << joined << QByteArray("{\"status\":3,\"msg\":\"no\",\"data\":[{\"id\":4}]}")
                                      << QString() << end;
        QTest::newRow("page without status") << joined << QByteArray("{\"data\":[{\"id\":4}]}") << QString() << end;
        QTest::newRow("page not JSON") << joined << QByteArray("oops") << QString() << end;
        // An empty page is a success: the joined rooms are shown and the listing ends.
        QTest::newRow("empty page") << joined << listReply({}) << "1* 2*" << end;
        // The joined rooms are an extra. When their reply is unusable, the rooms of the page are
        // shown without them and more pages can follow.
        QTest::newRow("joined rooms refused") << QByteArray("oops") << listReply({4, 5}) << "4 5"
                                              << "正在加载更多数据...";
    }

    void failedPagesEndTheListing()
    {
        QFETCH(QByteArray, joinedReply);
        QFETCH(QByteArray, firstReply);
        QFETCH(QString, rows);
        QFETCH(QString, end);
        m_rooms.setAnswer([&](const FakeRoomHttp::Request &request) {
            return request.path == "/room/joinedRoom/list" ? joinedReply : firstReply;
        });
        TeamRoomsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
        QCOMPARE(listing(dialog), rows);
        QCOMPARE(endText(dialog), end);
        // The page is asked for even when the joined rooms were refused.
        QCOMPARE(m_rooms.requests().size(), 2);
        dialog.onLoadMore();
        // The text at the end and the behaviour must agree: after "没有更多数据了" another call sends
        // nothing, otherwise it starts loading at once.
        QCOMPARE(dialog.isLoading(), end != "没有更多数据了");
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
    }

    void refreshWhileLoadingTakesTheRepliesUnderWay()
    {
        m_rooms.setAnswer([](const FakeRoomHttp::Request &request) {
            return request.path == "/room/joinedRoom/list" ? listReply({1}) : listReply({2, 3});
        });
        // Holding begins before the dialog exists, so that its first request is caught.
        m_rooms.hold();
        TeamRoomsDialog dialog;
        dialog.show();
        QVERIFY(m_rooms.waitForRequests(1));
        // The refresh comes while the first reply is outstanding. It empties the list and shows
        // the loading text, but must use the replies already asked for.
        buttonOf(&dialog, "刷新")->click();
        QCOMPARE(dialog.listView()->count(), 0);
        QCOMPARE(endText(dialog), QString("正在加载数据..."));
        m_rooms.release();
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
        QCOMPARE(listing(dialog), QString("1* 2 3"));
        // The refresh sent nothing of its own (the list may go on to the next page by itself).
        QStringList sent;
        // Just the first two requests have a fixed order here, since a further page may come after
        // them.
        for (const auto &request : m_rooms.requests())
            sent << request.path + " " + request.value("pageNo");
        QVERIFY2(sent.mid(0, 2) == QStringList({"/room/joinedRoom/list 1", "/room/search 1"}),
                 qPrintable(sent.join(", ")));
        // One of each: a refresh that sent its own requests would make this more than 2.
        QCOMPARE(sent.count("/room/joinedRoom/list 1") + sent.count("/room/search 1"), 2);
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
    }

    void joinReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        // The part of a successful reply that the row needs, an address and a room id; the two
        // rows below put different statuses before it.
        const QByteArray good = "\"data\":{\"serverAddress\":\"h:9000\",\"roomId\":12}";
        QTest::newRow("entered") << "{\"status\":0," + good + "}" << QString();
        // Status 51 lets the user in here. When a room is created the same status is a refusal, as
        // createFailuresKeepThePage shows.
        QTest::newRow("entered again") << "{\"status\":51," + good + "}" << QString();
        QTest::newRow("full room") << QByteArray("{\"status\":3,\"msg\":\"房间人数已满\"}") << "房间人数已满";
        QTest::newRow("wrong password") << QByteArray("{\"status\":4,\"msg\":\"密码错误\"}") << "密码错误";
        // Without a message from the server the program's own text is shown.
        QTest::newRow("refused without words") << QByteArray("{\"status\":3}") << "进入房间失败！";
        // Status 0 is not enough. Without the address the join counts as failed, and the server's
        // message is shown if there is one.
        QTest::newRow("no server address")
            << QByteArray("{\"status\":0,\"msg\":\"稍后再试\",\"data\":{\"roomId\":12}}") << "稍后再试";
        QTest::newRow("no room id") << QByteArray("{\"status\":0,\"data\":{\"serverAddress\":\"h:9000\"}}")
                                    << "进入房间失败！";
        QTest::newRow("not JSON") << QByteArray("oops") << "进入房间失败！";
        // An address that roomSocketUrl() refuses stops the entry with a message of its own.
        QTest::newRow("address with a path")
            << QByteArray("{\"status\":0,\"data\":{\"serverAddress\":\"h:9000/x?y#z\",\"roomId\":12}}")
            << "房间服务器地址无效，无法进入房间！";
        QTest::newRow("address with a user")
            << QByteArray("{\"status\":0,\"data\":{\"serverAddress\":\"me@h:9000\",\"roomId\":12}}")
            << "房间服务器地址无效，无法进入房间！";
    }

    void joinReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        m_rooms.setAnswer([&](const FakeRoomHttp::Request &) { return reply; });
        QSignalSpy entered(&appSetting()->team, &setting::Team::enterTeamMode);
        RoomItem row;
        const QJsonObject room = roomObject(77);
        row.setData(rowOf(room, false));
        std::unique_ptr<Notice> notice;
        // Set up before the click, and only where a box is expected, since a successful entry
        // shows none.
        if (!message.isEmpty())
            notice = std::make_unique<Notice>();
        row.enterButton()->click();
        // The button must not stay pressed after the click.
        QVERIFY(!row.enterButton()->isChecked());
        QVERIFY(m_rooms.waitForRequests(1));
        const FakeRoomHttp::Request request = m_rooms.requests().at(0);
        QCOMPARE(request.method, QString("POST"));
        QCOMPARE(request.path, QString("/room/77/join"));
        QCOMPARE(request.value("userId"), QString::number(ownId()));
        // An open room is joined without a password, and the page asking for one does not come up.
        QCOMPARE(request.value("pwd"), QString(""));
        QCOMPARE(request.value("paintVersion"), QString("3"));

        const setting::Team &team = appSetting()->team;
        // After a refusal the team settings are still as init() left them.
        if (notice) {
            QVERIFY(notice->wait());
            QCOMPARE(notice->text(), message);
            QCOMPARE(notice->title, QString("茶绘"));
            QCOMPARE(entered.count(), 0);
            QCOMPARE(team.roomId, 0);
            QVERIFY(team.wsUrl.isEmpty());
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return team.inTeamMode; }, 10000));
        QCOMPARE(entered.count(), 1);
        // The room id comes from the reply, 12, and not from the row, 77. The owner, the group,
        // the end time and the notice come from the row's room.
        QCOMPARE(team.roomId, 12);
        QCOMPARE(team.wsUrl, QString("ws://h:9000/room/1/12/%1").arg(ownId()));
        QCOMPARE(team.ownerId, 5077);
        QCOMPARE(team.imGroupId, QString("group-77"));
        // Both sides have passed through the same text in whole seconds, so they can be equal
        // exactly.
        QCOMPARE(team.endTime, QDateTime::fromString(room.value("expireTime").toString(), TimeFormat));
        QCOMPARE(team.notice, QString("房间77的公告"));
        QCOMPARE(team.myLayerId, -1);
    }

    void joinEntersTheRoomAskedForWhenTheRowWasReused()
    {
        m_rooms.setAnswer([](const FakeRoomHttp::Request &) {
            return QByteArray("{\"status\":0,\"data\":{\"serverAddress\":\"h:9000\",\"roomId\":77}}");
        });
        // The reply is held back so that the row can change its room between the request and the
        // answer.
        m_rooms.hold();
        RoomItem row;
        row.setData(rowOf(roomObject(77), false));
        row.enterButton()->click();
        QVERIFY(m_rooms.waitForRequests(1));
        // The list scrolled meanwhile and the row shows another room.
        row.setData(rowOf(roomObject(78, 1, 60), false));
        // The reply for room 77 now meets a row that shows room 78.
        m_rooms.release();
        QVERIFY(QTest::qWaitFor([] { return appSetting()->team.inTeamMode; }, 10000));
        const setting::Team &team = appSetting()->team;
        QCOMPARE(team.ownerId, 5077);
        QCOMPARE(team.imGroupId, QString("group-77"));
        QCOMPARE(team.notice, QString("房间77的公告"));
        // Room 77 had 7200 seconds left and room 78 just 60, so more than 7000 proves whose end
        // time was taken.
        QVERIFY(QDateTime::currentDateTime().secsTo(team.endTime) > 7000);
    }

    void passwordRoomAsksFirst()
    {
        m_rooms.setAnswer(
            [](const FakeRoomHttp::Request &) { return QByteArray("{\"status\":4,\"msg\":\"密码错误\"}"); });
        RoomItem locked;
        locked.setData(rowOf(roomObject(80, 2), false));
        RoomItem open;
        open.setData(rowOf(roomObject(81, 1), false));

        // Cancelled: nothing is sent, so the next request the server sees is the open room's.
        auto cancel = ModalAnswer::on<TeamDialog>([](TeamDialog *page) { buttonOf(page, "取消")->click(); });
        // Returns once the password page is gone, which the answer above sees to.
        locked.enterButton()->click();
        QVERIFY(cancel->answered());
        {
            // The open room joins without a page. The server refuses it as well, and the box of
            // that refusal shows that the request has been answered.
            Notice notice;
            open.enterButton()->click();
            QVERIFY(notice.wait());
        }
        // One request in all: giving up the password page sent nothing.
        QCOMPARE(m_rooms.requests().size(), 1);
        QCOMPARE(m_rooms.requests().at(0).path, QString("/room/81/join"));

        // An empty password keeps the page open; a typed one goes with the request.
        bool stayed = false;
        // Runs inside the page's loop. The first click comes with an empty field, and `stayed`
        // records that the page did not close on it.
        auto typed = ModalAnswer::on<TeamDialog>([&](TeamDialog *page) {
            QCOMPARE(page->windowTitle(), QString("茶绘"));
            buttonOf(page, "确定")->click();
            stayed = page->isVisible();
            QLineEdit *edit = page->findChild<QLineEdit *>();
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            edit->setText("s3 cr+t&x");
            buttonOf(page, "确定")->click();
        });
        // Waiting at the same time as the answer for the page; this one is for the message box
        // that follows the typed password. The page is given up from a timer because the box is
        // still closing while this handler runs.
        const auto refused = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) {
            box->okButton()->click();
            // The page stays for another try; the user gives up.
            QTimer::singleShot(0, [] {
                if (auto *page = qobject_cast<TeamDialog *>(QApplication::activeModalWidget()))
                    buttonOf(page, "取消")->click();
            });
        });
        // Returns after the whole exchange: empty try, typed try, refusal, giving up.
        locked.enterButton()->click();
        QVERIFY(typed->answered());
        QVERIFY(stayed);
        QVERIFY(refused->answered());
        QCOMPARE(refused->text(), QString("密码错误"));
        QCOMPARE(m_rooms.requests().size(), 2);
        QCOMPARE(m_rooms.requests().at(1).path, QString("/room/80/join"));
        // The space, the plus and the ampersand arrive as typed.
        QCOMPARE(m_rooms.requests().at(1).value("pwd"), QString("s3 cr+t&x"));
        QVERIFY(!appSetting()->team.inTeamMode);
    }

    void aWrongPasswordKeepsThePasswordPage()
    {
        m_rooms.setAnswer([](const FakeRoomHttp::Request &request) {
            // The server refuses every password for room 80, lists it as a locked room, and
            // answers everything else with an empty page.
            if (request.path == "/room/80/join")
                return QByteArray("{\"status\":4,\"msg\":\"房间密码错误\"}");
            if (request.path == "/room/search")
                return FakeRoomHttp::json({{"status", 0}, {"data", QJsonArray{roomObject(80, 2)}}});
            return listReply({});
        });
        // The list runs modally, as the start page runs it.
        TeamRoomsDialog dialog;
        // Kept outside the action because its record is read after the list has gone.
        std::unique_ptr<PasswordTyping> typing;
        bool stayed = false;
        runModal<TeamRoomsDialog>(
            dialog, [&] { return dialog.exec(); },
            [&](TeamRoomsDialog &list) {
                // The row can be clicked only once the listing has brought it.
                QVERIFY(QTest::qWaitFor([&] { return !list.isLoading() && list.listView()->count() > 0; }, 10000));
                // Made before the click, which blocks until both passwords are refused and the
                // page is given up.
                typing = std::make_unique<PasswordTyping>(QStringList{"nope", "still wrong"}, &list,
                                                          "roomdialogs-wrong-password");
                qobject_cast<RoomItem *>(list.listView()->itemWidget(0))->enterButton()->click();
            },
            &stayed);
        QVERIFY(typing);
        QCOMPARE(typing->refusals, QStringList({"房间密码错误", "房间密码错误"}));
        QVERIFY(typing->pageUnderRefusal);
        QVERIFY(typing->listUnderRefusal);
        QVERIFY(typing->cancelled);
        // The list was still open after the action: neither the refusals nor giving up closed it.
        QVERIFY(stayed);
        QStringList tried;
        for (const FakeRoomHttp::Request &request : m_rooms.requests()) {
            if (request.path == "/room/80/join")
                tried << request.value("pwd");
        }
        // Two tries and two requests, each with the password typed for it.
        QCOMPARE(tried, QStringList({"nope", "still wrong"}));
        QVERIFY(!appSetting()->team.inTeamMode);
    }

    void enteringFromTheListClosesIt()
    {
        m_rooms.setAnswer([](const FakeRoomHttp::Request &request) {
            if (request.path == "/room/9/join")
                return QByteArray("{\"status\":0,\"data\":{\"serverAddress\":\"127.0.0.1:7001\",\"roomId\":9}}");
            return request.path == "/room/search" ? listReply({9, 10}) : listReply({});
        });
        TeamRoomsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
        QCOMPARE(listing(dialog), QString("9 10"));
        // An open room is entered straight from the click, without a page in between.
        qobject_cast<RoomItem *>(dialog.listView()->itemWidget(0))->enterButton()->click();
        QVERIFY(QTest::qWaitFor([] { return appSetting()->team.inTeamMode; }, 10000));
        // The list closes by itself on entering. A list left open would lie over the room.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(appSetting()->team.wsUrl, QString("ws://127.0.0.1:7001/room/1/9/%1").arg(ownId()));
        QCOMPARE(appSetting()->team.notice, QString("房间9的公告"));
    }

    void createChecksInOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("message");
        // Empty stands for input that passes the checks. The server then refuses it, so these rows
        // end with a box too and the page stays.
        const QString sent; // passes the checks: the server's refusal is shown
        // The name and the notice are both wrong, and the name is reported, as it is checked
        // first.
        QTest::newRow("empty name before long notice") << "" << QString(301, QChar(0x5B57)) << false << ""
                                                       << "请输入房间名称！";
        QTest::newRow("name over 20") << QString(21, QChar(0x5B57)) << "" << false << ""
                                      << "房间名称最多20个字符！";
        QTest::newRow("notice over 300") << "山水" << QString(301, QChar(0x5B57)) << false << ""
                                         << "房间规则最多300个字符！";
        QTest::newRow("locked without password") << "山水"
                                                 << "" << true << ""
                                                 << "请输入房间密码！";
        // Exactly 20 and 300 characters pass. The character used takes three bytes in UTF-8, so a
        // limit counted in bytes would fail here.
        QTest::newRow("at the limits") << QString(20, QChar(0x5B57)) << QString(300, QChar(0x5B57)) << false << ""
                                       << sent;
        // Spaces are not trimmed: a name made of them alone is accepted and counted in full.
        QTest::newRow("spaces count") << QString(20, ' ') << "" << false << "" << sent;
        QTest::newRow("locked with password") << "山水"
                                              << "欢迎" << true << "pw 1" << sent;
    }

    void createChecksInOrder()
    {
        QFETCH(QString, name);
        QFETCH(QString, notice);
        QFETCH(bool, locked);
        QFETCH(QString, pwd);
        QFETCH(QString, message);
        m_rooms.setAnswer(
            [](const FakeRoomHttp::Request &) { return QByteArray("{\"status\":9,\"msg\":\"创建太频繁\"}"); });
        bool stayed = false;
        // The page stays open in every row of the table, because the server refuses what passes
        // the checks.
        runPage([](TeamDialog &page) { return page.execCreateRoom(); },
                [&](TeamDialog &page) {
                    QCOMPARE(page.windowTitle(), QString("创建房间"));
                    fillCreate(page, name, notice, locked, pwd);
                    Notice box;
                    buttonOf(&page, "创建")->click();
                    QVERIFY(box.wait());
                    QCOMPARE(box.title, QString("提示"));
                    QCOMPARE(box.text(), message.isEmpty() ? QString("创建太频繁") : message);
                    // The button works again after a refusal, so another try is possible.
                    QVERIFY(page.okButton()->isEnabled());
                    QCOMPARE(fieldOf(&page, "最多20个字")->text(), name);
                },
                &stayed);
        QVERIFY(stayed);
        // The checks run before anything is sent, so a wrong input costs no request.
        QCOMPARE(m_rooms.requests().size(), message.isEmpty() ? 1 : 0);
        QVERIFY(!appSetting()->team.inTeamMode);
        if (!message.isEmpty())
            return;
        const FakeRoomHttp::Request request = m_rooms.requests().at(0);
        QCOMPARE(request.path, QString("/room/create"));
        QCOMPARE(request.value("name"), name);
        QCOMPARE(request.value("userLimit"), QString("8"));
        QCOMPARE(request.value("pwd"), pwd);
        QCOMPARE(request.value("type"), QString(locked ? "2" : "1"));
        QCOMPARE(request.value("desc"), notice);
        // The notice stays with the room state even though the room was not made.
        QCOMPARE(appSetting()->team.notice, notice);
    }

    void createdRoomIsEntered()
    {
        m_rooms.setAnswer([](const FakeRoomHttp::Request &) {
            return QByteArray(
                "{\"status\":0,\"data\":{\"serverAddress\":\"127.0.0.1:9000\",\"roomId\":12,\"groupId\":\"g-12\"}}");
        });
        QSignalSpy entered(&appSetting()->team, &setting::Team::enterTeamMode);
        // Starts with the opposite of what is expected, so the check below cannot pass by chance.
        bool stayed = true;
        QDateTime sent;
        runPage([](TeamDialog &page) { return page.execCreateRoom(); },
                [&](TeamDialog &page) {
                    // The page offers seven sizes, beginning with 2, and starts with 8.
                    QCOMPARE(page.roomSizeBox()->currentText(), QString("8人"));
                    QCOMPARE(page.roomSizeBox()->count(), 7);
                    QCOMPARE(page.roomSizeBox()->itemData(0).toInt(), 2);
                    QLineEdit *password = passwordEditOf(page);
                    // isHidden() looks at the field's own state: it is put away while the room is
                    // open.
                    QVERIFY(password->isHidden());
                    fillCreate(page, "夜谈", "欢迎光临", true, "abc");
                    QVERIFY(!password->isHidden());
                    // Going back to a public room drops the password typed.
                    radioOf(&page, "公开")->click();
                    QVERIFY(password->isHidden());
                    QVERIFY(password->text().isEmpty());
                    // Taken before the click, as the lower end for the check of the end time.
                    sent = QDateTime::currentDateTime();
                    buttonOf(&page, "创建")->click();
                    // The click returns before the reply. The button stays disabled meanwhile, so
                    // a second click cannot make a second room.
                    QVERIFY(!page.okButton()->isEnabled());
                    QVERIFY(QTest::qWaitFor([] { return appSetting()->team.inTeamMode; }, 10000));
                },
                &stayed);
        QVERIFY(!stayed);
        QCOMPARE(entered.count(), 1);
        const setting::Team &team = appSetting()->team;
        QCOMPARE(team.roomId, 12);
        QCOMPARE(team.wsUrl, QString("ws://127.0.0.1:9000/room/1/12/%1").arg(ownId()));
        QCOMPARE(team.ownerId, ownId());
        QCOMPARE(team.imGroupId, QString("g-12"));
        QCOMPARE(team.notice, QString("欢迎光临"));
        // The reply names no end time, so the page sets one hour from now. The check allows the
        // few seconds since the click.
        const qint64 left = QDateTime::currentDateTime().secsTo(team.endTime);
        QVERIFY2(left > 3590 && left <= 3600, qPrintable(QString::number(left)));
        // Seen from before the click, the end must lie at least a full hour ahead.
        QVERIFY(sent.secsTo(team.endTime) >= 3600);

        QCOMPARE(m_rooms.requests().size(), 1);
        const FakeRoomHttp::Request request = m_rooms.requests().at(0);
        // Compared as a list, so the order counts as well. The password is empty and the type 1,
        // although a password had been typed before the room was made open again.
        const QList<QPair<QString, QString>> expected = {{"name", "夜谈"},      {"userId", QString::number(ownId())},
                                                         {"userLimit", "8"},    {"pwd", ""},
                                                         {"type", "1"},         {"allowWatch", "1"},
                                                         {"paintVersion", "3"}, {"groupId", ""},
                                                         {"desc", "欢迎光临"}};
        // Just the first nine items are compared; others may follow them.
        QCOMPARE(request.items.mid(0, expected.size()), expected);
    }

    void createFailuresKeepThePage_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        // Even with a usable address and room id, status 51 does not enter the room here.
        QTest::newRow("status 51") << QByteArray(
            "{\"status\":51,\"msg\":\"名称已被占用\",\"data\":{\"serverAddress\":\"h:1\",\"roomId\":3}}")
                                   << "名称已被占用";
        // A refusal without a message shows no box. The page just becomes usable again.
        QTest::newRow("refused without words") << QByteArray("{\"status\":3}") << QString();
        QTest::newRow("not JSON") << QByteArray("oops") << QString();
        QTest::newRow("address with a path")
            << QByteArray("{\"status\":0,\"data\":{\"serverAddress\":\"h:1/a\",\"roomId\":3,\"groupId\":\"g\"}}")
            << "房间服务器地址无效，无法进入房间！";
        // Unlike joining, creating reports an absent address as an invalid one.
        QTest::newRow("no address") << QByteArray("{\"status\":0,\"data\":{\"roomId\":3,\"groupId\":\"g\"}}")
                                    << "房间服务器地址无效，无法进入房间！";
    }

    void createFailuresKeepThePage()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        m_rooms.setAnswer([&](const FakeRoomHttp::Request &) { return reply; });
        bool stayed = false;
        runPage([](TeamDialog &page) { return page.execCreateRoom(); },
                [&](TeamDialog &page) {
                    fillCreate(page, "山水", "公告一", false, "");
                    // Set up in every row. In the rows without a message it must stay unanswered,
                    // which the check below reads.
                    Notice box;
                    buttonOf(&page, "创建")->click();
                    // A box of the reply runs before the button is seen enabled again.
                    QVERIFY(QTest::qWaitFor([&] { return page.okButton()->isEnabled(); }, 10000));
                    // By now the reply has been dealt with, so an unanswered box means that none
                    // was shown.
                    QCOMPARE(box.answer->answered(), !message.isEmpty());
                    if (!message.isEmpty()) {
                        QCOMPARE(box.text(), message);
                        QCOMPARE(box.title, QString("提示"));
                    }
                },
                &stayed);
        QVERIFY(stayed);
        QVERIFY(!appSetting()->team.inTeamMode);
        QCOMPARE(appSetting()->team.roomId, 0);
        QVERIFY(appSetting()->team.wsUrl.isEmpty());
        // The notice was stored with the request, and a failure does not take it back. The room id
        // and the address stay as init() left them.
        QCOMPARE(appSetting()->team.notice, QString("公告一"));
    }

    void disconnectedPageResults_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("result");
        // The three results of the page: 0 leaves the room, 1 connects again, 2 saves a draft.
        // Closing the window and Esc count as leaving, Return as connecting again.
        QTest::newRow("leave") << "放弃" << 0;
        QTest::newRow("save") << "保存为私人草稿" << 2;
        QTest::newRow("reconnect") << "重连" << 1;
        QTest::newRow("close button") << "close" << 0;
        QTest::newRow("Esc") << "escape" << 0;
        QTest::newRow("Return") << "return" << 1;
    }

    void disconnectedPageResults()
    {
        QFETCH(QString, answer);
        QFETCH(int, result);
        const int got = runPage([](TeamDialog &page) { return page.execDisconnected(); },
                                [&](TeamDialog &page) {
                                    QCOMPARE(page.windowTitle(), QString("控制"));
                                    QCOMPARE(page.okButton()->text(), QString("重连"));
                                    // The message is no button, although it stands on the same
                                    // page as the buttons.
                                    QVERIFY(findButton(&page, "网络出问题了，您已断开了链接...") == nullptr);
                                    // "close", "escape" and "return" are words of the table and
                                    // not texts of buttons; any other answer is the text of the
                                    // button to click.
                                    if (answer == "close")
                                        childButton(&page, "dialog-close")->click();
                                    else if (answer == "escape")
                                        QTest::keyClick(&page, Qt::Key_Escape);
                                    else if (answer == "return")
                                        QTest::keyClick(&page, Qt::Key_Return);
                                    else
                                        buttonOf(&page, answer)->click();
                                });
        QCOMPARE(got, result);
    }

    void rulePageShowsTheNoticeAsText()
    {
        QString shown;
        const int result =
            runPage([](TeamDialog &page) { return page.execRule("<b>粗</b> & <img src=x>\r\n第二行\n第三行"); },
                    [&](TeamDialog &page) {
                        QCOMPARE(page.windowTitle(), QString("房主公告"));
                        auto *label = page.findChild<QScrollArea *>()->findChild<QLabel *>("tip-text");
                        shown = label->text();
                        // A notice is just read, so the page has one button.
                        QVERIFY(page.cancelButton() == nullptr);
                        buttonOf(&page, "确定")->click();
                    });
        QCOMPARE(result, 1);
        // The pair \r\n becomes <br>, while a bare \n stays as it is. The markup of the notice
        // arrives escaped, so it shows as typed.
        QCOMPARE(shown, QString("<p style=\"line-height:26px;\">&lt;b&gt;粗&lt;/b&gt; &amp; &lt;img "
                                "src=x&gt;<br>第二行\n第三行</p>"));
    }

    void controlPages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("cancel");
        // The name stands inside markup of the page's own, with its angle brackets, quotes and
        // ampersand escaped. A name cannot add a link or end the one around it.
        const QString link =
            "<style>a{text-decoration:none;color:#297CFF;}</style><a>&lt;a href=&quot;x&quot;&gt;小&amp;明</a>";
        QTest::newRow("apply") << 0 << "申请控制 " + link + " 的画板？"
                               << "确定"
                               << "取消";
        QTest::newRow("stop") << 1 << "停止控制 " + link + " 的画板？"
                              << "确定"
                              << "取消";
        QTest::newRow("answer") << 2 << link + " 申请控制你的画板"
                                << "同意"
                                << "拒绝";
    }

    void controlPages()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, ok);
        QFETCH(QString, cancel);
        const QString name = "<a href=\"x\">小&明";
        const auto page = [&](TeamDialog &dialog) {
            // The number picks one of three pages, so a single table covers them.
            return kind == 0   ? dialog.execApplyControl(name)
                   : kind == 1 ? dialog.execStopControl(name)
                               : dialog.execAnswerControl(name);
        };
        // Each page runs twice, once for each button, and gives 1 for the first and 0 for the
        // second.
        for (const QString &answer : {ok, cancel}) {
            QString shown;
            const int result = runPage(page, [&](TeamDialog &dialog) {
                QCOMPARE(dialog.windowTitle(), QString("控制"));
                shown = dialog.findChild<QLabel *>("tip-text")->text();
                buttonOf(&dialog, answer)->click();
            });
            QCOMPARE(result, answer == ok ? 1 : 0);
            QCOMPARE(shown, text);
        }
    }

    void reportingOneselfShowsNothing()
    {
        TeamDialog page;
        // Returns at once. A page that opened would block here, since no answer is set up for it.
        QCOMPARE(page.execReport(ownId(), "我"), 0);
        QVERIFY(!page.isVisible());
        QVERIFY(page.pickers().isEmpty());
    }

    void reportChecks_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QString>("message");
        QTest::newRow("no reason") << ""
                                   << "骂人"
                                   << "请选择举报类型！";
        QTest::newRow("no description") << "人身攻击"
                                        << ""
                                        << "请填写详细描述！";
        // One character over the limit; the row below with 500 passes.
        QTest::newRow("description over 500") << "人身攻击" << QString(501, QChar(0x5B57)) << "详细描述最多500字！";
        QTest::newRow("description of 500") << "人身攻击" << QString(500, QChar(0x5B57)) << QString();
        // Spaces count as a description and are sent unchanged.
        QTest::newRow("spaces only") << "其他"
                                     << "   " << QString();
    }

    void reportChecks()
    {
        QFETCH(QString, reason);
        QFETCH(QString, desc);
        QFETCH(QString, message);
        // Earlier rows have left their reports in the service's record, so the count is taken
        // before.
        const int reports = serviceRequestsTo("/api/report/report").size();
        bool stayed = false;
        runPage([](TeamDialog &page) { return page.execReport(424242, "<b>小明</b>"); },
                [&](TeamDialog &page) {
                    QCOMPARE(page.windowTitle(), QString("举报"));
                    QLabel *who = page.findChild<QLabel *>("tip-text");
                    QCOMPARE(who->text(), QString("您将要举报用户 <b>小明</b>"));
                    // The name is the other user's own text and must not be read as markup.
                    QCOMPARE(who->textFormat(), Qt::PlainText);
                    fillReport(page, reason, desc);
                    Notice box;
                    // The guarded click: submitting can put up a busy box that blocks.
                    clickBounded(buttonOf(&page, "提交"));
                    QVERIFY(box.wait());
                    QCOMPARE(box.title, QString("提示"));
                    QCOMPARE(box.text(), message.isEmpty() ? QString("举报内容已提交，我们会尽快处理！") : message);
                },
                &stayed);
        // The page closes after a report that was sent and stays after a failed check.
        QCOMPARE(stayed, !message.isEmpty());
        const QList<WebService::Request> sent = serviceRequestsTo("/api/report/report");
        QCOMPARE(sent.size(), reports + (message.isEmpty() ? 1 : 0));
        if (!message.isEmpty())
            return;
        const WebService::Request &report = sent.last();
        QCOMPARE(report.value("userId"), QString::number(ownId()));
        QCOMPARE(report.value("targetType"), QString("2"));
        QCOMPARE(report.value("targetValue"), QString("424242"));
        // The number sent depends on the chosen reason: "人身攻击" gives 4 and "其他" gives 5.
        QCOMPARE(report.value("reasonType"), QString(reason == "其他" ? "5" : "4"));
        QCOMPARE(report.value("reason"), desc);
        // Without images the credentials are still asked for, and no key goes with the report.
        QVERIFY(!report.keys().contains("urls[]"));
        QVERIFY(!serviceRequestsTo("/api/sts/getAccessId").isEmpty());
    }

    void pickersKeepTheirOrder()
    {
        const QString red = picture("red.png", Qt::red);
        QVERIFY(!red.isEmpty());
        runPage([](TeamDialog &page) { return page.execReport(424242, "小明"); },
                [&](TeamDialog &page) {
                    QCOMPARE(page.pickers().size(), 1);
                    // Filling the last picker adds an empty one after it, so one picture makes two
                    // pickers.
                    QVERIFY(addImage(page, red));
                    QCOMPARE(page.pickers().size(), 2);
                    QVERIFY(addImage(page, red));
                    QCOMPARE(page.pickers().size(), 3);
                    // Emptying a middle picker takes it out.
                    ImageSelector *first = page.pickers().at(0);
                    // At this point there are two filled pickers and an empty one. Taking out the
                    // middle leaves the first and the empty one.
                    ImageSelector *last = page.pickers().at(2);
                    childButton(page.pickers().at(1), "image-selector-remove")->click();
                    QCOMPARE(page.pickers(), QList<ImageSelector *>({first, last}));
                    // One picture is left, and four more make five. The fifth fills the last
                    // picker, and no sixth is added.
                    for (int more = 0; more < 4; ++more)
                        QVERIFY(addImage(page, red));
                    QCOMPARE(page.pickers().size(), 5);
                    for (ImageSelector *picker : page.pickers())
                        QCOMPARE(picker->imagePath(), red);
                    // The pickers stand left of the label, in their order.
                    QLayout *row = page.pickers().at(0)->parentWidget()->layout();
                    QVERIFY(row);
                    QWidget *label = nullptr;
                    // Several labels can carry this object name; the last one found is the one
                    // beside the pickers.
                    for (QLabel *candidate : page.findChildren<QLabel *>("lb-12-4-9"))
                        label = candidate;
                    QVERIFY(label);
                    for (int index = 0; index < 5; ++index)
                        QVERIFY(page.pickers().at(index)->x() < label->x());
                    for (int index = 1; index < 5; ++index)
                        QVERIFY(page.pickers().at(index - 1)->x() < page.pickers().at(index)->x());
                    // Removing one of five images brings the empty picker back at the end.
                    childButton(page.pickers().at(0), "image-selector-remove")->click();
                    // Four pictures and the empty picker make five again.
                    QCOMPARE(page.pickers().size(), 5);
                    QVERIFY(page.pickers().last()->imagePath().isEmpty());
                });
    }

    void reportUploadsTheImages()
    {
        // Two formats and two colours, so that the stored objects can be told apart.
        const QString png = picture("one.png", QColor("#7FB77E"));
        const QString jpg = picture("two.jpg", QColor("#E8A87C"));
        bool stayed = true;
        runPage([](TeamDialog &page) { return page.execReport(424243, "小红"); },
                [&](TeamDialog &page) {
                    fillReport(page, "诈骗信息", "他骗人");
                    // The type is 6 from the choice of "诈骗信息" on; the request below has to carry
                    // the same number.
                    QCOMPARE(page.reportType(), 6);
                    QVERIFY(addImage(page, png));
                    QVERIFY(addImage(page, jpg));
                    Notice box;
                    clickBounded(buttonOf(&page, "提交"));
                    QVERIFY(box.wait());
                    QCOMPARE(box.text(), QString("举报内容已提交，我们会尽快处理！"));
                },
                &stayed);
        QVERIFY(!stayed);
        const WebService::Request report = serviceRequestsTo("/api/report/report").last();
        QCOMPARE(report.value("reasonType"), QString("6"));
        QCOMPARE(report.value("targetValue"), QString("424243"));
        QStringList keys;
        // Repeated items keep their order, so the first key belongs to the first picture.
        for (const auto &item : report.items) {
            if (item.first == "urls[]")
                keys << item.second;
        }
        QCOMPARE(keys.size(), 2);
        // The keys have a day folder and 32 hexadecimal digits, and end in .jpg for the PNG as
        // well.
        const QRegularExpression form("^pc/" + QDate::currentDate().toString("yyyy/MM/dd") + "/[0-9a-f]{32}\\.jpg$");
        for (const QString &key : keys)
            QVERIFY2(form.match(key).hasMatch(), qPrintable(key));
        QVERIFY(keys.at(0) != keys.at(1));
        const auto bytesOf = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The files are stored byte for byte. The PNG is not converted, whatever its key ends in.
        QCOMPARE(storedObject(keys.at(0)), bytesOf(png));
        QCOMPARE(storedObject(keys.at(1)), bytesOf(jpg));
    }

    void reportStopsWhenTheStorageFails_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("upload refused") << "bucket"
                                        << "图片上传失败，请稍后再试！";
        QTest::newRow("no credentials") << "nonjson" << QString();
    }

    void reportStopsWhenTheStorageFails()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        const QString png = picture("three.png", Qt::blue);
        const int reports = serviceRequestsTo("/api/report/report").size();
        // Kept so that the real bucket can be put back after the click.
        const QString bucket = appSetting()->runTime.ossBucket;
        bool stayed = false;
        runPage([](TeamDialog &page) { return page.execReport(424244, "小刚"); },
                [&](TeamDialog &page) {
                    fillReport(page, "垃圾广告", "广告");
                    QVERIFY(addImage(page, png));
                    // No bucket of the storage has such a name: the upload is refused.
                    if (fault == "bucket")
                        appSetting()->runTime.ossBucket = "Bad_Bucket";
                    else
                        QVERIFY(m_service->fault(fault));
                    // Set up in both rows; when there are no credentials no message is expected,
                    // and it must stay unanswered.
                    Notice box;
                    clickBounded(buttonOf(&page, "提交"));
                    // Put back before the checks, because a failing check leaves this function at
                    // once and the later cases would run with the wrong bucket.
                    appSetting()->runTime.ossBucket = bucket;
                    QCOMPARE(box.answer->answered(), !message.isEmpty());
                    if (!message.isEmpty())
                        QCOMPARE(box.text(), message);
                    // The busy box must be gone after a failure, or it would block the page.
                    QVERIFY(!page.findChild<WaitingDialog *>());
                    // The inputs are kept for another try.
                    QCOMPARE(page.pickers().at(0)->imagePath(), png);
                    QCOMPARE(page.findChild<QTextEdit *>()->toPlainText(), QString("广告"));
                },
                &stayed);
        QVERIFY(stayed);
        // No report goes out without its pictures.
        QCOMPARE(serviceRequestsTo("/api/report/report").size(), reports);
    }

    void startPageOpensTheRooms()
    {
        QyxStartPage page(nullptr);
        QCOMPARE(page.teamButton()->text(), QString("茶绘"));
        bool listed = false;
        const auto shown = ModalAnswer::on<TeamRoomsDialog>([&](TeamRoomsDialog *dialog) {
            // The list is closed once it has finished loading, so that no request is left for the
            // next case.
            listed = QTest::qWaitFor([&] { return !dialog->isLoading(); }, 10000);
            dialog->close();
        });
        page.teamButton()->click();
        QVERIFY(shown->answered());
        QVERIFY(listed);
        QCOMPARE(m_rooms.requests().size(), 2);
    }

    void roomsOfTheLoopbackServer()
    {
        // The room routes and the room socket server of the loopback service, with three accounts in turn.
        appSetting()->runTime.roomBase = m_service->base();
        // The owner of the room. Two more accounts follow: a member who joins, and a third user
        // who finds no place.
        QVERIFY(signIn(*m_service, "13600000621"));
        const int ownerId = ownId();
        bool stayed = true;
        runPage([](TeamDialog &page) { return page.execCreateRoom(); },
                [&](TeamDialog &page) {
                    fillCreate(page, "晨光画室", "<b>欢迎</b>\r\n第二行", true, "pw1");
                    // The first size is 2, so the owner and one member fill the room.
                    page.roomSizeBox()->setCurrentIndex(0);
                    buttonOf(&page, "创建")->click();
                    QVERIFY(QTest::qWaitFor([] { return appSetting()->team.inTeamMode; }, 10000));
                },
                &stayed);
        QVERIFY(!stayed);
        const int roomId = appSetting()->team.roomId;
        QVERIFY(roomId > 0);
        // The address holds the room server of the service, the new room's id and the account that
        // is signed in.
        QCOMPARE(appSetting()->team.wsUrl,
                 QString("ws://%1/room/1/%2/%3").arg(m_service->roomAddress()).arg(roomId).arg(ownerId));
        // The address built from the reply reaches the room: the room's data comes in.
        {
            QWebSocket socket;
            bool greeted = false;
            // Any binary message will do, as it proves that the address led to the room.
            connect(&socket, &QWebSocket::binaryMessageReceived, [&] { greeted = true; });
            socket.open(QUrl(appSetting()->team.wsUrl));
            QVERIFY(QTest::qWaitFor([&] { return greeted; }, 10000));
            socket.close();
        }

        resetTeam();
        QVERIFY(signIn(*m_service, "13600000622"));
        const int memberId = ownId();
        {
            TeamRoomsDialog dialog;
            dialog.show();
            QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
            dialog.searchEdit()->setText("晨光");
            buttonOf(&dialog, "搜索")->click();
            QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading() && dialog.listView()->count() > 0; }, 10000));
            // No star: the second account has not been in this room, and a search by keyword would
            // not mark it anyway.
            QCOMPARE(listing(dialog), QString::number(roomId));
            auto *row = qobject_cast<RoomItem *>(dialog.listView()->itemWidget(0));
            QVERIFY(row);
            QCOMPARE(labelText(row, "room-name"), QString("晨光画室"));
            // The owner counts as a member even though the socket above was closed again.
            QCOMPARE(labelText(row, "member"), QString("1/2"));
            QVERIFY(!row->findChild<ImageWidget *>()->icon().isNull());

            QString rule;
            const auto shown = ModalAnswer::on<TeamDialog>([&](TeamDialog *page) {
                rule = page->findChild<QScrollArea *>()->findChild<QLabel *>("tip-text")->text();
                buttonOf(page, "确定")->click();
            });
            buttonOf(row, "公告")->click();
            QVERIFY(shown->answered());
            // The page's editor gives bare line feeds, which the notice page leaves as they are.
            QCOMPARE(rule, QString("<p style=\"line-height:26px;\">&lt;b&gt;欢迎&lt;/b&gt;\n第二行</p>"));

            // A wrong password is refused over the page, which takes the right one next.
            PasswordTyping typing({"nope", "pw1"}, &dialog);
            // Blocks while the two passwords are tried; the second is right, and the room is
            // entered.
            row->enterButton()->click();
            QVERIFY(QTest::qWaitFor([] { return appSetting()->team.inTeamMode; }, 10000));
            QCOMPARE(typing.refusals, QStringList({"房间密码错误"}));
            QCOMPARE(typing.titles, QStringList({"茶绘"}));
            QVERIFY(typing.pageUnderRefusal);
            QVERIFY(!typing.cancelled);
            QVERIFY(!dialog.isVisible());
            const setting::Team &team = appSetting()->team;
            QCOMPARE(team.roomId, roomId);
            QCOMPARE(team.ownerId, ownerId);
            // The notice was given with \r\n. The page's editor turned that into \n, and so it
            // came back from the server.
            QCOMPARE(team.notice, QString("<b>欢迎</b>\n第二行"));
            QVERIFY(team.imGroupId.startsWith("team-"));
            QCOMPARE(team.wsUrl,
                     QString("ws://%1/room/1/%2/%3").arg(m_service->roomAddress()).arg(roomId).arg(memberId));
            // The room was made with an hour to run, of which a little has passed.
            QVERIFY(QDateTime::currentDateTime().secsTo(team.endTime) > 3500);
        }

        // The member finds the room among the recently joined ones, and only there.
        resetTeam();
        {
            TeamRoomsDialog dialog;
            dialog.show();
            QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
            // The filter keeps every entry that contains the id. Exactly one may be left, the
            // marked one, so the page below did not list the room a second time.
            QCOMPARE(listing(dialog).split(' ').filter(QString::number(roomId)),
                     QStringList({QString::number(roomId) + "*"}));
            QCOMPARE(listing(dialog).split(' ').first(), QString::number(roomId) + "*");
        }

        // A third user finds the room full.
        QVERIFY(signIn(*m_service, "13600000623"));
        {
            // A row without a list around it is enough, as joining needs just the id and the type.
            RoomItem row;
            QJsonObject room = roomObject(roomId, 2);
            row.setData(rowOf(room, false));
            PasswordTyping typing({"pw1"});
            row.enterButton()->click();
            // The password is right this time, so it is the number of members that stops the third
            // user.
            QCOMPARE(typing.refusals, QStringList({"房间人数已满"}));
            QVERIFY(typing.cancelled);
            QVERIFY(!appSetting()->team.inTeamMode);
        }
        // The cases after this one expect the fake server again. The third account stays signed
        // in.
        appSetting()->runTime.roomBase = m_rooms.base();
    }

    void pagePictures()
    {
        const QString red = picture("picture.png", Qt::red);
        // Waits for the page to paint, then saves it. What is checked is that the file can be
        // written; the picture itself is meant for the eye.
        const auto snap = [](QWidget &page, const QString &name) {
            QTest::qWait(50);
            QVERIFY(page.grab().save(TestEnvironment::artifactPath(name)));
        };
        runPage([](TeamDialog &page) { return page.execCreateRoom(); },
                [&](TeamDialog &page) {
                    fillCreate(page, "夜谈", "欢迎大家一起来画画", true, "abc");
                    snap(page, "roomdialogs-create.png");
                });
        runPage([](TeamDialog &page) { return page.execReport(424245, "<b>小明</b>"); },
                [&](TeamDialog &page) {
                    fillReport(page, "诈骗信息", "他在房间里发广告");
                    QVERIFY(addImage(page, red));
                    snap(page, "roomdialogs-report.png");
                });
        runPage([](TeamDialog &page) { return page.execRule("<b>请文明画画</b>\r\n每人一层\r\n结束前保存"); },
                [&](TeamDialog &page) { snap(page, "roomdialogs-rule.png"); });
        runPage([](TeamDialog &page) { return page.execDisconnected(); },
                [&](TeamDialog &page) { snap(page, "roomdialogs-disconnected.png"); });
        runPage([](TeamDialog &page) { return page.execAnswerControl("<i>画师</i>"); },
                [&](TeamDialog &page) { snap(page, "roomdialogs-control.png"); });
    }

    void roomListPicture()
    {
        m_rooms.setAnswer([](const FakeRoomHttp::Request &request) {
            QJsonArray rooms;
            if (request.path == "/room/joinedRoom/list") {
                rooms.append(roomObject(101, 2, 5400));
            } else {
                // Has 100 hours and 125 seconds left, so its time has three digits for the hours,
                // about 100:02:05.
                QJsonObject hostile = roomObject(102, 1, 100 * 3600 + 125);
                hostile["name"] = "<b>夜色</b> & 晨光";
                hostile["nick"] = "<i>画师</i>";
                rooms.append(hostile);
                rooms.append(roomObject(103, 2, 600));
                // Already over, so its row shows zero.
                rooms.append(roomObject(104, 1, -10));
                QJsonObject full = roomObject(105, 1, 30);
                // Eight of eight members: a full room is still listed.
                full["joinedUserCount"] = 8;
                rooms.append(full);
            }
            return FakeRoomHttp::json({{"status", 0}, {"data", rooms}});
        });
        TeamRoomsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 10000));
        // The joined room comes first and is marked; the others keep the order of the server.
        QCOMPARE(listing(dialog), QString("101* 102 103 104 105"));
        QTest::qWait(50);
        QVERIFY(dialog.grab().save(TestEnvironment::artifactPath("roomdialogs-list.png")));
    }
};

// The class stands in this source file, so its moc output is included here, after the class is
// known.
MORVATELLE_TEST_MAIN(TestRoomDialogs)
#include "tst_roomdialogs.moc"
