/*
 * Drives the canvas's GIF and video export from start to end and checks frame sizes, pixel
 * contents, progress, toasts and the export state. Animation builds a canvas whose frames can be
 * told apart by the colour at the centre of each quarter, so one comparison shows both which frame
 * was rendered and whether its rows are the right way up. Video tests install a PullingEncoder
 * before they start the export; it asks for frames and records what it got, while the canvas
 * renders them as the test's event loop turns. Tests that need to stop an export midway give the
 * encoder an allowance of frames and raise it later.
 */
#include "engine/canvas/ContextUseGuard.h"
#include "engine/history/FFMpegHelper.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/Layer.h"
#include "engine/storage/AppPaths.h"
#include "tests/support/PullingEncoder.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"
#include "tests/support/ToastSpy.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <optional>
#include <set>

namespace {

// Bounds each wait separately. A wait that runs out fails its test instead of hanging the run.
constexpr int TimeoutMs = 60000;
// These are in the 0xAARRGGBB order that QImage::pixel returns, so sampled pixels compare with
// them directly.
constexpr QRgb Paper = 0xFFFFFFFF;
constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Green = 0xFF00FF00;
constexpr QRgb Blue = 0xFF0000FF;

/// Three layers on white paper, each in a frame of its own that shows only it: the first is red in the top half of
/// the picture, the second green in the bottom half, the third blue in the left half. The default canvas of 300 x 200
/// exports at 192 x 128.
class Animation : public ShownCanvas
{
public:
    // Adds two layers to the one the canvas starts with, paints all three, then swaps the opening
    // frame for one frame per layer. With the default canvas of 300 x 200 the red area is 300 x
    // 100, the green one the same size below it, and the blue one 150 x 200.
    Animation()
    {
        CoreFunctionWidget *work = canvas();
        work->addLayer(work->userCommand(0));
        work->addLayer(work->userCommand(0));
        const int width = work->canvasWidth();
        const int height = work->canvasHeight();
        paint(0, Red, QRect(0, 0, width, height / 2));
        paint(1, Green, QRect(0, height / 2, width, height / 2));
        paint(2, Blue, QRect(0, 0, width / 2, height));

        // The first frame shows all three; it goes again once there is a frame for each layer.
        panel().openAnimation();
        panel().addFramesFromLayers();
        panel().deleteFrames({frames().frameList()[0].id()});
    }

    AnimationFrames &frames() const { return *canvas()->animationFrames(); }
    const AnimationFrameCallbacks &panel() const { return frames().listener(); }

