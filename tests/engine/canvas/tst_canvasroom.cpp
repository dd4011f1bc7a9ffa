/*
 * Exercises a room canvas with the network cut out: outgoing frames land in one process-wide list,
 * are decoded back into requests, and the tests play the server by handing acknowledgements,
 * broadcasts or history items to the canvas themselves. What ties both directions together is the
 * room's running message number, which a canvas reports as syncPos() and which each delivery must
 * continue by one. A canvas becomes usable in a fixed order: the app's user is set, the canvas is
 * built, the room's data goes in, and then its history is declared loaded. Sending and replaying
 * need the event loop, so tests wait on conditions and collect requests while they wait.
 */
#include "engine/canvas/ReplayManager.h"
#include "engine/canvas/RoomRecords.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/BrushRecord.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/Layer.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/DraftFolder.h"
#include "services/Setting.h"
#include "team/PaintDataPacking.h"
#include "team/TeamMessageCodec.h"
#include "tests/support/Messages.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"

#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>

#include <functional>

namespace {

// An upper limit for the waits, not a delay: each wait ends as soon as its condition holds.
constexpr int kTimeoutMs = 120000;
constexpr int kRoomId = 77;
/// The members of the test room: user id and floor.
constexpr int kUserA = 501;
// The key is the member's floor. It goes into RoomMember::layerId, and as text it is also the id
// of the floor's first layer, so floor 1 starts with layer "1".
constexpr int kKeyA = 1;
constexpr int kUserB = 502;
constexpr int kKeyB = 2;
constexpr int kUserC = 503;
constexpr int kKeyC = 3;

using Canvas = std::unique_ptr<ShownCanvas>;

// Builds the room's data on the heap for onRoomInit() or onRoomDataRenewed(); callers hand the
// pointer over and do not delete it. The defaults give a room that shares its layers between four
// seats and carries brushes inside the paint batches.
RoomInitData *newRoomData(int userLimit = 4, int paintVersion = 3)
{
    auto *data = new RoomInitData;
    data->room = new RoomInfo;
    data->room->id = kRoomId;
    data->room->userLimit = userLimit;
    data->room->paintVersion = paintVersion;
    // The order matters: tests reach seats by index, with members[0] as user A and members[1] as
    // user B. Three seats are filled although the default limit is four.
    const std::tuple<int, int, const char *> seats[] = {
        {kKeyA, kUserA, "甲"}, {kKeyB, kUserB, "乙"}, {kKeyC, kUserC, "丙"}};
    for (const auto &[key, user, nick] : seats) {
        auto *member = new RoomMember;
        member->layerId = key;
        member->memberId = user;
        member->nick = QString::fromUtf8(nick);
        data->members.append(member);
    }
    return data;
}

/// Every frame that the canvases send, in order; a refusing connection takes none.
struct Connection
{
    QList<QByteArray> frames;
    bool refuses = false;
    // Counts refused frames too, so a test can tell "nothing was tried" from "tried and refused".
    int attempts = 0;
};

// The send callback looks this up on each call instead of holding a copy, so assigning a fresh
// Connection resets frames, refusal and count without installing the outbox again.
Connection &connection()
{
    static Connection instance;
    return instance;
}

// Keeps the program's own frame builders and replaces just the transport, so the frames the tests
// decode are built the way the program builds them.
void installOutbox()
{
    RoomOutbox outbox;
    outbox.userInfoFrames = buildUserInfoFrames;
    outbox.brushFrames = buildBrushFrames;
    outbox.paintFrames = buildPaintFrames;
    outbox.sendFrame = [](const QByteArray &frame) {
        ++connection().attempts;
        // The attempt is counted before this check, and a refused frame is not stored; the false
        // return is what the sender sees of a dead connection.
        if (connection().refuses)
            return false;
        connection().frames.append(frame);
        return true;
    };
    CoreFunctionWidget::setRoomOutbox(std::move(outbox));
}

/// The data of one paint request as the room server reads it.
struct Request
{
    // For paint these are the first and last send number of a batch, for a brush request startId
    // is the pen id. An endId of 0 marks a chunk that is not the last of its payload.
    int startId = 0;
    int endId = 0;
    int type = 0;
    QList<int> penIds;
    QString data;
};

// Stops the whole run on a frame that does not decode or has another action, because no later
// check would mean anything then.
Request decodeRequest(const QByteArray &frame)
{
    // The last four bytes of the frame are left out of what the codec gets: a frame of 104 bytes
    // is decoded from its first 100.
    const std::unique_ptr<WebSocketDataEntity> envelope(TeamMessageCodec::decode(frame.constData(), frame.size() - 4));
    if (!envelope || envelope->action != ACTION_PAINT_BROADCAST)
        qFatal("A frame is no paint request");
    Request request;
    // QJsonValue::toInt() gives 0 for a missing field, so an absent endId reads the same as "not
    // the last chunk".
    request.startId = envelope->data.value("startId").toInt();
    request.endId = envelope->data.value("endId").toInt();
    request.type = envelope->data.value("type").toInt();
    for (const QJsonValue &penId : envelope->data.value("penIds").toArray())
        request.penIds.append(penId.toInt());
    request.data = envelope->data.value("data").toString();
    return request;
}

// Empties the list as it reads, so each frame is seen once. Callers that poll must add the result
// to what they already hold, or chunks taken in an earlier round are lost.
QList<Request> takeRequests()
{
    QList<Request> requests;
    for (const QByteArray &frame : std::exchange(connection().frames, {}))
        requests.append(decodeRequest(frame));
    return requests;
}

/// The payloads of the requests of one type, put back together.
QList<Any> payloadsOf(const QList<Request> &requests, int type)
{
    // The assembler starts anew on each call, so the caller passes the full list gathered so far.
    // A payload whose last chunk has yet to come adds nothing now and appears on a later call.
    PaintChunkAssembler chunks;
    QList<Any> payloads;
    for (const Request &request : requests) {
        if (request.type != type)
            continue;
        // The second argument is the sender whose chunks belong together. It is a fixed 1 because
        // the requests passed in come from one member.
        const QByteArray payload = chunks.addChunk(QByteArray::fromBase64(request.data.toLatin1()), 1);
        if (!payload.isEmpty())
            payloads.append(parseAnyFromBytes(payload.constData(), payload.size()));
    }
    return payloads;
}

/// A room canvas of the user, built from the room's data, its (empty) history applied.
Canvas roomCanvas(int userId, RoomInitData *data)
{
    // Set before the room's data goes in, because the canvas finds its own floor by this user. The
    // setting is shared by the whole process: after two calls it names the second user, while the
    // first canvas must go on as its own member.
    appSetting()->user.id = userId;
    appSetting()->user.nick = QString("user %1").arg(userId);
    WorkCreateParams params = ShownCanvas::freshWork({1000, 800});
    params.team = true;
    Canvas canvas = std::make_unique<ShownCanvas>(std::move(params));
    // Has to listen before onRoomInit(), which emits the request during the call; the check
    // follows directly, with no event loop in between.
    QSignalSpy historyRequests(canvas->canvas(), &CoreFunctionWidget::notifyGetMPHistoryData);
    (*canvas)->onRoomInit(data);
    // A fresh canvas is at position 0, hence the arguments 0 and the room id. This ends in qFatal
    // because QVERIFY's bare return does not fit a function that returns a value.
    if (historyRequests.size() != 1 || historyRequests[0] != QVariantList({0, kRoomId}))
        qFatal("The room canvas did not ask for the history from its start");
    (*canvas)->onHistoryLoaded();
    // History is not finished when onHistoryLoaded() returns; qWaitFor runs the event loop until
    // the canvas reports it ready. Strokes and messages come after this point.
    if (!QTest::qWaitFor([&] { return (*canvas)->historyReady(); }, kTimeoutMs))
        qFatal("The room canvas did not take the history in");
    return canvas;
}

// The chunk includes its leading mark byte. The object belongs to the canvas once it is delivered:
// the canvas deletes it when taken, and holds it while it cannot take it yet.
PaintData *broadcast(const QByteArray &chunk, int seq, int senderId)
{
    auto *data = new PaintData;
    data->paintContent = QString::fromLatin1(chunk.toBase64());
    data->paintSeq = seq;
    data->senderId = senderId;
    return data;
}

// A payload that fits in one chunk: one mark byte, then the serialized Any. Tests that cut a
// payload themselves drop that byte with mid(1) and put other marks in front.
QByteArray single(const google::protobuf::Message &message)
{
    Any any;
    any.PackFrom(message);
    return char(MARK_SINGLE) + QByteArray::fromStdString(any.SerializeAsString());
}

/// Hands the canvas one whole payload as the next broadcast of the sender.
void receive(CoreFunctionWidget *canvas, const google::protobuf::Message &payload, int senderId, bool applyNow)
{
    // The number is read from the canvas at the call, so messages sent this way leave no gap. A
    // failing QVERIFY returns from this helper alone; the calling test is marked failed but runs
    // on.
    QVERIFY(canvas->onPaintBroadcast(broadcast(single(payload), canvas->syncPos() + 1, senderId), applyNow));
}

/// What the room server does with the frames of one member: each request gets the next number, its acknowledgement
/// goes back to the sender and its data to the other canvas.
struct LoopbackServer
{
    // Starts at 0, so it fits two canvases that have taken nothing yet, and no other source may
    // number their messages meanwhile.
    int lastSeq = 0;

