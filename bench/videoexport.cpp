/*
 * Times three ways to turn the same frames into an mp4: the library fed straight from memory, the
 * library fed through queued signals on the GUI thread, and the ffmpeg program reading a raw file.
 * The run function builds the frames and the raw file once, takes the three ways in turn, and
 * prints median times and file sizes. A way that fails ends the process through qFatal, so a
 * failed encode gives no figure.
 */
#include "bench/Benchmark.h"
#include "engine/history/FFMpegHelper.h"
#include "engine/history/ImageProvider.h"
#include "engine/render/AnimationFrames.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Width and height must both stay even, because libx264 refuses odd sizes with 4:2:0 chroma.
constexpr int Width = 1072;
constexpr int Height = 592;
constexpr int FrameCount = 50;
// An odd count gives the median a true middle value: of 7 sorted times it is the one at index 3.
constexpr int Rounds = 7;
// 1072 x 592 x 3 gives 1903872 bits a second. The cast makes the whole product 64-bit.
constexpr qint64 BitRate = qint64(Width) * Height * 3;

using Frames = std::vector<std::vector<unsigned char>>;

/// A disc that crosses a diagonal gradient, so that every frame differs from the one before.
Frames movingDisc()
{
    Frames frames(FrameCount, std::vector<unsigned char>(size_t(Width) * Height * 4));
    for (int f = 0; f < FrameCount; ++f) {
        // The centre goes from x = 80 in frame 0 to x = 992 in frame 49. With a radius of 70 the
        // disc stays 10 pixels clear of both sides; vertically it swings at most 180 around 296,
        // which also keeps it inside.
        const double cx = 80 + (Width - 160) * f / double(FrameCount - 1);
        const double cy = Height / 2 + 180 * std::sin(f * 0.25);
        unsigned char *pixel = frames[f].data();
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x, pixel += 4) {
                const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 70 * 70;
                pixel[0] = inside ? 250 : (unsigned char)(x * 255 / Width);
                pixel[1] = inside ? 220 : (unsigned char)(y * 255 / Height);
                // Blue moves on by 4 levels a frame and wraps at 256, so the background changes as
                // well as the disc.
                pixel[2] = inside ? 30 : (unsigned char)((x + y + 4 * f) & 255);
                pixel[3] = 255;
            }
        }
    }
    return frames;
}

/// Hands the prepared frames straight to the encoder, on its own thread.
class PreparedFrames final : public FFMpegImageProvider
{
public:
    explicit PreparedFrames(Frames &frames)
        : m_frames(frames)
    {
    }

    // The position, count, is inherited from the provider base; next moves it on and this test
    // stops at the last frame.
    bool hasNext() override { return count < int(m_frames.size()); }
    // Returns a pointer into the shared frames without copying, and checks no bounds, so it may be
    // called only after hasNext has returned true.
    unsigned char *next() override { return m_frames[size_t(count++)].data(); }
    void finished(bool ok) override { m_ok = ok; }
    bool ok() const { return m_ok; }

private:
    // A reference, not a copy: the caller's frames must outlive the encode and keep their buffers
    // in place.
    Frames &m_frames;
    bool m_ok = false;
};

/// Answers the provider's requests on the GUI thread with the prepared frames, as the canvas answers with rendered
/// ones.
class FrameServer : public QObject
{
    Q_OBJECT

public:
    explicit FrameServer(Frames &frames)
        : m_frames(frames)
    {
    }

signals:
    // Only the pointer travels through the queued connection, so the pixels must stay valid until
    // the receiver has used them.
    void imageReady(uchar *img);

public slots:
    // An index past the end repeats the last frame: with 50 frames, index 50 gives frame 49. The
    // list must hold at least one frame. The three unnamed flags are accepted to fit the request
    // signal and make no difference here.
    void serve(int index, bool, bool, bool)
    {
        emit imageReady(m_frames[size_t(qMin(index, int(m_frames.size()) - 1))].data());
    }

private:
    Frames &m_frames;
};

void encodeDirectly(Frames &frames, const QString &path)
{
    PreparedFrames provider(frames);
    FFMpegHelper helper(nullptr);
    helper.startEncode(path, Width, Height, &provider);
    // The provider lives on this stack, so the encoder must be done before the function returns;
    // only then is the result read.
    helper.wait();
    if (!provider.ok())
        qFatal("The library could not encode the frames");
}

