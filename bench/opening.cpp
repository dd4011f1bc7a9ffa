#include "bench/Benchmark.h"
#include "engine/canvas/WorkCreateParams.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/ShownCanvas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int Runs = 3;
constexpr int ChildTimeoutMs = 300000;
constexpr char ChildArgument[] = "--opening-child";

struct OpeningTimes
{
    /// Until the work shows for the first time: its cover, or its picture when it has none.
    double firstPicture = 0;
    /// Until the current layer takes a stroke, while other layers may still be read.
    double paintable = 0;
    /// Until every layer is a texture and the picture is composited: the work can be painted on.
    double whole = 0;
};

/// Unpacks the document into a folder of its own and shows it, as opening it from the file does: the window, its GL
/// context with the shaders compiled, the layers made into textures and the first frame composited.
OpeningTimes openAndShow(const QString &document, const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    OpeningTimes times;
    auto *canvas = new CoreFunctionWidget(WorkCreateParams::forDraft(unpackDocument(document, folder), false));
    QObject::connect(canvas, &CoreFunctionWidget::firstPictureShown,
                     [&] { times.firstPicture = timer.nsecsElapsed() / 1e9; });
    QObject::connect(canvas, &CoreFunctionWidget::readyToPaint, [&] { times.paintable = timer.nsecsElapsed() / 1e9; });
    CanvasDriver driver(canvas);
    driver.show(ShownCanvas::DefaultWidgetSize);
    // The frame that shows the whole work once its layers are in.
    driver.drawFrame();
    finishGl(canvas);
    times.whole = timer.nsecsElapsed() / 1e9;
    delete canvas;
    return times;
}

/// Medians of each figure.
OpeningTimes medianTimes(int runs, const std::function<OpeningTimes()> &open)
{
    std::vector<double> first, paintable, whole;
    for (int i = 0; i < runs; ++i) {
        const OpeningTimes times = open();
        first.push_back(times.firstPicture);
        paintable.push_back(times.paintable);
        whole.push_back(times.whole);
    }
    const auto median = [](std::vector<double> &values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {median(first), median(paintable), median(whole)};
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
QStringList runChild(const char *what, const QString &document, const QString &shaderCache = {})
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{ChildArgument, what, document};
    if (!shaderCache.isEmpty())
        arguments << shaderCache;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(ChildTimeoutMs) || child.exitCode() != 0)
        qFatal("The opening child did not finish");
    return QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(' ');
}

/// The first and the second work opened in fresh processes, as the medians of a few.
std::pair<OpeningTimes, OpeningTimes> freshProcessTimes(const QString &document, const QString &shaderCache)
{
    std::vector<OpeningTimes> first, second;
    for (int i = 0; i < Runs; ++i) {
        const QStringList times = runChild("twice", document, shaderCache);
        if (times.size() != 6)
            qFatal("The opening child did not tell its times");
        first.push_back({times[0].toDouble(), times[1].toDouble(), times[2].toDouble()});
        second.push_back({times[3].toDouble(), times[4].toDouble(), times[5].toDouble()});
    }
    const auto median = [](const std::vector<OpeningTimes> &all) {
        return medianTimes(int(all.size()), [&, i = 0]() mutable { return all[size_t(i++)]; });
    };
    return {median(first), median(second)};
}

void printOpening(const QString &what, const OpeningTimes &times, double lz4Seconds)
{
    printFigure(what + ", first picture (the cover)", 1000 * times.firstPicture, "ms");
    printFigure(what + ", current layer takes strokes", 1000 * times.paintable, "ms");
    printFigure(what + ", whole work", 1000 * times.whole, "ms");
    printFigure(what + ", first picture / LZ4 decompress time", times.firstPicture / lz4Seconds, "x");
    printFigure(what + ", current layer takes strokes / LZ4 decompress time", times.paintable / lz4Seconds, "x");
    printFigure(what + ", whole work / LZ4 decompress time", times.whole / lz4Seconds, "x");
}

void run()
{
    const LargeDocument &document = largeDocument();
    const double lz4Seconds = document.layerBytes / document.lz4DecompressRate;
    printFigure("raw LZ4 decompress of the layer bytes, one thread", 1000 * lz4Seconds, "ms");
    std::printf("  The times run from the document to: the first picture, which is the saved cover shown while the\n"
                "  layers are read; the current layer taking strokes, as soon as its own file is in (the strokes\n"
                "  are painted once every layer is); the whole work, with the window, its GL context and compiled\n"
                "  shaders, every layer unpacked and made a texture, and the first frame composited.\n");

    const QTemporaryDir folder;
    const OpeningTimes open = medianTimes(Runs, [&] { return openAndShow(document.path, folder.path()); });
    printOpening("open in a warm process", open, lz4Seconds);
    printFigure("open in a warm process, layer data", document.layerBytes / Megabyte / open.whole, "MB/s");

    // What the process pays once is paid by the first work it opens, so that one is timed in a fresh process. Mesa's
    // shader cache is off in the test environment; the program has it outside, warmed by its earlier starts.
    const auto [first, second] = freshProcessTimes(document.path, {});
    printOpening("first work in a fresh process, no shader cache", first, lz4Seconds);
    printOpening("second work in that process", second, lz4Seconds);
    const QTemporaryDir shaderCache;
    runChild("once", document.path, shaderCache.path());
    const auto [cachedFirst, cachedSecond] = freshProcessTimes(document.path, shaderCache.path());
    printOpening("first work in a fresh process, warm shader cache", cachedFirst, lz4Seconds);
    Q_UNUSED(cachedSecond)

    const qint64 peak = runChild("once", document.path).value(0).toLongLong();
    printFigure("peak resident memory of a process that opens the work", peak / Megabyte, "MB");
    printFigure("peak resident memory / layer data", double(peak) / double(document.layerBytes), "x");
}

const Benchmark benchmark("open", Benchmark::Gl, run);

} // namespace

bool isOpeningChild(int argc, char **argv)
{
    return (argc == 4 || argc == 5) && qstrcmp(argv[1], ChildArgument) == 0;
}

int runOpeningChild(char **argv)
{
    const QString document = QString::fromLocal8Bit(argv[3]);
    // Before the first context is made, which is when Mesa reads them.
    if (argv[4]) {
        qputenv("MESA_SHADER_CACHE_DISABLE", "false");
        qputenv("MESA_SHADER_CACHE_DIR", argv[4]);
    }
    const QTemporaryDir folder;
    if (qstrcmp(argv[2], "twice") == 0) {
        const OpeningTimes first = openAndShow(document, folder.filePath("first"));
        const OpeningTimes second = openAndShow(document, folder.filePath("second"));
        std::printf("%f %f %f %f %f %f\n", first.firstPicture, first.paintable, first.whole, second.firstPicture,
                    second.paintable, second.whole);
    } else {
        openAndShow(document, folder.path());
        std::printf("%lld\n", peakResidentBytes());
    }
    return 0;
}
