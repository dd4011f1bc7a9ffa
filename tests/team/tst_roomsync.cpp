/*
 * Starts whole member programs against a web service on this machine, has them paint, disturbs
 * their connections in various ways, and checks that they end with the same picture. A test makes
 * its members with member(), drives them with text commands through ask() and send(), and reads
 * their answers and reported signals as lines. Most tests then call settleAll(), so that what was
 * painted has reached everyone, and compare the RoomDump of each member: pixels, strokes, actions
 * and sync. Stroke counts are also held against fixed numbers, because two members that lost the
 * same stroke would still agree with each other. The service is replaced around each test, while
 * the account counter runs on.
 */
#include "net/AccountForm.h"
#include "net/QyxApi.h"
#include "team/PaintDataPacking.h"
#include "team/TeamMessageCodec.h"
#include "tests/support/ApiAnswer.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebService.h"
#include "tests/team/RoomClientProcess.h"

#include <QFile>
#include <QWebSocket>

#include <algorithm>
#include <memory>

namespace {

// The silence, in milliseconds, that settle() asks a member to see before it answers. Raising it
// makes the tests slower, since they settle many times over; lowering it risks taking a pause
// between two batches for the end.
constexpr int QuietMs = 600;
// What a member may take to send and apply everything; beyond it, something is stuck.
constexpr int LongestQuietMs = 45000;
// Bounds waits that end as soon as their condition holds, so a generous value costs time only when
// something fails.
constexpr int WaitMs = 30000;

} // namespace

/// Whole members, each a program of its own, painting together through the loopback room server.
class RoomSyncTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<WebService> m_service;
    // Counts the accounts made so far. init() does not reset it, so each account in a run gets a
    // phone number of its own, even across tests.
    int m_phones = 0;

    /// A new account on the service; its phone.
    QString account()
    {
        // The sum needs 64 bits, hence the LL suffix: the first account gets 13900000001, the
        // second 13900000002.
        const QString phone = QString::number(13900000000LL + ++m_phones);
        // A failure is only logged and the phone is returned all the same, so a test notices it at
        // a later step that needs the account.
        if (!m_service->addAccount(phone, "secret1"))
            qWarning("no account for %s", qPrintable(phone));
        return phone;
    }

    // Starts a member with a fresh account and waits until it is in the room. Tests pass 0 for the
    // first member and hand its roomId() to those who follow. The caller owns the process, which
    // ends its life with the pointer; null means the member did not get in, so the result has to
    // be checked before use. Three seats are enough for two members and the latecomer some tests
    // add.
    std::unique_ptr<RoomClientProcess> member(int roomId, int seats = 3)
    {
        auto client = std::make_unique<RoomClientProcess>(*m_service, account(), "secret1", roomId, seats);
        if (client->waitLive())
            return client;
        // The client is destroyed on return, so its output has to be logged here or it is lost.
        qWarning("a member did not get into the room: %s", qPrintable(client->lines().join(" | ")));
        return nullptr;
    }

    /// Whether the member has nothing left to send or apply and the room was silent a while; bounded.
    static bool settle(RoomClientProcess &client)
    {
        // Sends "wait-quiet 600 45000". The member is given 45 seconds and ask() waits 75, so a
        // member that gives up by itself can still say so before this side stops listening.
        const QString answer =
            client.ask(QString("wait-quiet %1 %2").arg(QuietMs).arg(LongestQuietMs), "quiet", LongestQuietMs + 30000);
        // Anything but the exact word counts as not settled, and the member's own account of its
        // state goes to the log while it is still running.
        if (answer != "quiet")
            qWarning("client %d did not settle: %s", client.userId(), qPrintable(client.ask("detail", "detail")));
        return answer == "quiet";
    }

    /// Each member has sent and been told all it painted, so what is left is on its way to the others; then each
    /// has applied what came.
    static bool settleAll(std::initializer_list<RoomClientProcess *> clients)
    {
        // One pass is not enough. With {owner, guest}, the owner may settle while the guest still
        // holds a batch; settling the guest sends it, and the second pass makes the owner wait
        // until it has applied that batch. The first member that fails ends the whole wait.
        for (int pass = 0; pass < 2; ++pass)
            for (RoomClientProcess *client : clients)
                if (!settle(*client))
                    return false;
        return true;
    }

    // Settles the member first, so a dump is not taken halfway through a batch. A member that does
    // not settle gives a default-constructed RoomDump instead of ending the test, so the equality
    // of two dumps alone proves little; a fixed stroke count beside it says more.
    static RoomDump settledDump(RoomClientProcess &client)
    {
        if (!settle(client))
            return RoomDump();
        const QString line = client.ask("dump", "dump ");
        qInfo("client %d: %s", client.userId(), qPrintable(line));
        return RoomDump::parse(line);
    }

