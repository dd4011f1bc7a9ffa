/*
 * Takes engine works through their whole life: they are created, painted on, saved, reopened,
 * recovered, replayed and exported, and their layer handles and view signals are checked. TestWork
 * shows a work on a canvas and reads its layers, pixels and recorded steps, which the tests mostly
 * compare with those of a second work opened from the saved file or the draft. Before each test
 * init() points the engine at a new temporary folder, so no draft carries over. A crash is
 * imitated by letting a TestWork go without close() and loading the drafts again.
 */
#include "app/QyxWorkArea.h"
#include "app/QyxWorkBook.h"
#include "app/Startup.h"
#include "engine/EngineLayer.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/CanvasView.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/EngineDraft.h"
#include "engine/util/FileUtils.h"
#include "tests/engine/storage/DiskFaults.h"
#include "tests/support/FolderContent.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"

#include <QScopeGuard>
#include <QSignalSpy>

namespace {

/// A work on the screen, with the readings these tests make of it.
class TestWork : public ShownWork
{
public:
    using ShownWork::ShownWork;

    // The arrow reaches the EngineWork itself, the dot the helpers of the test: work->undo() is
    // the engine's, work.settle() the fixture's.
    EngineWork *operator->() const { return work(); }

    // Counts from 0 at the top, among the layers of member 0. The index must be in range, since
    // at() does not check it for the caller.
    EngineLayer *layer(int fromTop) const { return work()->layersFor(0).at(fromTop); }
    // Runs nearly across the 300 pixel wide canvas, so a test can look for paint at any x between
    // the ends and for bare paper at another y.
    void paintLineAt(int y) { penStroke(QPolygonF() << QPointF(20, y) << QPointF(150, y) << QPointF(280, y)); }
    // Compared before and after an action, this tells whether the action became a step in the
    // history.
    int recordedSteps() const { return int(canvas()->history()->memberHistory(0).journal.size()); }

    QStringList layerNames() const
    {
        QStringList names;
        for (const EngineLayer *layer : work()->layersFor(0))
            names << layer->name();
        return names;
    }
};

EngineWork *openDocument(const QString &path, bool forReplay = false)
{
    QString error;
    EngineWork *work = appEngineRuntime()->openWorkFile(path, &error, forReplay);
    // A helper that returns a value cannot use QVERIFY, which returns nothing, so a failure ends
    // the program with the reason.
    if (!work)
        qFatal("Cannot open %s: %s", qPrintable(path), qPrintable(error));
    return work;
}

QString eventLog(const EngineDraft *draft)
{
    // A missing log reads as empty, so that a search in it fails the test in the ordinary way.
    return readBinaryFile(draft->eventLogPath()).value_or("");
}

} // namespace

class TestEngineWork : public QObject
{
    Q_OBJECT

    QString path(const QString &name) const { return m_folder->filePath(name); }

    // Optional only so that init() can replace it. Replacing it destroys the old folder along with
    // its files.
    std::optional<QTemporaryDir> m_folder;

private slots:
    void initTestCase() { startEngine(1); }

    void init()
    {
        m_folder.emplace();
        // The folder must be set before the drafts are loaded, or the list would come from the
        // folder of the test before.
        appEngineRuntime()->setDataFolder(path("data"));
        appEngineRuntime()->loadDrafts();
        CanvasDriver::resetTools();
    }

