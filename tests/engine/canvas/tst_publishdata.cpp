/*
 * Tests publishing from the canvas: what goes into the data package, how a long cover is cropped,
 * what the JPEG cover shows, and when a publication is announced. Every test builds its own
 * ShownCanvas and draws or places actions on it. It then calls preparePublishData, which fills a
 * PublishParams directly, or preparePublish, which reports through the notifyPublishWork signal.
 * The results are checked in the returned fields and by reading the written files back. Those
 * files lie at fixed AppPaths locations, so a later run in the same environment meets the same
 * paths again.
 */
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/protobuf/ActionPacking.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/AnimationFrames.h"
#include "engine/storage/AppPaths.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/PullingEncoder.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"

#include <JlCompress.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Creates the parent folders first, so a path such as "/grain/paper.png" needs no setup. The file
// is flushed and closed when the local QFile goes out of scope. A failing QVERIFY leaves only this
// helper: the failure is recorded, but the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened gives an empty array, the same as an empty file, so comparing with
// non-empty text also catches a missing file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Any placement(const std::string &imagePath, int type)
{
    PlacePhotoActionV3 action;
    action.set_imagepath(imagePath);
    action.set_type(type);
    return packMessage(action);
}

} // namespace

// Qt Test runs the private slots as tests. A slot with a partner ending in _data runs once per
// row, and QFETCH must name the column and its type just as addColumn declared them.
class TestPublishData : public QObject
{
    Q_OBJECT

private slots:
    void packsTheRecordsAndOnlyThePlacedPictures()
    {
        ShownCanvas work;
        DraftFolder &draft = *work->draftFolder();
        const QString photos = draft.ensurePhotosDir();
        writeFile(photos + "/placed.png", "picture");
        writeFile(photos + "/words.png", "text image");
        writeFile(photos + "/unused.png", "nobody placed this");
        writeFile(photos + "/paint.dat", "a picture that takes the record's name");
        writeFile(draft.texturesPath() + "/grain/paper.png", "texture");
        writeFile(draft.texturesPath() + "/.hidden", "hidden texture");
        // What a crafted record might point at: files beside and above the photo folder.
        const QString outside = QDir(draft.rootPath()).filePath("secret.txt");
        writeFile(outside, "not for the package");
        QTemporaryDir elsewhere;
        writeFile(elsewhere.filePath("private.txt"), "not for the package either");

        // Seven actions go into the draw data and two into the auto draw data. Of the seven, only
        // the bare file names may lead to a picture; the parent path, the absolute path, the
        // backslash path and the subfolder path must all be dropped.
        ActionList &saved = *draft.drawData()->mutable_allactions();
        *saved.Add() = placement("placed.png", PlacementSource::Picture);
        *saved.Add() = placement("../secret.txt", PlacementSource::Picture);
        *saved.Add() = placement(elsewhere.filePath("private.txt").toStdString(), PlacementSource::Picture);
        *saved.Add() = placement("..\\secret.txt", PlacementSource::TextPicture);
        *saved.Add() = placement("sub/placed.png", PlacementSource::Picture);
        *saved.Add() = placement("gone.png", PlacementSource::Picture);
        *saved.Add() = placement("paint.dat", PlacementSource::Picture);
        *draft.autoDrawData()->mutable_allactions()->Add() = placement("words.png", PlacementSource::TextPicture);
        *draft.autoDrawData()->mutable_allactions()->Add() = placement("placed.png", PlacementSource::Selection);

        // The draft's own record files must come out of the packing untouched.
        writeFile(draft.paintPath(), "the draft's own paint record");
        writeFile(draft.brushPath(), "the draft's own brush record");

        QStringList pictures;
        QStringList textImages;
        // The lists follow the records, not the disk: gone.png is listed though no such file
        // exists, and unused.png is not though it does. placed.png is named by two actions but
        // listed once.
        work->collectPhotoFiles(pictures, textImages);
        QCOMPARE(pictures,
                 QStringList({photos + QDir::separator() + "placed.png", photos + QDir::separator() + "gone.png",
                              photos + QDir::separator() + "paint.dat"}));
        QCOMPARE(textImages, QStringList({photos + QDir::separator() + "words.png"}));

        PublishParams params;
        QVERIFY(work->preparePublishData(params, QString(), 0, 300, 200));
        QStringList entries = JlCompress::getFileList(params.dataPath);
        // Expected are two records, two pictures and two textures. Putting entries 4 and 5 on both
        // sides pins the count at six and the order of the first four, while the textures may come
        // in either order and are compared as a set below. value() yields an empty string past the
        // end, so a short list fails instead of asserting. paint.dat appears once, gone.png not at
        // all, and paper.png has lost its "grain" folder.
        QCOMPARE(entries, QStringList({"paint.dat", "brush.dat", "placed.png", "words.png", entries.value(4),
                                       entries.value(5)}));
        QCOMPARE(QSet<QString>({entries.value(4), entries.value(5)}), QSet<QString>({"paper.png", ".hidden"}));

        QCOMPARE(readFile(draft.paintPath()), QByteArray("the draft's own paint record"));
        QCOMPARE(readFile(draft.brushPath()), QByteArray("the draft's own brush record"));
        QTemporaryDir unpacked;
        QVERIFY(!JlCompress::extractDir(params.dataPath, unpacked.path()).isEmpty());
        DrawData packed;
        QVERIFY(packed.ParseFromString(readFile(unpacked.filePath("paint.dat")).toStdString()));
        // Seven parsed actions show that the entry is the record built from the draw data, neither
        // the photo of the same name nor the text in the draft's paint file. Actions whose
        // pictures were left out still count, and the two auto draw actions are not among them.
        QCOMPARE(packed.allactions_size(), 7);

        QCOMPARE(params.dataPath, AppPaths::publishDataPath());
        QCOMPARE(params.coverPath, AppPaths::publishCoverPath());
        QCOMPARE(params.dataSize, QFileInfo(params.dataPath).size());
        QCOMPARE(params.videoPath, QString());
        QCOMPARE(params.animFrameCount, 0);
        QCOMPARE(params.hasPic, false);
        QCOMPARE(params.activeId, -1);
        QCOMPARE(params.targetType, 2);
        QCOMPARE(params.paintVer, 26);
        QCOMPARE(params.width, 300);
        QCOMPARE(params.height, 200);
        QCOMPARE(params.device, QString("PC 300x200"));
    }