    /// Where the colour of each quarter of a frame shows, with rows from the top.
    static QList<QPointF> quarters() { return {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}; }
    /// The colours of the quarters, top left, top right, bottom left, bottom right, in the frame at `index`.
    static QList<QRgb> quartersOfFrame(int index)
    {
        // Index 2 and everything above it give the third frame's colours, so a caller can pass 3
        // to check that the last frame is repeated.
        switch (index) {
        case 0:
            return {Red, Red, Paper, Paper};
        case 1:
            return {Paper, Paper, Green, Green};
        default:
            return {Blue, Paper, Blue, Paper};
        }
    }

private:
    // Replaces the whole content of the layer at `index`: transparent except for `area`, which
    // takes `color`.
    void paint(int index, QRgb color, const QRect &area)
    {
        CoreFunctionWidget *work = canvas();
        QImage image(work->canvasWidth(), work->canvasHeight(), QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        // The painter is a temporary that ends with this statement, so the drawing is complete
        // before the image is written to the layer.
        QPainter(&image).fillRect(area, QColor::fromRgba(color));
        // Held to the end of the function, so that both the write to the layer and the update
        // after it run inside the context use.
        const ContextUseGuard context(work);
        writeImage(*work->layerList(0)[index]->canvas(), image);
        work->markDirtyAndUpdate(std::nullopt, 0);
    }
};

/// The colours of the quarters of a picture.
QList<QRgb> quartersOf(const QImage &image)
{
    // Samples the centre of each quarter, far from the edges between colours, where scaling could
    // blend them. In a picture of 192 x 128 the points are at x 48 and 144 and y 32 and 96.
    QList<QRgb> colors;
    for (const QPointF &at : Animation::quarters())
        colors << image.pixel(int(at.x() * image.width()), int(at.y() * image.height()));
    return colors;
}

// Takes a copy because a QImage built over foreign pixels neither owns nor keeps them, and the
// export renders the next frame into the same buffer.
QImage frameImage(const uchar *pixels, QSize size)
{
    return QImage(pixels, size.width(), size.height(), QImage::Format_RGBA8888).copy();
}

/// Waits until the canvas's export has ended and returns how.
std::optional<bool> waitForEnd(QSignalSpy &finished)
{
    // The signal may have arrived during an earlier turn of the event loop, and wait() only counts
    // new ones, so the spy is looked at first. On a timeout the result is empty, which equals
    // neither true nor false and so fails the caller's comparison.
    if (finished.isEmpty() && !finished.wait(TimeoutMs))
        return std::nullopt;
    // Taking the entry out leaves the spy empty, so it can serve a second export in the same test.
    return finished.takeFirst().at(0).toBool();
}

} // namespace

class ExportDriversTest : public QObject
{
    Q_OBJECT

private slots:
    // Every expected side is a multiple of 16, rounded down after any scaling. An upright 1080 x
    // 1920 keeps its scale as a video and becomes 1072 x 1920; as a GIF it shrinks to a height of
    // 720, which makes the width 405 and then 400. In these rows no GIF side exceeds 720, while a
    // video is held to 1072 in width only and may be as high as 6000.
    void frameSizes_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("gif");
        QTest::addColumn<QSize>("video");
        QTest::newRow("wide") << QSize(1000, 500) << QSize(496, 240) << QSize(496, 240);
        QTest::newRow("tall") << QSize(500, 1000) << QSize(240, 496) << QSize(496, 992);
        QTest::newRow("large square") << QSize(1500, 1500) << QSize(720, 720) << QSize(1072, 1072);
        QTest::newRow("square at the limit") << QSize(720, 720) << QSize(720, 720) << QSize(720, 720);
        QTest::newRow("full hd upright") << QSize(1080, 1920) << QSize(400, 720) << QSize(1072, 1920);
        QTest::newRow("tall and large") << QSize(1500, 3000) << QSize(352, 720) << QSize(1072, 2160);
        QTest::newRow("full hd") << QSize(1920, 1080) << QSize(720, 400) << QSize(1072, 592);
        QTest::newRow("long strip") << QSize(6000, 200) << QSize(192, 16) << QSize(192, 16);
        QTest::newRow("high strip") << QSize(200, 6000) << QSize(16, 192) << QSize(192, 6000);
    }

    void frameSizes()
    {
        QFETCH(QSize, canvas);
        QFETCH(QSize, gif);
        QFETCH(QSize, video);
        ShownCanvas work(canvas);
        QCOMPARE(work->exportFrameSize(true), gif);
        QCOMPARE(work->exportFrameSize(false), video);
    }

    void framesShowTheirLayersTopRowFirst()
    {
        Animation work;
        const QSize size = work->exportFrameSize(false);
        QCOMPARE(size, QSize(192, 128));
        // Starts with undefined pixels; the four frames drawn side by side cover all of its 768 x
        // 128.
        QImage strip(size.width() * 4, size.height(), QImage::Format_RGBA8888);
        const uchar *buffer = nullptr;
        // Past the end comes the last frame again.
        for (int index = 0; index < 4; ++index) {
            const uchar *pixels = work->renderExportFrame(index, false, false);
            QVERIFY(pixels);
            // From the second frame on, the renderer has to hand back the same address as before.
            if (buffer)
                QCOMPARE(pixels, buffer);
            buffer = pixels;
            const QImage frame = frameImage(pixels, size);
            QPainter(&strip).drawImage(index * size.width(), 0, frame);
            QCOMPARE(quartersOf(frame), Animation::quartersOfFrame(index));
        }
        QVERIFY(strip.save(TestEnvironment::artifactPath("export-frames.png")));
        // The frames were rendered by direct calls, without an export that runs to its end, so the
        // test releases the resources itself.
        work->releaseExportResources();
    }

