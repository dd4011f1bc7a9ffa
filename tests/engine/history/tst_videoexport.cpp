#include "engine/history/FFMpegHelper.h"
#include "engine/history/ImageProvider.h"
#include "engine/render/AnimationFrames.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <optional>

#include <sys/resource.h>

namespace {

constexpr int TimeoutMs = 60000;
constexpr QSize SmallSize{320, 176};
/// A colour channel may move this far on its way through YUV 4:2:0 and H.264.
constexpr int Tolerance = 12;

/// The background of frame i is Backgrounds[i % 4]; a square of the next colour moves along the top.
const QColor Backgrounds[] = {QColor(200, 40, 40), QColor(40, 170, 60), QColor(50, 60, 210), QColor(220, 200, 50)};
constexpr int Square = 64;

QPoint squareAt(int frame)
{
    return {16 + 64 * frame, 32};
}

/// What the test's canvas paints as frame `frame`: RGBA rows from the top without padding, as the canvas hands them.
QImage framePicture(QSize size, int frame)
{
    QImage picture(size, QImage::Format_RGBA8888);
    picture.fill(Backgrounds[frame % 4]);
    QPainter painter(&picture);
    painter.fillRect(QRect(squareAt(frame), QSize(Square, Square)), Backgrounds[(frame + 1) % 4]);
    return picture;
}

/// The mean colour of the 8 x 8 pixels around `centre`.
QColor meanAround(const QImage &picture, QPoint centre)
{
    int sums[4] = {};
    for (int y = centre.y() - 4; y < centre.y() + 4; ++y) {
        for (int x = centre.x() - 4; x < centre.x() + 4; ++x) {
            const QColor colour = picture.pixelColor(x, y);
            sums[0] += colour.red();
            sums[1] += colour.green();
            sums[2] += colour.blue();
            sums[3] += colour.alpha();
        }
    }
    return QColor(sums[0] / 64, sums[1] / 64, sums[2] / 64, sums[3] / 64);
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= Tolerance && qAbs(a.green() - b.green()) <= Tolerance
           && qAbs(a.blue() - b.blue()) <= Tolerance && a.alpha() == b.alpha();
}

/// Why the decoded picture does not show frame `frame`; empty when it does.
QString mismatch(const QImage &decoded, int frame)
{
    const QImage sent = framePicture(decoded.size(), frame);
    const QPoint places[] = {QPoint(decoded.width() - 24, decoded.height() - 24), squareAt(frame) + QPoint(32, 32),
                             QPoint(decoded.width() / 2, decoded.height() - 40)};
    for (const QPoint &place : places) {
        const QColor want = meanAround(sent, place);
        const QColor got = meanAround(decoded, place);
        if (!near(want, got)) {
            return QString("at (%1, %2): got %3 instead of %4 of frame %5")
                .arg(place.x())
                .arg(place.y())
                .arg(got.name(QColor::HexArgb), want.name(QColor::HexArgb))
                .arg(frame);
        }
    }
    return {};
}

std::unique_ptr<AnimationFrames> animationOf(int frameCount)
{
    auto animation = std::make_unique<AnimationFrames>(nullptr, 0);
    GifAllFrameData frames;
    for (int i = 0; i < frameCount; ++i)
        frames.add_datas()->set_id(i + 1);
    animation->setFrames(frames);
    return animation;
}

/// Notes what the encoder sees of the provider, and can hold the encoder thread in its last act.
class WatchedProvider : public ImageProvider
{
public:
    explicit WatchedProvider(const AnimationFrames *frames)
        : ImageProvider(frames, false, false, false)
    {
    }

    int index() override
    {
        const int index = ImageProvider::index();
        m_indexes << index;
        return index;
    }

    void finished(bool ok) override
    {
        ++m_finishes;
        ImageProvider::finished(ok);
        // Until the owner lets it go, the thread stays inside encode after its report.
        m_leave.acquire();
    }

    void letGo() { m_leave.release(); }

    /// Read only once the encoder thread has ended.
    QList<int> indexes() const { return m_indexes; }
    int finishes() const { return m_finishes; }

private:
    QList<int> m_indexes;
    int m_finishes = 0;
    QSemaphore m_leave;
};

/// The GUI side of an export, as the canvas does it: renders the requested frame into one buffer that it reuses,
/// and on the report destroys the helper.
class ExportDriver : public QObject
{
    Q_OBJECT

public:
    enum Answer { Render, Ignore, RefuseToRender };

