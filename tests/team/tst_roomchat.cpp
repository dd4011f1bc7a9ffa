// The room chat: its link to the chat library beside the program, which relays through the loopback service, and the
// chat panel.

#include "team/Tim.h"
#include "team/UITeamTim.h"

#include "net/QyxApi.h"
#include "services/Setting.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebService.h"
#include "widgets/QyxMessageBox.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

/// What a Tim said, gathered on the GUI thread.
class Heard : public QObject
{
public:
    // Each connection has this object as its context, so the slots run on the thread that made it
    // and end when it is destroyed. Nothing emitted before the construction is recorded, so a test
    // that looks at early errors makes its Heard straight after the Tim, before the event loop
    // runs again. The Tim is only borrowed.
    explicit Heard(Tim *tim)
    {
        connect(tim, &Tim::timError, this, [this](const QString &text) { errors << text; });
        connect(tim, &Tim::sendError, this, [this](const QString &text) { sendErrors << text; });
        connect(tim, &Tim::sendSuccess, this, [this](const QString &text) { sent << text; });
        connect(tim, &Tim::newMessage, this, [this](const QByteArray &json) {
            // One signal can carry several messages. They are flattened here, so messages.size()
            // counts messages and not signals; JSON that does not parse adds nothing.
            for (const QJsonValue &message : QJsonDocument::fromJson(json).array())
                messages << message.toObject();
        });
    }

    QStringList errors;
    QStringList sendErrors;
    QStringList sent;
    QList<QJsonObject> messages;
};

// The group id that init() puts into the settings. Tests that seat an account in a room replace it
// with the id the service gave that room.
const QString Group = "room-chat-7";
const QString RoomPassword = "2468";

// Compares the whole path, and counts refused requests like accepted ones. The journal belongs to
// the WebService object, so a newly started service counts from zero again.
int countOf(WebService &service, const QString &path)
{
    int count = 0;
    for (const WebService::Request &request : service.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

/// Waits until the service has seen `count` group joins in all.
bool joinsSeen(WebService &service, int count)
{
    // The count is a total since the service started, so callers read it first and wait for one
    // more. Seeing the request says nothing about its outcome: a refused join counts too.
    return QTest::qWaitFor([&] { return countOf(service, "/im/join") >= count; }, 10000);
}

QString nickOf(const QString &phone)
{
    // The nick the tests expect of a new account: a fixed word and the last four digits of its
    // phone, so 13800000001 is shown as 用户0001.
    return "用户" + phone.right(4);
}

/// The text of the single text element of a received message.
QString textOf(const QJsonObject &message)
{
    // Reads the first element only. A missing field on the way turns into an empty value, so a
    // malformed message gives an empty string and the comparison fails instead of the test
    // crashing.
    return message.value("message_elem_array").toArray().at(0).toObject().value("text_elem_content").toString();
}

QString senderNickOf(const QJsonObject &message)
{
    return message.value("message_sender_profile").toObject().value("user_profile_nick_name").toString();
}

/// A message array as the library delivers it.
QByteArray messagesOf(const QJsonArray &messages)
{
    return QJsonDocument(messages).toJson();
}

// The type is 1 for a peer conversation, 2 for a group and 3 for a system conversation, as the
// rows of panelShowsOnlyTheRoomsMessages use them.
QJsonObject message(int type, const QString &conversation, const QString &nick, const QJsonArray &elements)
{
    return {{"message_conv_type", type},
            {"message_conv_id", conversation},
            {"message_sender_profile", QJsonObject{{"user_profile_nick_name", nick}}},
            {"message_elem_array", elements}};
}

QJsonObject textElement(const QString &text)
{
    return {{"elem_type", 0}, {"text_elem_content", text}};
}

// Borrowed pointers into a chat panel, valid as long as that panel lives. A part that was not
// found is null.
struct Panel
{
    QPlainTextEdit *view;
    QTextEdit *input;
    QPushButton *send;
    QPushButton *lock;
    QPushButton *newMessages;
};

Panel partsOf(UITeamTim &chat)
{
    // The order must match the fields of Panel. View and input are found by type alone, which
    // works because neither QPlainTextEdit nor QTextEdit derives from the other; the three buttons
    // need their object names.
    return {chat.findChild<QPlainTextEdit *>(), chat.findChild<QTextEdit *>(),
            chat.findChild<QPushButton *>("send-btn"), chat.findChild<QPushButton *>("btn-checkable"),
            chat.findChild<QPushButton *>("append-msg")};
}

/// Passes every connection through to the service and counts them: the chat library talks to the relay that its
/// signature names, which is this one when the dictionary was asked through it.
class CountingProxy : public QObject
{
public:
    explicit CountingProxy(quint16 target)
    {
        // Without a port argument the system picks a free one, which port() then tells.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this, target] {
            // Takes every waiting connection, since several can be queued by the time the slot
            // runs.
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                ++connections;
                // A child of the client socket, so deleting the client deletes its upstream half
                // as well.
                auto *upstream = new QTcpSocket(client);
                // Holds what the client sends before the upstream connection stands. It is shared
                // by the lambdas below and freed when the client socket is destroyed.
                auto *pending = new QByteArray;
                connect(client, &QObject::destroyed, [pending] { delete pending; });
                // Hands on the early bytes, in front of anything the client sends later; without
                // this the start of a quick request would be lost.
                connect(upstream, &QTcpSocket::connected, client, [upstream, pending] {
                    upstream->write(*pending);
                    pending->clear();
                });
                connect(client, &QTcpSocket::readyRead, upstream, [client, upstream, pending] {
                    if (upstream->state() == QAbstractSocket::ConnectedState)
                        upstream->write(client->readAll());
                    else
                        pending->append(client->readAll());
                });
                connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
                // The service ending its side ends the client's side too. disconnectFromHost()
                // first writes out what is still buffered, so the end of an answer gets through.
                connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
                connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
                    upstream->disconnectFromHost();
                    client->deleteLater();
                });
                // Comes after the connections above, so that no signal of the upstream socket can
                // be missed.
                upstream->connectToHost(QHostAddress::LocalHost, target);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    // Counts accepted connections, not requests: two requests on one kept connection would count
    // once.
    int connections = 0;

private:
    QTcpServer m_server;
};

} // namespace

