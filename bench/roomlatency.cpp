// Two members in one room on the loopback service, each a whole program of its own with its GL canvas: how long a
// stroke takes from the pen going up on one to its pixels on the other's screen, stage by stage, and what a member
// costs the processor while nobody paints.
#include "bench/Benchmark.h"
#include "tests/support/WebService.h"
#include "tests/team/RoomClientProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>


#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int Strokes = 200;
constexpr int MovesPerStroke = 24;
constexpr int IdleMs = 20000;
/// The stated wait of the send timer, which collects a member's actions into one batch.
constexpr double SendTimerMs = 500;

/// What the threads of a process have run so far, by thread name: processor time (seconds, as the scheduler counts
/// it, finer than the clock ticks of /proc/<pid>/stat) and the times they were put on a processor.
struct Run
{
    double seconds = 0;
    qint64 wakeUps = 0;
};

std::map<QString, Run> runOf(qint64 pid)
{
    std::map<QString, Run> threads;
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + "/schedstat"));
        QFile name(tasks.filePath(task + "/comm"));
        if (!stat.open(QIODevice::ReadOnly) || !name.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
        if (fields.size() < 3)
            continue;
        Run &run = threads[QString::fromUtf8(name.readAll().trimmed())];
        run.seconds += fields[0].toLongLong() / 1e9;
        run.wakeUps += fields[2].toLongLong();
    }
    return threads;
}

Run total(const std::map<QString, Run> &threads)
{
    Run all;
    for (const auto &thread : threads) {
        all.seconds += thread.second.seconds;
        all.wakeUps += thread.second.wakeUps;
    }
    return all;
}

/// The numbers of a line's "name=value" words.
std::map<QString, qint64> stamps(const QString &line)
{
    std::map<QString, qint64> values;
    QRegularExpressionMatchIterator words = QRegularExpression("(\\w+)=(-?\\d+)").globalMatch(line);
    while (words.hasNext()) {
        const QRegularExpressionMatch word = words.next();
        values[word.captured(1)] = word.captured(2).toLongLong();
    }
    return values;
}

struct Stage
{
    const char *label;
    std::vector<double> ms;
};

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * (values.size() - 1) + 0.5))];
}

void printStage(const Stage &stage)
{
    std::printf("  %-44s p50 %8.2f  p99 %8.2f  max %8.2f ms\n", stage.label, percentile(stage.ms, 0.5),
                percentile(stage.ms, 0.99), percentile(stage.ms, 1.0));
    std::fflush(stdout);
}

std::unique_ptr<RoomClientProcess> member(const WebService &service, const QString &phone, int roomId)
{
    auto client = std::make_unique<RoomClientProcess>(service, phone, "secret1", roomId, 2);
    if (!client->waitLive())
        qFatal("A member did not get into the room: %s", qPrintable(client->lines().join(" | ")));
    return client;
}

/// Share of one core that each process used over the quiet time, and how often its threads woke; for the first,
/// the threads that woke.
void measureIdle(const std::vector<std::pair<const char *, qint64>> &processes)
{
    std::vector<std::map<QString, Run>> before;
    for (const auto &process : processes)
        before.push_back(runOf(process.second));
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(IdleMs);
    const double seconds = clock.nsecsElapsed() / 1e9;
    for (size_t index = 0; index < processes.size(); ++index) {
        const std::map<QString, Run> after = runOf(processes[index].second);
        const Run was = total(before[index]);
        const Run is = total(after);
        const QString label = QString("idle %1 over %2 s").arg(processes[index].first).arg(IdleMs / 1000);
        printFigure(label + ", processor time", 100 * (is.seconds - was.seconds) / seconds, "% of a core");
        printFigure(label + ", thread wake-ups", (is.wakeUps - was.wakeUps) / seconds, "/s");
        if (index != 0)
            continue;
        for (const auto &thread : after) {
            const auto earlier = before[index].find(thread.first);
            const qint64 woke = thread.second.wakeUps - (earlier == before[index].end() ? 0 : earlier->second.wakeUps);
            if (woke > 0)
                printFigure(QString("  of which thread \"%1\"").arg(thread.first), woke / seconds, "/s");
        }
    }
}