    ExportDriver(QSize size, int frameCount)
        : m_size(size)
        , m_animation(animationOf(frameCount))
        , m_provider(m_animation.get())
        , m_helper(new FFMpegHelper(nullptr))
    {
        connect(&m_provider, &ImageProvider::getNextImage, this, &ExportDriver::render, Qt::QueuedConnection);
        connect(this, &ExportDriver::imageReady, &m_provider, &ImageProvider::notifyProcessNextImage,
                Qt::QueuedConnection);
        connect(&m_provider, &ImageProvider::finishAll, this, &ExportDriver::finish, Qt::QueuedConnection);
    }

    ~ExportDriver() override
    {
        if (m_helper) {
            m_provider.cancel();
            m_provider.letGo();
            delete m_helper;
        }
    }

    /// Starts the export and waits for its report; false when none came.
    bool run(const QString &path)
    {
        QSignalSpy done(this, &ExportDriver::done);
        m_helper->startEncode(path, m_size.width(), m_size.height(), &m_provider);
        return done.wait(TimeoutMs);
    }

    FFMpegHelper *helper() const { return m_helper; }
    WatchedProvider &provider() { return m_provider; }
    void setAnswer(Answer answer) { m_answer = answer; }
    QList<int> requested() const { return m_requested; }
    std::optional<bool> outcome() const { return m_outcome; }

signals:
    void imageReady(uchar *img);
    void asked();
    void done(bool ok);

private slots:
    void render(int index, bool, bool, bool)
    {
        m_requested << index;
        if (m_answer == Ignore) {
            emit asked();
            return;
        }
        if (m_answer == RefuseToRender) {
            emit imageReady(nullptr);
            return;
        }
        // The video gets the last frame twice.
        m_frame = framePicture(m_size, qMin(index, int(m_animation->frameList().size()) - 1));
        emit imageReady(m_frame.bits());
    }