    // On a hidden paper a GIF frame keeps the colour of a half-covered pixel, which the layers hold darkened.
    void aGifFrameKeepsTheColourOfHalfCoveredPixels()
    {
        ShownCanvas work;
        work->setBackgroundHidden(work->userCommand(0), true);
        // Premultiplied storage turns the colour (255, 64, 0) at alpha 128 into (128, 32, 0). The
        // frame has to hold the first form again: 32 * 255 / 128 is 63.75, and such rounding is
        // why the check below allows a difference of 2.
        QImage image(work->canvasWidth(), work->canvasHeight(), QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        QPainter(&image).fillRect(QRect(0, 0, image.width() / 2, image.height()), QColor(255, 64, 0, 128));
        {
            // The inner block ends this context use before the animation is opened and the frame
            // rendered.
            const ContextUseGuard context(work.canvas());
            writeImage(*work->layerList(0)[0]->canvas(), image);
            work->markDirtyAndUpdate(std::nullopt, 0);
        }
        work->animationFrames()->listener().openAnimation();
        const QSize size = work->exportFrameSize(true);
        const QImage frame = frameImage(work->renderExportFrame(0, false, true), size);
        work->releaseExportResources();
        // A quarter of the width lies in the painted left half; three quarters, checked last, lies
        // in the untouched right half and has to be fully transparent.
        const QColor covered = QColor::fromRgba(frame.pixel(size.width() / 4, size.height() / 2));
        QVERIFY2(std::abs(covered.red() - 255) <= 2 && std::abs(covered.green() - 64) <= 2 && covered.blue() <= 2
                     && std::abs(covered.alpha() - 128) <= 2,
                 qPrintable(QString("%1 alpha %2").arg(covered.name()).arg(covered.alpha())));
        QCOMPARE(qAlpha(frame.pixel(size.width() * 3 / 4, size.height() / 2)), 0);
    }

    void aVideoTakesTheLastFrameTwice()
    {
        Animation work;
        // Installed before the export starts, and without an allowance, so the encoder pulls all
        // its frames without being held back.
        const PullingEncoder::Installed encoder;
        ToastSpy toasts;
        QSignalSpy progress(work.canvas(), &CoreFunctionWidget::exportProgress);
        QSignalSpy finished(work.canvas(), &CoreFunctionWidget::exportFinished);
        QVERIFY(work->exportVideo(nullptr, "video.mp4", false));
        QVERIFY(work->isExporting());
        QCOMPARE(waitForEnd(finished), true);
        QVERIFY(!work->isExporting());

        const PulledVideo pulled = encoder.pulled();
        QCOMPARE(pulled.size, QSize(192, 128));
        // The encoder counts from 1, so request 1 shows frame 0. Three frames make four requests,
        // and the fourth shows frame 2 once more.
        QCOMPARE(pulled.indexes, (std::vector<int>{1, 2, 3, 4}));
        QCOMPARE(pulled.requested, 4);
        QCOMPARE(pulled.finished, true);
        for (int index = 0; index < 4; ++index)
            QCOMPARE(quartersOf(pulled.frames[index]), Animation::quartersOfFrame(index));
        // One buffer serves every frame.
        QCOMPARE(std::set<const uchar *>(pulled.buffers.begin(), pulled.buffers.end()).size(), size_t(1));
        // Progress is reported once per request as the number done and the total, so the repeated
        // last frame counts as well.
        QCOMPARE(progress.size(), 4);
        QCOMPARE(progress.first(), (QVariantList{1, 4}));
        QCOMPARE(progress.last(), (QVariantList{4, 4}));
        QCOMPARE(toasts.take(), QStringList{"视频生成成功"});
    }

    // A cover position outside the three frames falls back to the first frame, on either side of
    // the range. A `coverFrame` of -1 means that no cover picture is expected.
    void aPublishedVideoWritesItsCover_data()
    {
        QTest::addColumn<int>("coverPos");
        QTest::addColumn<bool>("publish");
        QTest::addColumn<int>("coverFrame");
        QTest::newRow("second frame") << 1 << true << 1;
        QTest::newRow("last frame") << 2 << true << 2;
        QTest::newRow("past the end") << 5 << true << 0;
        QTest::newRow("before the start") << -1 << true << 0;
        QTest::newRow("not a publication") << 1 << false << -1;
    }

    void aPublishedVideoWritesItsCover()
    {
        QFETCH(int, coverPos);
        QFETCH(bool, publish);
        QFETCH(int, coverFrame);
        Animation work;
        work.frames().frames().set_coverpos(coverPos);
        const QString coverPath = AppPaths::publishCoverPath();
        // Leaves text where the cover goes, so a published video has to replace an existing file.
        // Closing it flushes the text to disk before the export begins.
        QFile stale(coverPath);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left from before");
        stale.close();

        const PullingEncoder::Installed encoder;
        QSignalSpy finished(work.canvas(), &CoreFunctionWidget::exportFinished);
        QVERIFY(work->exportVideo(nullptr, AppPaths::publishVideoPath(), publish));
        QCOMPARE(waitForEnd(finished), true);
        // Read as soon as the export reports its end, so the cover has to be complete by then.
        // Text that is no JPEG gives a null image, just as a missing file does.
        const QImage cover(coverPath, "JPG");
        if (coverFrame < 0) {
            QVERIFY(cover.isNull());
            return;
        }
        QCOMPARE(cover.size(), QSize(192, 128));
        const QList<QRgb> expected = Animation::quartersOfFrame(coverFrame);
        const QList<QRgb> colors = quartersOf(cover);
        for (int quarter = 0; quarter < 4; ++quarter) {
            // A JPEG keeps colours only nearly.
            const QColor found(colors[quarter]);
            const QColor wanted(expected[quarter]);
            QVERIFY2(std::abs(found.red() - wanted.red()) < 8 && std::abs(found.green() - wanted.green()) < 8
                         && std::abs(found.blue() - wanted.blue()) < 8,
                     qPrintable(QString("quarter %1 is %2").arg(quarter).arg(found.name())));
        }
    }

    void aSecondExportWaitsForTheFirst()
    {
        Animation work;
        // An allowance of one frame stops the encoder after its first, which keeps the export
        // running for as long as the test needs.
        PullingEncoder::Installed encoder(1);
        ToastSpy toasts;
        QSignalSpy finished(work.canvas(), &CoreFunctionWidget::exportFinished);
        QVERIFY(work->exportVideo(nullptr, "first.mp4", false));
        // Once the first frame has arrived, the export is known to be under way and the encoder to
        // be held.
        QTRY_COMPARE_WITH_TIMEOUT(encoder.pulled().frames.size(), size_t(1), TimeoutMs);

        QVERIFY(!work->exportVideo(nullptr, "second.mp4", false));
        QVERIFY(!work->exportGif("second.gif"));
        work.panel().exportGif("third.gif");
        work.panel().exportVideo("third.mp4");
        // Neither the direct calls nor the panel's hooks show a toast or ask the encoder for a
        // frame while the first export runs.
        QCOMPARE(toasts.take(), QStringList());
        QCOMPARE(encoder.pulled().requested, 1);

        // One frame already delivered and three more make the four that the video needs.
        encoder.allow(3);
        QCOMPARE(waitForEnd(finished), true);
        QCOMPARE(encoder.pulled().indexes, (std::vector<int>{1, 2, 3, 4}));
        QCOMPARE(toasts.take(), QStringList{"视频生成成功"});

        // Through the animation panel's hook, once the first has ended.
        work.panel().exportVideo("fourth.mp4");
        QVERIFY(work->isExporting());
        // The earlier allowance is used up, so the new export needs four of its own. The recorded
        // indexes start again at 1 for it.
        encoder.allow(4);
        QCOMPARE(waitForEnd(finished), true);
        QCOMPARE(encoder.pulled().indexes, (std::vector<int>{1, 2, 3, 4}));
    }

    void anAnimationWithoutFramesIsRefused_data()
    {
        QTest::addColumn<bool>("isGif");
        QTest::addColumn<QString>("toast");
        QTest::newRow("gif") << true << "GIF生成失败";
        QTest::newRow("video") << false << "视频生成失败";
    }

    void anAnimationWithoutFramesIsRefused()
    {
        QFETCH(bool, isGif);
        QFETCH(QString, toast);
        // A plain canvas whose animation was never opened has no frames to export.
        ShownCanvas work;
        const PullingEncoder::Installed encoder;
        ToastSpy toasts;
        QVERIFY(isGif ? !work->exportGif("empty.gif") : !work->exportVideo(nullptr, "empty.mp4", false));
        // The refusal is immediate: the call returns false, the failure toast is already there and
        // no export state stays behind.
        QVERIFY(!work->isExporting());
        QCOMPARE(toasts.take(), QStringList{toast});
        QCOMPARE(encoder.pulled().requested, 0);
    }

    void closingTheCanvasWakesTheEncoder()
    {
        // Held in an optional so that the test can destroy the canvas midway, while the encoder
        // and the toast spy still exist to record what follows.
        std::optional<Animation> work(std::in_place);
        PullingEncoder::Installed encoder(1);
        ToastSpy toasts;
        QVERIFY((*work)->exportVideo(nullptr, "cut short.mp4", false));
        QTRY_COMPARE_WITH_TIMEOUT(encoder.pulled().frames.size(), size_t(1), TimeoutMs);
        // The second frame is asked for, and not rendered, as no events are let through from here on.
        encoder.allow(1);
        // Polls without turning the event loop. QTRY_COMPARE would process events and let the
        // second frame be rendered, and then no request would be pending when the canvas closes.
        const QDeadlineTimer deadline(TimeoutMs);
        while (encoder.pulled().requested < 2 && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QCOMPARE(encoder.pulled().requested, 2);

        // Destroying the canvas has to answer the pending request with a null frame, or the
        // encoder's thread would go on waiting. That is why two frames are recorded, the second
        // one null, and the video counts as unfinished.
        work.reset();
        const PulledVideo pulled = encoder.pulled();
        QVERIFY(pulled.threadEnded);
        QCOMPARE(pulled.frames.size(), size_t(2));
        QVERIFY(pulled.frames[1].isNull());
        QCOMPARE(pulled.finished, false);
        // Whatever the encoder posted to the canvas went with it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(toasts.take(), QStringList());
    }

    void closingTheCanvasEndsAGifQuietly()
    {
        // Declared before the canvas, so the folder is still there when the canvas goes, even if a
        // failed check leaves the function early.
        const QTemporaryDir folder;
        std::optional<Animation> work(std::in_place);
        ToastSpy toasts;
        QVERIFY((*work)->exportGif(folder.filePath("cut short.gif")));
        QVERIFY((*work)->isExporting());
        // The test turns no event loop between the start and this point, so the canvas closes with
        // the export still running.
        work.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(toasts.take(), QStringList());
    }

    void withoutTheMediaLibraryAVideoStartsNothing()
    {
        Animation work;
        // The library path is shared by the whole process. It is put back right after the call and
        // before the first check, because a failing QVERIFY returns at once and would leave the
        // wrong path to later tests.
        const QString before = FFMpegHelper::libraryPath();
        FFMpegHelper::setLibraryPath(QDir::temp().filePath("no such library.so"));
        ToastSpy toasts;
        QSignalSpy progress(work.canvas(), &CoreFunctionWidget::exportProgress);
        const bool started = work->exportVideo(nullptr, "nothing.mp4", false);
        FFMpegHelper::setLibraryPath(before);
        QVERIFY(!started);
        QVERIFY(!work->isExporting());
        // Gives progress signals that might have been queued a chance to arrive before they are
        // counted.
        QCoreApplication::processEvents();
        QCOMPARE(progress.size(), 0);
        QCOMPARE(toasts.take(), QStringList());
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included after it for
// its meta-object to be built.
MORVATELLE_TEST_MAIN(ExportDriversTest)
#include "tst_exportdrivers.moc"
