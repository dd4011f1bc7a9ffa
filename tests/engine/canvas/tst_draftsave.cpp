/*
 * Checks that painted work survives saving, auto-saving, failed writes and killed processes. Most
 * tests paint numbered strokes, save or drop the canvas, open the draft or the document again, and
 * compare layer pixels and stroke counts with those recorded before. Disk hooks make chosen writes
 * fail or log which paths are touched. For the kill tests the executable starts itself as a
 * painter that prints its progress, and the pixels it leaves are compared with the same strokes
 * painted without interruption.
 */
#include "engine/canvas/AspectMargins.h"
#include "engine/canvas/ContextUseGuard.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/BrushRecord.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/Layer.h"
#include "engine/storage/AppPaths.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/FileHelpers.h"
#include "engine/storage/Lz4BlockFile.h"
#include "engine/util/FileUtils.h"
#include "tests/engine/storage/DiskFaults.h"
#include "tests/support/FolderContent.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"
#include "tests/support/WorkState.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <mutex>
#include <sys/stat.h>

namespace {

constexpr QSize CanvasSize{300, 200};
// Bounds both the test's waits and the painter's own run, so a painter that nobody kills still
// ends by itself.
constexpr int TimeoutMs = 120000;
constexpr char PainterArgument[] = "--paint-until-killed";

using Pixels = QList<PixelBuffer>;

/// The n-th stroke of the one painting that all tests make. It is translucent, so painting it twice shows, and goes to
/// the layers in turn.
void paintStroke(CanvasDriver &canvas, int n)
{
    // Adds the second layer only when it is missing, so the same call works on a new work and on a
    // reopened one.
    if (canvas->layerList(0).size() < 2)
        canvas->addLayer(canvas->userCommand(0));
    canvas->setActiveLayer(0, canvas->layerList(0)[n % 2]);
    CanvasDriver::resetTools();
    CanvasDriver::brush().set_alpha(0.4f);
    CanvasDriver::setColor(QColor::fromHsv(n * 47 % 360, 255, 200).rgba());
    // Starts lie within x 20 to 219 and y 20 to 149, so with the largest offset of (50, 40) the
    // points stay inside the 300 by 200 canvas.
    const QPointF start(20 + n * 37 % 200, 20 + n * 23 % 130);
    canvas.penStroke(QPolygonF() << start << start + QPointF(25, 10) << start + QPointF(50, 40));
}

// Both ends are included, and a first beyond last paints nothing. The kill tests count on that
// when two results have the same stroke count.
void paintStrokes(CanvasDriver &canvas, int first, int last)
{
    for (int n = first; n <= last; ++n)
        paintStroke(canvas, n);
}

WorkCreateParams newWork(const QString &dataPath)
{
    return WorkCreateParams::forNewCanvas(CanvasSize.width(), CanvasSize.height(), 300, dataPath);
}

// Unpacks the document into dataPath. A failure ends the process, because QVERIFY cannot be used
// in a function that returns a value.
WorkCreateParams openDocument(const QString &path, const QString &dataPath)
{
    QString error;
    auto folder = DocumentContainer::read(path, AppPaths::exportDraftTempDir(), error,
                                          [&](const QString &, const QString &) { return dataPath; });
    if (!folder)
        qFatal("Cannot open the document: %s", qPrintable(error));
    return WorkCreateParams::forDraft(std::move(folder), false);
}

/// Goes on with the painting in `folder`, and prints the number of strokes whenever a save of them has completed.
int paintUntilKilled(const QString &folder)
{
    const QString dataPath = folder + "/data";
    // The first round starts a new work; later rounds go on with the draft the killed process left
    // behind.
    ShownCanvas canvas(QFile::exists(dataPath) ? ShownCanvas::openDraft(dataPath) : newWork(dataPath));
    canvas->history()->limits.entries = 2;
    // On a slow disk the kill is likely to come in the middle of a save.
    const DiskHook slowDisk([](const QString &) {
        QThread::msleep(2);
        return true;
    });

    const QDeadlineTimer deadline(TimeoutMs);
    // Stroke numbers go on from what the draft holds: with 7 strokes found, the next one painted
    // is n = 7 and count becomes 8. This keeps the painting the same however often it is
    // interrupted.
    for (int count = strokeCount(*canvas->draftFolder()); !deadline.hasExpired();) {
        paintStroke(canvas, count++);
        // A failed save ends the painter early, which the test notices because it expects to have
        // to kill it.
        if (count % 5 == 0 && !canvas->saveToFile(folder + "/work", "key"))
            return 1;
        // Reports 2, 4, 5, 6, 8, 10 and so on. Strokes in between may reach the disk unreported,
        // so the tests ask for at least the reported number.
        if (count % 5 == 0 || count % 2 == 0) {
            // The flush has to come before the print, since the printed number is a promise that
            // these strokes are on record. Standard output is a pipe here and would hold lines
            // back without fflush.
            canvas->autoSaveManager()->flush();
            std::printf("%d\n", count);
            std::fflush(stdout);
        }
    }
    return 1;
}

} // namespace

class DraftSaveTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_canvas = std::make_unique<ShownCanvas>(newWork(dataPath()));
        // Drops toasts raised while the canvas was made, so that tests see only their own.
        m_toasts.take();
    }

    // Closes the canvas while its folder still exists; init() replaces m_dir before it replaces
    // m_canvas.
    void cleanup() { m_canvas.reset(); }

    void savedDocumentOpensWithTheSameFilesAndPixels()
    {
        // Five strokes less the undone one leave the four that the saved record must count.
        paintStrokes(*m_canvas, 0, 4);
        undo();
        canvas().setLayerOpacity(canvas().userCommand(0), canvas().layerList(0)[1], 0.5f, true);
        canvas().setLayerBlendMode(canvas().userCommand(0), canvas().layerList(0)[1], LayerInfo::MULTIPLY);
        canvas().setBackgroundColor(canvas().userCommand(0), 0xffeecc88);
        const Pixels painted = ownLayerPixels(*m_canvas);
        const QImage picture = canvas().snapshotImage(1, true);
        const std::string activeId = canvas().activeLayer(0)->id();
        QVERIFY(canvas().isModified());

        QVERIFY(canvas().saveToFile(m_dir->filePath("work"), "key"));
        QVERIFY(!canvas().isModified());
        // A completed save ends the undo history.
        QVERIFY(!canvas().history()->canUndoFor(0));
        QCOMPARE(canvas().draftFolder()->countStrokes(), 4);
        FolderContent files = readFolder(dataPath());
        // Paths are cut to their first part, so the files of the two layers both appear as
        // "layers".
        QCOMPARE(files.keys().replaceInStrings(QRegExp("/.*"), "").join(' '),
                 QString("brush.dat cover helper info layers layers paint.dat"));
        QCOMPARE(QImage::fromData(files["cover"], "PNG").size(), CanvasSize);

        // Unpacked into a folder of its own, so that the original draft's files, read above, can
        // be compared with it.
        reopen(openDocument(documentPath(), m_dir->filePath("opened")));
        files["info"] = *readBinaryFile(m_dir->filePath("opened/info")); // made anew on every opening
        QVERIFY(readFolder(m_dir->filePath("opened")) == files);
        QVERIFY(ownLayerPixels(*m_canvas) == painted);
        QCOMPARE(canvas().snapshotImage(1, true), picture);
        QVERIFY(canvas().activeLayer(0)->id() == activeId);
        QVERIFY(!canvas().isModified());
        QCOMPARE(m_toasts.take(), QStringList());
    }

    void autoSavedWorkComesBackWithItsHistory_data()
    {
        QTest::addColumn<bool>("savedHalfway");
        QTest::newRow("never saved") << false;
        QTest::newRow("on top of a save") << true;
    }

    void autoSavedWorkComesBackWithItsHistory()
    {
        QFETCH(bool, savedHalfway);
        // Fewer undo steps than strokes, so part of the work has already left the history when the
        // canvas is dropped.
        canvas().history()->limits.entries = 4;
        paintStrokes(*m_canvas, 0, 2);
        // Saves only in the second row; in the first the condition holds without calling save().
        QVERIFY(!savedHalfway || save());
        paintStrokes(*m_canvas, 3, 8);
        const Pixels earlier = ownLayerPixels(*m_canvas);
        paintStroke(*m_canvas, 9);
        const Pixels left = ownLayerPixels(*m_canvas);
        // Changed between two strokes, so undoing the later stroke must leave the rate at 17.
        canvas().animationFrames()->setFrameRate(17);
        paintStroke(*m_canvas, 10);
        const Pixels undone = ownLayerPixels(*m_canvas);
        // Strokes 0 to 9 remain, which is the state in left; stroke 10 is kept for the redo after
        // recovery.
        undo();

        recover();
        QVERIFY(ownLayerPixels(*m_canvas) == left);
        QCOMPARE(canvas().animationFrames()->frameRate(), 17);
        QVERIFY(canvas().isModified());
        // The undone stroke must have come through the recovery too. Two undos then lead back past
        // stroke 9 to the state in earlier, with strokes 0 to 8.
        QVERIFY(canvas().redo(0, true, false));
        QVERIFY(ownLayerPixels(*m_canvas) == undone);
        undo();
        undo();
        QVERIFY(ownLayerPixels(*m_canvas) == earlier);

        // Nothing was saved since the undos, so they must be on record by themselves. The recovery
        // after the next save checks the same state without that record of undos.
        recover();
        QVERIFY(ownLayerPixels(*m_canvas) == earlier);
        QVERIFY(save());
        recover();
        QVERIFY(ownLayerPixels(*m_canvas) == earlier);
        QCOMPARE(canvas().draftFolder()->countStrokes(), 9);
    }

    void workIsNotSavedHalfRecovered()
    {
        paintStrokes(*m_canvas, 0, 1);
        m_canvas.reset();
        const FolderContent before = readFolder(dataPath());
        {
            // The widget is used bare so that it can be caught still loading right after show().
            CoreFunctionWidget recovering(ShownCanvas::openDraft(dataPath()));
            recovering.show();
            QVERIFY(recovering.isLoading());
            QVERIFY(!recovering.saveToFile(documentPath(), "key"));
        }
        // Neither the refused save nor closing the half-loaded widget may have touched the draft.
        QVERIFY(readFolder(dataPath()) == before);
    }

    void laterSaveWritesOnlyWhatChanged()
    {
        paintStrokes(*m_canvas, 0, 1);
        canvas().copyLayer(canvas().userCommand(0), canvas().layerList(0)[1]);
        QVERIFY(save());
        const std::vector<Layer *> layers = canvas().layerList(0);
        const QString untouchedFile = canvas().draftFolder()->layerFilePath(layers[0]->id());
        const QString deletedFile = canvas().draftFolder()->layerFilePath(layers[2]->id());

        canvas().clearLayer(canvas().userCommand(0), layers[1]);
        canvas().deleteLayer(canvas().userCommand(0), layers[2]);
        const Pixels expected = ownLayerPixels(*m_canvas);
        {
            // A write to the unchanged layer's file would now fail, so a save that succeeds has
            // left it alone.
            const DiskHook fault = DiskHook::failing(untouchedFile);
            QVERIFY(save());
        }
        QVERIFY(!QFile::exists(deletedFile));
        reopen(openDocument(documentPath(), m_dir->filePath("opened")));
        QVERIFY(ownLayerPixels(*m_canvas) == expected);
    }

    void layerFilesAreThoseOfOneLayerWrittenAlone()
    {
        paintManyLayers(0);
        QVERIFY(save());
        // Makes sure there is something to compare, since the comparison passes over empty layers
        // that have no file.
        QVERIFY(QFile::exists(canvas().draftFolder()->layerFilePath(canvas().layerList(0)[ManyLayers - 1]->id())));
        compareWithLayersWrittenAlone();

        // One emptied, one painted over a wider area, and the rest left as they were.
        const std::vector<Layer *> layers = canvas().layerList(0);
        canvas().clearLayer(canvas().userCommand(0), layers[2]);
        // Stroke 40 starts at (10, 90) and the earlier stroke 6 at (148, 112), so the bounds of
        // this layer have to grow.
        paintOnLayer(layers[6], 40);
        const Pixels painted = ownLayerPixels(*m_canvas);
        QVERIFY(save());
        compareWithLayersWrittenAlone();
        reopen(openDocument(documentPath(), m_dir->filePath("opened")));
        QVERIFY(ownLayerPixels(*m_canvas) == painted);
    }

    void failedLayerAmongManyLosesNothing()
    {
        paintManyLayers(0);
        QVERIFY(save());
        const QByteArray oldDocument = *readBinaryFile(documentPath());
        const FolderContent oldLayers = readFolder(canvas().draftFolder()->layersPath());
        paintManyLayers(1);
        const Pixels painted = ownLayerPixels(*m_canvas);
        {
            // Index 5 of 11: in the middle of the layers, and not the one at index 4 that is left
            // without content.
            const Layer *failing = canvas().layerList(0)[ManyLayers / 2];
            const DiskHook fault = DiskHook::failing("/staged/layers/" + QString::fromStdString(failing->id()));
            QVERIFY(!save());
        }
        QCOMPARE(m_toasts.take(), QStringList("保存失败，错误码：15"));
        QVERIFY(*readBinaryFile(documentPath()) == oldDocument);
        // Layers are staged first and replace the draft's files later, so one failure while
        // staging must leave all the old files, including those of layers that were staged without
        // trouble.
        QVERIFY(readFolder(canvas().draftFolder()->layersPath()) == oldLayers);
        QVERIFY(!QFileInfo::exists(canvas().draftFolder()->staging().rootPath()));

        // The retry must write every layer of the second round, not just the one that failed.
        QVERIFY(save());
        compareWithLayersWrittenAlone();
        reopen(openDocument(documentPath(), m_dir->filePath("opened")));
        QVERIFY(ownLayerPixels(*m_canvas) == painted);
    }

    void saveWithoutChangesKeepsLayerFilesAndCover()
    {
        paintStrokes(*m_canvas, 0, 3);
        QVERIFY(save());
        const QStringList kept =
            QStringList(canvas().draftFolder()->coverPath(true)) + filePathsIn(canvas().draftFolder()->layersPath());
        const QList<FileIdentity> before = identitiesOf(kept);

        // Guards the list, as the hook may be called from threads other than this one.
        std::mutex mutex;
        QStringList written;
        {
            const DiskHook watch([&](const QString &path) {
                const std::lock_guard lock(mutex);
                written << path;
                return true;
            });
            QVERIFY(save());
        }
        QCOMPARE(written.filter(QRegularExpression("/layers/|/cover")), QStringList());
        // Shows that the watch did see this save; otherwise the empty list above would prove
        // nothing.
        QVERIFY(written.contains(documentPath()));
        // Catches a file that was replaced by one with the same bytes, which comparing content
        // would miss.
        QVERIFY(identitiesOf(kept) == before);

        const Pixels painted = ownLayerPixels(*m_canvas);
        reopen(openDocument(documentPath(), m_dir->filePath("opened")));
        QVERIFY(ownLayerPixels(*m_canvas) == painted);
    }

    void saveWithNothingChangedLeavesTheDocumentAsItIs_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a stroke") << "stroke";
        QTest::newRow("a layer's opacity") << "opacity";
        QTest::newRow("the key") << "key";
    }

    void saveWithNothingChangedLeavesTheDocumentAsItIs()
    {
        QFETCH(QString, change);
        paintStrokes(*m_canvas, 0, 2);
        QVERIFY(save());
        const QByteArray saved = *readBinaryFile(documentPath());
        const QList<FileIdentity> before = identitiesOf({documentPath()});

        // Nothing is renamed or flushed but the document, which is only asked whether it is on the disk.
        std::mutex mutex;
        QStringList written;
        {
            const DiskHook watch([&](const QString &path) {
                const std::lock_guard lock(mutex);
                if (path != documentPath())
                    written << path;
                return true;
            });
            // The second save has the same content and key, so it must succeed without replacing
            // the document.
            QVERIFY(save());
        }
        QCOMPARE(written, QStringList());
        QVERIFY(identitiesOf({documentPath()}) == before);
        QVERIFY(*readBinaryFile(documentPath()) == saved);
        QVERIFY(!canvas().isModified());

        QString key = "key";
        if (change == "stroke")
            paintStroke(*m_canvas, 3);
        else if (change == "opacity")
            canvas().setLayerOpacity(canvas().userCommand(0), canvas().layerList(0)[1], 0.5f, true);
        else
            key = "another key";
        const Pixels painted = ownLayerPixels(*m_canvas);
        const QImage picture = canvas().snapshotImage(1, true);
        // With just one thing changed, the document must be written anew. This time the full path
        // is passed, suffix included.
        QVERIFY(canvas().saveToFile(documentPath(), key));
        const QByteArray resaved = *readBinaryFile(documentPath());
        QVERIFY(resaved != saved);
        // The key's bytes are looked for in the file, which in the last row shows that the new key
        // replaced the old one.
        QVERIFY(resaved.contains(key.toUtf8()));

        reopen(openDocument(documentPath(), m_dir->filePath("opened")));
        QVERIFY(ownLayerPixels(*m_canvas) == painted);
        QCOMPARE(canvas().snapshotImage(1, true), picture);
        // Strokes 0 to 2 were saved at first; only the first row adds a fourth.
        QCOMPARE(canvas().draftFolder()->countStrokes(), change == "stroke" ? 4 : 3);
    }

    void failedSaveSaysSoAndLosesNothing_data()
    {
        QTest::addColumn<QString>("failingPath"); // %1 is the top layer's id
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("keepsHistory");
        // Failures while staged or temporary draft files are written leave the undo history in
        // place. Once files of the draft are being replaced, or the document is being written, the
        // history is gone.
        QTest::newRow("writing a layer") << "/staged/layers/%1" << 15 << true;
        QTest::newRow("writing the cover") << "/staged/cover" << 15 << true;
        QTest::newRow("writing the record") << "/paintTmp.dat" << 2 << true;
        QTest::newRow("replacing a layer") << "/data/layers/%1" << 16 << false;
        QTest::newRow("replacing the record") << "/paint.dat" << 8 << false;
        QTest::newRow("writing the document") << "/work.qyx.tmp" << 17 << false;
    }

    void failedSaveSaysSoAndLosesNothing()
    {
        QFETCH(QString, failingPath);
        QFETCH(int, code);
        QFETCH(bool, keepsHistory);
        paintStrokes(*m_canvas, 0, 1);
        QVERIFY(save());
        const QByteArray oldDocument = *readBinaryFile(documentPath());
        // Strokes 2 and 3 go to different layers, so the top layer has changed and its file takes
        // part in the failing save.
        paintStrokes(*m_canvas, 2, 3);
        {
            const DiskHook fault = DiskHook::failing(failingPath.replace("%1", canvas().layerList(0)[1]->id().c_str()));
            QVERIFY(!save());
        }
        QCOMPARE(m_toasts.take(), QStringList("保存失败，错误码：" + QString::number(code)));
        QVERIFY(*readBinaryFile(documentPath()) == oldDocument);
        // After a failure the work still counts as modified, whichever step failed.
        QVERIFY(canvas().isModified());
        QCOMPARE(canvas().history()->canUndoFor(0), keepsHistory);

        paintStroke(*m_canvas, 4);
        const Pixels painted = ownLayerPixels(*m_canvas);
        canvas().autoSaveManager()->flush();
        // Copies the draft as a process dying now would leave it: auto-saved on top of a failed
        // save, with the canvas still open. Both this copy and the later save must hold all five
        // strokes.
        writeFolder(m_dir->filePath("crashed"), readFolder(dataPath()));
        QVERIFY(save());

        reopen(ShownCanvas::openDraft(m_dir->filePath("crashed")));
        QVERIFY(ownLayerPixels(*m_canvas) == painted);
        reopen(openDocument(documentPath(), m_dir->filePath("opened")));
        QVERIFY(ownLayerPixels(*m_canvas) == painted);
        QCOMPARE(canvas().draftFolder()->countStrokes(), 5);
    }

    void killedProcessLosesNoSavedStroke()
    {
        m_canvas.reset();
        const QString folder = m_dir->filePath("killed");
        // A fixed seed gives the same waiting times in every run, though where the kill lands
        // still depends on the machine.
        QRandomGenerator random(7);
        // Sorted by count so that one canvas can repaint the strokes going forwards only. Several
        // entries may share a count, as the draft and the document of a round can hold the same
        // strokes.
        std::multimap<int, Pixels> pixelsByStrokeCount;
        const auto inspect = [&](WorkCreateParams params) {
            // Counted before params is moved into the canvas.
            const int count = strokeCount(*params.draftFolder);
            pixelsByStrokeCount.emplace(count, ownLayerPixels(ShownCanvas(std::move(params))));
            return count;
        };

        for (int round = 0; round < 8; ++round) {
            QProcess painter;
            painter.start(QCoreApplication::applicationFilePath(), {PainterArgument, folder});
            QVERIFY2(painter.waitForReadyRead(TimeoutMs), painter.readAllStandardError());
            // The wait is meant to run out: a painter that finishes by itself has failed. The
            // first output was awaited before, so at least one save has been reported.
            QVERIFY2(!painter.waitForFinished(random.bounded(300)), painter.readAllStandardError());
            painter.kill();
            QVERIFY(painter.waitForFinished(TimeoutMs));
            const int saved = painter.readAllStandardOutput().trimmed().split('\n').last().toInt();

            QVERIFY(saved > 0);
            // More strokes than reported are fine, since the kill may come between the flush and
            // the print; fewer would mean a loss.
            QVERIFY(inspect(ShownCanvas::openDraft(folder + "/data")) >= saved);
            // There is no document until the painter has reached its fifth stroke.
            if (QFile::exists(folder + "/work.qyx"))
                inspect(openDocument(folder + "/work.qyx", folder + "/opened"));
        }

        ShownCanvas undisturbed(newWork(m_dir->filePath("undisturbed")));
        int painted = 0;
        for (const auto &[count, pixels] : pixelsByStrokeCount) {
            // Paints only what is missing: for counts 6, 9 and 9 it paints strokes 0 to 5, then 6
            // to 8, then nothing. The exchange hands over the old count and stores the new one.
            paintStrokes(undisturbed, std::exchange(painted, count), count - 1);
            QVERIFY2(ownLayerPixels(undisturbed) == pixels, qPrintable(QString("after %1 strokes").arg(count)));
        }
    }

    void killedSaveLeavesTheLastDocumentWhole()
    {
        m_canvas.reset();
        const QString folder = m_dir->filePath("killed");
        const QString document = folder + "/work.qyx";
        QRandomGenerator random(11);
        std::multimap<int, Pixels> pixelsByStrokeCount;
        // Kept across rounds, because a document completed in an earlier round must still be there
        // when a later one is killed sooner.
        int saved = 0;
        for (int round = 0; round < 8; ++round) {
            QProcess painter;
            painter.start(QCoreApplication::applicationFilePath(), {PainterArgument, folder});
            QVERIFY2(painter.waitForReadyRead(TimeoutMs), painter.readAllStandardError());
            QVERIFY2(!painter.waitForFinished(random.bounded(400)), painter.readAllStandardError());
            painter.kill();
            QVERIFY(painter.waitForFinished(TimeoutMs));
            // The painter saves every fifth stroke, and says so once the save is complete.
            for (const QByteArray &line : painter.readAllStandardOutput().trimmed().split('\n')) {
                // Only multiples of five follow a save of the document; the other numbers speak
                // for the draft alone.
                if (line.toInt() % 5 == 0)
                    saved = std::max(saved, line.toInt());
            }
            // Killed before any document was completed, so there is nothing to open yet.
            if (saved == 0)
                continue;

            // A kill during the write leaves the temporary file beside the document. It has to go
            // without harming the document itself.
            DocumentContainer::removeInterruptedWrite(document);
            QVERIFY(!QFile::exists(document + ".tmp"));
            QString error;
            // Read directly rather than through openDocument(), so that an error fails the test
            // with its message instead of ending the process.
            std::unique_ptr<DraftFolder> opened =
                DocumentContainer::read(document, AppPaths::exportDraftTempDir(), error,
                                        [&](const QString &, const QString &) { return folder + "/opened"; });
            QVERIFY2(opened, qPrintable(error));
            const int count = strokeCount(*opened);
            // The document may be ahead of the report when the kill falls between its replacement
            // and the print.
            QVERIFY2(count >= saved, qPrintable(QString("%1 strokes saved, %2 in the document").arg(saved).arg(count)));
            pixelsByStrokeCount.emplace(
                count, ownLayerPixels(ShownCanvas(WorkCreateParams::forDraft(std::move(opened), false))));
        }
        // Without this the test would pass even if every round had been skipped.
        QVERIFY(saved > 0);

        ShownCanvas undisturbed(newWork(m_dir->filePath("undisturbed")));
        int painted = 0;
        for (const auto &[count, pixels] : pixelsByStrokeCount) {
            paintStrokes(undisturbed, std::exchange(painted, count), count - 1);
            QVERIFY2(ownLayerPixels(undisturbed) == pixels, qPrintable(QString("after %1 strokes").arg(count)));
        }
    }

    void privateCopyOpensWithItsPixelsAndOwnRecord()
    {
        paintStrokes(*m_canvas, 0, 1);
        QVERIFY(save());
        paintStrokes(*m_canvas, 2, 3);
        const Pixels painted = ownLayerPixels(*m_canvas);
        *canvas().draftFolder()->autoDrawData()->add_allactions() = packHistoryAction(DrawLine(), true, 3, 9, 0);

        const QString copyPath = m_dir->filePath("copy.qyx");
        // The folder of this path does not exist, so the first attempt must fail, and it must not
        // keep the second from succeeding. The two toasts appear in that order.
        QVERIFY(!canvas().saveAsNewDraft(m_dir->filePath("missing/copy.qyx"), m_dir->filePath("copy"), "title", "key"));
        QVERIFY(canvas().saveAsNewDraft(copyPath, m_dir->filePath("copy"), "title", "key"));
        QCOMPARE(m_toasts.take(), QStringList({"保存草稿失败", "保存草稿成功"}));

        reopen(openDocument(copyPath, m_dir->filePath("opened")));
        // Strokes 0 to 3, saved and unsaved alike. The action put straight into the auto-save
        // record above does not count as a fifth.
        QCOMPARE(strokeCount(*canvas().draftFolder()), 4);
        QVERIFY(ownLayerPixels(*m_canvas) == painted);
    }

    void olderDraftIsBroughtUpToDate()
    {
        const PixelRect dot{10, 20, 11, 21};
        PixelBuffer pixels(CanvasSize.width() * CanvasSize.height() * 4, '\0');
        // Rows are stored from the bottom up, so the dot at (10, 20) is pixel (200 - 21) * 300 +
        // 10 = 53710, at byte 214840. The length is passed because the value contains zero bytes.
        pixels.replace(4 * ((CanvasSize.height() - dot.bottom) * CanvasSize.width() + dot.left), 4, "\xff\0\0\x80", 4);

        DrawData record;
        // An interval of half a second, which must open as a rate of 2.
        record.mutable_gifallframedata()->set_frameintervaltime(0.5f);
        for (const char *id : {"1", "2", "3"})
            record.add_layers()->set_id(id);
        const DraftLayout old = writeOldDraft(record, CanvasSize);
        writeBinaryFile(old.layerFilePath("1"), pixels);
        // Layer 3 claims a width of 301 on a canvas of 300, and is expected to open empty. Both
        // files are written as version 1, and the save must bring layer 2 to version 2.
        for (const auto &[id, width] : {std::pair{"2", CanvasSize.width()}, {"3", CanvasSize.width() + 1}}) {
            Lz4BlockFile file;
            file.create(old.layerFilePath(id), {1, width, CanvasSize.height(), true, {}});
            file.writeBlock({QRect({0, 0}, CanvasSize), pixels});
            file.endWrite();
        }

        reopen(ShownCanvas::openDraft(old.rootPath()));
        QCOMPARE(canvas().animationFrames()->frameRate(), 2);
        QVERIFY(save());
        // The save moves the layers out of the old list in the record; the opening below must
        // still find all three.
        QVERIFY(canvas().draftFolder()->drawData()->layers().empty());
        QCOMPARE(Lz4BlockFile().open(old.layerFilePath("2"))->version, 2);

        reopen(ShownCanvas::openDraft(old.rootPath()));
        const std::vector<Layer *> layers = canvas().layerList(0);
        QCOMPARE(layers.size(), 3u);
        QCOMPARE(layers[2]->info().layerno(), 3);
        // A raw file holds the layer's pixels as a block does, half-transparent ones included.
        QCOMPARE(m_canvas->layerPixel({dot.left, dot.top}, layers[0]), qRgba(0xff, 0, 0, 0x80));
        QCOMPARE(m_canvas->layerPixel({dot.left, dot.top}, layers[1]), qRgba(0xff, 0, 0, 0x80));
        QVERIFY(m_canvas->layerPixels(layers[0]) == m_canvas->layerPixels(layers[1]));
        // The stored pixels cover the whole canvas, yet the dirty area must shrink to the one
        // pixel that is not empty.
        QCOMPARE(layers[0]->dirtyRect(), dot);
        QCOMPARE(layers[1]->dirtyRect(), dot);
        QVERIFY(layers[2]->dirtyRect().isEmpty());
    }

    void everyBrushKeyIsTheHashOfItsStoredBrush()
    {
        // Brushes from brush files come without rgbToAlpha; the painting's own set it either way.
        const std::optional<bool> wrappers[] = {std::nullopt, false, true};
        // The field is absent, false and true in turn. Absent and false are different when stored,
        // so each needs a key of its own.
        for (size_t n = 0; n < std::size(wrappers); ++n) {
            CanvasDriver::resetTools();
            CanvasDriver::brush().clear_rgbtoalpha();
            if (wrappers[n])
                CanvasDriver::brush().mutable_rgbtoalpha()->set_value(*wrappers[n]);
            CanvasDriver::setColor(QColor::fromHsv(int(n) * 90, 255, 200).rgba());
            const QPointF start(20 + 60 * int(n), 40);
            m_canvas->penStroke(QPolygonF() << start << start + QPointF(40, 30));
        }
        QVERIFY(save());
        reopen(openDocument(documentPath(), m_dir->filePath("opened")));

        const DraftFolder &draft = *canvas().draftFolder();
        QCOMPARE(draft.brushData()->brushinfos_size(), 3);
        // Recomputes the key from the brush as read back, so a brush altered after its key was
        // made is found out.
        for (const auto &[key, entry] : draft.brushData()->brushinfos())
            QCOMPARE(key, brushKey(entry.brush()));
        int strokes = 0;
        for (const Any &action : draft.drawData()->allactions()) {
            // Actions of other kinds do not unpack as a stroke and are passed over.
            if (const auto line = unpackMessage<DrawLine>(unwrapAction(action).action)) {
                QVERIFY(brushOfEntry(*draft.brushData(), line->penid()));
                ++strokes;
            }
        }
        QCOMPARE(strokes, 3);
    }

    // The record has frames but no interval between them, and is expected to open at a rate of 10.
    void framesWithoutARateOpenAndAreSavedAgain()
    {
        DrawData record;
        record.add_layers()->set_id("1");
        GifAllFrameData &stored = *record.mutable_gifallframedata();
        for (const int id : {1, 2}) {
            GifFrameData &frame = *stored.add_datas();
            frame.set_id(id);
            (*frame.mutable_allvislayersinfo())["1"].set_visible(id == 2);
        }
        stored.set_selframeid(2);
        const DraftLayout old = writeOldDraft(record, CanvasSize);
        writeBinaryFile(old.layerFilePath("1"), PixelBuffer(CanvasSize.width() * CanvasSize.height() * 4, '\0'));

        // The second opening reads what the save of the first one wrote.
        for (int opening = 0; opening < 2; ++opening) {
            reopen(ShownCanvas::openDraft(old.rootPath()));
            const AnimationFrames &frames = *canvas().animationFrames();
            QCOMPARE(frames.frameRate(), 10);
            QCOMPARE(frames.frames().datas_size(), 2);
            QCOMPARE(frames.frames().datas(1).id(), 2);
            QVERIFY(frames.frames().datas(1).allvislayersinfo().at("1").visible());
            QVERIFY(save());
        }
    }

    void damagedLayerIsReportedAndTheOthersOpen()
    {
        paintStrokes(*m_canvas, 0, 1);
        QVERIFY(save());
        const Pixels painted = ownLayerPixels(*m_canvas);
        const QString file = canvas().draftFolder()->layerFilePath(canvas().layerList(0)[0]->id());
        // Cuts the last byte off the lower layer's file, which must open empty while the upper
        // layer keeps its stroke.
        QVERIFY(QFile::resize(file, QFileInfo(file).size() - 1));

        recover();
        QCOMPARE(m_toasts.take(), QStringList("部分图层数据已损坏"));
        QVERIFY(ownLayerPixels(*m_canvas) == Pixels({PixelBuffer(painted[0].size(), '\0'), painted[1]}));
    }

    void refusedDraftStaysAsItIs_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("hasLayer");
        QTest::addColumn<QString>("reason");
        // A width of 1,048,576 pixels, more than the canvas can be made with.
        QTest::newRow("too large") << QSize(1 << 20, 200) << true << "您的设备不支持此分辨率草稿";
        QTest::newRow("no size") << QSize(0, 0) << true << "草稿数据错误";
        QTest::newRow("record cut short") << CanvasSize << false << "加载失败";
    }

    void refusedDraftStaysAsItIs()
    {
        QFETCH(QSize, size);
        QFETCH(bool, hasLayer);
        QFETCH(QString, reason);
        m_canvas.reset();
        DrawData record;
        record.set_device("pc");
        if (hasLayer)
            record.add_layers()->set_id("1");
        const QString root = writeOldDraft(record, size).rootPath();
        const FolderContent before = readFolder(root);
        {
            // The bare widget lets the spy be connected before show(), during which the loading
            // fails.
            CoreFunctionWidget refusing(ShownCanvas::openDraft(root));
            QSignalSpy failures(&refusing, &CoreFunctionWidget::loadDraftFailed);
            CanvasDriver(&refusing).show(ShownCanvas::DefaultWidgetSize);
            QCOMPARE(failures.size(), 1);
            QCOMPARE(failures[0][0].toString(), reason);
            // A refused draft must not be saved over the document, and closing it must not write
            // to its folder either.
            QVERIFY(!refusing.saveToFile(documentPath(), "key"));
            refusing.closeWork();
        }
        QVERIFY(readFolder(root) == before);
    }

    void ratioFrameIsCentred()
    {
        // A 3:4 frame in 1000 by 1000 is 750 wide, leaving 125 on either side, or 0.125 of the
        // width. A 16:9 frame in 1600 by 1800 is 900 high, leaving 450 above and below, or 0.25.
        QCOMPARE(aspectMargins(DrawData::Three_Four, {1000, 1000}), QSizeF(0.125, 0));
        QCOMPARE(aspectMargins(DrawData::SIXTEEN_NINE, {1600, 1800}), QSizeF(0, 0.25));
        QCOMPARE(aspectMargins(DrawData::SELF_DEFINE, {1000, 500}), QSizeF(0, 0));
    }