    void cropsLongCovers_data()
    {
        QTest::addColumn<QSize>("cover");
        QTest::addColumn<QSize>("crop");
        QTest::addColumn<bool>("window");
        // The longer side may be at most twice the shorter: 1920 exceeds 2 x 800, so the crop is
        // 1600 wide.
        QTest::newRow("wide") << QSize(1920, 800) << QSize(1600, 800) << true;
        QTest::newRow("tall") << QSize(800, 1920) << QSize(800, 1600) << true;
        QTest::newRow("exactly 2 : 1") << QSize(1600, 800) << QSize(1600, 800) << false;
        // A zero side would make any length too long by that rule, yet the size must come back
        // unchanged, with no crop window.
        QTest::newRow("no size") << QSize(0, 800) << QSize(0, 800) << false;
    }

    void cropsLongCovers()
    {
        QFETCH(QSize, cover);
        QFETCH(QSize, crop);
        QFETCH(bool, window);
        ShownCanvas work;
        PublishParams params;
        QVERIFY(work->preparePublishData(params, "video.mp4", 12, cover.width(), cover.height()));
        QCOMPARE(QSize(params.cropWidth, params.cropHeight), crop);
        QCOMPARE(params.cropParams.isEmpty(), !window);
        if (window) {
            // The default of -1 keeps a missing key from passing as the expected 0. The window
            // starts at the top left corner and is not centred.
            QCOMPARE(params.cropParams.value("cutX", -1), 0);
            QCOMPARE(params.cropParams.value("cutY", -1), 0);
            QCOMPARE(params.cropParams.value("cutWidth"), crop.width());
            QCOMPARE(params.cropParams.value("cutHeight"), crop.height());
        }
        QCOMPARE(params.videoPath, QString("video.mp4"));
        QCOMPARE(params.animFrameCount, 12);
        QCOMPARE(QSize(params.coverWidth, params.coverHeight), cover);
    }

