#include "bench/Benchmark.h"
#include "net/AccountForm.h"
#include "net/QyxApi.h"
#include "team/PaintDataPacking.h"
#include "team/TeamMessageCodec.h"
#include "tests/support/ApiAnswer.h"
#include "tests/support/RoomNuisance.h"
#include "tests/support/WebService.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Members = 8;
constexpr int FrameEveryMs = 50;
constexpr int QuietMs = 5000;
constexpr int AttackedMs = 20000;
constexpr int SettleMs = 30000;

/// One honest member: its socket, the numbers it was told of (its own answered and the others' broadcast) and what
/// its frames took to reach the others.
struct Member
{
    int userId = 0;
    std::unique_ptr<QWebSocket> socket;
    QSet<int> seen;
    bool entered = false;
};

/// The room's members signed in and seated; empty when that failed.
std::vector<Member> seatedMembers(WebService &service, int *roomId)
{
    std::vector<Member> members(Members);
    for (int index = 0; index < Members; ++index) {
        const QString phone = QString::number(13500000000LL + index);
        if (!service.addAccount(phone, "secret1"))
            return {};
        const ApiAnswer login = callApi([&](QyxApi *api, ApiCallback done, void *context) {
            api->phoneLogin(phone, "secret1", done, false, context);
        });
        members[index].userId = login.reply.value("id").toInt();
        accountForm::storeLogin(login.reply);
        const ApiAnswer entered = callApi([&](QyxApi *api, ApiCallback done, void *context) {
            if (index == 0)
                api->createRoom("bench", Members, "", 3, "", done, false, context);
            else
                api->joinRoom(*roomId, "", 3, done, false, context);
        });
        if (index == 0)
            *roomId = entered.data().value("roomId").toInt();
        if (members[index].userId <= 0 || entered.status() != 0)
            return {};
    }
    return members;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * values.size()))];
}

void run()
{
    WebService service;
    if (!service.isRunning())
        qFatal("The web service did not start");
    service.useForSettings();
    int roomId = 0;
    std::vector<Member> members = seatedMembers(service, &roomId);
    if (members.empty())
        qFatal("The members did not get their seats");

    QElapsedTimer clock;
    clock.start();
    // When each frame left, by its Base64 content, which the broadcasts carry unchanged.
    QHash<QString, qint64> sentAt;
    std::vector<double> quietMs;
    std::vector<double> attackedMs;
    bool attacked = false;
    for (Member &member : members) {
        member.socket = std::make_unique<QWebSocket>();
        QWebSocket *socket = member.socket.get();
        Member *self = &member;
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [&, self](const QByteArray &message) {
            const std::unique_ptr<WebSocketDataEntity> envelope(
                TeamMessageCodec::decode(message.constData(), message.size() - 4));
            if (!envelope)
                return;
            if (envelope->action == ACTION_INIT_DATA)
                self->entered = true;
            if (envelope->action != ACTION_PAINT_BROADCAST)
                return;
            self->seen.insert(envelope->data.value("paintSeq").toInt());
            if (envelope->msgType != MSG_TYPE_BROADCAST)
                return;
            const auto sent = sentAt.constFind(envelope->data.value("paintContent").toString());
            if (sent != sentAt.cend())
                (attacked ? attackedMs : quietMs).push_back((clock.nsecsElapsed() - *sent) / 1e6);
        });
        socket->open(QUrl(QString("ws://%1/room/1/%2/%3").arg(service.roomAddress()).arg(roomId).arg(member.userId)));
    }
    if (!QTest::qWaitFor(
            [&] { return std::all_of(members.begin(), members.end(), [](const Member &m) { return m.entered; }); },
            20000))
        qFatal("The members did not enter the room");

    // Every member sends a chunk of some 3 KB of paint data every 50 ms, as a member who paints without pause.
    int frames = 0;
    QTimer sender;
    QObject::connect(&sender, &QTimer::timeout, [&] {
        for (Member &member : members) {
            QByteArray payload(3000, '\0');
            for (int i = 0; i < payload.size(); ++i)
                payload[i] = char((frames * 131 + i * 7 + member.userId) & 0xff);
            payload.prepend(QByteArray::number(frames) + ':');
            for (WebSocketDataEntity *envelope :
                 splitPaintData(payload.constData(), payload.size(), 0, 0, nullptr, 0)) {
                const std::unique_ptr<QByteArray> frame(TeamMessageCodec::encode(*envelope));
                sentAt.insert(envelope->data.value("data").toString(), clock.nsecsElapsed());
                member.socket->sendBinaryMessage(*frame);
                delete envelope;
            }
            ++frames;
        }
    });
    // A web request of a member's now and then, timed: the room list as the room dialog asks for it.
    std::vector<double> quietRequestMs;
    std::vector<double> attackedRequestMs;
    const auto requestFor = [&](int ms, std::vector<double> &times) {
        QElapsedTimer phase;
        phase.start();
        while (phase.elapsed() < ms) {
            QElapsedTimer request;
            request.start();
            callApi([](QyxApi *api, ApiCallback done, void *context) {
                api->searchRooms("", false, 1, 24, done, false, context);
            });
            times.push_back(request.nsecsElapsed() / 1e6);
            QTest::qWait(200);
        }
    };
    sender.start(FrameEveryMs);
    requestFor(QuietMs, quietRequestMs);
    std::unique_ptr<RoomNuisance> nuisance = std::make_unique<RoomNuisance>(service);
    if (!nuisance->started())
        qFatal("The hostile member did not get its seat");
    attacked = true;
    requestFor(AttackedMs, attackedRequestMs);
    sender.stop();

    // Converged: every member was told of every number the room gave.
    const auto converged = [&] {
        return std::all_of(members.begin(), members.end(), [&](const Member &member) {
            return member.seen.size() == frames && !member.seen.contains(0);
        });
    };
    const bool allSeen = QTest::qWaitFor(converged, SettleMs);
    const int closes = nuisance->closes();
    const int bombs = nuisance->bombs();
    const int uploads = nuisance->uploads();
    nuisance.reset();

    std::printf("  %d members, one frame each every %d ms: %d frames; every member told of all: %s\n", Members,
                FrameEveryMs, frames, allSeen ? "yes" : "NO");
    std::printf("  hostile member: %d frames of 16 MiB sent, closed %d times; %d refused uploads answered\n", bombs,
                closes, uploads);
    printFigure("broadcast arrival, quiet room, median", percentile(quietMs, 0.5), "ms");
    printFigure("broadcast arrival, quiet room, 99th percentile", percentile(quietMs, 0.99), "ms");
    printFigure("broadcast arrival under attack, median", percentile(attackedMs, 0.5), "ms");
    printFigure("broadcast arrival under attack, 99th percentile", percentile(attackedMs, 0.99), "ms");
    printFigure("broadcast arrival under attack, slowest", percentile(attackedMs, 1.0), "ms");
    printFigure("web request, quiet room, slowest", percentile(quietRequestMs, 1.0), "ms");
    printFigure("web request under attack, median", percentile(attackedRequestMs, 0.5), "ms");
    printFigure("web request under attack, slowest", percentile(attackedRequestMs, 1.0), "ms");
}

const Benchmark benchmark("room-service-under-attack", Benchmark::Cpu, run);

} // namespace
