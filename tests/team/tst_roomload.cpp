#include "tests/support/RoomNuisance.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebService.h"
#include "tests/team/RoomClientProcess.h"

#include <QElapsedTimer>

#include <memory>
#include <vector>

namespace {

constexpr int Members = 8;
constexpr int StrokesEach = 200;
// Each member paints its strokes in rounds, so the room's stream interleaves them all.
constexpr int Rounds = 4;
constexpr int DroppingMember = 3;

} // namespace

/// A full room painting at once while one member loses its connection and comes back, a hostile member of another
/// room sends frames that unpack to 16 MiB and a client floods the service with uploads it refuses.
class RoomLoadTest : public QObject
{
    Q_OBJECT

private slots:
    void aFullRoomConvergesWhileOneMemberReconnects()
    {
        WebService service;
        QVERIFY(service.isRunning());
        std::vector<std::unique_ptr<RoomClientProcess>> members;
        for (int index = 0; index < Members; ++index) {
            const QString phone = QString::number(13700000000LL + index);
            QVERIFY(service.addAccount(phone, "secret1"));
            const int roomId = members.empty() ? 0 : members.front()->roomId();
            members.push_back(std::make_unique<RoomClientProcess>(service, phone, "secret1", roomId, Members));
            QVERIFY2(members.back()->waitLive(), qPrintable(members.back()->lines().join(" | ")));
        }

        RoomNuisance nuisance(service);
        QVERIFY(nuisance.started());
        for (int round = 0; round < Rounds; ++round) {
            for (int index = 0; index < Members; ++index)
                members[index]->send(QString("paint %1 %2").arg(StrokesEach / Rounds).arg(100 * index + round));
            // The server cuts one member off while everybody paints; the member takes its connection up again.
            if (round == 1)
                QVERIFY(service.dropRoomSocket(members[DroppingMember]->userId()));
            for (auto &member : members)
                QVERIFY2(!member->waitFor("painted", 10 * 60 * 1000).isEmpty(), qPrintable(member->errors()));
            // Between rounds, the member itself cuts its connection.
            if (round == 2)
                QCOMPARE(members[DroppingMember]->ask("drop", "dropped"), QString("dropped"));
        }

        QElapsedTimer converging;
        converging.start();
        // Once each has been told of all it sent, what is left is on its way to the others.
        for (auto &member : members)
            QCOMPARE(member->ask("wait-quiet 1000", "quiet", 11 * 60 * 1000), QString("quiet"));
        std::vector<RoomDump> dumps;
        for (auto &member : members) {
            QCOMPARE(member->ask("wait-quiet 1000", "quiet", 11 * 60 * 1000), QString("quiet"));
            const QString line = member->ask("dump", "dump ");
            qInfo("member %d: %s", member->userId(), qPrintable(line.left(160)));
            dumps.push_back(RoomDump::parse(line));
        }
        qInfo("the room was quiet %lld ms after the last stroke (including a second of silence per member)",
              converging.elapsed());

        // The hostile member was closed and came back, again and again; the uploads were answered.
        qInfo("the hostile member was closed %d times after %d frames; %d uploads were answered", nuisance.closes(),
              nuisance.bombs(), nuisance.uploads());
        QVERIFY(nuisance.closes() > 0);
        QVERIFY(nuisance.uploads() > 0);
        for (const RoomDump &dump : dumps) {
            QVERIFY(!dump.pixels.isEmpty());
            QCOMPARE(dump.pixels, dumps.front().pixels);
            QCOMPARE(dump.sync, dumps.front().sync);
            // Every stroke of every member is in effect exactly once.
            QCOMPARE(dump.strokes, (long long)(Members * StrokesEach));
        }
    }
};

MORVATELLE_TEST_MAIN(RoomLoadTest)
#include "tst_roomload.moc"
