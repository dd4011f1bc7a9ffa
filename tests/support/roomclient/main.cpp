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
//   "timed-stroke <seed> <moves>"  one stroke of that many pointer moves; once its frames left the connection, the
//                        moments of its way out (nanoseconds of the system's monotonic clock, which every process on
//                        the computer shares)  -> "stroke penup=<t> encode=<t> encoded=<t> write=<t> written=<t>
//                        flushed=<t> released=<t>" | "stroke unsent"
//   "watch-shown"        from now on, each stroke of another member that this canvas shows is told, with the moments
//                        of its way in               -> "watching", then per stroke "shown read=<t> frame=<t>
//                        handled=<t> decode=<ns> painted=<t> complete=<t> catchups=<n> drawn=<t>" (decode: the time
//                        the frame takes to decode again, envelope and payload; drawn: the canvas drew the picture
//                        that painted put on the screen)
//   "panel"              the room's column (notice, chat, places) is shown beside the work, as the main window
//                        shows it in a room, and its chat signs in                                -> "panel"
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
#include "team/PaintDataPacking.h"
#include "team/PanelTeam.h"
#include "team/TeaPaintHelper.h"
#include "team/TeamMessageCodec.h"
#include "tests/support/ApiAnswer.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractSocket>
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

#include <chrono>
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

/// Now on the system's monotonic clock, in nanoseconds: comparable between the processes of one computer.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// The moments of the own frames' way out, for "timed-stroke".
struct SendTrace
{
    qint64 encode = 0;
    qint64 encoded = 0;
    qint64 write = 0;
    qint64 written = 0;
    qint64 flushed = 0;
};