    void picturePublicationWritesItsCoverAndAnnounces_data()
    {
        QTest::addColumn<QSize>("canvasSize");
        QTest::addColumn<int>("ratioType");
        QTest::addColumn<bool>("paperHidden");
        QTest::addColumn<QSize>("coverSize");
        QTest::addColumn<QPoint>("frameOrigin");
        QTest::newRow("paper shown") << QSize(300, 200) << int(DrawData::SELF_DEFINE) << false << QSize(300, 200)
                                     << QPoint(0, 0);
        QTest::newRow("paper hidden") << QSize(300, 200) << int(DrawData::SELF_DEFINE) << true << QSize(300, 200)
                                      << QPoint(0, 0);
        // The square frame in the middle begins at canvas x 50.
        QTest::newRow("square frame, paper hidden")
            << QSize(300, 200) << int(DrawData::One_One) << true << QSize(200, 200) << QPoint(50, 0);
        // At a height of 200 a 3:4 frame is 150 wide, which leaves (300 - 150) / 2 = 75 on its
        // left.
        QTest::newRow("upright frame") << QSize(300, 200) << int(DrawData::Three_Four) << false << QSize(150, 200)
                                       << QPoint(75, 0);
        // 25 600 000 bytes of RGBA: scaled by the root of 25 000 000 / 25 600 000.
        QTest::newRow("over the budget") << QSize(3200, 2000) << int(DrawData::SELF_DEFINE) << false
                                         << QSize(3162, 1976) << QPoint(0, 0);
    }