    void fitsPicturesIntoTheCanvasLimits_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<bool>("fits");
        // Enlarged by 4, until the shorter side has the least allowed length of 200.
        QTest::newRow("small") << QSize(100, 50) << QSize(400, 200) << true;
        QTest::newRow("small square") << QSize(97, 97) << QSize(200, 200) << true;
        QTest::newRow("large square") << QSize(8354, 8354) << QSize(6000, 6000) << true;
        // Multiplied first, 145 * 200 / 29 would be exactly 1000. The expected 999 pins down the
        // order of the calculation: the rounded quotient leaves the product just short, and the
        // fraction is cut off.
        QTest::newRow("narrow, quotient first") << QSize(29, 145) << QSize(200, 999) << true;
        QTest::newRow("flat, quotient first") << QSize(145, 29) << QSize(999, 200) << true;
        // The same for reduction: 554 * 6000 / 6648 is exactly 500, yet 499 is expected.
        QTest::newRow("wide, quotient first") << QSize(6648, 554) << QSize(6000, 499) << true;
        QTest::newRow("high, quotient first") << QSize(554, 6648) << QSize(499, 6000) << true;
        // Reduced until the longer side is 6000; 3000 * 6000 / 7000 = 2571.4 loses its fraction.
        QTest::newRow("wide") << QSize(7000, 3000) << QSize(6000, 2571) << true;
        QTest::newRow("tall") << QSize(300, 7000) << QSize(257, 6000) << true;
        QTest::newRow("at the limits") << QSize(6000, 200) << QSize(6000, 200) << true;
        // The width has to be doubled to reach 200, which takes the height to 60000, far beyond
        // 6000.
        QTest::newRow("too tall once enlarged") << QSize(100, 30000) << QSize(200, 60000) << false;
        // Scaled by 0.75 to bring the width to 6000, the height drops to 150, below the least 200.
        QTest::newRow("too flat once reduced") << QSize(8000, 200) << QSize(6000, 150) << false;
    }

    void fitsPicturesIntoTheCanvasLimits()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, canvas);
        QFETCH(bool, fits);
        WorkCreateParams params;
        // Only the size matters here, and one bit per pixel keeps the large rows cheap: 8354 by
        // 8354 takes about 9 MB, where four bytes per pixel would take about 280 MB.
        params.picture = QImage(picture, QImage::Format_Mono);
        QString error;
        QCOMPARE(params.fitPicture(&error), fits);
        // The size is kept either way; a picture that does not fit is dropped.
        QCOMPARE(QSize(params.width, params.height), canvas);
        QCOMPARE(params.picture.isNull(), !fits);
        QCOMPARE(error, fits ? QString() : QStringLiteral("图片宽高比例超出限制"));
    }

    void startsFromAPicture()
    {
        QString error;
        QVERIFY(writeBinaryFile(path("text.png"), "no picture"));
        QVERIFY(!appEngineRuntime()->createWorkFromImage(path("text.png"), &error));
        QCOMPARE(error, "图片加载失败");
        // A picture that cannot be read is refused before anything is written, so not even the
        // folder for drafts exists.
        QVERIFY(!QFileInfo::exists(path("data/drafts")));

        QImage picture(100, 50, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path("red.png")));
        EngineWork *created = appEngineRuntime()->createWorkFromImage(path("red.png"), &error);
        QVERIFY(created);
        // The spy has to be there before TestWork shows the work, because the picture is handed
        // over while that happens.
        QSignalSpy imported(created, &EngineWork::importImage);
        const TestWork work(created);
        QCOMPARE(work->canvasSize(), QSize(400, 200));
        QCOMPARE(imported.size(), 1);
        // The picture is passed on in its own size of 100 by 50, although the canvas was enlarged
        // to 400 by 200; only the pixel format changes.
        QCOMPARE(imported[0][0].value<QImage>(), picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
    }

    void aRoomHasADraftNamedAfterIt()
    {
        const TestWork work(appEngineRuntime()->createTeamWork(1234));
        QCOMPARE(work->draft()->name(), "t1234");
        QCOMPARE(work->draft()->work(), work.work());
        QVERIFY(work.canvas()->roomMode());
    }

    void failsWithoutAPlaceForTheDraft()
    {
        // A plain file with the name of the data folder makes it impossible to create anything
        // below that path.
        QVERIFY(writeBinaryFile(path("data"), "a file in the folder's place"));
        QVERIFY(!appEngineRuntime()->createWork("work", 300, 200, 300));
        QVERIFY(appEngineRuntime()->drafts().isEmpty());
        QVERIFY(EngineWork::openWorks().isEmpty());
    }

    void takesCommandsBeforeItIsShown()
    {
        EngineWork *work = appEngineRuntime()->createWork("work", 300, 200, 300);
        for (int tool = 0; tool <= EngineWork::ZoomOutTool; ++tool)
            work->switchTool(tool);
        work->switchTool(EngineWork::BrushTool);
        work->addLayer();
        work->undo();
        work->setZoom(2);
        work->fitView(2);
        work->setRotation(30);
        work->scrollVertically(5);
        work->setOnionSkin(false);
        work->setOnionSkinOpacity(0.3f);
        work->setMemberLayerVisible(0, true);
        work->setBackgroundColor(Qt::red);
        work->pasteFrames(0);
        work->pauseReplay();
        // Without a shown canvas the readings are empty and the commands have no effect: the
        // background is still white although red was set above.
        QVERIFY(work->layersFor(0).isEmpty());
        QVERIFY(work->frameList().empty());
        QVERIFY(work->frameThumbnail(0).isNull());
        QVERIFY(!work->isModified());
        QVERIFY(!work->canUndo());
        QVERIFY(!work->saveToFile(path("early.qyx")));
        QCOMPARE(work->ppi(), 300);
        QCOMPARE(work->backgroundColor(), QColor(Qt::white));

        const TestWork shown(work);
        // A single layer shows that the earlier addLayer() was dropped and not kept for later.
        QCOMPARE(shown.layerNames(), QStringList{"图层1"});
    }

    void savesAndReopensItsDocument()
    {
        PixelBuffer painted;
        EngineDraft *draft = nullptr;
        {
            TestWork work;
            // Kept apart from the work, because the draft is still examined after the work has
            // been released.
            draft = work->draft();
            work.paintLineAt(50);
            painted = work.layerPixels();
            QVERIFY(work->isModified() && !draft->isSaved());

            // The suffix is missing on purpose; saving adds it.
            QVERIFY(work->saveToFile(path("a")));
            QCOMPARE(work->filePath(), path("a.qyx"));
            QVERIFY(!work->isModified());

            // Unchanged, it is written only when the file has gone.
            const auto saved = readBinaryFile(path("a.qyx"));
            // Another spelling of the same path must be recognised as the work's own document and
            // not be treated as a copy.
            QVERIFY(work->saveToFile(path("./a.qyx")));
            QCOMPARE(readBinaryFile(path("a.qyx")), saved);
            QVERIFY(QFile::remove(path("a.qyx")));
            QVERIFY(work->saveToFile(path("a.qyx")));

            // This line is never saved. Closing gives it up, so the reopened document must show
            // the first line only.
            work.paintLineAt(100);
            work->close();
        }
        QVERIFY(draft->isSaved() && !draft->work());

        const TestWork reopened(openDocument(path("a.qyx")));
        // The document leads back to the draft it was saved from, found by its path as the event
        // log notes; no second draft is made.
        QCOMPARE(reopened->draft(), draft);
        QVERIFY(eventLog(draft).contains("[match=" + path("a.qyx") + "][key="));
        QVERIFY(reopened.layerPixels() == painted);
        QVERIFY(!reopened->isModified());
    }

    void anotherPathGetsACopy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("other name") << "b.qyx";
        // Differs from the work's own path in letter case alone and must still count as another
        // document.
        QTest::newRow("other letter case") << "A.qyx";
    }

    void anotherPathGetsACopy()
    {
        QFETCH(QString, name);
        TestWork work;
        QVERIFY(work->saveToFile(path("a.qyx")));
        work.paintLineAt(50);
        QVERIFY(work->saveToFile(path(name)));
        // Saving under another path makes a copy; the work stays with its first document.
        QCOMPARE(work->filePath(), path("a.qyx"));
        QVERIFY(!work->isModified());

        EngineDraft *draft = work->draft();
        // Both files must have the line, though only the second path was given: the own document
        // is brought up to date together with the copy. Each is opened while the first work still
        // holds its draft, so each gets a different one.
        for (const QString &document : {path("a.qyx"), path(name)}) {
            const TestWork second(openDocument(document));
            QVERIFY(second.layerPixels() == work.layerPixels());
            QVERIFY(second->draft() && second->draft() != draft);
            QCOMPARE(work->draft(), draft);
        }
    }

    void aFailedSaveCountsAsNone()
    {
        ToastSpy toasts;
        TestWork work;
        work.paintLineAt(50);
        // A plain file stands where the folder would have to be, so every save below "disk/"
        // fails.
        QVERIFY(writeBinaryFile(path("disk"), "a file in the folder's place"));
        QVERIFY(!work->saveToFile(path("disk/a.qyx")));
        QVERIFY(toasts.take().join('\n').startsWith("保存失败，错误码："));
        QVERIFY(work->isUntitled() && work->isModified());
        QVERIFY(!work->saveAsNewDraft(path("disk/own.qyx"), "own"));
        QCOMPARE(toasts.take(), QStringList{"保存草稿失败"});

        // When the work's own disk goes away, a copy still rescues it.
        QVERIFY(QFile::remove(path("disk")) && QDir().mkpath(path("disk")));
        QVERIFY(work->saveToFile(path("disk/a.qyx")));
        // The folder with the document gives way to a file, so the work can no longer write to its
        // own path.
        QVERIFY(removePath(path("disk")) && writeBinaryFile(path("disk"), "gone"));
        work.paintLineAt(100);
        // False although the copy is written, because the own document could not be updated. The
        // work therefore stays modified, while the copy has both lines.
        QVERIFY(!work->saveToFile(path("rescue.qyx")));
        QVERIFY(work->isModified());
        QVERIFY(TestWork(openDocument(path("rescue.qyx"))).layerPixels() == work.layerPixels());
    }

    void savesTheOwnWorkAsANewDraft()
    {
        ToastSpy toasts;
        TestWork work;
        work.paintLineAt(50);
        QVERIFY(work->saveAsNewDraft(path("own.qyx"), "own"));
        QCOMPARE(toasts.take(), QStringList{"保存草稿成功"});
        // A new draft is a copy on the side: the work does not take its path and still counts as
        // unsaved.
        QVERIFY(work->isUntitled() && work->isModified());
        QVERIFY(TestWork(openDocument(path("own.qyx"))).layerPixels() == work.layerPixels());
    }

    void openingADocumentSparesWhatACrashLeftOfIt()
    {
        PixelBuffer saved;
        PixelBuffer unsaved;
        {
            TestWork work;
            work.paintLineAt(50);
            QVERIFY(work->saveToFile(path("a.qyx")));
            saved = work.layerPixels();
            // Painted after the save and never closed, so this line exists only in the draft when
            // the block ends, as after a crash.
            work.paintLineAt(100);
            unsaved = work.layerPixels();
        }
        appEngineRuntime()->loadDrafts();
        // Opening the document shows its saved state and must leave the draft with the unsaved
        // line to be offered below.
        QVERIFY(TestWork(openDocument(path("a.qyx"))).layerPixels() == saved);

        EngineDraft *offer = EngineDraft::takeRecoveryOffer();
        QVERIFY(offer && offer->hasAlertRecoverMark());
        const TestWork recovered(appEngineRuntime()->openDraftWork(offer, nullptr));
        QVERIFY(recovered.layerPixels() == unsaved);
        QVERIFY(recovered->isModified());
        // Still the document's own work, which its next save brings up to date.
        QCOMPARE(recovered->filePath(), path("a.qyx"));
        // Recovered, it may be offered again should the program go down once more.
        QVERIFY(!offer->hasAlertRecoverMark());

        QString error;
        // A draft that is already open is refused without an error text, and it keeps the work it
        // has.
        QVERIFY(!appEngineRuntime()->openDraftWork(offer, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(offer->work(), recovered.work());

        // The stroke came back as a step of the history and not just as pixels, so one undo leads
        // to the saved state.
        recovered->undo();
        QVERIFY(recovered.layerPixels() == saved);
    }

    void aRecoveredWorkShowsAllItsPaintingBesideTheCanvas()
    {
        PixelBuffer unsaved;
        {
            TestWork work;
            work.paintLineAt(50);
            QVERIFY(work->saveToFile(path("a.qyx")));
            work.paintLineAt(100);
            unsaved = work.layerPixels();
        }
        appEngineRuntime()->loadDrafts();
        // Opened by hand and not through TestWork, because the test has to look at the work while
        // it is still loading.
        EngineWork *work = appEngineRuntime()->openDraftWork(EngineDraft::takeRecoveryOffer(), nullptr);
        QVERIFY(work);
        // A failing QVERIFY returns from the middle of the test; the guard releases the work on
        // that way out as well.
        const auto release = qScopeGuard([work] { appEngineRuntime()->releaseWork(work); });
        CoreFunctionWidget *canvas = work->canvas();
        canvas->resize(ShownCanvas::DefaultWidgetSize);
        canvas->show();

        // The layer panel takes the thumbnails as soon as the saved layers are in, while the auto-saved strokes are
        // still to come.
        QVERIFY(QTest::qWaitFor([canvas] { return canvas->isDocumentSetUp(); }, 60000));
        // Makes sure that the moment is early enough. Once loading is over, the thumbnail below
        // could already show everything and the test would prove nothing.
        QVERIFY(canvas->isLoading());
        const auto active = std::find_if(work->layersFor(0).begin(), work->layersFor(0).end(),
                                         [](EngineLayer *layer) { return layer->isActive(); });
        QVERIFY(active != work->layersFor(0).end());
        EngineLayer *layer = *active;
        const QImage saved = layer->thumbnail();
        // Placed after the saved layers are in, so it counts only the refreshes that the remaining
        // strokes cause.
        QSignalSpy navigator(canvas, &CoreFunctionWidget::refreshNavMap);
        QVERIFY(QTest::qWaitFor([canvas] { return !canvas->isLoading(); }, 60000));

        QVERIFY(CanvasDriver(canvas).layerPixels() == unsaved);
        // The thumbnail taken early must not be kept: it has to equal a picture of the layer made
        // now at the same width.
        QCOMPARE(layer->thumbnail(), canvas->layerImage(layer->layer(), saved.width()));
        QVERIFY(layer->thumbnail() != saved);
        QVERIFY(!navigator.isEmpty());
    }

    void theNextStartTakesAwayWhatACutSaveLeftBesideTheDocument_data()
    {
        QTest::addColumn<bool>("recovered");
        // How many bytes of the document the leftover gets; a negative number stands for a file
        // with other content.
        QTest::addColumn<int>("written");
        QTest::addColumn<bool>("removed");
        QTest::newRow("opened, cut in the middle") << false << 500 << true;
        QTest::newRow("opened, cut before the first byte") << false << 0 << true;
        QTest::newRow("recovered, cut in the middle") << true << 500 << true;
        QTest::newRow("somebody else's file") << false << -1 << false;
    }

    void theNextStartTakesAwayWhatACutSaveLeftBesideTheDocument()
    {
        QFETCH(bool, recovered);
        QFETCH(int, written);
        QFETCH(bool, removed);
        const QString document = path("a.qyx");
        const QString leftover = document + ".tmp";
        {
            // The program goes down while it writes the document: the temporary has the first bytes of it.
            TestWork work;
            work.paintLineAt(50);
            QVERIFY(work->saveToFile(document));
            work.paintLineAt(100);
            // The leftover begins exactly as the document does. The row with the user's notes has
            // the same file name but other content, and that file must stay.
            const QByteArray begun = readBinaryFile(document).value_or("").left(written);
            QVERIFY(writeBinaryFile(leftover, written < 0 ? QByteArray("notes of the user") : begun));
        }
        appEngineRuntime()->loadDrafts();
        EngineDraft *offer = EngineDraft::takeRecoveryOffer();
        QVERIFY(offer);
        // The leftover has to go whichever way the work comes back, through its draft or through
        // the document itself.
        const TestWork opened(recovered ? appEngineRuntime()->openDraftWork(offer, nullptr) : openDocument(document));
        QCOMPARE(opened->filePath(), document);
        QCOMPARE(QFileInfo::exists(leftover), !removed);
    }

    void closingAnUntitledWorkRetiresItsDraft()
    {
        {
            TestWork work;
            work.paintLineAt(50);
            // This call is the difference from a crash: without it the draft would be offered for
            // recovery at the next start.
            work->close();
        }
        appEngineRuntime()->loadDrafts();
        QVERIFY(appEngineRuntime()->drafts().isEmpty());
    }

    void refusesWhatItCannotOpen()
    {
        QString error;
        // The draft is handed over for keeping, and the returned pointer does not own it. It is
        // created by name only, without any work data in it.
        EngineDraft *empty = EngineDraft::keep(std::make_unique<EngineDraft>());
        QVERIFY(empty->createDraft("empty"));
        QVERIFY(!appEngineRuntime()->openDraftWork(empty, &error));
        QCOMPARE(error, "草稿数据文件丢失");
        QVERIFY(!empty->work());

        // The temporary work lives until the end of this statement, so it has been released before
        // the file is cut.
        QVERIFY(TestWork()->saveToFile(path("a.qyx")));
        // A single missing byte is enough for the document to be refused.
        QVERIFY(QFile::resize(path("a.qyx"), QFileInfo(path("a.qyx")).size() - 1));
        const FolderContent before = readFolder(path("data"));
        QVERIFY(!appEngineRuntime()->openWorkFile(path("a.qyx"), &error, false));
        QCOMPARE(error, "损坏的文件1");
        // Compares the whole data folder with its state before the attempt: a refused document
        // must leave no trace there.
        QVERIFY(readFolder(path("data")) == before);
    }

    void aDocumentThatCannotBeUnpackedLeavesNoDraft()
    {
        QVERIFY(TestWork()->saveToFile(path("a.qyx")));
        // Elsewhere no draft knows the document, so opening it makes one.
        appEngineRuntime()->setDataFolder(path("elsewhere"));
        appEngineRuntime()->loadDrafts();
        QString error;
        {
            // The fault lasts as long as this object, which is why it has a block of its own; the
            // reopening further down needs a working disk.
            const DiskHook fullDisk = DiskHook::failing("/data.unflushed");
            QVERIFY(!appEngineRuntime()->openWorkFile(path("a.qyx"), &error, false));
        }
        QVERIFY(!error.isEmpty());
        // Loading again asks the disk and not the list in memory, so a half-made draft folder
        // would show up here.
        appEngineRuntime()->loadDrafts();
        QVERIFY(appEngineRuntime()->drafts().isEmpty());

        const TestWork reopened(openDocument(path("a.qyx")));
        QCOMPARE(appEngineRuntime()->drafts().size(), 1);
    }

    void aReplayCopyLeavesTheOpenWorkAlone()
    {
        TestWork work;
        work.paintLineAt(50);
        QVERIFY(work->saveToFile(path("a.qyx")));
        const PixelBuffer saved = work.layerPixels();
        // The open work is now one line ahead of its file, so the replay and the work can be told
        // apart by their pixels.
        work.paintLineAt(100);
        EngineDraft *draft = work->draft();
        {
            EngineWork *copy = openDocument(path("a.qyx"), true);
            // Both spies are set before the copy is shown, so that no signal of the replay is
            // missed.
            QSignalSpy complete(copy, &EngineWork::playComplete);
            QSignalSpy progress(copy, &EngineWork::playProgressChanged);
            const TestWork replay(copy);
            replay->setReplaySpeed(32);
            QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 60000);
            QCOMPARE(progress.last()[0].toInt(), 100);
            QVERIFY(replay.layerPixels() == saved);
            QVERIFY(!replay->draft());
            // The copy neither has a draft nor appears among the open works, so it cannot be
            // mistaken for the work being edited.
            QCOMPARE(EngineWork::openWorks(), QList<EngineWork *>{work.work()});
            replay->close();
        }
        QCOMPARE(work->draft(), draft);
        // The history of the open work is untouched by the replay: one undo takes back its last
        // line and nothing else.
        work->undo();
        QVERIFY(work.layerPixels() == saved);
    }

    void exportsTheFlattenedPicture()
    {
        TestWork work;
        work.paintLineAt(50);
        work->setBackgroundColor(Qt::yellow);
        // The background is yellow but hidden. PNG can show this as transparency; JPEG has no
        // alpha, so there the bare paper must come out yellow.
        work->setBackgroundVisible(false);

        QVERIFY(work->saveImage("png", path("a.png")));
        const QImage png(path("a.png"));
        QCOMPARE(png.size(), QSize(300, 200));
        // This point lies on the line painted at y 50, the next one on bare paper.
        QCOMPARE(png.pixel(100, 50), 0xFF000000);
        QCOMPARE(qAlpha(png.pixel(100, 150)), 0);

        QVERIFY(work->saveImage("jpg", path("a.jpg")));
        const QRgb paper = QImage(path("a.jpg")).pixel(100, 150);
        // JPEG is lossy, so the colour is checked with some tolerance.
        QVERIFY(qRed(paper) > 245 && qGreen(paper) > 245 && qBlue(paper) < 10);

        // The format name is taken by its exact case, and a missing folder is not created.
        QVERIFY(!work->saveImage("PNG", path("b.png")));
        QVERIFY(!work->saveImage("png", path("missing/b.png")));
    }

    void reportsTheView_data()
    {
        QTest::addColumn<float>("rotation");
        QTest::addColumn<int>("degrees");
        // Rounded to 180 and then turned into -180, while an exact -180 is reported as 180 below.
        // Other angles are brought back by a full turn: 190 - 360 = -170.
        QTest::newRow("179.6") << 179.6f << -180;
        QTest::newRow("190") << 190.f << -170;
        QTest::newRow("-190") << -190.f << 170;
        QTest::newRow("370") << 370.f << 10;
        QTest::newRow("-180") << -180.f << 180;
        QTest::newRow("-0.5") << -0.5f << 0;
    }

    void reportsTheView()
    {
        QFETCH(float, rotation);
        QFETCH(int, degrees);
        EngineWork work(true);
        QSignalSpy moved(&work, &EngineWork::canvasMoved);
        QSignalSpy zoomed(&work, &EngineWork::canvasZoomed);
        QSignalSpy rotated(&work, &EngineWork::canvasRotated);
        // The first six numbers all differ, so that any mix-up in the order shows in the signal.
        // The zoom of 0.375 is 37.5 percent, reported as 38.
        work.canvasTransformChanged({1, 2, 3, 4, 5, 6, 0.375f, rotation});
        // Without a signal value(0) gives an empty list, so the comparison fails and nothing is
        // read out of range.
        QCOMPARE(moved.value(0), (QVariantList{2, 3, 1, 5, 6, 4}));
        QCOMPARE(zoomed.value(0), QVariantList{38});
        QCOMPARE(rotated.value(0), QVariantList{degrees});
    }

    void toolsReachTheCanvas()
    {
        TestWork work;
        const QPolygonF drag = QPolygonF() << QPointF(50, 50) << QPointF(100, 120) << QPointF(200, 150);
        const std::pair<int, DrawLine::LineType> painting[] = {{EngineWork::RectangleTool, DrawLine::RECTANGLE},
                                                               {EngineWork::LineTool, DrawLine::LINE},
                                                               {EngineWork::EllipseTool, DrawLine::ELLIPSE},
                                                               {EngineWork::LeafPenTool, DrawLine::SALIXLEAF},
                                                               {EngineWork::BrushTool, DrawLine::NORMAL}};
        for (const auto &[tool, lineType] : painting) {
            QVERIFY(work->switchTool(tool));
            work.penStroke(drag);
            // Reads the last recorded action back, which proves that the tool reached the history
            // and not only the screen.
            QCOMPARE(unpackMessage<DrawLine>(work.lastAction()).value().linetype(), lineType);
        }

        // Picking a colour and zooming must not become steps, so the number from here is compared
        // again at the end.
        const int steps = work.recordedSteps();
        QSignalSpy picked(appEngineRuntime(), &EngineRuntime::pickNewColor);
        work->switchTool(EngineWork::ColorPickTool);
        // None of the strokes above reaches this corner, so the colour picked is the white of the
        // paper.
        const QPointF onPaper = work.toWidget({280, 20});
        work.sendMouse(QEvent::MouseButtonPress, onPaper);
        // Draws at once, while the button is still down; update() would leave the painting to the
        // event loop.
        work.canvas()->repaint();
        work.sendMouse(QEvent::MouseButtonRelease, onPaper);
        QCOMPARE(picked.value(0), QVariantList{int(0xFFFFFFFF)});

        QSignalSpy zoomed(work.work(), &EngineWork::canvasZoomed);
        work->setZoom(1);
        work->switchTool(EngineWork::ZoomOutTool);
        work.mouseStroke(QPolygonF() << QPointF(50, 50));
        QCOMPARE(zoomed.first()[0].toInt(), 100);
        QVERIFY(zoomed.last()[0].toInt() < 100);
        QCOMPARE(work.recordedSteps(), steps);
    }

    void listsLayersTopFirstAndKeepsTheirHandles()
    {
        TestWork work;
        EngineLayer *first = work.layer(0);
        QSignalSpy reloaded(work.work(), &EngineWork::reloadLayers);
        work->addLayer();
        work->addLayer();
        QVERIFY(!reloaded.isEmpty());
        QCOMPARE(work.layerNames(), (QStringList{"图层3", "图层2", "图层1"}));
        // The list was rebuilt, but the layer keeps the same handle, so a pointer taken earlier
        // stays valid.
        QCOMPARE(work.layer(2), first);
        QVERIFY(work.layer(0)->isActive() && !first->isActive());

        first->rename("线稿");
        work->moveLayer(first, 0, 2, 3);
        QCOMPARE(work.layerNames(), (QStringList{"线稿", "图层3", "图层2"}));
        work->moveLayer(first, 2, 0, 1);
        QCOMPARE(work.layerNames(), (QStringList{"图层3", "线稿", "图层2"}));

        QSignalSpy refreshed(work.work(), &EngineWork::refreshLayers);
        first->setClipMask(true);
        QVERIFY(!refreshed.isEmpty());
        QVERIFY(first->isClipped() && !work.layer(2)->isClipped());

        // A panel may still hold the handle of a deleted layer.
        work->deleteLayer(first);
        work->addLayer();
        // The deletion and the new layer must be finished before the steps are counted, or they
        // would be mistaken for effects of the calls below.
        work.settle();
        const int steps = work.recordedSteps();
        QVERIFY(!work->layersFor(0).contains(first));
        // Calls through the handle of a deleted layer do nothing: they neither fail nor record a
        // step, and its thumbnail is null.
        first->clear();
        first->setVisible(false);
        work->copyLayer(first);
        QVERIFY(first->thumbnail().isNull() && !first->isActive());
        QCOMPARE(work.recordedSteps(), steps);
    }

    void aHandleChangesItsLayerStepByStep()
    {
        TestWork work;
        EngineLayer *layer = work.layer(0);
        const int steps = work.recordedSteps();

        QSignalSpy visibility(layer, &EngineLayer::layerVisibleChanged);
        layer->setVisible(false);
        QCOMPARE(visibility.value(0), QVariantList{false});
        layer->setLocked(true);
        layer->setBlendMode(4);
        layer->commitOpacity(1);
        // Of the four changes tried above, only one counts as a step.
        QCOMPARE(work.recordedSteps(), steps + 1);

        layer->previewOpacity(0.8f);
        layer->previewOpacity(0.5f);
        // The argument is the opacity from before the previews and not the new one: the layer
        // stays at 0.5, and undoing leads back to 1. The previews themselves record nothing.
        layer->commitOpacity(1);
        layer->setBlendMode(LayerInfo::SCREEN);
        layer->setLockAlpha(true);
        QVERIFY(layer->isLocked() && layer->isLockAlpha());
        QCOMPARE(layer->blendMode(), int(LayerInfo::SCREEN));
        QCOMPARE(layer->opacity(), 0.5f);
        // Three more than before: the opacity, the blend mode and the alpha lock.
        QCOMPARE(work.recordedSteps(), steps + 4);

        // Undone in reverse order, so the third undo is the one that brings back the opacity.
        for (int i = 0; i < 3; ++i)
            work->undo();
        QCOMPARE(layer->opacity(), 1.f);
    }

    void aThumbnailLastsUntilThePixelsChange()
    {
        TestWork work;
        EngineLayer *layer = work.layer(0);
        const QImage blank = layer->thumbnail();
        QCOMPARE(blank.width(), 42);
        // Equal cache keys mean the very same image, so the second call did not draw it again.
        QCOMPARE(layer->thumbnail().cacheKey(), blank.cacheKey());

        QSignalSpy changed(layer, &EngineLayer::layerContentChanged);
        work.paintLineAt(50);
        QVERIFY(!changed.isEmpty());
        QVERIFY(layer->thumbnail() != blank);
        layer->clear();
        // Compared by pixels, since the cleared layer gets a new image that only looks like the
        // first.
        QCOMPARE(layer->thumbnail(), blank);
    }

    void theWorkAreaShowsTheCurrentWork()
    {
        // Set while no work is current, so it must not affect the work opened next; only the
        // second call, with that work on show, mirrors it.
        appEngineRuntime()->setViewMirrored(true);

        EngineWork *work = appEngineRuntime()->createWork("work", 300, 200, 300);
        EngineDraft *draft = work->draft();
        appWorkArea()->addWorkBook(new QyxWorkBook(work));
        appWorkArea()->resize(ShownCanvas::DefaultWidgetSize);
        appWorkArea()->show();
        QTRY_VERIFY_WITH_TIMEOUT(work->canvasToEdit(), 60000);
        QCOMPARE(appWorkArea()->currentWork(), work);
        QVERIFY(!work->canvas()->view()->isMirrored());
        appEngineRuntime()->setViewMirrored(true);
        QVERIFY(work->canvas()->view()->isMirrored());
        QVERIFY(!appWorkArea()->currentWorkBook()->sendFrame("outside a room"));

        // The book takes its work along, so the work pointer must not be used from here on. The
        // draft stays and only loses its link to the work.
        delete appWorkArea()->currentWorkBook();
        QVERIFY(!appWorkArea()->currentWork() && !draft->work());
        delete appWorkArea();
    }
};

MORVATELLE_TEST_MAIN(TestEngineWork)
#include "tst_enginework.moc"
