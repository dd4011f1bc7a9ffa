/*
 * Counts what one member's pen strokes cost to send in a room, without a network. An outbox whose
 * send function counts and decodes frames stands where a connection would, and a team canvas gets
 * a one-member room, is told that its history is loaded, and is painted on. The figures are
 * printed only once the newest stroke has been seen in a frame.
 */
#include "bench/Benchmark.h"
#include "engine/canvas/RoomRecords.h"
#include "engine/history/HistoryRecorder.h"
#include "services/Setting.h"
#include "team/PaintDataPacking.h"
#include "team/TeamMessageCodec.h"
#include "tests/support/ShownCanvas.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// The label of the bytes figure spells out 60, so the two must change together.
constexpr int Strokes = 60;
constexpr int TimeoutMs = 120000;
constexpr int UserId = 501;
constexpr int Floor = 1;

RoomInitData *benchRoom()
{
    auto *data = new RoomInitData;
    data->room = new RoomInfo;
    data->room->id = 1;
    data->room->userLimit = 4;
    data->room->paintVersion = 3;
    auto *member = new RoomMember;
    member->layerId = Floor;
    member->memberId = UserId;
    member->nick = "bench";
    data->members.append(member);
    return data;
}

/// The same strokes in every run: pen drags of 6 to 30 points across the room canvas.
std::vector<QPolygonF> strokes()
{
    QRandomGenerator random(2026);
    std::vector<QPolygonF> paths;
    for (int stroke = 0; stroke < Strokes; ++stroke) {
        QPolygonF path;
        QPointF point(random.bounded(60, 660), random.bounded(60, 1220));
        const int points = random.bounded(6, 31);
        for (int index = 0; index < points; ++index) {
            path << point;
            point += QPointF(random.bounded(-25, 26), random.bounded(-25, 26));
        }
        paths.push_back(path);
    }
    return paths;
}

void run()
{
    qint64 bytes = 0;
    int frames = 0;
    int lastEnd = 0;
    RoomOutbox outbox;
    outbox.userInfoFrames = buildUserInfoFrames;
    outbox.brushFrames = buildBrushFrames;
    outbox.paintFrames = buildPaintFrames;
    outbox.sendFrame = [&](const QByteArray &frame) {
        bytes += frame.size();
        ++frames;
        // The last four bytes are kept from the decoder but are included in the count above.
        const std::unique_ptr<WebSocketDataEntity> envelope(
            TeamMessageCodec::decode(frame.constData(), frame.size() - 4));
        // Frames of other types, and those that do not decode, are counted without moving lastEnd.
        if (envelope && envelope->data.value("type").toInt() == PAINT_DATA_PAINT)
            lastEnd = std::max(lastEnd, envelope->data.value("endId").toInt());
        return true;
    };
    CoreFunctionWidget::setRoomOutbox(outbox);

    // The same id as the member in benchRoom(), set before the canvas is made.
    appSetting()->user.id = UserId;
    appSetting()->user.nick = "bench";
    WorkCreateParams params = ShownCanvas::freshWork({1000, 800});
    params.team = true;
    ShownCanvas canvas(std::move(params), {800, 1000});
    canvas->onRoomInit(benchRoom());
    canvas->onHistoryLoaded();
    if (!QTest::qWaitFor([&] { return canvas->historyReady(); }, TimeoutMs))
        qFatal("The room canvas did not take its history in");

    for (const QPolygonF &path : strokes())
        canvas.penStroke(path, 0.6);
    const HistoryEntries &outgoing = canvas->history()->memberHistory(Floor).outbox;
    // With an empty outbox this is 0 and the wait below ends at once.
    const int last = outgoing.empty() ? 0 : outgoing.back()->sendNumber;
    // Every stroke has gone once the last one has: nothing acknowledges them here.
    if (!QTest::qWaitFor([&] { return lastEnd >= last; }, TimeoutMs))
        qFatal("The strokes were not sent");
    // The total covers whatever frames reached sendFrame, so user info and brush frames raise the
    // mean as well as paint data.
    printFigure("room bytes per stroke, mean of 60 seeded pen strokes", double(bytes) / Strokes, "bytes");
    printFigure("room frames per stroke", double(frames) / Strokes, "frames");
    // The send function refers to locals of run(), so it is replaced before they go out of scope.
    CoreFunctionWidget::setRoomOutbox({});
}

const Benchmark benchmark("room-bytes-per-stroke", Benchmark::Gl, run);

} // namespace