    // Takes whatever is waiting on the shared connection and credits it to `sender`, so the
    // receiving canvas must have sent nothing of its own. Each request uses up a number,
    // introductions included, and both canvases move to it: one by the acknowledgement, the other
    // by the broadcast.
    void relay(CoreFunctionWidget *sender, int senderId, CoreFunctionWidget *receiver)
    {
        for (const Request &request : takeRequests()) {
            ++lastSeq;
            auto *response = new SendPaintDataResponse;
            response->startId = request.startId;
            response->endId = request.endId;
            response->paintSeq = lastSeq;
            response->roomId = kRoomId;
            response->type = request.type;
            response->penIds = request.penIds;
            QVERIFY(sender->onPaintResponse(response));
            QVERIFY(receiver->onPaintBroadcast(
                broadcast(QByteArray::fromBase64(request.data.toLatin1()), lastSeq, senderId), true));
        }
    }
};

// Places strokes on a grid of 20 per row, so different indexes give different strokes. Index 5
// starts at (165, 60) and ends at (195, 150); index 24 wraps to the second row and starts at (140,
// 110).
void stroke(CanvasDriver &canvas, int index)
{
    const double x = 40 + 25 * (index % 20);
    const double y = 60 + 50 * (index / 20);
    canvas.mouseStroke(QPolygonF({{x, y}, {x + 15, y + 30}, {x + 5, y + 60}, {x + 30, y + 90}}));
}

// Returns an empty DrawLine when the action is something else, so a wrong action shows up as an
// empty pen id or layer id and not as a crash.
DrawLine strokeOf(const Any &filed)
{
    return unpackMessage<DrawLine>(unwrapAction(filed).action).value_or(DrawLine());
}

/// The actions in effect of a kind, over the draft's committed actions and every member's history.
int actionsInEffect(CoreFunctionWidget *canvas, const std::function<bool(const Any &)> &isCounted)
{
    // An action filed in two of the places below counts twice, which is how the tests notice a
    // stroke or layer that was applied again.
    int count = 0;
    // The predicate gets the action without its history wrapping; on the wrapped one, Any::Is
    // would test for the wrapper's type.
    const auto take = [&](const Any &action) { count += isCounted(unwrapAction(action).action) ? 1 : 0; };
    for (const Any &action : canvas->draftFolder()->drawData()->allactions())
        take(action);
    for (const Any &action : canvas->draftFolder()->autoDrawData()->allactions())
        take(action);
    for (const auto &member : canvas->history()->memberHistories()) {
        for (const HistoryEntryPtr &entry : member.second.undoList)
            take(entry->action());
        for (const HistoryEntryPtr &entry : member.second.pendingList)
            take(entry->action());
    }
    return count;
}

/// Hands the canvas the paint requests of `senderId` as the room's history gives them, inline, numbered on from its
/// position.
void applyAsHistory(CoreFunctionWidget *canvas, const QList<Request> &requests, int senderId)
{
    for (const Request &request : requests) {
        HistoryPaintItem item;
        item.type = 2;
        // The request's data goes in as it was sent, still base64 and with its mark byte.
        item.msg = request.data;
        item.userId = senderId;
        // Read again on each pass, because applying an item moves the position on by one.
        item.seq = canvas->syncPos() + 1;
        // Unlike a broadcast, the item stays with the caller: it lives on the stack and ends with
        // this pass.
        QVERIFY(canvas->applyHistoryItem(&item));
    }
}

} // namespace