class TestRoomChat : public QObject
{
    Q_OBJECT

    std::unique_ptr<WebService> m_service;
    QString m_phoneA;
    QString m_phoneB;
    // Goes on counting through all tests and data rows, as init() does not reset it, so a phone is
    // not used twice in one run.
    int m_nextPhone = 0;
    // Zero means that the test has no room yet; the next seatedNew() then creates one.
    int m_roomId = 0;
    QString m_group;

    /// A new account on the service, signed in here.
    QString signInNew()
    {
        // Pads the counter to four digits: the first account is 13800000001, the twelfth
        // 13800000012.
        const QString phone = QString("1380000%1").arg(++m_nextPhone, 4, 10, QChar('0'));
        // An empty string reports the failure, and callers have to check for it. On success the
        // settings hold the new account, replacing whoever was signed in before.
        if (!accountTesting::signIn(*m_service, phone))
            return QString();
        return phone;
    }

    /// Signs in again as the account of the phone, made by signInNew.
    static bool actAs(const QString &phone)
    {
        // The password has to be the one the account was made with. Only the settings change
        // hands: a Tim made earlier goes on under its own login.
        const accountTesting::Answer login = accountTesting::call([&](QyxApi *api, ApiCallback done, void *context) {
            api->phoneLogin(phone, "secret1", done, true, context);
        });
        if (!login.ok)
            return false;
        accountForm::storeLogin(login.reply);
        return !appSetting()->user.token.isEmpty();
    }

    /// A new account, signed in here, with a seat in the test's password room: the first one makes the room and
    /// owns it, and the room's chat group is the one the chats join.
    QString seatedNew()
    {
        const QString phone = signInNew();
        if (phone.isEmpty())
            return QString();
        // The first call in a test takes this branch and becomes the owner; later calls join the
        // same room with the same password. The caller stays signed in as the new member.
        if (m_roomId == 0) {
            const accountTesting::Answer created =
                accountTesting::call([](QyxApi *api, ApiCallback done, void *context) {
                    api->createRoom("chat", 6, RoomPassword, 3, "", done, true, context);
                });
            m_roomId = created.reply.value("data").toObject().value("roomId").toInt();
            m_group = created.reply.value("data").toObject().value("groupId").toString();
            // Has to be set before a Tim is made, because the Tim joins the group named in the
            // settings.
            appSetting()->team.imGroupId = m_group;
            // A refused creation leaves the id at 0 or the group empty, since missing JSON fields
            // convert to those values, and is reported as an empty phone.
            return m_roomId > 0 && !m_group.isEmpty() ? phone : QString();
        }
        const accountTesting::Answer joined =
            accountTesting::call([this](QyxApi *api, ApiCallback done, void *context) {
                api->joinRoom(m_roomId, RoomPassword, 3, done, true, context);
            });
        // Both are needed: the call must have gone through, and the service's own status must be
        // 0.
        return joined.ok && joined.reply.value("status").toInt() == 0 ? phone : QString();
    }

    /// Two chats of new members of the room, joined and listened to.
    struct TwoChats
    {
        // Members are destroyed in reverse order, so the listeners go before the chats they listen
        // to.
        std::unique_ptr<Tim> a;
        std::unique_ptr<Tim> b;
        std::unique_ptr<Heard> heardA;
        std::unique_ptr<Heard> heardB;
    };

    bool joinTwo(TwoChats *chats)
    {
        // After the second call the settings belong to b's account, while a keeps the login it was
        // made with. That is how two users can chat within one process.
        chats->a = joinedTim(&m_phoneA);
        // The second account is not even made when the first chat failed, and a null b then stands
        // for either failure.
        chats->b = chats->a ? joinedTim(&m_phoneB) : nullptr;
        if (!chats->b)
            return false;
        chats->heardA = std::make_unique<Heard>(chats->a.get());
        chats->heardB = std::make_unique<Heard>(chats->b.get());
        return true;
    }