/// Through the hand-over to the GUI thread: an animation of FrameCount - 1 frames gives FrameCount video frames.
void encodeThroughGuiThread(Frames &frames, const QString &path)
{
    AnimationFrames animation(nullptr, 0);
    GifAllFrameData data;
    for (int i = 1; i < FrameCount; ++i)
        data.add_datas()->set_id(i);
    animation.setFrames(data);
    ImageProvider provider(&animation, false, false, false);
    FrameServer server(frames);
    // Queued delivery runs serve in the thread that the server lives in, which is this one, and so
    // only while the event loop below is running. The answer is queued too, so it reaches the
    // provider in a later event and not nested inside serve.
    QObject::connect(&provider, &ImageProvider::getNextImage, &server, &FrameServer::serve, Qt::QueuedConnection);
    QObject::connect(&server, &FrameServer::imageReady, &provider, &ImageProvider::notifyProcessNextImage,
                     Qt::QueuedConnection);
    QEventLoop loop;
    bool succeeded = false;
    // Connected before the encode starts, so the end cannot be missed. Being queued also matters:
    // a quit called before exec would have no effect, whereas a queued one waits until the loop
    // runs.
    QObject::connect(
        &provider, &ImageProvider::finishAll, &loop,
        [&](bool ok) {
            succeeded = ok;
            loop.quit();
        },
        Qt::QueuedConnection);
    // Declared last and therefore destroyed first, before the loop, server and provider that the
    // encode works with.
    FFMpegHelper helper(nullptr);
    helper.startEncode(path, Width, Height, &provider);
    loop.exec();
    if (!succeeded)
        qFatal("The export through the GUI thread failed");
}

void encodeWithProgram(const QString &rawPath, const QString &path)
{
    QProcess program;
    // Raw video has no header, so the options before -i must state pixel format, size and rate: 50
    // frames at 10 a second make 5 seconds. Those after the input shape the output, with a key
    // frame at least every 10 frames and no B-frames. Each round writes the same path, hence -y.
    program.start("ffmpeg", {"-v",
                             "error",
                             "-y",
                             "-f",
                             "rawvideo",
                             "-pix_fmt",
                             "rgba",
                             "-s",
                             QString("%1x%2").arg(Width).arg(Height),
                             "-r",
                             "10",
                             "-i",
                             rawPath,
                             "-c:v",
                             "libx264",
                             "-b:v",
                             QString::number(BitRate),
                             "-g",
                             "10",
                             "-bf",
                             "0",
                             "-pix_fmt",
                             "yuv420p",
                             path});
    // The -1 lifts QProcess's default time limit of 30 seconds, so a slow encode is waited for.
    if (!program.waitForStarted() || !program.waitForFinished(-1) || program.exitCode() != 0)
        qFatal("ffmpeg failed: %s", program.readAllStandardError().constData());
}

void run()
{
    Frames frames = movingDisc();
    const QTemporaryDir folder;
    const QString rawPath = folder.filePath("frames.rgba");
    {
        // The inner scope closes the file, which flushes it, before ffmpeg reads it.
        QFile raw(rawPath);
        if (!raw.open(QIODevice::WriteOnly))
            qFatal("Cannot write the raw frames");
        // Frames follow one another without padding, 1072 x 592 x 4 = 2538496 bytes each, which is
        // how the rawvideo input splits them again.
        for (const auto &frame : frames)
            raw.write(reinterpret_cast<const char *>(frame.data()), qint64(frame.size()));
    }
    if (!FFMpegHelper(nullptr).isBound())
        qFatal("The media library is not beside the benchmark: %s", qPrintable(FFMpegHelper::libraryPath()));
    std::printf(
        "  libx264 as it comes (preset medium, its own thread count), bicubic RGBA to YUV 4:2:0 on all cores\n");

    const QString ours = folder.filePath("library.mp4");
    const QString viaGui = folder.filePath("gui.mp4");
    const QString theirs = folder.filePath("program.mp4");
    // Taken in turns, so that whatever else the machine does meanwhile weighs on all three alike.
    const std::function<void()> ways[] = {[&] { encodeDirectly(frames, ours); },
                                          [&] { encodeThroughGuiThread(frames, viaGui); },
                                          [&] { encodeWithProgram(rawPath, theirs); }};
    std::vector<double> seconds[3];
    // The bound is inclusive: 8 rounds run and 7 are kept.
    for (int round = 0; round <= Rounds; ++round) {
        for (int way = 0; way < 3; ++way) {
            QElapsedTimer timer;
            timer.start();
            ways[way]();
            // The first round warms the caches up.
            if (round > 0)
                seconds[way].push_back(timer.nsecsElapsed() / 1e9);
        }
    }
    // Takes its values by copy, so sorting leaves the recorded order alone.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double library = median(seconds[0]);
    const double handedOver = median(seconds[1]);
    const double program = median(seconds[2]);

    const QString label = QString("mp4, %1 frames of %2 x %3").arg(FrameCount).arg(Width).arg(Height);
    printFigure(label + ", library", 1000 * library, "ms");
    printFigure(label + ", library, frames from the GUI thread", 1000 * handedOver, "ms");
    printFigure(label + ", ffmpeg program from raw RGBA", 1000 * program, "ms");
    printRatio("mp4, ffmpeg program / library (time)", program, library);
    // Every round overwrites the same files, so the sizes are those of the last round.
    printFigure("mp4, library, file size", QFileInfo(ours).size() / 1e3, "kB");
    printFigure("mp4, ffmpeg program, file size", QFileInfo(theirs).size() / 1e3, "kB");
}

const Benchmark benchmark("mp4", Benchmark::Cpu, run);

} // namespace

#include "videoexport.moc"