// Qt Test pairs a slot with its rows by name, so a test and its `_data` slot have to be renamed
// together.
class CanvasRoomTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each row, not just once per test, so no frame, refusal or attempt count carries
    // over from the row before.
    void init()
    {
        installOutbox();
        connection() = {};
    }

    void roomCanvasHasAFloorPerMember()
    {
        const Canvas canvas = roomCanvas(kUserA, newRoomData());
        // The work was created as 1000 by 800; in a room the canvas takes this size instead.
        QCOMPARE((*canvas)->canvasWidth(), 720);
        QCOMPARE((*canvas)->canvasHeight(), 1280);
        QCOMPARE((*canvas)->ownKey(), kKeyA);
        const QMap<int, Layer *> overlays = (*canvas)->memberLayers();
        QCOMPARE(overlays.keys(), QList<int>({kKeyA, kKeyB, kKeyC}));
        for (const int key : {kKeyA, kKeyB, kKeyC}) {
            QCOMPARE((*canvas)->layerList(key).size(), size_t(1));
            QCOMPARE((*canvas)->layerList(key)[0]->id(), std::to_string(key));
            // Text joined, not a sum: the overlay of floor 1 has the id "100001".
            QCOMPARE(overlays[key]->id(), "10000" + std::to_string(key));
        }
        // The first layers are no work of anybody's and go to nobody.
        QVERIFY((*canvas)->history()->memberHistory(kKeyA).outbox.empty());
    }

    // The limit is 80 divided by the seats in whole numbers: 4 seats give 20 each and 100 seats
    // give 0. A count of 0 is handled like one seat, which also avoids dividing by zero.
    void layerLimitSharesEightyLayers_data()
    {
        QTest::addColumn<int>("userLimit");
        QTest::addColumn<int>("limit");
        QTest::newRow("four seats") << 4 << 20;
        QTest::newRow("one seat") << 1 << 80;
        QTest::newRow("no seat named") << 0 << 80;
        QTest::newRow("more seats than layers") << 100 << 0;
    }

    void layerLimitSharesEightyLayers()
    {
        QFETCH(int, userLimit);
        QFETCH(int, limit);
        const Canvas canvas = roomCanvas(kUserA, newRoomData(userLimit));
        QCOMPARE((*canvas)->layerLimit(), limit);
        // A canvas outside a room has no seats to share with and gets a fixed high limit.
        const ShownCanvas alone;
        QCOMPARE(alone->layerLimit(), 100000);
    }

    // With no controllers listed, whoever holds the seat may paint. Once the list has entries the
    // user must be on it, so holding the seat is no longer enough, as the second row shows.
    void strokesNeedTheControlOfTheOwnFloor_data()
    {
        QTest::addColumn<QList<int>>("controllers");
        QTest::addColumn<int>("seatHolder");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("own seat") << QList<int>() << kUserA << true;
        QTest::newRow("own seat, controlled by another") << QList<int>({kUserC}) << kUserA << false;
        QTest::newRow("own seat, control held") << QList<int>({kUserC, kUserA}) << kUserA << true;
        QTest::newRow("seat taken by another") << QList<int>() << kUserC << false;
    }

    void strokesNeedTheControlOfTheOwnFloor()
    {
        QFETCH(QList<int>, controllers);
        QFETCH(int, seatHolder);
        QFETCH(bool, allowed);
        const Canvas canvas = roomCanvas(kUserA, newRoomData());
        // The canvas's own data, changed in place after it took its floor. The permission is
        // therefore looked up at each action and not remembered from onRoomInit().
        RoomInitData &room = *(*canvas)->roomData();
        for (const int userId : controllers) {
            auto *control = new LayerControl;
            control->layerId = kKeyA;
            control->userId = userId;
            room.controls.append(control);
        }
        room.members[0]->memberId = seatHolder;

        ToastSpy toasts;
        // Taken before the stroke, so the checks do not depend on what setting up the room has
        // already put in the undo list.
        const size_t undoable = (*canvas)->history()->memberHistory(kKeyA).undoList.size();
        stroke(*canvas, 0);
        QCOMPARE((*canvas)->history()->memberHistory(kKeyA).undoList.size(), undoable + (allowed ? 1 : 0));
        // undo() returns true in the refused rows as well, so its result does not tell whether
        // something was undone. The list size and the toasts do.
        QCOMPARE((*canvas)->undo(kKeyA, true, false), true);
        (*canvas).settle();
        // Holds in both cases: an allowed stroke was added and undone, a refused one was never
        // added.
        QCOMPARE((*canvas)->history()->memberHistory(kKeyA).undoList.size(), undoable);
        const QString refusal = QString::fromUtf8("您没有控制权，无法操作");
        // Two equal messages, because the stroke and the undo are each refused.
        QCOMPARE(toasts.take(), allowed ? QStringList() : QStringList({refusal, refusal}));
    }

    // Painting still works in a room of paint version 1, and the stroke is filed as undoable. The
    // undo itself leaves the list as it was and shows a message.
    void oldRoomsRefuseUndo()
    {
        const Canvas canvas = roomCanvas(kUserA, newRoomData(4, 1));
        stroke(*canvas, 0);
        const size_t undoable = (*canvas)->history()->memberHistory(kKeyA).undoList.size();
        ToastSpy toasts;
        QVERIFY((*canvas)->undo(kKeyA, true, false));
        QCOMPARE((*canvas)->history()->memberHistory(kKeyA).undoList.size(), undoable);
        QCOMPARE(toasts.take(), QStringList({QString::fromUtf8("旧版本创建的房间不支持此操作")}));
    }

    // From paint version 3 on, a brush travels inside the batch that uses it; below that it goes
    // as a request of its own.
    void ownActionsGoInBatchesOfTwenty_data()
    {
        QTest::addColumn<int>("paintVersion");
        QTest::newRow("brushes with the batch") << 3;
        QTest::newRow("brushes on their own") << 2;
    }

    void ownActionsGoInBatchesOfTwenty()
    {
        QFETCH(int, paintVersion);
        const Canvas canvas = roomCanvas(kUserA, newRoomData(4, paintVersion));
        // Quicker than the send delay: the event loop does not run in between.
        for (int index = 0; index < 25; ++index)
            stroke(*canvas, index);
        // A reference to the live list, so the size check at the end sees whatever the sending did
        // to it.
        const HistoryEntries &outbox = (*canvas)->history()->memberHistory(kKeyA).outbox;
        QCOMPARE(outbox.size(), size_t(25));
        // Numbers are compared relative to this one, since setting up the room may already have
        // used some.
        const int first = outbox.front()->sendNumber;
        const std::string penId = strokeOf(outbox.front()->action()).penid();
        QVERIFY(!penId.empty());

        QList<Request> requests;
        // The comma expression first collects what has been sent since the last poll, then tests
        // everything gathered. The macro may evaluate it several times, which does no harm because
        // takeRequests() hands out each frame once.
        QTRY_VERIFY_WITH_TIMEOUT((requests += takeRequests(), payloadsOf(requests, PAINT_DATA_PAINT).size() == 2),
                                 kTimeoutMs);
        // The introduction leads, so the others know who is painting before the first batch
        // reaches them.
        QCOMPARE(requests.first().type, int(PAINT_DATA_USER));
        const QList<Any> user = payloadsOf(requests, PAINT_DATA_USER);
        QVERIFY(!user.isEmpty());
        QCOMPARE(textOf(*unpackMessage<UserInfo>(user.first())),
                 QString("key: %1 userId: %2 nick: 'user %2'").arg(kKeyA).arg(kUserA));

        const QList<Any> batches = payloadsOf(requests, PAINT_DATA_PAINT);
        const MPSendMsg firstBatch = *unpackMessage<MPSendMsg>(batches[0]);
        const MPSendMsg secondBatch = *unpackMessage<MPSendMsg>(batches[1]);
        QCOMPARE(firstBatch.actions_size(), 20);
        QCOMPARE(firstBatch.startnumber(), first);
        QCOMPARE(secondBatch.actions_size(), 5);
        // Send numbers are consecutive within a floor's outbox, so the start number alone places
        // each action of a batch: the 21st action has number first + 20.
        QCOMPARE(secondBatch.startnumber(), first + 20);
        for (int index = 0; index < 20; ++index)
            QCOMPARE(firstBatch.actions(index).SerializeAsString(),
                     outbox[size_t(index)]->action().SerializeAsString());

        using Ranges = QList<std::pair<int, int>>;
        Ranges ranges;
        QList<int> brushRequests;
        for (const Request &request : std::as_const(requests)) {
            // A large batch may be cut into chunks that share a type. Counting just the closing
            // one, with a nonzero endId, gives one range per batch.
            if (request.type == PAINT_DATA_PAINT && request.endId != 0)
                ranges.append({request.startId, request.endId});
            if (request.type == PAINT_DATA_BRUSH)
                brushRequests.append(request.startId);
        }
        // Both ends are included: with first = 4 the ranges would be 4 to 23 and 24 to 28.
        QCOMPARE(ranges, Ranges({{first, first + 19}, {first + 20, first + 24}}));
        // The pen id is decimal text in a stroke but a number in requests and brush messages.
        const int pen = std::stoi(penId);
        if (paintVersion >= 3) {
            // Twenty strokes with one pen bring its brush once, and the copy that is sent is
            // already marked as sent.
            QCOMPARE(firstBatch.brushmsgs_size(), 1);
            QCOMPARE(firstBatch.brushmsgs(0).certificate(), pen);
            QVERIFY(firstBatch.brushmsgs(0).brush().mpsend());
            QVERIFY(brushRequests.isEmpty());
        } else {
            QCOMPARE(firstBatch.brushmsgs_size(), 0);
            // Until the room acknowledges the brush, each batch brings it.
            QCOMPARE(brushRequests, QList<int>({pen, pen}));
        }
        // Nothing is taken back before the room acknowledges it.
        QCOMPARE(outbox.size(), size_t(25));
    }

    void aRefusedFrameSendsNothingMore()
    {
        const Canvas canvas = roomCanvas(kUserA, newRoomData());
        connection().refuses = true;
        stroke(*canvas, 0);
        QTRY_VERIFY_WITH_TIMEOUT(connection().attempts > 0, kTimeoutMs);
        // Only the first frame was tried, the introduction.
        QCOMPARE(connection().attempts, 1);
        // The refusal stops the whole round, so no batch can go out ahead of the introduction.
        QVERIFY(connection().frames.isEmpty());
        // The own user is filed when the room acknowledges the introduction, and here nothing
        // arrived that it could answer.
        QVERIFY(!(*canvas)->draftFolder()->autoDrawData()->users().contains(kUserA));
        // The next action sends the one before again.
        connection().refuses = false;
        stroke(*canvas, 1);
        QList<Request> requests;
        QTRY_VERIFY_WITH_TIMEOUT((requests += takeRequests(), !payloadsOf(requests, PAINT_DATA_PAINT).isEmpty()),
                                 kTimeoutMs);
        // The first stroke stayed in the outbox, so both leave together in one batch.
        QCOMPARE(unpackMessage<MPSendMsg>(payloadsOf(requests, PAINT_DATA_PAINT)[0])->actions_size(), 2);
    }

    // Each row answers one of two waiting strokes. A finished paint answer takes its stroke off
    // the outbox, a user answer files the user, and a finished answer with pen ids marks those
    // brushes as sent, whether its type is paint or brush. An answer to an earlier chunk does none
    // of this.
    void acknowledgementsByType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("withPen");
        QTest::addColumn<int>("unacknowledged");
        QTest::addColumn<bool>("userKnown");
        QTest::newRow("paint") << int(PAINT_DATA_PAINT) << true << true << 1 << false;
        QTest::newRow("paint without pens") << int(PAINT_DATA_PAINT) << true << false << 1 << false;
        QTest::newRow("user") << int(PAINT_DATA_USER) << true << false << 2 << true;
        QTest::newRow("brush") << int(PAINT_DATA_BRUSH) << true << true << 2 << false;
        QTest::newRow("not the last chunk") << int(PAINT_DATA_PAINT) << false << true << 2 << false;
    }

    void acknowledgementsByType()
    {
        QFETCH(int, type);
        QFETCH(bool, ended);
        QFETCH(bool, withPen);
        QFETCH(int, unacknowledged);
        QFETCH(bool, userKnown);
        const Canvas canvas = roomCanvas(kUserA, newRoomData());
        stroke(*canvas, 0);
        stroke(*canvas, 1);
        const HistoryEntries &outbox = (*canvas)->history()->memberHistory(kKeyA).outbox;
        const int first = outbox.front()->sendNumber;
        const std::string penId = strokeOf(outbox.front()->action()).penid();
        DraftFolder &draft = *(*canvas)->draftFolder();
        QVERIFY(!brushOfEntry(*draft.autoBrushData(), penId)->mpsend());

        auto *response = new SendPaintDataResponse;
        response->type = type;
        // For an introduction the range holds the user id, for the other types here a send number,
        // so the canvas must look at the type before it reads the range as actions.
        response->startId = type == PAINT_DATA_USER ? kUserA : first;
        response->endId = !ended ? 0 : type == PAINT_DATA_USER ? kUserA : first;
        response->paintSeq = (*canvas)->syncPos() + 1;
        if (withPen)
            response->penIds = {std::stoi(penId)};
        // Becomes null when the response is deleted, which shows that the canvas frees it during
        // the call.
        const QPointer<SendPaintDataResponse> watched(response);
        QVERIFY((*canvas)->onPaintResponse(response));
        QVERIFY(!watched);

        // The position moves for each row, even the unfinished chunk: each message uses up a room
        // number whatever it does otherwise.
        QCOMPARE((*canvas)->syncPos(), 1);
        QCOMPARE(int(outbox.size()), unacknowledged);
        // The highest own number that the room has confirmed. It stays 0 unless a paint range is
        // closed.
        QCOMPARE(draft.autoDrawData()->transfernumber(), ended && type == PAINT_DATA_PAINT ? first : 0);
        QCOMPARE(brushOfEntry(*draft.autoBrushData(), penId)->mpsend(), ended && withPen);
        QCOMPARE(draft.autoDrawData()->users().contains(kUserA), userKnown);
        if (userKnown)
            QCOMPARE(draft.autoDrawData()->users().at(kUserA).key(), kKeyA);
    }

    void messagesAreTakenStrictlyInOrder_data()
    {
        QTest::addColumn<bool>("responses");
        QTest::newRow("broadcasts") << false;
        QTest::newRow("acknowledgements") << true;
    }

    void messagesAreTakenStrictlyInOrder()
    {
        QFETCH(bool, responses);
        const Canvas canvas = roomCanvas(kUserB, newRoomData());
        CoreFunctionWidget *room = canvas->canvas();
        const int n = room->syncPos();
        // Builds either kind with the same number. The broadcast has no content at all, yet it
        // still counts as a message and moves the position.
        const auto message = [&](int seq) -> QObject * {
            if (!responses)
                return broadcast({}, seq, kUserA);
            auto *response = new SendPaintDataResponse;
            response->paintSeq = seq;
            return response;
        };
        // Picks the handler by the object's real type, so one sequence of checks serves broadcasts
        // and acknowledgements alike.
        const auto deliver = [&](QObject *sent) {
            if (auto *paint = qobject_cast<PaintData *>(sent))
                return room->onPaintBroadcast(paint, true);
            return room->onPaintResponse(qobject_cast<SendPaintDataResponse *>(sent));
        };
        QSignalSpy historyRequests(room, &CoreFunctionWidget::notifyGetMPHistoryData);

        QPointer<QObject> next = message(n + 1);
        QVERIFY(deliver(next));
        QVERIFY(!next);
        QCOMPARE(room->syncPos(), n + 1);

        // A gap: kept, and the history is asked for from where the canvas is.
        const QPointer<QObject> ahead = message(n + 3);
        // False means "not taken now", and the object stays alive. From n = 0 the canvas stands at
        // 1 and receives 3, so 2 is missing and it asks for what follows 1.
        QVERIFY(!deliver(ahead));
        QVERIFY(ahead);
        QCOMPARE(historyRequests.size(), 1);
        QCOMPARE(historyRequests[0], QVariantList({n + 1, kRoomId}));
        QVERIFY(!room->historyReady());
        // Nothing is taken while the history comes, not even what is next.
        const QPointer<QObject> again = message(n + 1);
        // With the history still under way, this is held as well, although its number is already
        // covered.
        QVERIFY(!deliver(again));
        QVERIFY(again);
        QCOMPARE(room->syncPos(), n + 1);

        HistoryPaintItem item;
        item.type = 2;
        for (const int seq : {n + 2, n + 3}) {
            item.seq = seq;
            // An item without a message still moves the position, so two empty ones close the gap.
            QVERIFY(room->applyHistoryItem(&item));
        }
        QCOMPARE(room->syncPos(), n + 3);
        room->onHistoryLoaded();
        QTRY_VERIFY_WITH_TIMEOUT(room->historyReady(), kTimeoutMs);
        // Both were covered by the history, so they went as old.
        QVERIFY(!ahead);
        QVERIFY(!again);
        QCOMPARE(room->syncPos(), n + 3);
        // Still one: the gap was closed by the history, and going through the held messages did
        // not start a second request.
        QCOMPARE(historyRequests.size(), 1);

        next = message(n + 4);
        QVERIFY(deliver(next));
        QCOMPARE(room->syncPos(), n + 4);
    }

    // The payload is cut into four chunks, so positions 0 to 4 put the other sender's message
    // before the first, between each pair and after the last.
    void chunksOfInterleavedSendersComeTogether_data()
    {
        QTest::addColumn<int>("singleAt");
        for (int position = 0; position <= 4; ++position)
            QTest::newRow(qPrintable(QString("single after %1 chunks").arg(position))) << position;
    }

    void chunksOfInterleavedSendersComeTogether()
    {
        QFETCH(int, singleAt);
        const Canvas canvas = roomCanvas(kUserB, newRoomData());
        CoreFunctionWidget *room = canvas->canvas();
        // Each introduction claims another floor and user than the sender's; the room's word stands.
        UserInfo claimed;
        // These claims are false on purpose. The receiver must file each introduction under the
        // sender's id and floor from the room's data, and must not create an entry for itself.
        claimed.set_key(9);
        claimed.set_userid(kUserB);
        claimed.set_nick("a nick long enough to be cut into three pieces");
        const QByteArray payload = single(claimed).mid(1);
        const int third = payload.size() / 3;
        // The pieces have uneven sizes, one of them a single byte, and the last takes the rest, so
        // rounding loses nothing. A payload of 100 bytes is cut into 33, 33, 1 and 33.
        QList<QByteArray> chunks{char(MARK_FIRST) + payload.left(third), char(MARK_MIDDLE) + payload.mid(third, third),
                                 char(MARK_MIDDLE) + payload.mid(2 * third, 1),
                                 char(MARK_LAST) + payload.mid(2 * third + 1)};
        claimed.set_nick("short");
        const QByteArray other = single(claimed);

        // The auto return type drops the reference, so each call gives a copy of the map as it is
        // then.
        const auto users = [room] { return room->draftFolder()->autoDrawData()->users(); };
        // Runs one step past the last chunk so that the single message can also come after it;
        // that extra step then breaks off.
        for (int index = 0; index <= chunks.size(); ++index) {
            if (index == singleAt) {
                QVERIFY(room->onPaintBroadcast(broadcast(other, room->syncPos() + 1, kUserC), true));
                QCOMPARE(users().at(kUserC).key(), kKeyC);
                QCOMPARE(users().at(kUserC).nick(), "short");
            }
            if (index == chunks.size())
                break;
            // Half a payload must leave no trace: the sender appears with the last chunk and not
            // before.
            QCOMPARE(users().contains(kUserA), false);
            QVERIFY(room->onPaintBroadcast(broadcast(chunks[index], room->syncPos() + 1, kUserA), true));
        }
        QCOMPARE(textOf(users().at(kUserA)),
                 "key: 1 userId: 501 nick: 'a nick long enough to be cut into three pieces'");
        QVERIFY(!users().contains(kUserB));
        QCOMPARE(room->syncPos(), 5);
    }

    // The receiver has noted 50 as the last number from floor 1. Number 60 is newer and is taken,
    // 10 is older and is dropped, and 0 counts as "no number" and gets past the comparison.
    void receivedBatchesGoToTheSendersFloor_data()
    {
        QTest::addColumn<int>("startNumber");
        QTest::addColumn<bool>("taken");
        QTest::newRow("newer") << 60 << true;
        QTest::newRow("older than the last taken") << 10 << false;
        QTest::newRow("numbered 0") << 0 << true;
    }

    void receivedBatchesGoToTheSendersFloor()
    {
        QFETCH(int, startNumber);
        QFETCH(bool, taken);
        const Canvas canvas = roomCanvas(kUserB, newRoomData());
        CoreFunctionWidget *room = canvas->canvas();
        (*room->draftFolder()->autoDrawData()->mutable_receivenumbers())[kKeyA] = 50;

        MPSendMsg batch;
        batch.set_startnumber(startNumber);
        for (const char *id : {"aa01", "bb02"}) {
            AddLayerAction add;
            add.set_layerid(id);
            // Both new layers name the floor's first layer as their source and are placed directly
            // above it. The second one pushes the first up, hence the order 1, bb02, aa01.
            add.set_srclayerid(std::to_string(kKeyA));
            *batch.add_actions() = packHistoryAction(add, true, kKeyC, kUserA, 0);
        }
        receive(room, batch, kUserA, true);
        // Waits for the queue as well as the state, because a replay can be finished while
        // received actions still wait for their turn.
        QTRY_VERIFY_WITH_TIMEOUT(room->replayManager()->state() == ReplayState::Finished
                                     && room->draftFolder()->autoDrawData()->otherreplayactions().empty(),
                                 kTimeoutMs);
        canvas->settle();
        QStringList ids;
        for (const Layer *layer : room->layerList(kKeyA))
            ids << QString::fromStdString(layer->id());
        QCOMPARE(ids, taken ? QStringList({"1", "bb02", "aa01"}) : QStringList({"1"}));
        // The actions name floor C, but the room says that user A sent them. The sender's seat
        // decides, and floor C keeps its single layer.
        QCOMPARE(room->layerList(kKeyC).size(), size_t(1));
        // The shared counter has to pass the two actions of the batch, from 60 to at least 62,
        // also in the row whose actions are dropped.
        QVERIFY(room->draftFolder()->autoDrawData()->transfermarknumber() >= startNumber + 2);
    }

    void aPeersBrushNeverReplacesAnother_data()
    {
        QTest::addColumn<bool>("sameBrush");
        QTest::newRow("the same brush") << true;
        QTest::newRow("another brush under the pen id") << false;
    }

    void aPeersBrushNeverReplacesAnother()
    {
        QFETCH(bool, sameBrush);
        const Canvas canvas = roomCanvas(kUserB, newRoomData());
        CoreFunctionWidget *room = canvas->canvas();
        stroke(*canvas, 0);
        const HistoryEntries &outbox = room->history()->memberHistory(kKeyB).outbox;
        const std::string penId = strokeOf(outbox.front()->action()).penid();
        BrushData &brushes = *room->draftFolder()->autoBrushData();
        // A copy, because the entry in the draft may change when the batch arrives.
        const Brush own = *brushOfEntry(brushes, penId);

        Brush peers = own;
        // The peer uses the same pen id for a brush of another width, as can happen when two
        // members number their pens on their own.
        if (!sameBrush)
            peers.set_width(own.width() + 7);
        MPSendMsg batch;
        batch.set_startnumber(40);
        BrushMsg *brush = batch.add_brushmsgs();
        brush->set_certificate(std::stoi(penId));
        *brush->mutable_brush() = peers;
        DrawLine line;
        line.set_penid(penId);
        line.set_layerid(std::to_string(kKeyA));
        // A selection carries strokes inside it, so a renamed pen has to be replaced there too and
        // not just in plain strokes.
        LayerSelectionDeformation selection;
        *selection.add_allactions() = packMessage(line);
        *batch.add_actions() = packHistoryAction(line, true, kKeyA, kUserA, 0);
        *batch.add_actions() = packHistoryAction(selection, true, kKeyA, kUserA, 0);
        // Not applied now, so the actions stay in the queue where their pen ids can be read.
        receive(room, batch, kUserA, false);

        // A clashing brush is filed under the pen id with the sender's floor added: pen 12 from
        // floor 1 becomes "12@1". An equal brush is shared under the plain id.
        const std::string peersPenId = sameBrush ? penId : penId + "@" + std::to_string(kKeyA);
        QCOMPARE(brushOfEntry(brushes, penId)->width(), own.width());
        QCOMPARE(brushOfEntry(brushes, peersPenId)->width(), peers.width());
        // In the first row this is the own brush, now marked as sent: the room has it already
        // through the peer.
        QVERIFY(brushOfEntry(brushes, peersPenId)->mpsend());
        QCOMPARE(brushOfEntry(brushes, penId + "@" + std::to_string(kKeyA)) != nullptr, !sameBrush);
        const ActionList &queued = room->draftFolder()->autoDrawData()->otherreplayactions();
        QCOMPARE(queued.size(), 2);
        QCOMPARE(strokeOf(queued[0]).penid(), peersPenId);
        const auto queuedSelection = unpackMessage<LayerSelectionDeformation>(unwrapAction(queued[1]).action);
        QCOMPARE(unpackMessage<DrawLine>(queuedSelection->allactions(0))->penid(), peersPenId);
        // The own strokes keep painting with the own brush.
        QCOMPARE(strokeOf(outbox.front()->action()).penid(), penId);
    }

    void theActionCounterNeverGoesBack()
    {
        const Canvas canvas = roomCanvas(kUserA, newRoomData());
        CoreFunctionWidget *room = canvas->canvas();
        stroke(*canvas, 0);
        MPSendMsg batch;
        // One action numbered 100 moves the counter to 101, far past the number that the own
        // waiting stroke was given.
        batch.set_startnumber(100);
        *batch.add_actions() = packHistoryAction(AddLayerAction(), true, kKeyB, kUserB, 0);
        receive(room, batch, kUserB, false);
        DrawData &record = *room->draftFolder()->autoDrawData();
        QCOMPARE(record.transfermarknumber(), 101);

        QList<Request> requests;
        QTRY_VERIFY_WITH_TIMEOUT((requests += takeRequests(), !payloadsOf(requests, PAINT_DATA_PAINT).isEmpty()),
                                 kTimeoutMs);
        // The send and the snapshot after it keep the counter where it was.
        QCOMPARE(record.transfermarknumber(), 101);
        room->queueAutoSave();
        QCOMPARE(record.transfermarknumber(), 101);
        stroke(*canvas, 1);
        // The next own action takes the counter plus one. Had the counter gone back, it would
        // reuse numbers that the room has already seen.
        QCOMPARE(room->history()->memberHistory(kKeyA).outbox.back()->sendNumber, 102);
    }

    void membersComeAndGo()
    {
        const Canvas canvas = roomCanvas(kUserA, newRoomData());
        CoreFunctionWidget *room = canvas->canvas();
        QSignalSpy membersApplied(room, &CoreFunctionWidget::memberChanged);
        const auto member = [](int key, int userId) {
            auto *joined = new RoomMember;
            joined->layerId = key;
            joined->memberId = userId;
            joined->nick = QString("user %1").arg(userId);
            return joined;
        };
        // Floor 4 is new and adds a member; the next call names floor 3, which exists, so its
        // holder is replaced and the count stays at four.
        room->onMemberOnline(member(4, 504));
        room->onMemberOnline(member(kKeyC, 505));
        QCOMPARE(membersApplied.size(), 2);
        QCOMPARE(room->roomData()->members.size(), 4);
        QCOMPARE(room->memberLayers().keys(), QList<int>({kKeyA, kKeyB, kKeyC, 4}));
        QCOMPARE(room->memberKeyOfUser(505), std::optional<int>(kKeyC));
        // User C lost the seat to user 505, and with it the floor.
        QCOMPARE(room->memberKeyOfUser(kUserC), std::nullopt);
        QCOMPARE(room->memberKeyOfUser(504), std::optional<int>(4));

        // Going offline keeps the user on the seat, so the floor remains theirs. Vacating also
        // clears the user id to 0, and the floor then belongs to nobody.
        room->markMemberOffline(kUserB);
        room->vacateMemberSeat(504);
        QCOMPARE(room->roomData()->members[1]->tcpStatus, 2);
        QCOMPARE(room->roomData()->members[1]->memberId, kUserB);
        QCOMPARE(room->roomData()->members[3]->tcpStatus, 2);
        QCOMPARE(room->roomData()->members[3]->memberId, 0);
        QCOMPARE(room->memberKeyOfUser(504), std::nullopt);
        // Nobody's seat is nobody's floor.
        QCOMPARE(room->memberKeyOfUser(0), std::nullopt);

        QSignalSpy historyRequests(room, &CoreFunctionWidget::notifyGetMPHistoryData);
        // The new data replaces the old as a whole: the member on floor 4 is gone, and the canvas
        // is closed to messages until the history is loaded again, as on a first entry.
        room->onRoomDataRenewed(newRoomData());
        QCOMPARE(room->roomData()->members.size(), 3);
        QCOMPARE(historyRequests.size(), 1);
        QVERIFY(!room->historyReady());
        QCOMPARE(room->ownKey(), kKeyA);
    }

    void aReopenedRoomSendsWhatTheRoomDidNotAcknowledge()
    {
        Canvas canvas = roomCanvas(kUserA, newRoomData());
        // Copied now, because the canvas that knows the path is destroyed before the work is
        // opened again.
        const QString dataPath = canvas->dataPath();
        // Moves the position to 1, so the reopened canvas can show that it kept its place and did
        // not start from 0.
        QVERIFY((*canvas)->onPaintBroadcast(broadcast({}, 1, kUserB), true));
        connection().refuses = true;
        stroke(*canvas, 0);
        stroke(*canvas, 1);
        const HistoryEntries &outbox = (*canvas)->history()->memberHistory(kKeyA).outbox;
        // Values and not references: the outbox goes away with the first canvas.
        const std::vector<int> numbers{outbox[0]->sendNumber, outbox[1]->sendNumber};
        QTRY_VERIFY_WITH_TIMEOUT(connection().attempts > 0, kTimeoutMs);
        (*canvas)->queueAutoSave();
        (*canvas)->autoSaveManager()->flush();
        // The snapshot is flushed before this. The second canvas knows the two strokes from the
        // saved work alone.
        canvas.reset();
        connection() = {};

        WorkCreateParams params = WorkCreateParams::forNewCanvas(1000, 800, WorkCreateParams::DefaultPpi, dataPath);
        params.team = true;
        canvas = std::make_unique<ShownCanvas>(std::move(params));
        CoreFunctionWidget *room = canvas->canvas();
        QSignalSpy historyRequests(room, &CoreFunctionWidget::notifyGetMPHistoryData);
        room->onRoomInit(newRoomData());
        QCOMPARE(historyRequests.size(), 1);
        QCOMPARE(historyRequests[0], QVariantList({1, kRoomId}));
        room->onHistoryLoaded();
        // Loading the saved work and taking in the history are separate, and the canvas can be
        // painted on once both are done.
        QTRY_VERIFY_WITH_TIMEOUT(!room->isLoading() && room->historyReady(), kTimeoutMs);
        canvas->settle();
        QCOMPARE(room->ownKey(), kKeyA);
        // The first layer was restored from the saved work, and entering the room again must not
        // add another.
        QCOMPARE(room->layerList(kKeyA).size(), size_t(1));

        stroke(*canvas, 2);
        QList<Request> requests;
        QTRY_VERIFY_WITH_TIMEOUT((requests += takeRequests(), !payloadsOf(requests, PAINT_DATA_PAINT).isEmpty()),
                                 kTimeoutMs);
        const MPSendMsg batch = *unpackMessage<MPSendMsg>(payloadsOf(requests, PAINT_DATA_PAINT)[0]);
        // The batch begins with the oldest saved stroke under its old number, followed by the
        // second one and the new one.
        QCOMPARE(batch.startnumber(), numbers[0]);
        QCOMPARE(batch.actions_size(), 3);
        QCOMPARE(strokeOf(batch.actions(2)).layerid(), std::to_string(kKeyA));
        // Numbering goes on after the restored strokes, so a saved number is not given out twice.
        QCOMPARE(room->history()->memberHistory(kKeyA).outbox.back()->sendNumber, numbers[1] + 1);
    }

    void aBatchLostWithTheConnectionGoesAgain_data()
    {
        QTest::addColumn<bool>("roomTookIt");
        QTest::newRow("lost on the way") << false;
        QTest::newRow("taken by the room, its answer lost") << true;
    }

    // The first batch, with both strokes, leaves but gets no answer. After the renewal the history
    // settles its fate: if the batch is in there it counts as acknowledged, otherwise it goes out
    // again under the same numbers.
    void aBatchLostWithTheConnectionGoesAgain()
    {
        QFETCH(bool, roomTookIt);
        const Canvas canvas = roomCanvas(kUserA, newRoomData());
        CoreFunctionWidget *room = canvas->canvas();
        const HistoryEntries &outbox = room->history()->memberHistory(kKeyA).outbox;
        stroke(*canvas, 0);
        stroke(*canvas, 1);
        QList<Request> first;
        QTRY_VERIFY_WITH_TIMEOUT((first += takeRequests(), !payloadsOf(first, PAINT_DATA_PAINT).isEmpty()), kTimeoutMs);
        const int number = outbox.front()->sendNumber;
        QCOMPARE(outbox.size(), size_t(2));

        // The next batch is acknowledged while the first had gone nowhere: the acknowledgement is of its own
        // actions only.
        if (!roomTookIt) {
            stroke(*canvas, 2);
            QList<Request> second;
            QTRY_VERIFY_WITH_TIMEOUT((second += takeRequests(), !payloadsOf(second, PAINT_DATA_PAINT).isEmpty()),
                                     kTimeoutMs);
            auto *response = new SendPaintDataResponse;
            response->type = PAINT_DATA_PAINT;
            // The range covers the third stroke alone. Treating it as "everything up to here"
            // would drop the first two, which the room never received.
            response->startId = number + 2;
            response->endId = number + 2;
            response->paintSeq = room->syncPos() + 1;
            response->roomId = kRoomId;
            QVERIFY(room->onPaintResponse(response));
            QCOMPARE(outbox.size(), size_t(2));
            QCOMPARE(outbox.back()->sendNumber, number + 1);
        }

        // A new connection: the room's data again, then its history.
        room->onRoomDataRenewed(newRoomData());
        QVERIFY(!room->historyReady());
        if (roomTookIt)
            applyAsHistory(room, first, kUserA);
        room->onHistoryLoaded();
        QTRY_VERIFY_WITH_TIMEOUT(room->historyReady(), kTimeoutMs);

        if (roomTookIt) {
            // Taken as the acknowledgement, not as another member's work.
            QVERIFY(outbox.empty());
            // The last number of the batch found in the history: two strokes from `number` end at
            // number + 1.
            QCOMPARE(room->draftFolder()->autoDrawData()->transfernumber(), number + 1);
            QVERIFY(room->draftFolder()->autoDrawData()->otherreplayactions().empty());
            // Nothing is left to send in this row, so a new stroke is needed to see where the
            // numbers go on.
            stroke(*canvas, 2);
        }
        QList<Request> again;
        QTRY_VERIFY_WITH_TIMEOUT((again += takeRequests(), !payloadsOf(again, PAINT_DATA_PAINT).isEmpty()), kTimeoutMs);
        const MPSendMsg batch = *unpackMessage<MPSendMsg>(payloadsOf(again, PAINT_DATA_PAINT).first());
        // Either the two old strokes again from `number`, or the new stroke alone with number + 2.
        QCOMPARE(batch.startnumber(), roomTookIt ? number + 2 : number);
        QCOMPARE(batch.actions_size(), roomTookIt ? 1 : 2);
        // Each own stroke is in effect once.
        canvas->settle();
        QCOMPARE(actionsInEffect(room, [](const Any &action) { return action.Is<DrawLine>(); }), 3);
    }

    void aLateMemberHasEachFirstLayerOnce()
    {
        // Another member paints more strokes than a room can undo, so the history merge commits some.
        const Canvas painter = roomCanvas(kUserB, newRoomData());
        for (int index = 0; index < 7; ++index)
            stroke(*painter, index);
        QList<Request> requests;
        const HistoryEntries &painted = (*painter)->history()->memberHistory(kKeyB).outbox;
        // Seven strokes fit in one batch, so a single complete paint payload holds them all.
        QTRY_VERIFY_WITH_TIMEOUT(
            (requests += takeRequests(),
             !requests.isEmpty() && !painted.empty() && payloadsOf(requests, PAINT_DATA_PAINT).size() == 1),
            kTimeoutMs);

        appSetting()->user.id = kUserA;
        appSetting()->user.nick = "late";
        // Built by hand and not with roomCanvas(), because the history items have to go in between
        // the room's data and the end of the history.
        WorkCreateParams params = ShownCanvas::freshWork({1000, 800});
        params.team = true;
        const Canvas late = std::make_unique<ShownCanvas>(std::move(params));
        CoreFunctionWidget *room = late->canvas();
        room->onRoomInit(newRoomData());
        QList<Request> paint;
        // The painter's introduction is left out, so the late canvas works from the paint data
        // alone.
        for (const Request &request : std::as_const(requests))
            if (request.type == PAINT_DATA_PAINT)
                paint.append(request);
        applyAsHistory(room, paint, kUserB);
        // What the late member set up is in its saved undo tail when the history merges.
        room->queueAutoSave();
        room->autoSaveManager()->flush();
        room->onHistoryLoaded();
        QTRY_VERIFY_WITH_TIMEOUT(room->historyReady() && room->replayManager()->state() == ReplayState::Finished,
                                 kTimeoutMs);
        late->settle();

        // Some strokes are committed and others can still be undone, so the count over both places
        // must give seven.
        QCOMPARE(actionsInEffect(room, [](const Any &action) { return action.Is<DrawLine>(); }), 7);
        // One first layer per member, as the painter has.
        const auto isLayer = [](const Any &action) { return action.Is<AddLayerAction>(); };
        QCOMPARE(actionsInEffect(painter->canvas(), isLayer), 3);
        QCOMPARE(actionsInEffect(room, isLayer), 3);
        QCOMPARE(room->layerList(kKeyB).size(), size_t(1));
        // Equal counts could hide a wrong order or position, so the painted floor is compared
        // pixel by pixel too.
        const PixelBuffer seen = late->layerPixels(room->layerList(kKeyB).front());
        QVERIFY(seen == painter->layerPixels((*painter)->layerList(kKeyB).front()));
    }

    void whatOneMemberPaintsAnotherSeesAlike()
    {
        // The painter is built first, so from here on the app's user is the watcher's, and the
        // painter must keep to the floor it took when it entered.
        const Canvas painter = roomCanvas(kUserA, newRoomData());
        const Canvas watcher = roomCanvas(kUserB, newRoomData());
        LoopbackServer server;
        const QRgb colors[] = {0xFFC04020, 0xFF2080C0, 0xFF20A040};
        for (int index = 0; index < 6; ++index) {
            CanvasDriver::setColor(colors[index % 3]);
            // Widths run 6, 10, 14 and so on up to 26, so each stroke has a brush of its own that
            // must reach the watcher.
            CanvasDriver::brush().set_width(float(6 + 4 * index));
            stroke(*painter, index);
            if (index == 2)
                (*painter)->addLayer((*painter)->userCommand(kKeyA));
        }
        const HistoryEntries &outbox = (*painter)->history()->memberHistory(kKeyA).outbox;
        // Six strokes and the added layer; the layer is an action like the others and takes a
        // place in the outbox.
        QCOMPARE(outbox.size(), size_t(7));
        // Each poll also plays the server, since the painter sends in rounds and its outbox
        // empties through the acknowledgements that relay() returns.
        QTRY_VERIFY_WITH_TIMEOUT((server.relay(painter->canvas(), kUserA, watcher->canvas()), outbox.empty()),
                                 kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT((*watcher)->replayManager()->state() == ReplayState::Finished
                                     && (*watcher)->draftFolder()->autoDrawData()->otherreplayactions().empty(),
                                 kTimeoutMs);
        watcher->settle();

        const std::vector<Layer *> painted = (*painter)->layerList(kKeyA);
        const std::vector<Layer *> seen = (*watcher)->layerList(kKeyA);
        QCOMPARE(seen.size(), painted.size());
        QCOMPARE(painted.size(), size_t(2));
        for (size_t index = 0; index < painted.size(); ++index) {
            QCOMPARE(seen[index]->id(), painted[index]->id());
            const PixelBuffer pixels = painter->layerPixels(painted[index]);
            // Two blank layers would compare as equal, so each must first be shown to hold paint.
            // This also shows that the strokes went to both layers.
            QVERIFY(pixels != PixelBuffer(pixels.size(), '\0'));
            QVERIFY(watcher->layerPixels(seen[index]) == pixels);
        }
        // The painter's name stands where the last stroke ended.
        const UserInfo seenPainter = (*watcher)->draftFolder()->autoDrawData()->users().at(kUserA);
        const DrawLine lastLine = strokeOf((*painter)->history()->memberHistory(kKeyA).undoList.back()->action());
        const DrawPoint &end = lastLine.points(lastLine.points_size() - 1);
        QCOMPARE(QPointF(seenPainter.posx(), seenPainter.posy()), QPointF(end.x(), end.y()));
        // Index 5 ends at (195, 150). The small allowance leaves room for the stroke's last point
        // to differ slightly from the mouse position.
        QVERIFY(QLineF(QPointF(end.x(), end.y()), QPointF(195, 150)).length() < 3);
        QCOMPARE(seenPainter.key(), kKeyA);
        // Each request moved both canvases by one number, so neither may be ahead of the server or
        // behind it.
        QCOMPARE((*painter)->syncPos(), server.lastSeq);
        QCOMPARE((*watcher)->syncPos(), server.lastSeq);
        (*watcher)->snapshotImage(0.5f, true).save(TestEnvironment::artifactPath("room-watcher.png"));
    }
};

MORVATELLE_TEST_MAIN(CanvasRoomTest)
#include "tst_canvasroom.moc"