private slots:
    // Qt Test runs this before each test function and each data row, so every row starts with a
    // WebService of its own and the requests a test counts are not mixed with those of an earlier
    // one. If the check fails, the test function is not run.
    void init()
    {
        m_service = std::make_unique<WebService>();
        QVERIFY(m_service->isRunning());
    }

    // Runs after the test function has returned, so the members held in its local variables are
    // gone before the service they were connected to.
    void cleanup() { m_service.reset(); }

    // The paint command takes a number of strokes and a seed. The owner paints 6 and 3, the guest
    // 6, which makes the 15 strokes expected on both sides.
    void twoMembersEndWithTheSamePainting()
    {
        auto owner = member(0);
        QVERIFY(owner);
        QVERIFY(owner->roomId() > 0);
        auto guest = member(owner->roomId());
        QVERIFY(guest);
        QVERIFY(guest->userId() > 0);
        QVERIFY(owner->floor() != guest->floor());

        // Both paint at once, so their batches cross on the server.
        QVERIFY(!owner->ask("paint 6 11", "painted").isEmpty());
        QVERIFY(!guest->ask("paint 6 22", "painted").isEmpty());
        QVERIFY(!owner->ask("paint 3 33", "painted").isEmpty());
        QVERIFY(settleAll({owner.get(), guest.get()}));

        const RoomDump seenByOwner = settledDump(*owner);
        const RoomDump seenByGuest = settledDump(*guest);
        QVERIFY(!seenByOwner.pixels.isEmpty());
        QCOMPARE(seenByGuest.pixels, seenByOwner.pixels);
        QCOMPARE(seenByGuest.sync, seenByOwner.sync);
        QVERIFY(seenByOwner.sync > 0);
        // Every stroke of both is in effect once on each side.
        QCOMPARE(seenByOwner.strokes, 15);
        QCOMPARE(seenByGuest.strokes, 15);
        QCOMPARE(seenByGuest.actions, seenByOwner.actions);
        // Each knows both members by the same user id, floor key and name.
        QCOMPARE(seenByGuest.users, seenByOwner.users);
        // Each entry of the users list is separated by a comma and begins with the user id, up to
        // the first colon. Both id lists are sorted because the order in which members were
        // introduced is not what is being tested.
        QList<int> introduced;
        for (const QString &user : seenByOwner.users.split(',', Qt::SkipEmptyParts))
            introduced << user.section(':', 0, 0).toInt();
        std::sort(introduced.begin(), introduced.end());
        QList<int> expected{owner->userId(), guest->userId()};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(introduced, expected);

        // The member writes the picture from its own process and repeats the path in its answer.
        // The answer alone does not prove that a file came into being, so its existence is checked
        // too.
        const QString shot = TestEnvironment::artifactPath("room-two-members.png");
        QCOMPARE(guest->ask("shot " + shot, "shot "), "shot " + shot);
        QVERIFY(QFile::exists(shot));
    }

    // Makes the service leave out one broadcast to the guest and checks that the guest still ends
    // with all 2 + 4 + 1 = 7 strokes.
    void aSkippedNumberIsFetchedFromTheHistory()
    {
        auto owner = member(0);
        QVERIFY(owner);
        auto guest = member(owner->roomId());
        QVERIFY(guest);
        QVERIFY(!owner->ask("paint 2 5", "painted").isEmpty());
        QVERIFY(settleAll({owner.get(), guest.get()}));

        // Set only after both have settled, so that the broadcast left out belongs to the four
        // strokes painted next and not to the first two.
        QVERIFY(m_service->skipNextBroadcast(guest->userId()));
        QVERIFY(!owner->ask("paint 4 6", "painted").isEmpty());
        // Only the owner is settled here, which gets the four strokes sent before the last one is
        // painted. Were they to share a batch, the skip could take all five, and no later number
        // would reach the guest to reveal the gap.
        QVERIFY(settle(*owner));
        // A gap shows only with the next number, which the guest does get.
        QVERIFY(!owner->ask("paint 1 7", "painted").isEmpty());
        QVERIFY(settleAll({owner.get(), guest.get()}));
        const RoomDump seenByOwner = settledDump(*owner);
        const RoomDump seenByGuest = settledDump(*guest);
        QCOMPARE(seenByGuest.pixels, seenByOwner.pixels);
        QCOMPARE(seenByGuest.actions, seenByOwner.actions);
        QCOMPARE(seenByGuest.strokes, 7);
        QCOMPARE(seenByGuest.sync, seenByOwner.sync);
        // The gap made the guest ask for the history from where it stood.
        int historyRequests = 0;
        for (const WebService::Request &request : m_service->requests())
            historyRequests += request.path.contains("/msg/list") ? 1 : 0;
        // With two members in the room, a bound of 3 demands at least one request beyond one per
        // member.
        QVERIFY2(historyRequests >= 3, qPrintable(QString::number(historyRequests)));
    }

    // A value of 0 leaves the service's packing alone; 3 is handed to packPaintFilesEvery(), so
    // that the latecomer has to read paint files as well.
    void aLateMemberCatchesUp_data()
    {
        QTest::addColumn<int>("packEvery");
        QTest::newRow("inline history") << 0;
        QTest::newRow("paint files") << 3;
    }

    // Two members paint 7 + 5 = 12 strokes before a third comes, who must rebuild the same picture
    // from what the service kept. It then paints itself, which shows that it can also go on from
    // the number it caught up to.
    void aLateMemberCatchesUp()
    {
        QFETCH(int, packEvery);
        // Has to precede the painting, so that the strokes below are stored under this setting.
        if (packEvery > 0)
            QVERIFY(m_service->packPaintFilesEvery(packEvery));
        auto owner = member(0);
        QVERIFY(owner);
        auto guest = member(owner->roomId());
        QVERIFY(guest);
        QVERIFY(!owner->ask("paint 7 41", "painted").isEmpty());
        QVERIFY(!guest->ask("paint 5 42", "painted").isEmpty());
        QVERIFY(settleAll({owner.get(), guest.get()}));
        const RoomDump seenByOwner = settledDump(*owner);
        QCOMPARE(settledDump(*guest).pixels, seenByOwner.pixels);

        auto late = member(owner->roomId());
        QVERIFY(late);
        const RoomDump seenByLate = settledDump(*late);
        QCOMPARE(seenByLate.pixels, seenByOwner.pixels);
        QCOMPARE(seenByOwner.strokes, 12);
        QCOMPARE(seenByLate.strokes, 12);
        QCOMPARE(seenByLate.sync, seenByOwner.sync);
        int paintFiles = 0;
        for (const WebService::Request &request : m_service->requests())
            paintFiles += request.path.contains("/room/paintfile/") ? 1 : 0;
        // Checks both directions: with packing on, at least one paint file must have been fetched;
        // with packing off, none may be. With packEvery 0 and one such request, true is compared
        // with false and the test fails.
        QVERIFY2((paintFiles >= 1) == (packEvery > 0), qPrintable(QString::number(paintFiles)));

        // And it paints on with the others.
        QVERIFY(!late->ask("paint 3 43", "painted").isEmpty());
        QVERIFY(settleAll({late.get(), owner.get(), guest.get()}));
        const RoomDump after = settledDump(*late);
        QCOMPARE(settledDump(*owner).pixels, after.pixels);
        QCOMPARE(settledDump(*guest).pixels, after.pixels);

        // Nothing of the history is in effect twice with the late member: it holds as many actions as the others.
        const RoomDump ownerAfter = settledDump(*owner);
        // The details are logged before the comparison because a failing QCOMPARE returns from the
        // function at once, and the members go with it.
        if (after.actions != ownerAfter.actions) {
            qInfo("%s", qPrintable(owner->ask("detail", "detail")));
            qInfo("%s", qPrintable(late->ask("detail", "detail")));
        }
        QCOMPARE(after.actions, ownerAfter.actions);
    }

    // The three rows differ in where the guest's strokes are when the connection goes: still being
    // painted, painted but not yet sent, or in a frame that gets lost.
    void aMemberCutOffLosesNoStroke_data()
    {
        QTest::addColumn<QString>("cut");
        QTest::newRow("by the server while painting") << "server";
        QTest::newRow("by the member before its batches went") << "member";
        QTest::newRow("with a batch on the wire") << "wire";
    }

    // Only the guest paints and only the guest is cut off. Both sides must still show every stroke
    // exactly once: fewer means a batch was lost, more means one was sent again and applied twice.
    void aMemberCutOffLosesNoStroke()
    {
        QFETCH(QString, cut);
        auto owner = member(0);
        QVERIFY(owner);
        auto guest = member(owner->roomId());
        QVERIFY(guest);
        if (cut == "wire") {
            // The introduction goes first; the batch after it is the one lost.
            QVERIFY(!guest->ask("paint 1 7", "painted").isEmpty());
            QVERIFY(settle(*guest));
            QCOMPARE(guest->ask("lose-next-frame", "losing"), QString("losing"));
        }
        // Uses send(), which does not wait for the answer, so the server can drop the socket while
        // the 60 strokes are being painted. The answer is collected further down, and the cut by
        // the member comes after it.
        guest->send("paint 60 8");
        if (cut == "server")
            QVERIFY(m_service->dropRoomSocket(guest->userId()));
        QVERIFY(!guest->waitFor("painted").isEmpty());
        if (cut == "member")
            QCOMPARE(guest->ask("drop", "dropped"), QString("dropped"));
        if (cut == "wire")
            QVERIFY(guest->waitSaw("lost a frame"));
        QVERIFY(settleAll({guest.get(), owner.get()}));

        const RoomDump seenByGuest = settledDump(*guest);
        const RoomDump seenByOwner = settledDump(*owner);
        // The wire case painted one stroke beforehand to get the introduction out of the way, so
        // it expects 1 + 60 = 61.
        const int strokes = cut == "wire" ? 61 : 60;
        QCOMPARE(seenByGuest.strokes, strokes);
        QCOMPARE(seenByOwner.strokes, strokes);
        QCOMPARE(seenByOwner.pixels, seenByGuest.pixels);
    }

    // The columns before and during are strokes per member. A before of 0 means that nothing was
    // painted ahead of the stall, so the members' first strokes meet a silent room.
    void aStalledLinkLosesNoStroke_data()
    {
        QTest::addColumn<bool>("answerDuringStall");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("during");
        QTest::addColumn<bool>("guestsBatchLost");
        QTest::newRow("reconnect chosen once the room answers again") << false << 2 << 1 << false;
        QTest::newRow("reconnect chosen while the room is stalled") << true << 2 << 1 << false;
        QTest::newRow("the first strokes painted in the stall") << false << 0 << 1 << false;
        QTest::newRow("two batches in the stall") << false << 2 << 25 << false;
        QTest::newRow("the guest's batch lost with the connection") << false << 2 << 1 << true;
    }

    // The order of steps is what is tested: pause the room, paint, wait until the strokes are
    // sent, cut, wait for the disconnection to show, then reconnect and resume in the order the
    // row asks for. The room may or may not have taken a batch before the cut, and the result must
    // be the same either way: no stroke missing and none doubled.
    void aStalledLinkLosesNoStroke()
    {
        QFETCH(bool, answerDuringStall);
        QFETCH(int, before);
        QFETCH(int, during);
        QFETCH(bool, guestsBatchLost);
        auto owner = member(0);
        QVERIFY(owner);
        auto guest = member(owner->roomId());
        QVERIFY(guest);
        if (before > 0) {
            QVERIFY(!owner->ask(QString("paint %1 51").arg(before), "painted").isEmpty());
            QVERIFY(!guest->ask(QString("paint %1 52").arg(before), "painted").isEmpty());
            QVERIFY(settleAll({owner.get(), guest.get()}));
        }

        // The room stops answering; each member paints, and it goes onto the silent connection, which then breaks:
        // both members are asked what to do.
        QVERIFY(m_service->pause());
        // This cut has to be in place before the guest paints, so that its batch goes down with
        // the connection. The loop that cuts the members therefore leaves the guest out in this
        // row.
        if (guestsBatchLost)
            QCOMPARE(guest->ask("cut lose", "cut"), QString("cut"));
        int seed = 53;
        // The owner paints with seed 53 and the guest with 54, so their strokes differ. Waiting
        // for "sent" puts the batch on the silent connection before it is cut; without it the
        // batch might still be in the member's own queue, which is a different case.
        for (RoomClientProcess *client : {owner.get(), guest.get()}) {
            QVERIFY(!client->ask(QString("paint %1 %2").arg(during).arg(seed++), "painted").isEmpty());
            QCOMPARE(client->ask("wait-sent", "sent", WaitMs), QString("sent"));
        }
        // The guest may have been cut already, but both members must report the disconnection
        // before either is told to reconnect.
        for (RoomClientProcess *client : {owner.get(), guest.get()}) {
            if (!guestsBatchLost || client != guest.get())
                QCOMPARE(client->ask("cut", "cut"), QString("cut"));
            QVERIFY(client->waitSaw("disconnected"));
        }
        // Exactly one of the two reconnect loops runs, on one side or the other of resume().
        if (answerDuringStall)
            for (RoomClientProcess *client : {owner.get(), guest.get()})
                QCOMPARE(client->ask("reconnect", "reconnecting"), QString("reconnecting"));
        QVERIFY(m_service->resume());
        if (!answerDuringStall)
            for (RoomClientProcess *client : {owner.get(), guest.get()})
                QCOMPARE(client->ask("reconnect", "reconnecting"), QString("reconnecting"));
        // Awaited after resume() in all rows, since a member that chose to reconnect during the
        // stall has no room to answer it until then.
        for (RoomClientProcess *client : {owner.get(), guest.get()})
            QVERIFY2(client->waitSaw("reconnected"), qPrintable(client->lines().join(" | ")));
        QVERIFY(settleAll({owner.get(), guest.get()}));

        // Every stroke of both is on both canvases, once.
        const RoomDump seenByOwner = settledDump(*owner);
        const RoomDump seenByGuest = settledDump(*guest);
        // Both members paint both times: the row with 2 and 25 expects 2 * (2 + 25) = 54 strokes,
        // the one with 0 and 1 expects 2.
        const int strokes = 2 * (before + during);
        if (seenByOwner.actions != seenByGuest.actions || seenByOwner.strokes != strokes
            || seenByGuest.strokes != strokes) {
            qInfo("%s", qPrintable(owner->ask("detail", "detail")));
            qInfo("%s", qPrintable(guest->ask("detail", "detail")));
        }
        QCOMPARE(seenByOwner.strokes, strokes);
        QCOMPARE(seenByGuest.strokes, strokes);
        QCOMPARE(seenByGuest.actions, seenByOwner.actions);
        QCOMPARE(seenByGuest.pixels, seenByOwner.pixels);
        QCOMPARE(seenByGuest.sync, seenByOwner.sync);
        // And the room holds them as the canvases show them: a member who comes now paints the same picture.
        auto late = member(owner->roomId());
        // The latecomer saw none of the broadcasts, so its picture comes from what the service
        // holds. That catches a stroke which both canvases show but the room does not have, or has
        // twice.
        QVERIFY(late);
        const RoomDump seenByLate = settledDump(*late);
        QCOMPARE(seenByLate.strokes, strokes);
        QCOMPARE(seenByLate.pixels, seenByOwner.pixels);
    }

    void membersReconnectAfterTheServiceRestarts_data()
    {
        QTest::addColumn<bool>("pageOpenFirst");
        QTest::newRow("reconnect answered once the service is back") << true;
        QTest::newRow("the connection lost by the restart") << false;
    }

    // Paints before and after a restart, so the final count needs both the strokes from before and
    // the new ones: 3 + 3 + 4 + 4 = 14.
    void membersReconnectAfterTheServiceRestarts()
    {
        QFETCH(bool, pageOpenFirst);
        auto owner = member(0);
        QVERIFY(owner);
        auto guest = member(owner->roomId());
        QVERIFY(guest);
        QVERIFY(!owner->ask("paint 3 61", "painted").isEmpty());
        QVERIFY(!guest->ask("paint 3 62", "painted").isEmpty());
        QVERIFY(settleAll({owner.get(), guest.get()}));

        // The service goes down and comes back on its ports with its database; each member answers "reconnect" on
        // the disconnection page (or, without the page held open, is taken back at once, as that answer does).
        if (pageOpenFirst)
            for (RoomClientProcess *client : {owner.get(), guest.get()}) {
                QCOMPARE(client->ask("cut", "cut"), QString("cut"));
                QVERIFY(client->waitSaw("disconnected"));
            }
        QVERIFY(m_service->restart());
        if (pageOpenFirst)
            for (RoomClientProcess *client : {owner.get(), guest.get()}) {
                QCOMPARE(client->ask("reconnect", "reconnecting"), QString("reconnecting"));
                QVERIFY2(client->waitSaw("reconnected"), qPrintable(client->lines().join(" | ")));
            }

        // When the page was not held open, nothing above waited for the members to come back. They
        // may paint before they are connected again, and settleAll() has to cover that time.
        QVERIFY(!owner->ask("paint 4 63", "painted").isEmpty());
        QVERIFY(!guest->ask("paint 4 64", "painted").isEmpty());
        QVERIFY(settleAll({owner.get(), guest.get()}));
        const RoomDump seenByOwner = settledDump(*owner);
        const RoomDump seenByGuest = settledDump(*guest);
        QCOMPARE(seenByOwner.strokes, 14);
        QCOMPARE(seenByGuest.strokes, 14);
        QVERIFY(!seenByOwner.pixels.isEmpty());
        QCOMPARE(seenByGuest.pixels, seenByOwner.pixels);
        QCOMPARE(seenByGuest.sync, seenByOwner.sync);
    }

    // Fills the room almost to its quota with an extra member, then checks that a normal stroke of
    // the guest is refused and that the guest hears of it.
    void aStrokeBeyondTheRoomsQuotaIsRefusedWithAMessage()
    {
        // Replaces the service from init() with one that has a small quota. The new one is
        // constructed before the assignment destroys the old, so for a moment both exist.
        m_service = std::make_unique<WebService>(QString(), QString(), QStringList{"--room-quota", "1"});
        QVERIFY(m_service->isRunning());
        auto owner = member(0);
        QVERIFY(owner);
        auto guest = member(owner->roomId());
        QVERIFY(guest);

        // A third member fills the room's megabyte with paint data of its own, straight on the socket.
        m_service->useForSettings();
        // This member has no program of its own: the test process logs in and joins by itself, so
        // that it can put frames of a chosen size on the socket.
        const QString phone = account();
        const ApiAnswer login = callApi([&](QyxApi *api, ApiCallback done, void *context) {
            api->phoneLogin(phone, "secret1", done, false, context);
        });
        // The join below is given no account, so the login has to be stored before it.
        accountForm::storeLogin(login.reply);
        const ApiAnswer joined = callApi([&](QyxApi *api, ApiCallback done, void *context) {
            api->joinRoom(owner->roomId(), "", 3, done, false, context);
        });
        QCOMPARE(joined.status(), 0);
        QWebSocket filler;
        int answered = 0;
        bool refused = false;
        QObject::connect(&filler, &QWebSocket::binaryMessageReceived, &filler, [&](const QByteArray &message) {
            // The decoder gets the message without its last four bytes. Its result is owned here,
            // and both uses below check it for null first.
            const std::unique_ptr<WebSocketDataEntity> envelope(
                TeamMessageCodec::decode(message.constData(), message.size() - 4));
            // Counts the responses to the filler's own batches; broadcasts of the other members'
            // painting share the action but not the message type.
            if (envelope && envelope->action == ACTION_PAINT_BROADCAST && envelope->msgType == MSG_TYPE_RESPONSE)
                ++answered;
            if (envelope && envelope->action == ACTION_ROOM_ERROR)
                refused = true;
        });
        filler.open(QUrl(QString("ws://%1/room/1/%2/%3")
                             .arg(m_service->roomAddress())
                             .arg(owner->roomId())
                             .arg(login.reply.value("id").toInt())));
        // qWaitFor() keeps the event loop running, which the socket needs in order to connect at
        // all.
        QVERIFY(QTest::qWaitFor([&] { return filler.state() == QAbstractSocket::ConnectedState; }, WaitMs));
        // Large chunks first, then small ones up to the brim: less than a stroke's room is left.
        for (int i = 0; i < 700; ++i) {
            // 200 chunks of 5000 bytes make 1,000,000, and 500 of 100 bytes add up to 50,000 more,
            // 1,050,000 in all. The limit is thus met among the small chunks, and the space left
            // over is smaller than one of them.
            const QByteArray payload(i < 200 ? 5000 : 100, 'f');
            for (WebSocketDataEntity *envelope :
                 splitPaintData(payload.constData(), payload.size(), 0, 0, nullptr, 0)) {
                // splitPaintData() hands over its envelopes, so each is deleted once it has been
                // encoded and sent. The loop does not return to the event loop, so answers are
                // handled in the wait that follows.
                const std::unique_ptr<QByteArray> frame(TeamMessageCodec::encode(*envelope));
                filler.sendBinaryMessage(*frame);
                delete envelope;
            }
        }
        QVERIFY(QTest::qWaitFor([&] { return refused; }, WaitMs));
        // More than 200 answers show that the large chunks were all accepted, fewer than 700 that
        // the refusal came among the small ones.
        QVERIFY(answered > 200 && answered < 700);

        // The guest's next stroke is refused, and the guest is told so, in the room's words.
        guest->send("paint 1 71");
        // The text says that the room's paint data has reached its limit. It is matched together
        // with the signal's name, so both the way the refusal arrives and its wording are checked.
        QVERIFY2(guest->waitSaw(QString::fromUtf8("signal recieveMsgFromServer 本房间的绘画数据已达上限")),
                 qPrintable(guest->lines().join(" | ")));
    }

    // Walks through the room's requests in one go: control asked for, refused, granted and
    // released, then ownership handed over and the old owner removed. For each, the asking side
    // must get the answer code 0 and the side concerned must report the matching signal.
    void controlsKicksAndOwnersReachTheOthers()
    {
        auto owner = member(0);
        QVERIFY(owner);
        auto guest = member(owner->roomId());
        QVERIFY(guest);

        // The guest asks to control the owner's floor; the owner hears of it with the request's number.
        const QString applied = guest->ask(QString("apply %1").arg(owner->floor()), "answer apply");
        QVERIFY2(applied.startsWith("answer apply 0"), qPrintable(applied));
        const QString request = owner->waitFor("signal showRequestControlApplyDialog");
        QVERIFY2(!request.isEmpty(), qPrintable(owner->lines().join(" | ")));
        QVERIFY(request.contains(QString("user=%1").arg(guest->userId())));
        // Takes the digits after "apply=", so "apply=12" gives "12". The owner has to name this
        // number when it answers the request.
        const QRegularExpressionMatch number = QRegularExpression("apply=(\\d+)").match(request);
        QVERIFY(number.hasMatch());

        // Refused first, then granted.
        QVERIFY(owner->ask(QString("deal %1 0").arg(number.captured(1)), "answer deal").startsWith("answer deal 0"));
        QVERIFY(guest->waitSaw("signal showApplyControlRet agree=0"));
        QVERIFY(guest->ask(QString("apply %1").arg(owner->floor()), "answer apply").startsWith("answer apply 0"));
        // The second request is read anew for its own number, since the first one has already been
        // dealt with.
        const QString again = owner->waitFor("signal showRequestControlApplyDialog");
        const QRegularExpressionMatch second = QRegularExpression("apply=(\\d+)").match(again);
        QVERIFY(second.hasMatch());
        QVERIFY(owner->ask(QString("deal %1 1").arg(second.captured(1)), "answer deal").startsWith("answer deal 0"));
        QVERIFY(guest->waitSaw("signal showApplyControlRet agree=1"));
        QVERIFY2(owner->waitSaw("signal controlsChanged controls=1"), qPrintable(owner->lines().join(" | ")));

        // Giving the floor back must bring the owner's controls from 1 to 0, which shows that the
        // grant was really undone on the other side.
        QVERIFY(guest->ask(QString("release %1").arg(owner->floor()), "answer release").startsWith("answer release 0"));
        QVERIFY(owner->waitSaw("signal controlsChanged controls=0"));

        // The owner hands the room over: both hear of the new owner.
        QVERIFY(owner->ask(QString("owner %1").arg(guest->userId()), "answer owner").startsWith("answer owner 0"));
        // Both members must name the guest as owner, the one who gave the room away as well as the
        // one who got it.
        QVERIFY(guest->waitSaw(QString("signal updateRoomInfo owner=%1").arg(guest->userId())));
        QVERIFY(owner->waitSaw(QString("signal updateRoomInfo owner=%1").arg(guest->userId())));

        // The new owner removes the old one, who is told.
        QVERIFY(guest->ask(QString("kick %1").arg(owner->userId()), "answer kick").startsWith("answer kick 0"));
        QVERIFY2(owner->waitSaw("signal youAreKicked"), qPrintable(owner->lines().join(" | ")));
    }
};

// Q_OBJECT is used in a class defined in a .cpp, so the output of moc is included after it;
// without that include the class's meta-object would be missing at link time.
MORVATELLE_TEST_MAIN(RoomSyncTest)
#include "tst_roomsync.moc"
