#include "bench/Benchmark.h"
#include "engine/canvas/WorkCreateParams.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/ShownCanvas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Runs = 3;
constexpr int ChildTimeoutMs = 300000;
constexpr char ChildArgument[] = "--opening-child";

/// Unpacks the document into a folder of its own and shows it, as opening it from the file does.
void openAndShow(const QString &document, const QString &folder)
{
    const ShownCanvas canvas(WorkCreateParams::forDraft(unpackDocument(document, folder), false));
}

double secondsToOpen(const QString &document, const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    openAndShow(document, folder);
    return timer.nsecsElapsed() / 1e9;
}

/// The highest resident set of this process so far, in bytes.
qint64 peakResidentBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return 0;
}

/// Runs the benchmark program as a child that opens the document in one of the ways below, and returns its words.
QStringList runChild(const char *what, const QString &document)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {ChildArgument, what, document});
    if (!child.waitForFinished(ChildTimeoutMs) || child.exitCode() != 0)
        qFatal("The opening child did not finish");
    return QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(' ');
}

void run()
{
    const LargeDocument &document = largeDocument();
    const QTemporaryDir folder;
    const double open = medianSeconds(Runs, [&] { openAndShow(document.path, folder.path()); });
    printFigure("open, show and close", 1000 * open, "ms");
    printFigure("open, show and close, layer data", document.layerBytes / Megabyte / open, "MB/s");
    printRatio("open and show / raw LZ4 decompress, one thread", document.layerBytes / open,
               document.lz4DecompressRate);

    // What the process pays once is paid by the first work it opens, so that one is timed in a fresh process.
    double first = 0, second = 0;
    for (int i = 0; i < Runs; ++i) {
        const QStringList times = runChild("twice", document.path);
        if (times.size() != 2)
            qFatal("The opening child did not tell its times");
        first += times[0].toDouble() / Runs;
        second += times[1].toDouble() / Runs;
    }
    printFigure("first work opened in a fresh process, open and show", 1000 * first, "ms");
    printFigure("second work opened in that process, open and show", 1000 * second, "ms");
    printRatio("second open / first open, speed", 1 / second, 1 / first);

    const qint64 peak = runChild("once", document.path).value(0).toLongLong();
    printFigure("peak resident memory of a process that opens the work", peak / Megabyte, "MB");
    printFigure("peak resident memory / layer data", double(peak) / double(document.layerBytes), "x");
}

const Benchmark benchmark("open", Benchmark::Gl, run);

} // namespace

bool isOpeningChild(int argc, char **argv)
{
    return argc == 4 && qstrcmp(argv[1], ChildArgument) == 0;
}

int runOpeningChild(char **argv)
{
    const QString document = QString::fromLocal8Bit(argv[3]);
    const QTemporaryDir folder;
    if (qstrcmp(argv[2], "twice") == 0) {
        const double first = secondsToOpen(document, folder.filePath("first"));
        const double second = secondsToOpen(document, folder.filePath("second"));
        std::printf("%f %f\n", first, second);
    } else {
        openAndShow(document, folder.path());
        std::printf("%lld\n", peakResidentBytes());
    }
    return 0;
}