void run()
{
    WebService service;
    if (!service.isRunning() || !service.addAccount("13700000001", "secret1")
        || !service.addAccount("13700000002", "secret1"))
        qFatal("The web service did not start");
    const std::unique_ptr<RoomClientProcess> sender = member(service, "13700000001", 0);
    const std::unique_ptr<RoomClientProcess> receiver = member(service, "13700000002", sender->roomId());
    // Each with the room's column and its chat, as the program shows a room.
    for (RoomClientProcess *client : {sender.get(), receiver.get()})
        if (client->ask("panel", "panel").isEmpty() || client->ask("wait-quiet 1000 30000", "quiet", 60000).isEmpty())
            qFatal("A member did not settle: %s", qPrintable(client->lines().mid(-4).join(" | ")));

    measureIdle({{"member", sender->processId()}, {"other member", receiver->processId()},
                 {"loopback service", service.processId()}});

    if (receiver->ask("watch-shown", "watching").isEmpty())
        qFatal("The receiving member does not watch");
    std::vector<Stage> stages{
        {"pen-up handling (pen up until its event returned)", {}},
        {"timer wait (pen up to the batch's encoding)", {}},
        {"encode (the batch's frames)", {}},
        {"send (frames handed to the connection)", {}},
        {"send buffer (handed until the socket wrote all)", {}},
        {"relay (written until the other's socket reads)", {}},
        {"receive (read until the frame is whole)", {}},
        {"decode and apply (frame whole until taken)", {}},
        {"  of which decode (the same frame decoded again)", {}},
        {"paint (taken until its first pixels are shown)", {}},
        {"  of which until the canvas drew them", {}},
        {"beyond the send timer (pen up to shown, minus 500 ms)", {}},
        {"pen up to the first pixels on the other canvas", {}},
        {"pen up to the whole stroke on the other canvas", {}},
    };
    int catchUps = 0;
    for (int stroke = 0; stroke < Strokes; ++stroke) {
        const auto out = stamps(sender->ask(QString("timed-stroke %1 %2").arg(stroke + 1).arg(MovesPerStroke), "stroke "));
        const auto in = stamps(receiver->waitFor("shown ", 30000));
        if (out.size() < 7 || in.size() < 8)
            qFatal("Stroke %d did not arrive: %s / %s", stroke, qPrintable(sender->lines().mid(-4).join(" | ")),
                   qPrintable(receiver->lines().mid(-4).join(" | ")));
        const auto ms = [](qint64 from, qint64 to) { return (to - from) / 1e6; };
        const qint64 penUp = out.at("penup");
        const double values[] = {
            ms(penUp, out.at("released")),
            ms(penUp, out.at("encode")),
            ms(out.at("encode"), out.at("encoded")),
            ms(out.at("write"), out.at("written")),
            ms(out.at("written"), out.at("flushed")),
            ms(out.at("flushed"), in.at("read")),
            ms(in.at("read"), in.at("frame")),
            ms(in.at("frame"), in.at("handled")),
            in.at("decode") / 1e6,
            ms(in.at("handled"), in.at("painted")),
            ms(in.at("handled"), in.at("drawn")),
            ms(penUp, in.at("painted")) - SendTimerMs,
            ms(penUp, in.at("painted")),
            ms(penUp, in.at("complete")),
        };
        for (size_t index = 0; index < stages.size(); ++index)
            stages[index].ms.push_back(values[index]);
        catchUps = int(in.at("catchups"));
    }
    std::printf("  %d strokes of %d pointer moves, one at a time, from one member to the other\n", Strokes,
                MovesPerStroke);
    for (const Stage &stage : stages)
        printStage(stage);
    printFigure("history catch-ups the receiver needed", catchUps, "");
}

const Benchmark benchmark("room-latency", Benchmark::Gl, run);

} // namespace