    void finish(bool ok)
    {
        m_outcome = ok;
        // The report comes from inside the encoder thread, which may still be running when it arrives here; the
        // helper has to wait for it before its encoder object goes.
        m_provider.letGo();
        delete m_helper;
        m_helper = nullptr;
        emit done(ok);
    }

private:
    QSize m_size;
    std::unique_ptr<AnimationFrames> m_animation;
    WatchedProvider m_provider;
    FFMpegHelper *m_helper;
    Answer m_answer = Render;
    QImage m_frame;
    QList<int> m_requested;
    std::optional<bool> m_outcome;
};

struct Decoded
{
    QList<QImage> pictures;
    int wanted = 0;
    int otherFormats = 0;
};

bool keepPicture(const unsigned char *pixels, int width, int height, int pixelFormat, void *user)
{
    auto *decoded = static_cast<Decoded *>(user);
    if (pixelFormat != FFMpegPixelFormatBgra)
        ++decoded->otherFormats;
    // BGRA bytes are ARGB words on this byte order.
    decoded->pictures << QImage(pixels, width, height, width * 4, QImage::Format_ARGB32).copy();
    return decoded->pictures.size() < decoded->wanted;
}

/// An MP4 file whose pictures are all zeros: it opens and has a video stream, but no picture decodes.
QByteArray withoutPictures(QByteArray mp4)
{
    const int box = mp4.indexOf("mdat");
    if (box < 4)
        return {};
    const auto *size = reinterpret_cast<const uchar *>(mp4.constData() + box - 4);
    const int end = box - 4 + int(size[0] << 24 | size[1] << 16 | size[2] << 8 | size[3]);
    for (int i = box + 4; i < end && i < mp4.size(); ++i)
        mp4[i] = 0;
    return mp4;
}

/// A WAV file of a tenth of a second of silence: a media file without a video stream.
QByteArray silentWav()
{
    const int samples = 800;
    QByteArray wav;
    const auto word = [&wav](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.append(char(value >> (8 * i)));
    };
    wav += "RIFF";
    word(36 + samples * 2, 4);
    wav += "WAVEfmt ";
    word(16, 4);
    word(1, 2); // PCM
    word(1, 2); // mono
    word(8000, 4);
    word(16000, 4);
    word(2, 2);
    word(16, 2);
    wav += "data";
    word(samples * 2, 4);
    wav.append(QByteArray(samples * 2, '\0'));
    return wav;
}

/// While it lives, no file of the process grows past `bytes`: a write beyond fails as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        m_handler = signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_before{};
    sighandler_t m_handler = SIG_DFL;
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class VideoExportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(FFMpegHelper(nullptr).isBound(), qPrintable(FFMpegHelper::libraryPath()));
        // A small video for the tests that play one.
        m_sample = m_dir.filePath("sample.mp4");
        ExportDriver driver(SmallSize, 3);
        QVERIFY(driver.run(m_sample));
        QCOMPARE(driver.outcome(), true);
    }

    void cleanup() { FFMpegHelper::setLibraryPath(QString()); }

    // The encoder pulls N + 1 frames for N animation frames and makes H.264 at 10 frames a second, into a file whose
    // name is not plain ASCII.
    void exportsVideo_data()
    {
        QTest::addColumn<int>("frameCount");
        QTest::newRow("one frame") << 1;
        QTest::newRow("three frames") << 3;
    }
    void exportsVideo()
    {
        QFETCH(int, frameCount);
        QVERIFY(QDir(m_dir.path()).mkpath("视频 导出"));
        const QString path = m_dir.filePath(QString("视频 导出/动画 %1.mp4").arg(frameCount));
        ExportDriver driver(QSize(1072, 592), frameCount);
        QVERIFY(driver.run(path));

        QList<int> requested, indexes;
        for (int i = 0; i <= frameCount; ++i) {
            requested << i;
            indexes << i + 1;
        }
        QCOMPARE(driver.outcome(), true);
        QCOMPARE(driver.provider().finishes(), 1);
        QCOMPARE(driver.requested(), requested);
        QCOMPARE(driver.provider().indexes(), indexes);
        QString error;
        const QJsonObject stream = OutsideTools::probeVideo(path, error);
        QVERIFY2(!stream.isEmpty(), qPrintable(error));
        QCOMPARE(stream["codec_name"].toString(), "h264");
        QCOMPARE(stream["pix_fmt"].toString(), "yuv420p");
        QCOMPARE(stream["width"].toInt(), 1072);
        QCOMPARE(stream["height"].toInt(), 592);
        QCOMPARE(stream["r_frame_rate"].toString(), "10/1");
        QCOMPARE(stream["nb_read_frames"].toString(), QString::number(frameCount + 1));
        // The first frame shows at once, and every frame a tenth of a second.
        QCOMPARE(stream["start_time"].toString().toDouble(), 0.0);
        QCOMPARE(stream["duration"].toString().toDouble(), (frameCount + 1) / 10.0);
    }

    // Played back, the video shows the frames sent, in their order, the last one twice, and starts again after it.
    void playsFramesInOrder()
    {
        Decoded decoded;
        decoded.wanted = 2 * 4;
        FFMpegHelper(nullptr).play(m_sample, keepPicture, &decoded);

        QCOMPARE(decoded.pictures.size(), decoded.wanted);
        QCOMPARE(decoded.otherFormats, 0);
        for (int i = 0; i < decoded.pictures.size(); ++i) {
            QCOMPARE(decoded.pictures[i].size(), SmallSize);
            const QString wrong = mismatch(decoded.pictures[i], qMin(i % 4, 2));
            QVERIFY2(wrong.isEmpty(), qPrintable(QString("picture %1 %2").arg(i).arg(wrong)));
        }
        // Both passes, one row each, for a person to look at.
        QImage sheet(SmallSize.width() * 4, SmallSize.height() * 2, QImage::Format_ARGB32);
        QPainter painter(&sheet);
        for (int i = 0; i < decoded.pictures.size(); ++i)
            painter.drawImage(SmallSize.width() * (i % 4), SmallSize.height() * (i / 4), decoded.pictures[i]);
        painter.end();
        QVERIFY(sheet.save(TestEnvironment::artifactPath("videoexport-played.png")));
    }

    // An encoder or a file that cannot be opened fails the export before a frame is asked for, and makes no file.
    void refusesWhatCannotBeEncoded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("folder missing") << "missing/video.mp4" << SmallSize;
        QTest::newRow("unknown container") << "video.notacontainer" << SmallSize;
        QTest::newRow("odd width") << "odd.mp4" << QSize(321, 176);
        QTest::newRow("odd height") << "odd.mp4" << QSize(320, 175);
        QTest::newRow("no pixels") << "empty.mp4" << QSize(0, 0);
    }
    void refusesWhatCannotBeEncoded()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QString path = m_dir.filePath(name);
        ExportDriver driver(size, 2);
        QVERIFY(driver.run(path));

        QCOMPARE(driver.outcome(), false);
        QCOMPARE(driver.provider().finishes(), 1);
        QCOMPARE(driver.requested(), QList<int>());
        QVERIFY(!QFile::exists(path));
    }

    // A disk that takes no more bytes fails the export, whether the file's start or its end does not fit.
    void failsWhenTheDiskIsFull_data()
    {
        QTest::addColumn<bool>("deviceFull");
        QTest::addColumn<int>("roomBytes");
        QTest::addColumn<int>("framesAsked");
        QTest::newRow("no room at all") << true << 0 << 0;
        QTest::newRow("room for the start only") << false << 256 << 4;
    }
    void failsWhenTheDiskIsFull()
    {
        QFETCH(bool, deviceFull);
        QFETCH(int, roomBytes);
        QFETCH(int, framesAsked);
        const QString path = m_dir.filePath(QString("full %1.mp4").arg(roomBytes));
        if (deviceFull)
            QVERIFY(QFile::link("/dev/full", path));
        ExportDriver driver(SmallSize, 3);
        {
            const std::optional<FileSizeLimit> limit =
                roomBytes ? std::optional<FileSizeLimit>(std::in_place, roomBytes) : std::nullopt;
            QVERIFY(driver.run(path));
        }

        QCOMPARE(driver.outcome(), false);
        QCOMPARE(driver.provider().finishes(), 1);
        QCOMPARE(driver.requested().size(), framesAsked);
    }

    // A frame that never comes, because the canvas went away or could not render it, ends the export with failure;
    // the helper is destroyed on that report while its thread leaves the encoder.
    void failsWithoutFrame_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("cancelled while waiting") << int(ExportDriver::Ignore);
        QTest::newRow("frame not rendered") << int(ExportDriver::RefuseToRender);
    }
    void failsWithoutFrame()
    {
        QFETCH(int, answer);
        ExportDriver driver(SmallSize, 3);
        driver.setAnswer(ExportDriver::Answer(answer));
        QSignalSpy asked(&driver, &ExportDriver::asked);
        connect(&driver, &ExportDriver::asked, &driver, [&driver] { driver.provider().cancel(); });
        QVERIFY(driver.run(m_dir.filePath("failed.mp4")));

        QCOMPARE(driver.outcome(), false);
        QCOMPARE(driver.provider().finishes(), 1);
        QCOMPARE(driver.requested(), QList<int>({0}));
        QCOMPARE(driver.provider().indexes(), QList<int>());
        QCOMPARE(asked.count(), answer == ExportDriver::Ignore ? 1 : 0);
    }

    // Without the library, or with something else in its place, the helper stays unbound and does nothing.
    void staysUnboundWithoutLibrary_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("missing") << m_dir.filePath("nothing/libQuorbind.so");
        const QString text = m_dir.filePath("libText.so");
        QVERIFY(writeFile(text, "not a library"));
        QTest::newRow("not a library") << text;
        QTest::newRow("no factory") << QLibraryInfo::location(QLibraryInfo::LibrariesPath) + "/libQt5Core.so.5";
    }
    void staysUnboundWithoutLibrary()
    {
        QFETCH(QString, library);
        FFMpegHelper::setLibraryPath(library);
        ExportDriver driver(SmallSize, 2);
        QVERIFY(!driver.helper()->isBound());

        const QString path = m_dir.filePath("unbound.mp4");
        QSignalSpy done(&driver, &ExportDriver::done);
        driver.helper()->startEncode(path, SmallSize.width(), SmallSize.height(), &driver.provider());
        QVERIFY(!driver.helper()->isRunning());
        QVERIFY(!driver.helper()->isFinished());
        QCoreApplication::processEvents();
        QCOMPARE(done.count(), 0);
        QCOMPARE(driver.requested(), QList<int>());
        QVERIFY(!QFile::exists(path));

        Decoded decoded;
        decoded.wanted = 1;
        driver.helper()->play(m_sample, keepPicture, &decoded);
        QCOMPARE(decoded.pictures.size(), 0);
    }

    // What has no video picture to show ends the playback at once, without a picture and without spinning.
    void playsNothingWithoutPictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << m_dir.filePath("nothing.mp4");
        const QString empty = m_dir.filePath("empty.mov");
        QVERIFY(writeFile(empty, {}));
        QTest::newRow("empty") << empty;
        const QString text = m_dir.filePath("notes.mp4");
        QVERIFY(writeFile(text, QByteArray("not a video at all\n").repeated(100)));
        QTest::newRow("text") << text;
        const QString sound = m_dir.filePath("silence.wav");
        QVERIFY(writeFile(sound, silentWav()));
        QTest::newRow("sound only") << sound;
        QFile sample(m_sample);
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const QByteArray blank = withoutPictures(sample.readAll());
        QVERIFY(!blank.isEmpty());
        const QString broken = m_dir.filePath("blank.mp4");
        QVERIFY(writeFile(broken, blank));
        QTest::newRow("no picture decodes") << broken;
    }
    void playsNothingWithoutPictures()
    {
        QFETCH(QString, path);
        Decoded decoded;
        decoded.wanted = 1;
        FFMpegHelper(nullptr).play(path, keepPicture, &decoded);
        QCOMPARE(decoded.pictures.size(), 0);
    }

private:
    QTemporaryDir m_dir;
    QString m_sample;
};

MORVATELLE_TEST_MAIN(VideoExportTest)
#include "tst_videoexport.moc"
