/*
 * Times GifWriter on a made-up animation, first opaque and then transparent, and after it
 * ImageMagick's convert on the same pixels. The frames are built in memory before any clock
 * starts, and both encoders write into one temporary directory. GifWriter's figures are printed
 * first, so an early return from the comparison costs only convert's figures.
 */
#include "bench/Benchmark.h"
#include "engine/history/GifWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {

constexpr int Width = 720;
constexpr int Height = 576;
constexpr int Frames = 50;
// Also given to convert, whose -delay counts hundredths of a second: 10 is ten frames a second.
constexpr int Delay = 10;
constexpr int ConvertTimeoutMs = 600000;
const char *const Convert = "/usr/bin/convert";

/// A grainy paper that stays, and over it a disc with a colour gradient that moves and grows a little each frame, as
/// an animation of a painting mostly changes in one place.
std::vector<std::vector<uint8_t>> animation()
{
    // The fixed seed gives the same grain in every run, so that speeds and file sizes can be
    // compared between runs.
    QRandomGenerator random(11);
    std::vector<uint8_t> paper(size_t(Width) * Height * 4);
    for (size_t i = 0; i < paper.size(); i += 4) {
        const int grain = int(random.bounded(24));
        paper[i] = uint8_t(220 + grain);
        paper[i + 1] = uint8_t(210 + grain);
        paper[i + 2] = uint8_t(190 + grain);
        paper[i + 3] = 255;
    }
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < Frames; ++f) {
        std::vector<uint8_t> frame = paper;
        // From frame 0 to 49 the centre goes from x = 120 to 590.4 and the radius from 90 to 139.
        // The last disc would reach x = 729.4, but the loops visit only pixels inside the frame,
        // which cuts it off at the right edge.
        const double cx = 120 + 9.6 * f, cy = 288 + 120 * std::sin(f * 0.25), radius = 90 + f;
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const double dx = x - cx, dy = y - cy;
                if (dx * dx + dy * dy > radius * radius)
                    continue;
                uint8_t *p = &frame[(size_t(y) * Width + x) * 4];
                p[0] = uint8_t(std::lround(255.0 * x / Width));
                p[1] = uint8_t(std::lround(255.0 * y / Height));
                // Shifts by 4 each frame and wraps: frame 49 at (600, 300) gives 196 + 112 = 308,
                // stored as 52. Alpha keeps the paper's 255.
                p[2] = uint8_t((4 * f + (x + y) / 8) % 256);
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

bool writeGif(const std::vector<std::vector<uint8_t>> &frames, const QString &path, bool transparent)
{
    GifWriter writer;
    writer.setTransparent(transparent);
    if (!writer.begin(QFile::encodeName(path).constData(), Width, Height, Delay))
        return false;
    for (const std::vector<uint8_t> &frame : frames)
        writer.writeFrame(frame.data(), Width, Height, Delay);
    return writer.end();
}

void run()
{
    const std::vector<std::vector<uint8_t>> frames = animation();
    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.gif");
    const QString label = QStringLiteral("%1 frames of %2 x %3").arg(Frames).arg(Width).arg(Height);

    const double opaqueSeconds = medianSeconds(3, [&] { writeGif(frames, ours, false); });
    printFigure(label + ", GifWriter", Frames / opaqueSeconds, "frames/s");
    // Read before the transparent run, which writes to the same path.
    printFigure(label + ", GifWriter, file size", QFileInfo(ours).size() / Megabyte, "MB");
    const double transparentSeconds = medianSeconds(3, [&] { writeGif(frames, ours, true); });
    printFigure(label + ", GifWriter, transparent", Frames / transparentSeconds, "frames/s");

    if (!QFile::exists(Convert)) {
        printFigure("ImageMagick's convert is missing; no comparison", 0, "");
        return;
    }
    // Raw RGBA has no header, so size and depth must be given, ahead of the files they apply to.
    QStringList arguments = {"-delay", QString::number(Delay),
                             "-loop",  "0",
                             "-size",  QStringLiteral("%1x%2").arg(Width).arg(Height),
                             "-depth", "8"};
    for (int f = 0; f < Frames; ++f) {
        const QString raw = dir.filePath(QStringLiteral("frame%1.rgba").arg(f, 2, 10, QChar('0')));
        QFile file(raw);
        // A short write counts as a failure too. The file closes at the end of each pass, before
        // convert starts.
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char *>(frames[f].data()), qint64(frames[f].size()))
                   != qint64(frames[f].size())) {
            printFigure("the raw frames could not be written; no comparison", 0, "");
            return;
        }
        arguments << "rgba:" + raw;
    }
    const QString theirs = dir.filePath("convert.gif");
    arguments << theirs;
    QProcess convert;
    QElapsedTimer timer;
    // A single run that includes convert's start and its reading of the raw files, whereas
    // GifWriter takes its frames from memory.
    timer.start();
    convert.start(Convert, arguments);
    if (!convert.waitForFinished(ConvertTimeoutMs) || convert.exitCode() != 0) {
        printFigure("ImageMagick's convert failed: " + convert.readAllStandardError(), 0, "");
        return;
    }
    const double convertSeconds = timer.nsecsElapsed() / 1e9;
    printFigure(label + ", ImageMagick convert", Frames / convertSeconds, "frames/s");
    printFigure(label + ", ImageMagick convert, file size", QFileInfo(theirs).size() / Megabyte, "MB");
    printRatio("GifWriter / ImageMagick convert", Frames / opaqueSeconds, Frames / convertSeconds);
}

const Benchmark benchmark("gif", Benchmark::Cpu, run);

} // namespace