    /// Seats a new account in the room and makes its Tim, which has joined the group when this returns.
    std::unique_ptr<Tim> joinedTim(QString *phone)
    {
        *phone = seatedNew();
        // Read before the Tim exists, so that its own join is the next one. For the second chat of
        // a test this is 1, and the wait below is for 2.
        const int joins = countOf(*m_service, "/im/join");
        auto tim = std::make_unique<Tim>();
        // The wait also runs the event loop, which the Tim needs to log in and join.
        if (phone->isEmpty() || !joinsSeen(*m_service, joins + 1))
            return nullptr;
        return tim;
    }

private slots:
    void init()
    {
        // Every test and every data row gets a service of its own, so journal counts start at zero
        // and rooms of earlier tests are gone.
        m_service = accountTesting::serviceForSettings();
        QVERIFY(m_service);
        m_roomId = 0;
        m_group.clear();
        appSetting()->team.imGroupId = Group;
        appSetting()->runTime.imAppId = 0;
    }

    void cleanup()
    {
        accountTesting::signOut();
        m_service.reset();
    }

    void twoUsersChatInOneGroup()
    {
        TwoChats chats;
        QVERIFY(joinTwo(&chats));

        chats.a->sendText("你好，乙");
        // Checked without waiting: the success signal has to come from within sendText(). A
        // refusal by the relay arrives later, as a sendError.
        QCOMPARE(chats.heardA->sent, QStringList{"你好，乙"});
        QTRY_COMPARE_WITH_TIMEOUT(chats.heardB->messages.size(), 1, 10000);
        const QJsonObject received = chats.heardB->messages.first();
        QCOMPARE(textOf(received), "你好，乙");
        QCOMPARE(senderNickOf(received), nickOf(m_phoneA));
        QCOMPARE(received.value("message_conv_type").toInt(), 2);
        QCOMPARE(received.value("message_conv_id").toString(), m_group);

        // Sent back to back, without waiting for the first, to show that the order is kept on the
        // way to the other chat.
        chats.b->sendText("first");
        chats.b->sendText("second");
        QTRY_COMPARE_WITH_TIMEOUT(chats.heardA->messages.size(), 2, 10000);
        QCOMPARE(textOf(chats.heardA->messages.at(0)), "first");
        QCOMPARE(textOf(chats.heardA->messages.at(1)), "second");
        QCOMPARE(senderNickOf(chats.heardA->messages.at(0)), nickOf(m_phoneB));
        // Nobody hears their own messages back, and nothing failed.
        QCOMPARE(chats.heardB->messages.size(), 1);
        QVERIFY(chats.heardA->errors.isEmpty() && chats.heardB->errors.isEmpty());
        QVERIFY(chats.heardA->sendErrors.isEmpty() && chats.heardB->sendErrors.isEmpty());

        // The signature and the session key stay out of the service's journal; a wait for messages names only
        // where it goes on from.
        for (const WebService::Request &request : m_service->requests()) {
            if (request.path.startsWith("/im/"))
                QVERIFY2(request.keys() == (request.path == "/im/poll" ? QStringList{"cursor"} : QStringList()),
                         qPrintable(request.path));
        }
        // Searches the raw text of the log, so a logged name such as user_sig or tim.signature is
        // caught as well.
        QVERIFY(!m_service->log().contains("sig"));
        QVERIFY(!m_service->log().contains("session"));
    }

    void joiningTheGroupAgainIsSilent()
    {
        std::unique_ptr<Tim> a = joinedTim(&m_phoneA);
        QVERIFY(a);
        // A second chat of the same user is in the group already.
        auto again = std::make_unique<Tim>();
        Heard heardAgain(again.get());
        // The two joins are that of a and that of the second chat, which has the same user because
        // the settings have not changed in between.
        QVERIFY(joinsSeen(*m_service, 2));
        std::unique_ptr<Tim> b = joinedTim(&m_phoneB);
        QVERIFY(b);
        b->sendText("hello");
        // The join's outcome came before the message, on the same thread.
        QTRY_COMPARE_WITH_TIMEOUT(heardAgain.messages.size(), 1, 10000);
        QVERIFY(heardAgain.errors.isEmpty());
    }

