// One member of a painting room, as a test drives it from outside: it signs in to the loopback web service, creates
// or joins a room over the web API and enters it through the work area, as the room list does. Then it obeys one
// command per line on its standard input and answers on its standard output, one line each:
//   "paint <n> <seed>"   n strokes through the canvas's input, the same for the same seed      -> "painted <n>"
//   "wait-quiet <ms> [<longest ms>]"  until the room was silent for ms and nothing waits to be sent or applied, at most
//                        the longest time (ten minutes unless given)                          -> "quiet" | "noisy"
//   "detail"             -> "detail <the kinds of the actions in effect, list by list>"
//   "dump"               -> "dump <sha256 of every member's layers> actions=<n> sync=<syncPos> layers=<count>
//                        strokes=<n> ... users=<userId:key:nick of each member introduced, by id>"
//   "drop"               the room's connection is cut; the client reconnects as the disconnection page's
//                        "reconnect" does                                                       -> "dropped"
//   "lose-next-frame"    the next frame the canvas sends is lost, and the connection breaks right after; the client
//                        reconnects as for "drop"                                                -> "losing"
//   "wait-sent"          until every own action went out on the connection (answered or not)    -> "sent" | "unsent"
//   "cut [lose]"         the room's connection is cut (with "lose": as "lose-next-frame" does, once the next frame
//                        went); the disconnection page then stays open, as for a user who has not chosen yet, until
//                        "reconnect"                                          -> "cut", then "disconnected" once shown
//   "reconnect"          the open disconnection page is answered "reconnect"          -> "reconnecting", then
//                        "reconnected" once the connection is up again
//   "shot <path>"        a picture of the window                                                 -> "shot <path>"
//   "apply <floor>" / "deal <applyId> <0|1>" / "release <floor>" / "kick <userId>" / "owner <userId>"
//                        the room's web calls                                          -> "answer <name> <status>"
//   "quit"
// Unprompted lines: "user <id>", "room <id>" (after creating), "live <syncPos>" once the history is in, and
// "signal <name> <details>" for what the room's message handler tells the room's panel.
// Command line: --service <http base> --phone <phone> --password <password> (--create <seats> | --join <roomId>).
#include "app/QyxApplication.h"
#include "app/QyxWorkArea.h"
#include "app/QyxWorkBook.h"
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/ReplayManager.h"
#include "engine/canvas/RoomRecords.h"
#include "engine/history/HistoryEntry.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/ActionPacking.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "net/AccountForm.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "team/TeaPaintHelper.h"
#include "tests/support/ApiAnswer.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestEnvironment.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr int WaitMs = 20000;

/// The next frame the canvas sends is lost on the wire, and the connection breaks right after.
bool &loseNextFrame()
{
    static bool lose = false;
    return lose;
}

/// The disconnection page as the user meets it: shown until the user answers, the program going on meanwhile.
struct DisconnectionPage
{
    /// The next disconnection waits for "reconnect" instead of reconnecting at once.
    bool waitForAnswer = false;
    bool shown = false;
    bool answered = false;
};

DisconnectionPage &disconnectionPage()
{
    static DisconnectionPage page;
    return page;
}