    void picturePublicationWritesItsCoverAndAnnounces()
    {
        QFETCH(QSize, canvasSize);
        QFETCH(int, ratioType);
        QFETCH(bool, paperHidden);
        QFETCH(QSize, coverSize);
        QFETCH(QPoint, frameOrigin);
        ShownCanvas work(canvasSize);
        CanvasDriver::setColor(0xFFFF0000);
        // One mark inside the frame, one left of it.
        work.penStroke(QPolygonF() << QPointF(frameOrigin.x() + 20, 100) << QPointF(frameOrigin.x() + 24, 100));
        // This mark lies at y 150, well away from the other at y 100, so the row scan below can
        // tell by height alone if it got onto the cover.
        if (frameOrigin.x() > 0)
            work.penStroke(QPolygonF() << QPointF(20, 150) << QPointF(24, 150));
        work->setUpDocument(canvasSize.width(), canvasSize.height(), ratioType);
        if (paperHidden)
            work->setBackgroundHidden(work->userCommand(0), true);
        QCOMPARE(work->isBackgroundHidden(), paperHidden);

        QList<PublishParams *> announced;
        connect(work.canvas(), &CoreFunctionWidget::notifyPublishWork, this,
                [&announced](PublishParams *params) { announced.append(params); });
        work->preparePublish(QString(), QString(), 1);
        // With 1 as the last argument the announcement has come by the time preparePublish
        // returns, so no waiting is needed.
        QCOMPARE(announced.size(), 1);
        const PublishParams *params = announced.first();
        QCOMPARE(params, work->publishParams());
        const QImage cover(params->coverPath, "JPG");
        QCOMPARE(cover.size(), coverSize);
        QCOMPARE(QSize(params->coverWidth, params->coverHeight), coverSize);
        QVERIFY(QFileInfo(params->dataPath).isFile());
        if (canvasSize.width() < 1000) {
            // Runs of non-word characters become one dash, so "square frame, paper hidden" gives
            // "square-frame-paper-hidden" as part of a file name.
            const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-");
            QVERIFY(cover.save(TestEnvironment::artifactPath(QString("publish-cover-%1.png").arg(tag))));
        }

        // On the paper, whether it is shown or not, and only what lies in the frame; a JPEG is near, not exact.
        const auto near = [](QRgb a, QRgb b) {
            // Each colour channel must be less than 24 away on its own; alpha is not compared.
            return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24
                   && std::abs(qBlue(a) - qBlue(b)) < 24;
        };
        // Turns canvas units into cover pixels. For the 3200 x 2000 row it is 1976 / 2000 = 0.988,
        // so y 100 is read at row 98; in the other rows it is 1.
        const double scale = double(coverSize.height()) / canvasSize.height();
        // Takes x from the frame's left edge, not the canvas's, so the mark drawn at
        // frameOrigin.x() + 20 to + 24 is met at 22 in every row.
        const auto at = [&](int x, int y) { return cover.pixel(int(x * scale), int(y * scale)); };
        const QRgb paper = work->backgroundColor();
        for (const QPoint blank : {QPoint(5, 5), QPoint(int(coverSize.width() / scale) - 5, 190)})
            QVERIFY2(near(at(blank.x(), blank.y()), paper), qPrintable(QString::number(at(blank.x(), blank.y()), 16)));
        QVERIFY2(near(at(22, 100), 0xFFFF0000), qPrintable(QString::number(at(22, 100), 16)));
        int redRows = 0;
        // Counts the rows holding any red, leaving each at its first hit. Dividing y by the scale
        // returns it to canvas units, where the mark must lie within 10 of y 100.
        for (int y = 0; y < cover.height(); ++y) {
            for (int x = 0; x < cover.width(); ++x) {
                if (near(cover.pixel(x, y), 0xFFFF0000)) {
                    QVERIFY2(std::abs(y / scale - 100) < 10, "only the mark in the frame is on the cover");
                    ++redRows;
                    break;
                }
            }
        }
        QVERIFY(redRows > 0);
    }

    void animationPublicationAnnouncesOnceTheVideoIsComplete()
    {
        ShownCanvas work;
        // A second layer is added because the frames are made from the layers, and the test needs
        // more than one.
        work->addLayer(work->userCommand(0));
        const AnimationFrameCallbacks &panel = work->animationFrames()->listener();
        panel.openAnimation();
        panel.addFramesFromLayers();
        const int frames = work->animationFrames()->frameList().size();
        QVERIFY(frames > 1);

        // A named local, so that it lives until the test ends and covers the whole wait below; a
        // temporary would be gone before publishing starts.
        const PullingEncoder::Installed encoder;
        QList<PublishParams *> announced;
        connect(work.canvas(), &CoreFunctionWidget::notifyPublishWork, this,
                [&announced](PublishParams *params) { announced.append(params); });
        work->preparePublish(QString(), QString(), 2);
        // Unlike the picture case, nothing may be announced before preparePublish returns.
        // qWaitFor then keeps the event loop running until the signal comes, for at most 60
        // seconds.
        QVERIFY(announced.isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return !announced.isEmpty(); }, 60000));
        QCOMPARE(announced.size(), 1);
        const PublishParams *params = announced.first();
        QCOMPARE(params->videoPath, AppPaths::publishVideoPath());
        // As many as the video holds: the last frame comes twice.
        QCOMPARE(params->animFrameCount, frames + 1);
        QCOMPARE(QSize(params->coverWidth, params->coverHeight), work->exportFrameSize(false));
        QVERIFY(QFileInfo(params->dataPath).isFile());
        // Naming the format makes the load fail, and the image null, if the cover is missing or is
        // not a JPEG.
        QVERIFY(!QImage(params->coverPath, "JPG").isNull());
    }
};

MORVATELLE_TEST_MAIN(TestPublishData)
#include "tst_publishdata.moc"