    void logsInWithTheFirstSignatureTaken()
    {
        // Only members of the room may join its group, so the account needs a seat and not just a
        // login.
        QVERIFY(!seatedNew().isEmpty());
        const QJsonValue signature = accountTesting::call([](QyxApi *api, ApiCallback done, void *context) {
                                         api->getDictionaryForIm(done, true, context);
                                     })
                                         .reply.value("data")
                                         .toArray()
                                         .at(0)
                                         .toObject()
                                         .value("values");
        QVERIFY(!signature.toString().isEmpty());
        // A dictionary whose first signature the library refuses (it is empty), then the right one.
        const QJsonObject entries{{"status", 1},
                                  {"msg", "ok"},
                                  {"data", QJsonArray{QJsonObject{{"key", "tim.signature"}, {"values", ""}},
                                                      QJsonObject{{"key", "tim.signature"}, {"values", signature}}}}};
        const QByteArray body = QJsonDocument(entries).toJson(QJsonDocument::Compact);
        QTcpServer dictionary;
        QVERIFY(dictionary.listen(QHostAddress::LocalHost));
        // Answers every request with the same body, whatever was asked.
        connect(&dictionary, &QTcpServer::newConnection, &dictionary, [&] {
            QTcpSocket *socket = dictionary.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, body] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                // The length and the closing of the connection both tell the client where the
                // answer ends.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                              "Content-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        });
        // Only the dictionary is moved. The login and the join still reach m_service, because the
        // relay's address comes with the signature.
        appSetting()->runTime.apiBase = QString("http://127.0.0.1:%1/index.php").arg(dictionary.serverPort());

        Tim tim;
        Heard heard(&tim);
        QVERIFY(joinsSeen(*m_service, 1));
        // One login for two signatures: the empty one was refused before it cost a request.
        QCOMPARE(countOf(*m_service, "/im/login"), 1);
        // The relay took the second signature: the login succeeded, so the group was joined.
        QVERIFY(heard.errors.isEmpty());
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        // The dictionary of nobody holds no signature.
        QTest::newRow("not signed in") << "signed out"
                                       << "登录群聊失败！";
        // The relay refuses the login: the login has failed, so the group cannot be joined.
        QTest::newRow("other application") << "application"
                                           << "加入群聊失败！";
        QTest::newRow("no group") << "no group"
                                  << "加入群聊失败！";
    }

    void failuresAreReported()
    {
        QFETCH(QString, how);
        QFETCH(QString, error);
        // The settings have to be complete before the Tim is made below, since it reads user,
        // application and group from them.
        if (how != "signed out")
            QVERIFY(!signInNew().isEmpty());
        if (how == "application")
            appSetting()->runTime.imAppId = 1400000001;
        if (how == "no group")
            appSetting()->team.imGroupId.clear();
        Tim tim;
        Heard heard(&tim);
        // Compares the whole list, so a second error next to the expected one does not match.
        QTRY_COMPARE_WITH_TIMEOUT(heard.errors, QStringList{error}, 10000);
    }

    void onlyTheRoomsMembersChat_data()
    {
        QTest::addColumn<QString>("who");
        QTest::newRow("member") << "member";
        // Signed in and knowing the group id, which the room search gives everybody, but without a seat.
        QTest::newRow("stranger") << "stranger";
        QTest::newRow("kicked member") << "kicked";
    }

    void onlyTheRoomsMembersChat()
    {
        // The owner and the staying member are the yardstick: what the staying member hears shows
        // what the relay passed on, and the third account is tried against it as member, stranger
        // or kicked member.
        QFETCH(QString, who);
        // The owner's password room, and a member who stays.
        std::unique_ptr<Tim> owner = joinedTim(&m_phoneA);
        QVERIFY(owner);
        QString stayingPhone;
        std::unique_ptr<Tim> staying = joinedTim(&stayingPhone);
        QVERIFY(staying);
        Heard heardStaying(staying.get());

        // A stranger is signed in but takes no seat. The group id is in the settings all the same,
        // as the owner's seatedNew() put it there.
        const QString phone = who == "stranger" ? signInNew() : seatedNew();
        QVERIFY(!phone.isEmpty());
        // Kept now, because actAs() below replaces the signed-in user with the owner.
        const int userId = appSetting()->user.id;
        const int joins = countOf(*m_service, "/im/join");
        auto tim = std::make_unique<Tim>();
        Heard heard(tim.get());
        // The stranger's join is counted here too; it is refused only in the answer.
        QVERIFY(joinsSeen(*m_service, joins + 1));
        if (who == "stranger")
            QTRY_COMPARE_WITH_TIMEOUT(heard.errors, QStringList{"加入群聊失败！"}, 10000);

        owner->sendText("one");
        QTRY_COMPARE_WITH_TIMEOUT(heardStaying.messages.size(), 1, 10000);
        if (who == "kicked") {
            // The member has to hear "one" before being kicked, so that the count of 1 at the end
            // means this message and no later one.
            QTRY_COMPARE_WITH_TIMEOUT(heard.messages.size(), 1, 10000);
            // The kick is made in the owner's name. The kicked chat itself is not touched and
            // still has its session, so it is the relay that has to refuse it.
            QVERIFY(actAs(m_phoneA));
            const accountTesting::Answer kicked =
                accountTesting::call([this, userId](QyxApi *api, ApiCallback done, void *context) {
                    api->kickMember(m_roomId, userId, done, true, context);
                });
            QCOMPARE(kicked.reply.value("status").toInt(), 0);
            // Said after the kick. The staying member hears it, and the final count shows that the
            // kicked one did not.
            owner->sendText("two");
            QTRY_COMPARE_WITH_TIMEOUT(heardStaying.messages.size(), 2, 10000);
        }

        tim->sendText("from " + who);
        if (who == "member") {
            // The staying member has "one" and "from member", while the sender has only "one",
            // since nobody gets their own messages back.
            QTRY_COMPARE_WITH_TIMEOUT(heardStaying.messages.size(), 2, 10000);
            QCOMPARE(textOf(heardStaying.messages.last()), "from member");
            QTRY_COMPARE_WITH_TIMEOUT(heard.messages.size(), 1, 10000);
            QVERIFY(heard.errors.isEmpty() && heard.sendErrors.isEmpty());
            return;
        }
        // The relay refuses the post, and what the room said after the seat was lost never reached the user.
        QTRY_COMPARE_WITH_TIMEOUT(heard.sendErrors, QStringList{"发送消息失败！"}, 10000);
        // A marker: messages arrive in order, so once this one is the last, a wrongly relayed post
        // would already be in the list. The staying member then has "one", "three" for a stranger,
        // and "one", "two", "three" for a kicked member.
        owner->sendText("three");
        QTRY_VERIFY_WITH_TIMEOUT(!heardStaying.messages.isEmpty() && textOf(heardStaying.messages.last()) == "three",
                                 10000);
        QCOMPARE(heard.messages.size(), who == "kicked" ? 1 : 0);
        for (const QJsonObject &message : heardStaying.messages)
            QVERIFY(textOf(message) != "from " + who);
    }

    void anIdleChatWaitsInOneRequest()
    {
        // This chat and the seat below are made before the proxy, so that only the traffic of chat
        // a is counted there.
        std::unique_ptr<Tim> b = joinedTim(&m_phoneB);
        QVERIFY(b);
        QVERIFY(!seatedNew().isEmpty());
        CountingProxy proxy(quint16(QUrl(m_service->base()).port()));
        QVERIFY(proxy.port() > 0);
        const QString apiBase = appSetting()->runTime.apiBase;
        // The dictionary is asked through the proxy, so the signature names the proxy as the
        // relay, and the later requests of a pass through it too.
        appSetting()->runTime.apiBase = QString("http://127.0.0.1:%1/index.php").arg(proxy.port());
        const int joins = countOf(*m_service, "/im/join");
        Tim a;
        Heard heardA(&a);
        QVERIFY(joinsSeen(*m_service, joins + 1));
        // Can be put back once a has joined: a keeps the relay address that came with its
        // signature.
        appSetting()->runTime.apiBase = apiBase;
        // The dictionary, the login and the join lie behind this point.
        QVERIFY(proxy.connections >= 3);

        // Three seconds of quiet cost at most the wait that was open and the one after it.
        const int before = proxy.connections;
        const int pollsBefore = countOf(*m_service, "/im/poll");
        QTest::qWait(3000);
        QVERIFY2(proxy.connections - before <= 1, qPrintable(QString::number(proxy.connections - before)));
        // The journal counts the waits of both chats, b's included, where the proxy saw only those
        // of a.
        QVERIFY(countOf(*m_service, "/im/poll") - pollsBefore <= 1);
        // The journal shows the waits too, now that they are rare.
        QVERIFY(countOf(*m_service, "/im/poll") >= 1);

        // A message still comes while the chat waits, and ends that wait.
        b->sendText("still there?");
        QTRY_COMPARE_WITH_TIMEOUT(heardA.messages.size(), 1, 10000);
        QCOMPARE(textOf(heardA.messages.first()), "still there?");
        // The post itself goes from b straight to the service and does not count here; what adds
        // up is a's waits, before and after the message.
        QVERIFY(proxy.connections - before <= 3);
        QVERIFY(heardA.errors.isEmpty());
    }

    void chatGoesOnAfterTheServiceRestarts()
    {
        // A service of the test's own, with its database where the next one finds it.
        static QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString database = folder.filePath("service.sqlite");
        m_service = std::make_unique<WebService>(QString(), QString(), QStringList{"--db", database});
        QVERIFY(m_service->isRunning());
        // The accounts and chats below are made from the settings, so these must point at the new
        // service first.
        m_service->useForSettings();
        TwoChats chats;
        QVERIFY(joinTwo(&chats));
        chats.a->sendText("before");
        QTRY_COMPARE_WITH_TIMEOUT(chats.heardB->messages.size(), 1, 10000);

        // Whoever holds the signing secret could sign for anybody: it is kept where only the service's user reads it.
        const QFileInfo secret(folder.filePath("chat-relay.key"));
        QVERIFY(secret.exists());
        // Masks out reading and writing by the owner; nothing may remain. Permissions of 0600
        // leave an empty set, while 0644 would leave reading by group and others and fail.
        QCOMPARE(secret.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                          | QFileDevice::WriteUser),
                 QFileDevice::Permissions());

        // The service goes down and comes up again at the same address.
        const QString base = m_service->base();
        // Stopped before the next one is made. Assigning the new service directly would start it
        // while the old one still held the port and the database.
        m_service.reset();
        m_service = std::make_unique<WebService>(
            QString(), QString(),
            QStringList{"--db", database, "--port", QString::number(QUrl(base).port())});
        QVERIFY(m_service->isRunning());
        QCOMPARE(m_service->base(), base);

        // Both chats go on with the logins and groups they had, in both directions.
        chats.a->sendText("after");
        QTRY_COMPARE_WITH_TIMEOUT(chats.heardB->messages.size(), 2, 10000);
        QCOMPARE(textOf(chats.heardB->messages.last()), "after");
        chats.b->sendText("welcome back");
        QTRY_COMPARE_WITH_TIMEOUT(chats.heardA->messages.size(), 1, 10000);
        QCOMPARE(textOf(chats.heardA->messages.first()), "welcome back");
        QVERIFY(chats.heardA->sendErrors.isEmpty() && chats.heardB->sendErrors.isEmpty());
        // The journal of the restarted service starts empty, so zero means that neither chat
        // logged in or joined again: the sessions and memberships outlived the restart.
        QCOMPARE(countOf(*m_service, "/im/login"), 0);
        QCOMPARE(countOf(*m_service, "/im/join"), 0);
    }