SendTrace &sendTrace()
{
    static SendTrace trace;
    return trace;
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

    void enter(const QString &wsUrl, int roomId, int ownerId, const QString &chatGroup)
    {
        setting::Team &team = appSetting()->team;
        team.imGroupId = chatGroup;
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
        else if (command == "timed-stroke" && words.size() == 3)
            timedStroke(words[1].toInt(), words[2].toInt());
        else if (command == "watch-shown")
            watchShown();
        else if (command == "panel")
            showPanel();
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

    void showPanel()
    {
        if (!m_panel) {
            m_panel = std::make_unique<PanelTeam>();
            m_panel->resize(220, 900);
            m_panel->show();
        }
        // The chat signs in and joins the room's group on its own; it has done so well within this time.
        QTest::qWait(3000);
        say("panel");
    }

    void timedStroke(int seed, int moves)
    {
        CanvasDriver driver(canvas());
        QRandomGenerator random{quint32(seed)};
        CanvasDriver::setColor(qRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
        CanvasDriver::brush().set_width(float(4 + random.bounded(12)));
        // A short quick line somewhere on the canvas, as a hatching stroke is.
        QPointF at(60 + random.bounded(canvas()->canvasWidth() - 120), 60 + random.bounded(canvas()->canvasHeight() - 120));
        const QPointF step(random.bounded(7) - 3, random.bounded(7) - 3);
        driver.sendMouse(QEvent::MouseButtonPress, driver.toWidget(at));
        for (int move = 0; move < moves; ++move) {
            at += step + QPointF(1.5, 1);
            driver.sendMouse(QEvent::MouseMove, driver.toWidget(at));
        }
        SendTrace &trace = sendTrace();
        trace = SendTrace();
        const qint64 penUp = nowNs();
        driver.sendMouse(QEvent::MouseButtonRelease, driver.toWidget(at));
        const qint64 released = nowNs();
        driver.settle();
        QWebSocket *link = socket();
        if (!link)
            fail("no room connection");
        // The socket says when it wrote; all of the batch is out once nothing is left to write after it was handed.
        const QMetaObject::Connection writes = connect(link, &QWebSocket::bytesWritten, this, [link, penUp] {
            SendTrace &written = sendTrace();
            if (written.written > penUp && written.flushed < written.written && link->bytesToWrite() == 0)
                written.flushed = nowNs();
        });
        const bool left = QTest::qWaitFor([&] { return trace.flushed >= trace.written && trace.written > penUp; }, WaitMs);
        disconnect(writes);
        if (!left) {
            say("stroke unsent");
            return;
        }
        say(QString("stroke penup=%1 released=%7 encode=%2 encoded=%3 write=%4 written=%5 flushed=%6")
                .arg(penUp)
                .arg(trace.encode)
                .arg(trace.encoded)
                .arg(trace.write)
                .arg(trace.written)
                .arg(trace.flushed)
                .arg(released));
    }

    /// The moments of another member's strokes on their way to this canvas's pixels.
    struct ShownTrace
    {
        qint64 read = 0;
        qint64 frame = 0;
        qint64 handled = 0;
        qint64 decode = 0;
        qint64 painted = 0;
        qint64 swapped = 0;
        qint64 composing = 0;
        qint64 drawn = 0;
        bool finished = false;
        int catchUps = 0;
    };

    void watchShown()
    {
        QWebSocket *link = socket();
        CoreFunctionWidget *room = canvas();
        if (!link || !room)
            fail("no room to watch");
        // The connection's own socket says when the bytes came; the room's socket, when a frame of them was whole.
        if (auto *wire = link->findChild<QAbstractSocket *>())
            connect(wire, &QIODevice::readyRead, this, [this] {
                if (m_shown.read == 0)
                    m_shown.read = nowNs();
            });
        connect(link, &QWebSocket::binaryFrameReceived, this, [this] {
            if (m_shown.frame == 0)
                m_shown.frame = nowNs();
        });
        // Connected after the room's own handler: this runs once the canvas took the message.
        connect(link, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &message) {
            const qint64 handled = nowNs();
            QElapsedTimer decoding;
            decoding.start();
            const std::unique_ptr<WebSocketDataEntity> envelope(
                TeamMessageCodec::decode(message.constData(), message.size() - 4));
            const bool paint = envelope && envelope->action == ACTION_PAINT_BROADCAST
                               && envelope->msgType == MSG_TYPE_BROADCAST;
            if (paint) {
                const QByteArray chunk =
                    QByteArray::fromBase64(envelope->data.value("paintContent").toString().toLatin1());
                Any payload;
                if (chunk.size() > 1)
                    payload.ParseFromArray(chunk.constData() + 1, chunk.size() - 1);
            }
            const qint64 decode = decoding.nsecsElapsed();
            if (!paint) {
                if (m_shown.handled == 0)
                    m_shown = ShownTrace{0, 0, 0, 0, 0, 0, 0, 0, false, m_shown.catchUps};
                return;
            }
            m_shown.handled = handled;
            m_shown.decode += decode;
        });
        connect(room, &CoreFunctionWidget::notifyGetMPHistoryData, this, [this] { ++m_shown.catchUps; });
        // The canvas has drawn its picture; the window then composes and shows it.
        connect(room, &QOpenGLWidget::aboutToCompose, this, [this] { m_shown.composing = nowNs(); });
        connect(room, &QOpenGLWidget::frameSwapped, this, [this] {
            ReplayManager *replay = canvas() ? canvas()->replayManager() : nullptr;
            watchReplay(replay);
            if (!replay || m_shown.handled == 0)
                return;
            if (replay->isPlaying() || m_shown.finished) {
                m_shown.swapped = nowNs();
                if (m_shown.painted == 0) {
                    m_shown.painted = m_shown.swapped;
                    m_shown.drawn = m_shown.composing;
                }
            }
            if (m_shown.finished)
                tellShown();
        });
        watchReplay(room->replayManager());
        say("watching");
    }

    /// The replay that applies the received actions ends when it applied what came; the picture it showed last holds
    /// all of it.
    void watchReplay(ReplayManager *replay)
    {
        if (!replay || replay == m_watchedReplay)
            return;
        m_watchedReplay = replay;
        connect(replay, &ReplayManager::onReplayComplete, this, [this] {
            if (m_shown.handled == 0)
                return;
            m_shown.finished = true;
            if (m_shown.painted != 0)
                tellShown();
        });
    }

    void tellShown()
    {
        say(QString("shown read=%1 frame=%2 handled=%3 decode=%4 painted=%5 complete=%6 catchups=%7 drawn=%8")
                .arg(m_shown.read)
                .arg(m_shown.frame)
                .arg(m_shown.handled)
                .arg(m_shown.decode)
                .arg(m_shown.painted)
                .arg(m_shown.swapped)
                .arg(m_shown.catchUps)
                .arg(m_shown.drawn));
        m_shown = ShownTrace{0, 0, 0, 0, 0, 0, 0, 0, false, m_shown.catchUps};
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
    ShownTrace m_shown;
    std::unique_ptr<PanelTeam> m_panel;
    ReplayManager *m_watchedReplay = nullptr;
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
    const auto sendFrame = [](const QByteArray &frame) {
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
        SendTrace &trace = sendTrace();
        if (trace.write <= trace.encode)
            trace.write = nowNs();
        const bool sent = book && book->sendFrame(frame);
        trace.written = nowNs();
        // The connection may have written it at once; otherwise its socket tells when it did.
        QWebSocket *link = book ? book->findChild<QWebSocket *>() : nullptr;
        if (sent && link && link->bytesToWrite() == 0)
            trace.flushed = trace.written;
        else
            trace.flushed = 0;
        return sent;
    };
    TeaPaintHelper::install(sendFrame);
    {
        // The room's own frame builders; the batch's frames are built in one call, whose moments tell the encoding
        // from the timer before it.
        RoomOutbox box;
        box.userInfoFrames = buildUserInfoFrames;
        box.brushFrames = buildBrushFrames;
        box.paintFrames = [](const QList<PendingBrush> &brushes, const QList<HistoryEntry *> &batch) {
            SendTrace &trace = sendTrace();
            trace.encode = nowNs();
            QList<QByteArray *> frames = buildPaintFrames(brushes, batch);
            trace.encoded = nowNs();
            return frames;
        };
        box.sendFrame = sendFrame;
        CoreFunctionWidget::setRoomOutbox(std::move(box));
    }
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
    QString chatGroup;
    if (options.isSet("create")) {
        const Answer created = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->createRoom("room", options.value("create").toInt(), "", EngineRuntime::paintVersion(), "", done, false,
                            context);
        });
        if (created.status() != 0)
            fail("cannot create a room");
        roomId = created.data().value("roomId").toInt();
        address = created.data().value("serverAddress").toString();
        chatGroup = created.data().value("groupId").toString();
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
        // The room list names the room's chat group, as the room row the user joins from holds it.
        const Answer rooms = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->getJoinedRooms(1, 100, 1, done, false, context);
        });
        for (const QJsonValue &room : rooms.reply.value("data").toArray())
            if (room.toObject().value("id").toInt() == roomId)
                chatGroup = room.toObject().value("groupId").toString();
        ownerId = joined.data().value("currOwnerId").toInt();
    }
    client.enter(QString("ws://%1/room/1/%2/%3").arg(address).arg(roomId).arg(userId), roomId, ownerId, chatGroup);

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