void say(const QString &line)
{
    std::fputs(qPrintable(line + '\n'), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString &why)
{
    say("error " + why);
    std::fflush(stdout);
    ::_exit(2);
}

using Answer = ApiAnswer;

Answer call(const ApiSend &send)
{
    const Answer answer = callApi(send, WaitMs);
    if (!answer.done)
        fail("the service did not answer");
    return answer;
}

class RoomClient : public QObject
{
public:
    QyxWorkBook *book() const { return appWorkArea()->teamWorkBook(); }
    CoreFunctionWidget *canvas() const { return book() ? book()->work()->canvas() : nullptr; }
    QWebSocket *socket() const { return book() ? book()->findChild<QWebSocket *>() : nullptr; }

    void enter(const QString &wsUrl, int roomId, int ownerId)
    {
        setting::Team &team = appSetting()->team;
        team.roomId = roomId;
        team.ownerId = ownerId;
        team.wsUrl = wsUrl;
        team.endTime = QDateTime::currentDateTime().addSecs(3600);
        team.enter();
        if (!QTest::qWaitFor([this] { return canvas() && canvas()->roomData() && canvas()->historyReady(); }, WaitMs))
            fail("the room did not become live");
        watch();
        int floor = -1;
        for (const RoomMember *member : canvas()->roomData()->members)
            if (member->memberId == appSetting()->user.id)
                floor = member->layerId;
        say(QString("live %1 floor=%2 key=%3").arg(canvas()->syncPos()).arg(floor).arg(canvas()->ownKey()));
    }

    void onLine(const QString &line)
    {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            return;
        const QString &command = words[0];
        if (command == "paint" && words.size() == 3)
            paint(words[1].toInt(), words[2].toInt());
        else if (command == "wait-quiet" && (words.size() == 2 || words.size() == 3))
            say(waitQuiet(words[1].toInt(), words.size() == 3 ? words[2].toInt() : 10 * 60 * 1000) ? "quiet" : "noisy");
        else if (command == "detail")
            say(detail());
        else if (command == "dump")
            say(dump());
        else if (command == "drop")
            drop();
        else if (command == "wait-sent")
            say(QTest::qWaitFor([this] { return canvas() && !canvas()->hasUnsentActions(); }, WaitMs) ? "sent"
                                                                                                       : "unsent");
        else if (command == "cut" && (words.size() == 1 || (words.size() == 2 && words[1] == "lose")))
            cut(words.size() == 2);
        else if (command == "reconnect")
            reconnect();
        else if (command == "shot" && words.size() == 2)
            shot(words[1]);
        else if (command == "lose-next-frame") {
            loseNextFrame() = true;
            say("losing");
        } else if (command == "quit")
            QCoreApplication::exit(0);
        else if (!roomCall(words))
            say("unknown " + line);
    }

private:
    /// Prints what the room's message handler tells the panel, and notes when the room last spoke.
    void watch()
    {
        QWebSocket *link = socket();
        if (link && link != m_watchedSocket) {
            m_watchedSocket = link;
            connect(link, &QWebSocket::binaryMessageReceived, this, [this] { m_lastMessage.restart(); });
            connect(link, &QWebSocket::textMessageReceived, this, [this] { m_lastMessage.restart(); });
        }
        TeaPaintHelper *helper = TeaPaintHelper::of(book()->work());
        if (!helper || helper == m_watchedHelper)
            return;
        m_watchedHelper = helper;
        connect(helper, &TeaPaintHelper::youAreKicked, this, [] { say("signal youAreKicked"); });
        connect(helper, &TeaPaintHelper::youAreKickedOff, this, [] { say("signal youAreKickedOff"); });
        connect(helper, &TeaPaintHelper::showRequestControlApplyDialog, this, [](ReqControlNotice *notice) {
            say(QString("signal showRequestControlApplyDialog apply=%1 user=%2 floor=%3")
                    .arg(notice ? notice->applyId : -1)
                    .arg(notice && notice->user ? notice->user->id : -1)
                    .arg(notice ? notice->layerId : -1));
        });
        connect(helper, &TeaPaintHelper::showApplyControlRet, this,
                [](ControlRet *ret, bool isAgree, bool imController) {
                    say(QString("signal showApplyControlRet agree=%1 controller=%2 floor=%3")
                            .arg(int(isAgree))
                            .arg(int(imController))
                            .arg(ret ? ret->layerId : -1));
                });
        connect(helper, &TeaPaintHelper::updateRoomInfo, this, [](RoomInitData *info) {
            say(QString("signal updateRoomInfo owner=%1").arg(info && info->room ? info->room->currOwnerId : -1));
        });
        connect(helper, &TeaPaintHelper::controlsChanged, this, [](RoomInitData *info, QMap<int, Layer *>) {
            say(QString("signal controlsChanged controls=%1").arg(info ? info->controls.size() : -1));
        });
        connect(helper, &TeaPaintHelper::recieveMsgFromServer, this,
                [](const QString &msg) { say("signal recieveMsgFromServer " + msg.simplified()); });
        connect(helper, &TeaPaintHelper::notifySyncPaintDataFailed, this,
                [] { say("signal notifySyncPaintDataFailed"); });
    }

    void paint(int count, int seed)
    {
        CanvasDriver driver(canvas());
        QRandomGenerator random{quint32(seed)};
        const int width = canvas()->canvasWidth();
        const int height = canvas()->canvasHeight();
        for (int index = 0; index < count; ++index) {
            CanvasDriver::setColor(qRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
            CanvasDriver::brush().set_width(float(4 + random.bounded(20)));
            QPolygonF points;
            const int moves = 3 + random.bounded(4);
            for (int move = 0; move < moves; ++move)
                points << QPointF(40 + random.bounded(width - 80), 40 + random.bounded(height - 80));
            driver.mouseStroke(points);
        }
        say(QString("painted %1").arg(count));
    }

    /// Nothing of the own waits to be sent, nothing received waits to be applied.
    bool settled() const
    {
        CoreFunctionWidget *room = canvas();
        if (!room || !room->historyReady())
            return false;
        for (const auto &member : room->history()->memberHistories())
            if (!member.second.outbox.empty())
                return false;
        return room->replayManager()->state() != ReplayState::Playing
               && room->draftFolder()->autoDrawData()->otherreplayactions().empty();
    }

    bool waitQuiet(int ms, int longest)
    {
        QElapsedTimer overall;
        overall.start();
        while (overall.elapsed() < longest) {
            watch();
            if (m_lastMessage.elapsed() >= ms && settled())
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    QString dump()
    {
        CanvasDriver driver(canvas());
        driver.settle();
        CoreFunctionWidget *room = canvas();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        int layers = 0;
        for (const int key : room->memberLayers().keys()) {
            for (Layer *layer : room->layerList(key)) {
                hash.addData(QByteArray::number(key) + ':' + QByteArray::fromStdString(layer->id()) + '\n');
                hash.addData(driver.layerPixels(layer));
                ++layers;
            }
        }
        // The actions in effect: those committed to the draft and those still in the members' lists.
        long long actions =
            room->draftFolder()->drawData()->allactions_size() + room->draftFolder()->autoDrawData()->allactions_size();
        // The strokes among them, which every member paints alike.
        long long strokes = 0;
        const auto countStrokes = [&strokes](const Any &action) {
            strokes += unwrapAction(action).action.Is<DrawLine>() ? 1 : 0;
        };
        for (const Any &action : room->draftFolder()->drawData()->allactions())
            countStrokes(action);
        for (const Any &action : room->draftFolder()->autoDrawData()->allactions())
            countStrokes(action);
        QStringList members;
        for (const auto &member : room->history()->memberHistories()) {
            for (const HistoryEntryPtr &entry : member.second.undoList)
                countStrokes(entry->action());
            for (const HistoryEntryPtr &entry : member.second.pendingList)
                countStrokes(entry->action());
            actions += qint64(member.second.undoList.size() + member.second.pendingList.size());
            members << QString("%1:%2+%3")
                           .arg(member.first)
                           .arg(member.second.undoList.size())
                           .arg(member.second.pendingList.size());
        }
        // The members' introductions, as the room's draft keeps them (ordered by user id).
        QStringList users;
        for (const auto &user : room->draftFolder()->autoDrawData()->users())
            users << QString("%1:%2:%3")
                         .arg(user.first)
                         .arg(user.second.key())
                         .arg(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(user.second.nick()))));
        users.sort();
        return QString("dump %1 actions=%2 sync=%3 layers=%4 strokes=%8 drawn=%5 auto=%6 members=%7 users=%9")
            .arg(QString::fromLatin1(hash.result().toHex()))
            .arg(actions)
            .arg(room->syncPos())
            .arg(layers)
            .arg(room->draftFolder()->drawData()->allactions_size())
            .arg(room->draftFolder()->autoDrawData()->allactions_size())
            .arg(members.join(','))
            .arg(strokes)
            .arg(users.join(','));
    }

    /// The kinds of the actions in effect, list by list, to tell what differs when two dumps do.
    QString detail() const
    {
        CoreFunctionWidget *room = canvas();
        const auto kinds = [](const auto &actions) {
            QStringList names;
            for (const Any &action : actions) {
                const UnwrappedAction inner = unwrapAction(action);
                names << QString::fromStdString(inner.action.type_url()).section('/', -1)
                             + (inner.author ? QString("@%1").arg(inner.author->key) : QString());
            }
            return names.join(',');
        };
        QStringList parts;
        parts << "drawn=" + kinds(room->draftFolder()->drawData()->allactions());
        parts << "auto=" + kinds(room->draftFolder()->autoDrawData()->allactions());
        for (const auto &member : room->history()->memberHistories()) {
            std::vector<Any> undo, pending;
            for (const HistoryEntryPtr &entry : member.second.undoList)
                undo.push_back(entry->action());
            for (const HistoryEntryPtr &entry : member.second.pendingList)
                pending.push_back(entry->action());
            parts << QString("member%1 undo=%2 pending=%3").arg(member.first).arg(kinds(undo), kinds(pending));
        }
        return "detail " + parts.join(" ; ");
    }

    void drop()
    {
        QWebSocket *link = socket();
        if (!link)
            fail("no room connection to cut");
        link->abort();
        // The book reopens the connection; the room greets it with its data again.
        if (!QTest::qWaitFor([link] { return link->state() == QAbstractSocket::ConnectedState; }, WaitMs))
            fail("the room connection did not come back");
        say("dropped");
    }

    void cut(bool withNextFrame)
    {
        QWebSocket *link = socket();
        if (!link)
            fail("no room connection to cut");
        disconnectionPage().waitForAnswer = true;
        if (withNextFrame)
            loseNextFrame() = true;
        else
            // From the event loop, so that the page waits outside this command and the next one can answer it.
            QTimer::singleShot(0, link, [link] { link->abort(); });
        say("cut");
    }

    void reconnect()
    {
        DisconnectionPage &page = disconnectionPage();
        QWebSocket *link = socket();
        if (!page.shown || !link)
            fail("no disconnection page to answer");
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(link, &QWebSocket::connected, this, [once] {
            QObject::disconnect(*once);
            say("reconnected");
        });
        page.answered = true;
        say("reconnecting");
    }

    void shot(const QString &path)
    {
        QWidget *window = appWorkArea()->window();
        QTest::qWait(100);
        if (!window->grab().save(path))
            fail("cannot write " + path);
        say("shot " + path);
    }

    bool roomCall(const QStringList &words)
    {
        const int roomId = appSetting()->team.roomId;
        const QString &name = words[0];
        std::function<void(QyxApi *, ApiCallback, void *)> send;
        if (name == "apply" && words.size() == 2)
            send = [&](QyxApi *api, ApiCallback done, void *c) {
                api->applyControl(roomId, words[1].toInt(), done, false, c);
            };
        else if (name == "deal" && words.size() == 3)
            send = [&](QyxApi *api, ApiCallback done, void *c) {
                api->dealControl(roomId, words[1].toInt(), words[2] == "1", done, false, c);
            };
        else if (name == "release" && words.size() == 2)
            send = [&](QyxApi *api, ApiCallback done, void *c) {
                api->releaseControl(roomId, words[1].toInt(), done, false, c);
            };
        else if (name == "kick" && words.size() == 2)
            send = [&](QyxApi *api, ApiCallback done, void *c) {
                api->kickMember(roomId, words[1].toInt(), done, false, c);
            };
        else if (name == "owner" && words.size() == 2)
            send = [&](QyxApi *api, ApiCallback done, void *c) {
                api->changeOwner(roomId, words[1].toInt(), done, false, c);
            };
        else
            return false;
        const Answer answer = call(send);
        say(QString("answer %1 %2 %3")
                .arg(name)
                .arg(answer.status())
                .arg(QString::fromUtf8(QJsonDocument(answer.data()).toJson(QJsonDocument::Compact))));
        return true;
    }

    QElapsedTimer m_lastMessage;
    QWebSocket *m_watchedSocket = nullptr;
    TeaPaintHelper *m_watchedHelper = nullptr;

public:
    RoomClient() { m_lastMessage.start(); }
};

} // namespace

int main(int argc, char **argv)
{
    const TestEnvironment environment;
    QyxApplication application(argc, argv);
    QCommandLineParser options;
    options.addOptions({{"service", "The loopback service's base.", "base"},
                        {"phone", "The account's phone.", "phone"},
                        {"password", "The account's password.", "password"},
                        {"create", "Creates a room with that many seats.", "seats"},
                        {"join", "Joins the room.", "roomId"}});
    options.process(application);
    if (!options.isSet("service") || !options.isSet("phone") || (options.isSet("create") == options.isSet("join")))
        fail("usage: --service <base> --phone <phone> --password <password> (--create <seats> | --join <roomId>)");

    startEngine(1);
    // Every canvas gets its room message handler, and a room canvas sends through the room's book.
    TeaPaintHelper::install([](const QByteArray &frame) {
        QyxWorkBook *book = appWorkArea()->teamWorkBook();
        if (book && loseNextFrame()) {
            // Taken as a socket takes it into its buffer, and gone with the connection before it left.
            loseNextFrame() = false;
            QTimer::singleShot(0, book, [book] {
                if (QWebSocket *link = book->findChild<QWebSocket *>())
                    link->abort();
            });
            say("lost a frame");
            return true;
        }
        return book && book->sendFrame(frame);
    });
    // A broken connection is taken up again at once, as a user who answers "reconnect" does; after a "cut" the page
    // waits for the answer as the user's does.
    QyxWorkBook::setDisconnectedPage([] {
        DisconnectionPage &page = disconnectionPage();
        if (!std::exchange(page.waitForAnswer, false))
            return 1;
        page.shown = true;
        page.answered = false;
        say("disconnected");
        // As a modal page does, the events go on while it is open.
        while (!page.answered)
            QTest::qWait(20);
        page.shown = false;
        return 1;
    });
    std::optional<QTemporaryDir> folder;
    useFreshDataFolder(folder);
    appSetting()->runTime.apiBase = options.value("service") + "/index.php";
    appSetting()->runTime.roomBase = options.value("service");
    CanvasDriver::resetTools();

    const Answer login = call([&](QyxApi *api, ApiCallback done, void *context) {
        api->phoneLogin(options.value("phone"), options.value("password"), done, false, context);
    });
    if (!login.ok)
        fail("cannot sign in: " + QString::fromUtf8(QJsonDocument(login.reply).toJson(QJsonDocument::Compact)));
    accountForm::storeLogin(login.reply);
    const int userId = appSetting()->user.id;
    say(QString("user %1").arg(userId));

    appWorkArea()->resize(760, 900);
    appWorkArea()->show();
    if (!QTest::qWaitForWindowExposed(appWorkArea()))
        fail("the window was not shown");

    RoomClient client;
    int roomId = 0;
    int ownerId = 0;
    QString address;
    if (options.isSet("create")) {
        const Answer created = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->createRoom("room", options.value("create").toInt(), "", EngineRuntime::paintVersion(), "", done, false,
                            context);
        });
        if (created.status() != 0)
            fail("cannot create a room");
        roomId = created.data().value("roomId").toInt();
        address = created.data().value("serverAddress").toString();
        ownerId = userId;
        say(QString("room %1").arg(roomId));
    } else {
        roomId = options.value("join").toInt();
        const Answer joined = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->joinRoom(roomId, "", EngineRuntime::paintVersion(), done, false, context);
        });
        if (joined.status() != 0 && joined.status() != 51)
            fail(QString("cannot join the room: %1").arg(joined.status()));
        address = joined.data().value("serverAddress").toString();
        ownerId = joined.data().value("currOwnerId").toInt();
    }
    client.enter(QString("ws://%1/room/1/%2/%3").arg(address).arg(roomId).arg(userId), roomId, ownerId);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &client, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, int(got));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            // A command may wait inside; the next line is read once it is done.
            input.setEnabled(false);
            client.onLine(line);
            input.setEnabled(true);
        }
    });
    const int result = application.exec();
    say("bye");
    return result;
}