    void relayRefusesForgedLogins_data()
    {
        QTest::addColumn<QString>("forgery");
        QTest::addColumn<int>("code");
        QTest::newRow("the right one") << "" << 0;
        QTest::newRow("changed signature") << "changed" << 70003;
        QTest::newRow("another user's signature") << "other user" << 70003;
        QTest::newRow("other application") << "application" << 70005;
        QTest::newRow("no signature") << "none" << 70003;
        QTest::newRow("no session") << "no session" << 70009;
    }

    void relayRefusesForgedLogins()
    {
        QFETCH(QString, forgery);
        QFETCH(int, code);
        // The dictionary of nobody holds no signature.
        const auto dictionary = [] {
            return accountTesting::call(
                [](QyxApi *api, ApiCallback done, void *context) { api->getDictionaryForIm(done, true, context); });
        };
        // Without a login the data is an empty object, while a signed-in user gets an array with
        // one entry.
        QCOMPARE(dictionary().reply.value("data"), QJsonValue(QJsonObject()));
        QVERIFY(!signInNew().isEmpty());
        // Has to be read before the second account signs in and replaces the first in the
        // settings.
        const QString ownId = QString::number(appSetting()->user.id);
        const QJsonArray own = dictionary().reply.value("data").toArray();
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.at(0).toObject().value("key").toString(), "tim.signature");
        QVERIFY(!signInNew().isEmpty());
        const QJsonArray other = dictionary().reply.value("data").toArray();