private:
    CoreFunctionWidget &canvas() const { return *m_canvas->canvas(); }
    QString dataPath() const { return m_dir->filePath("data"); }
    // Also the file that results when a test saves to "work", as saveToFile() supplies the suffix.
    QString documentPath() const { return m_dir->filePath("work.qyx"); }
    bool save() { return canvas().saveToFile(documentPath(), "key"); }

    /// More layers than are read back at once, each with bounds of its own, and one without content.
    static constexpr int ManyLayers = 11;

    void paintOnLayer(Layer *layer, int n)
    {
        canvas().setActiveLayer(0, layer);
        CanvasDriver::resetTools();
        CanvasDriver::brush().set_alpha(0.6f);
        CanvasDriver::setColor(QColor::fromHsv(n * 31 % 360, 200, 220).rgba());
        // Varies position and size with n: stroke 7 starts at (171, 129) and ends 32 to the right
        // and 20 below. The farthest point possible is (295, 193), still on the canvas.
        const QPointF start(10 + n * 23 % 230, 10 + n * 17 % 150);
        m_canvas->penStroke(QPolygonF() << start << start + QPointF(8 + n % 5 * 12, 6 + n % 3 * 14));
    }

    void paintManyLayers(int round)
    {
        while (canvas().layerList(0).size() < size_t(ManyLayers))
            canvas().addLayer(canvas().userCommand(0));
        const std::vector<Layer *> layers = canvas().layerList(0);
        for (int index = 0; index < ManyLayers; ++index) {
            // Layer 4 stays without content. Each round shifts the stroke numbers by 11, so layer
            // 5 gets stroke 5 first and stroke 16 next.
            if (index != 4)
                paintOnLayer(layers[size_t(index)], index + round * ManyLayers);
        }
    }

    /// Each layer file of the draft against what writing that layer on its own, in one block, makes of it.
    void compareWithLayersWrittenAlone()
    {
        const QString alone = m_dir->filePath("alone");
        for (Layer *layer : canvas().layerList(0)) {
            const QString path = canvas().draftFolder()->layerFilePath(layer->id());
            const PixelRect bounds = layer->dirtyRect().intersected(layer->canvas()->rect());
            // A layer may go without a file only if it has nothing on it.
            if (!QFile::exists(path)) {
                QVERIFY(bounds.isEmpty());
                continue;
            }
            // Blocks count rows from the bottom: bounds from 20 to 21 on a canvas 200 high become
            // y = 179.
            Lz4Block block{QRect(bounds.left, layer->height() - bounds.bottom, bounds.width(), bounds.height()), {}};
            if (!bounds.isEmpty()) {
                const ContextUseGuard context(&canvas());
                block.data = layer->readPixelsInRect(bounds);
            }
            Lz4BlockFile file;
            QVERIFY(file.create(alone, {2, layer->canvas()->width(), layer->canvas()->height(), true, {}}));
            // An empty layer that does have a file is compared with a file of no blocks.
            QVERIFY(block.data.isEmpty() || file.writeBlock(block));
            QVERIFY(file.endWrite());
            QVERIFY2(*readBinaryFile(path) == *readBinaryFile(alone), qPrintable(path));
        }
    }

    // Tells whether a file was replaced or rewritten, even with equal bytes: a replacement brings
    // another inode, and a rewrite another time.
    struct FileIdentity
    {
        ino_t inode;
        timespec modified;
        bool operator==(const FileIdentity &other) const
        {
            return inode == other.inode && modified.tv_sec == other.modified.tv_sec
                   && modified.tv_nsec == other.modified.tv_nsec;
        }
    };

    static QList<FileIdentity> identitiesOf(const QStringList &paths)
    {
        QList<FileIdentity> identities;
        for (const QString &path : paths) {
            struct stat status = {};
            if (::stat(QFile::encodeName(path).constData(), &status) != 0)
                qFatal("No file %s", qPrintable(path));
            identities << FileIdentity{status.st_ino, status.st_mtim};
        }
        return identities;
    }

    static QStringList filePathsIn(const QString &folder)
    {
        QStringList paths;
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
            paths << file.filePath();
        return paths;
    }

    void undo()
    {
        // Settled on both sides of the undo, since callers compare pixels straight after it.
        m_canvas->settle();
        QVERIFY(canvas().undo(0, true, false));
        m_canvas->settle();
    }

    void reopen(WorkCreateParams params)
    {
        // The old canvas goes first; assigning the new one directly would build it while the old
        // one still had its draft open.
        m_canvas.reset();
        m_canvas = std::make_unique<ShownCanvas>(std::move(params));
    }

    /// Drops the canvas without closing its work, and opens its draft again.
    void recover()
    {
        // Has to come before openDraft(): the argument of reopen() is evaluated before its body
        // drops the canvas, so the draft would be read while still in use.
        m_canvas.reset();
        reopen(ShownCanvas::openDraft(dataPath()));
    }

    /// A draft whose size is only in its description, and whose layer files may be raw.
    DraftLayout writeOldDraft(const DrawData &record, QSize size) const
    {
        const DraftLayout draft(m_dir->filePath("old"));
        ExportDraftInfo info;
        info.set_foldername("old");
        info.set_canvaswidth(size.width());
        info.set_canvasheight(size.height());
        AppPaths::ensureDir(draft.layersPath());
        writeMessageFile(draft.infoPath(), info);
        writeMessageFile(draft.paintPath(), record);
        writeMessageFile(draft.brushPath(), BrushData());
        return draft;
    }

    // Declared before the canvas so that it is destroyed after it, and the draft's folder outlives
    // its user.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ShownCanvas> m_canvas;
    ToastSpy m_toasts;
};

int main(int argc, char **argv)
{
    // Any other arguments go to the test runner. As a painter the program builds the environment
    // and the application itself, because runTest() is not called.
    if (argc != 3 || qstrcmp(argv[1], PainterArgument) != 0)
        return runTest<DraftSaveTest>(argc, argv);
    const TestEnvironment environment;
    const QyxApplication application(argc, argv);
    return paintUntilKilled(QFile::decodeName(argv[2]));
}

#include "tst_draftsave.moc"