        QString signature = own.at(0).toObject().value("values").toString();
        // Swaps the last character for one that surely differs, '0' becoming '1' and anything else
        // '0', and keeps the length, so that only the content is wrong.
        if (forgery == "changed")
            signature[signature.size() - 1] = signature.endsWith('0') ? '1' : '0';
        if (forgery == "other user")
            signature = other.at(0).toObject().value("values").toString();
        if (forgery == "none")
            signature.clear();
        // The user id is the first account's in every row, so the other user's signature is
        // genuine but does not match it. The application id "0" is the value init() sets.
        const QJsonObject login{
            {"app_id", forgery == "application" ? "5" : "0"}, {"user_id", ownId}, {"user_sig", signature}};
        QNetworkAccessManager manager;
        const auto post = [&](const QString &path, const QJsonObject &body, const QByteArray &session) {
            QNetworkRequest request(QUrl(m_service->base() + path));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            if (!session.isEmpty())
                request.setRawHeader("X-Im-Session", session);
            QNetworkReply *reply = manager.post(request, QJsonDocument(body).toJson());
            // Waiting this way keeps the event loop running, without which the reply would not
            // arrive.
            if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
                qWarning("The relay did not answer");
            // Only marks the reply for deletion, which happens when control is back in the event
            // loop, so it can still be read in the next line.
            reply->deleteLater();
            return QJsonDocument::fromJson(reply->readAll()).object();
        };
        // This row skips the login and posts with a made-up session key.
        if (forgery == "no session") {
            const QJsonObject sent =
                post("/im/send", {{"group_id", Group}, {"message", QJsonObject()}}, "0123456789abcdef");
            QCOMPARE(sent.value("code").toInt(), code);
            return;
        }
        const QJsonObject answer = post("/im/login", login, QByteArray());
        QCOMPARE(answer.value("code").toInt(), code);
        // A session is given exactly when the code is 0. This also catches a missing answer, whose
        // code would read as 0 too but which has no session.
        QCOMPARE(answer.value("session").toString().isEmpty(), code != 0);
    }

    void panelShowsWelcomeAndSends_data()
    {
        // 0 stands for a click on the send button; any other value is the Qt key to press in the
        // input.
        QTest::addColumn<int>("how");
        QTest::newRow("button") << 0;
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter with Shift") << int(Qt::Key_Enter);
    }

    void panelShowsWelcomeAndSends()
    {
        QFETCH(int, how);
        std::unique_ptr<Tim> b = joinedTim(&m_phoneB);
        QVERIFY(b);
        Heard heardB(b.get());
        m_phoneA = seatedNew();
        QVERIFY(!m_phoneA.isEmpty());
        UITeamTim chat;
        chat.resize(300, 480);
        chat.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat));
        // One join is that of b, the other comes from the chat within the panel.
        QVERIFY(joinsSeen(*m_service, 2));
        const Panel panel = partsOf(chat);
        QVERIFY(panel.view && panel.input && panel.send && panel.lock && panel.newMessages);
        QVERIFY(panel.view->isReadOnly());
        QVERIFY(panel.view->toPlainText().contains("欢迎来到茶绘！"));
        QVERIFY(panel.newMessages->isHidden());

        // An empty input sends nothing.
        const auto press = [&] {
            if (how == 0)
                QTest::mouseClick(panel.send, Qt::LeftButton);
            else
                QTest::keyClick(panel.input, Qt::Key(how), how == Qt::Key_Enter ? Qt::ShiftModifier : Qt::NoModifier);
        };
        // The input is still empty. If this press sent something, or left a line break behind, the
        // single message compared below would not be exactly "well done".
        press();
        panel.input->setFocus();
        QTest::keyClicks(panel.input, "well done");
        press();
        QTRY_COMPARE_WITH_TIMEOUT(heardB.messages.size(), 1, 10000);
        QCOMPARE(textOf(heardB.messages.first()), "well done");
        // The panel adds the sent line itself, as the relay does not send it back.
        QVERIFY(panel.view->toPlainText().endsWith(nickOf(m_phoneA) + "：well done"));
        QVERIFY(panel.input->toPlainText().isEmpty());
    }

    void panelLocksAndAppendsInOrder_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("new messages button") << true;
        QTest::newRow("unlock") << false;
    }

    void panelLocksAndAppendsInOrder()
    {
        QFETCH(bool, byButton);
        std::unique_ptr<Tim> b = joinedTim(&m_phoneB);
        QVERIFY(b);
        QVERIFY(!seatedNew().isEmpty());
        UITeamTim chat;
        chat.resize(300, 480);
        chat.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat));
        QVERIFY(joinsSeen(*m_service, 2));
        const Panel panel = partsOf(chat);
        QTest::mouseClick(panel.lock, Qt::LeftButton);
        QVERIFY(panel.lock->isChecked());
        // Taken after locking, so it holds everything that may be in the view until the panel is
        // unlocked.
        const QString before = panel.view->toPlainText();

        b->sendText("一");
        b->sendText("二");
        b->sendText("三");
        // While locked, the messages are held back and only counted on the button.
        QTRY_COMPARE_WITH_TIMEOUT(panel.newMessages->text(), "3条新消息", 10000);
        QVERIFY(panel.newMessages->isVisible());
        QCOMPARE(panel.view->toPlainText(), before);

        // Both ways must lead to the same state: unlocked, the button gone, and the held lines
        // added.
        QTest::mouseClick(byButton ? panel.newMessages : panel.lock, Qt::LeftButton);
        QVERIFY(!panel.lock->isChecked());
        QVERIFY(panel.newMessages->isHidden());
        const QString nick = nickOf(m_phoneB);
        // The held lines follow in the order they came, each on a line of its own and with its
        // sender.
        QCOMPARE(panel.view->toPlainText(), before + "\n" + nick + "：一\n" + nick + "：二\n" + nick + "：三");

        // Unlocked, lines go straight into the view.
        b->sendText("四");
        QTRY_VERIFY_WITH_TIMEOUT(panel.view->toPlainText().endsWith(nick + "：四"), 10000);
        QVERIFY(panel.newMessages->isHidden());
    }

    void markupArrivesAsText()
    {
        std::unique_ptr<Tim> b = joinedTim(&m_phoneB);
        QVERIFY(b);
        QVERIFY(!seatedNew().isEmpty());
        UITeamTim chat;
        chat.resize(300, 480);
        QVERIFY(joinsSeen(*m_service, 2));
        const Panel panel = partsOf(chat);

        const QString hostile = "<a href=\"file:///etc\">点我</a><img src=x onerror=alert(1)>";
        b->sendText(hostile);
        // Read as HTML, the link would shrink to its label and the image would vanish from the
        // plain text, so finding the whole string shows that it was kept as text.
        QTRY_VERIFY_WITH_TIMEOUT(panel.view->toPlainText().endsWith(hostile), 10000);
        // A nick with markup, and a group report, are shown as they read.
        chat.onTimNewMessage(
            messagesOf({message(2, m_group, "<b>坏人</b>", {textElement("<i>x</i>")}),
                        message(2, m_group, "",
                                {QJsonObject{{"elem_type", 8},
                                             {"group_report_elem_group_id", m_group},
                                             {"group_report_elem_user_data", "<u>房主</u>关闭了房间"}}})}));
        QVERIFY(panel.view->toPlainText().endsWith("<b>坏人</b>：<i>x</i>\n<u>房主</u>关闭了房间"));
        // toHtml() writes a literal "<" as an entity, so one of these tags in the output would
        // mean that markup had been interpreted.
        const QString html = panel.view->document()->toHtml();
        for (const char *tag : {"<img", "<b>", "<i>", "<u>", "href=\"file"})
            QVERIFY2(!html.contains(tag), tag);
    }

    void panelShowsOnlyTheRoomsMessages_data()
    {
        QTest::addColumn<QByteArray>("messages");
        QTest::addColumn<QString>("shown");
        // Data functions run before init(), so the rows are built from the constant and not from
        // m_group; init() then makes it the panel's group.
        const QJsonObject report{{"elem_type", 8},
                                 {"group_report_elem_group_id", Group},
                                 {"group_report_elem_user_data", "房间将在5分钟后结束"}};
        QJsonObject otherReport = report;
        otherReport.insert("group_report_elem_group_id", "room-chat-other");
        // Kinds of element the panel does not show. In the row with mixed elements they leave
        // neither a line nor a gap.
        const QJsonObject sound{{"elem_type", 2}};
        const QJsonObject face{{"elem_type", 6}};
        QTest::newRow("text of the room") << messagesOf({message(2, Group, "小明", {textElement("hi")})}) << "小明：hi";
        QTest::newRow("another group") << messagesOf({message(2, "room-chat-other", "小明", {textElement("hi")})})
                                       << "";
        QTest::newRow("peer conversation") << messagesOf({message(1, Group, "小明", {textElement("hi")})}) << "";
        // Shown although its conversation id is empty: the group is not compared for this type.
        QTest::newRow("system conversation")
            << messagesOf({message(3, "", "系统", {textElement("维护通知")})}) << "系统：维护通知";
        // A report between two texts stands on its own line, and the text after it names the
        // sender again.
        QTest::newRow("elements in order")
            << messagesOf({message(2, Group, "小明", {textElement("a"), sound, face, report, textElement("b")})})
            << "小明：a\n房间将在5分钟后结束\n小明：b";
        QTest::newRow("report of another group") << messagesOf({message(2, Group, "小明", {otherReport})}) << "";
        QTest::newRow("no sender profile")
            << messagesOf({QJsonObject{{"message_conv_type", 2},
                                       {"message_conv_id", Group},
                                       {"message_elem_array", QJsonArray{textElement("hi")}}}})
            << "：hi";
        // Cut off in the middle of an object, so that parsing fails.
        QTest::newRow("not JSON") << QByteArray("[{\"message_conv_type\":2,") << "";
        // Valid JSON, and a message that would be shown if it stood in an array.
        QTest::newRow("not an array") << QJsonDocument(message(2, Group, "小明", {textElement("hi")})).toJson() << "";
    }

    void panelShowsOnlyTheRoomsMessages()
    {
        QFETCH(QByteArray, messages);
        QFETCH(QString, shown);
        UITeamTim chat;
        const Panel panel = partsOf(chat);
        const QString welcome = panel.view->toPlainText();
        // Called directly and checked at once, so the test needs neither an account nor a joined
        // group.
        chat.onTimNewMessage(messages);
        // An empty expectation means that the view is unchanged, without even an empty line added.
        QCOMPARE(panel.view->toPlainText(), shown.isEmpty() ? welcome : welcome + "\n" + shown);
    }

    void nickIsInItsColour()
    {
        UITeamTim chat;
        chat.onTimNewMessage(messagesOf({message(2, Group, "小明", {textElement("hi")})}));
        const QString html = partsOf(chat).view->document()->toHtml();
        // The colour covers the nick and the colon but ends before the text. Case is ignored, as
        // only the colour matters and not how its hex digits are written.
        QVERIFY2(html.contains(
                     QRegularExpression("color:#6b84ac;\">小明：</span>", QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(html));
    }

    void loginFailureShowsABox()
    {
        // Nobody is signed in: the chat cannot log in, and says so.
        auto answer = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) { box->accept(); });
        UITeamTim chat;
        QTRY_VERIFY_WITH_TIMEOUT(answer->answered(), 10000);
        QCOMPARE(answer->text(), "登录群聊失败！");
    }

    void applicationIdIsKeptWithTheSettings()
    {
        setting::RunTime &runTime = appSetting()->runTime;
        // Beyond what a JSON number holds exactly.
        runTime.imAppId = 18446744073709551557ULL;
        const QJsonObject saved = runTime.toJson();
        // Cleared so that the comparison can only succeed through fromJson().
        runTime.imAppId = 0;
        runTime.fromJson(saved);
        QCOMPARE(runTime.imAppId, 18446744073709551557ULL);
        // A damaged value leaves the setting as it was.
        runTime.fromJson({{"imAppId", "-3"}});
        QCOMPARE(runTime.imAppId, 18446744073709551557ULL);
    }

    // Brings the states of the panel into one picture: a received line, an own line, the lock with
    // two held messages, and unsent text with markup in the input.
    void screenshot()
    {
        std::unique_ptr<Tim> b = joinedTim(&m_phoneB);
        QVERIFY(b);
        QVERIFY(!seatedNew().isEmpty());
        UITeamTim chat;
        chat.setStyleSheet("UITeamTim { background: #FFFFFF; }");
        chat.resize(280, 460);
        chat.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat));
        QVERIFY(joinsSeen(*m_service, 2));
        const Panel panel = partsOf(chat);
        b->sendText("大家好，今天画什么？");
        QTRY_VERIFY_WITH_TIMEOUT(panel.view->toPlainText().endsWith("今天画什么？"), 10000);
        panel.input->setPlainText("画一片海吧");
        QTest::mouseClick(panel.send, Qt::LeftButton);
        // The input is emptied by sending, so this makes sure the own line is through before the
        // panel is locked.
        QTRY_VERIFY(panel.input->toPlainText().isEmpty());
        QTest::mouseClick(panel.lock, Qt::LeftButton);
        b->sendText("好的");
        b->sendText("我画天空");
        QTRY_COMPARE_WITH_TIMEOUT(panel.newMessages->text(), "2条新消息", 10000);
        panel.input->setPlainText("<b>不是粗体</b>");
        const QString path = TestEnvironment::artifactPath("roomchat-panel.png");
        QVERIFY(chat.grab().save(path));
        qInfo("Chat panel: %s", qPrintable(path));
    }
};

// The test class is declared in a source file, so its generated moc code has to be included below,
// after the class definition it needs.
MORVATELLE_TEST_MAIN(TestRoomChat)
#include "tst_roomchat.moc"
