#include "engine/protobuf/ActionPacking.h"
#include "engine/protobuf/BrushRecord.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/DraftTransaction.h"
#include "engine/storage/FileHelpers.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/FileUtils.h"
#include "tests/engine/storage/DiskFaults.h"
#include "tests/support/FolderContent.h"
#include "tests/support/TestMain.h"

#include <QSemaphore>

namespace {

const std::vector<std::string> LayerIds{"1", "2"};

/// A stand-in for the canvas whose strokes are letters: the "pixels" of a layer are the letters painted so far, and
/// each stroke has a brush of its own.
class Painter
{
public:
    explicit Painter(const QString &root)
    {
        folder->setRootPath(root);
        folder->setCanvasSize(300, 200, 300, 200, DrawData::SELF_DEFINE, true);
    }

    /// Like the canvas it commits all but the newest strokes to the live record.
    void paint(const QByteArray &letters)
    {
        for (const char letter : letters) {
            DrawLine line;
            line.set_penid({letter});
            folder->storeBrush(line.penid(), Brush());
            *m_history.Add() = packHistoryAction(line, {}, false);
            m_pixels += letter;
        }
        for (; m_history.size() > 2; m_history.DeleteSubrange(0, 1))
            *folder->autoDrawData()->add_allactions() = m_history[0];
    }

    SaveJob job(bool autoSave)
    {
        WorkSnapshot work;
        for (const std::string &id : LayerIds)
            work.layers[0].add_layers()->set_id(id);
        work.history.assign(m_history.pointer_begin(), m_history.pointer_end());
        SaveJob job = folder->buildSaveJob(work, autoSave);
        job.stageFiles = [pixels = m_pixels](const DraftLayout &staging) {
            return std::all_of(LayerIds.begin(), LayerIds.end(), [&](const std::string &id) {
                return writeFileAtomically(staging.layerFilePath(id), pixels);
            });
        };
        return job;
    }

    SaveStep save(bool autoSave)
    {
        const SaveStep result = folder->writeSaveJob(job(autoSave));
        if (!autoSave && isCommitted(result))
            m_history.Clear();
        return result;
    }

    const std::unique_ptr<DraftFolder> folder = DraftFolder::createNew();

private:
    ActionList m_history;
    QByteArray m_pixels;
};

QByteArray lettersOf(const ActionList &actions, const BrushData &brushes)
{
    QByteArray letters;
    for (const Any &action : actions) {
        const std::string penId = unpackMessage<DrawLine>(unwrapAction(action).action)->penid();
        letters += brushOfEntry(brushes, penId) ? penId.c_str() : "(no brush)";
    }
    return letters;
}

/// What a canvas would show: the saved pixels with the auto-saved strokes on top.
QByteArray restoredPicture(const QString &root)
{
    QString error;
    const std::unique_ptr<DraftFolder> folder = DraftFolder::open(root, error);
    if (!folder)
        return error.toUtf8();
    const QByteArray saved = lettersOf(folder->drawData()->allactions(), *folder->brushData());
    const FolderContent layers = readFolder(folder->layersPath());
    for (const std::string &id : LayerIds) {
        if (layers.value(id.c_str()) != saved)
            return "the pixels are not those of the record";
    }
    const DrawData &live = *folder->autoDrawData();
    return saved + lettersOf(live.allactions(), *folder->autoBrushData())
           + lettersOf(live.redoundoactions(), *folder->autoBrushData());
}

} // namespace

class DraftFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void namesItsFiles()
    {
        const auto folder = DraftFolder::createNew();
        QCOMPARE(folder->paintPath(), QString());
        folder->setRootPath(root());
        QCOMPARE(DraftFolder::infoPathOf(root() + '/'), root() + "/info");
        QCOMPARE(folder->coverPath(false), root() + "/cover.jpg");
        QCOMPARE(folder->coverPath(true), root() + "/cover");
        writeFolder(root(), {{"cover", ""}, {"cover.jpg", ""}});
        QCOMPARE(folder->coverPath(false), root() + "/cover");
        QCOMPARE(folder->layerFilePath("../info"), QString());

        QCOMPARE(folder->folderName().size(), 36);
        QVERIFY(folder->folderName() != DraftFolder::createNew()->folderName());
        QCOMPARE(DraftFolder::createForRoom({77, 3})->folderName(), QString("0_77"));
    }

    void keepsAutoSavesApartFromTheFullSave()
    {
        Painter painter(root());
        painter.paint("abc");
        QCOMPARE(painter.save(true), SaveStep::Done);
        QCOMPARE(readFolder(root()).keys(), QStringList({"brush_as.dat", "helper", "info", "paint_as.dat"}));
        QCOMPARE(readFolder(root())["helper"], QByteArray(R"({"tmpValid":false})"));
        QCOMPARE(restoredPicture(root()), QByteArray("abc"));

        painter.folder->removeAutoSaveFiles();
        QCOMPARE(restoredPicture(root()), QByteArray("abc"));

        QCOMPARE(painter.save(false), SaveStep::Done);
        QCOMPARE(painter.folder->countStrokes(), 3);
        QVERIFY(painter.folder->autoDrawData()->allactions().empty());
        QVERIFY(painter.folder->autoBrushData()->brushinfos().empty());
        QCOMPARE(restoredPicture(root()), QByteArray("abc"));

        const QByteArray savedRecord = readFolder(root())["paint.dat"];
        painter.paint("defg");
        QCOMPARE(painter.save(true), SaveStep::Done);
        QCOMPARE(readFolder(root())["paint.dat"], savedRecord);
        QCOMPARE(restoredPicture(root()), QByteArray("abcdefg"));
    }

    void autoSaveFileHoldsTheLiveRecordOfItsMoment()
    {
        Painter painter(root());
        for (int round = 0; round < 30; ++round) {
            painter.paint(QByteArray(100, char('A' + round)));
            painter.job(true);
        }
        const SaveJob job = painter.job(true);
        const DrawData live = *painter.folder->autoDrawData();
        QVERIFY(job.serializedActions.size() > 1);
        QVERIFY(job.drawData.allactions().empty());

        painter.paint("later");
        painter.job(true);
        QCOMPARE(DraftTransaction::write(job), SaveStep::Done);
        QVERIFY(readFolder(root())["paint_as.dat"].toStdString() == live.SerializeAsString());
    }

    void jobCarriesLayersFramesAndTheTransferQueue()
    {
        const auto folder = DraftFolder::createNew();
        folder->autoDrawData()->add_layers();
        GifAllFrameData frames;
        frames.set_framerate(12);
        frames.add_datas();
        const Any action = packMessage(DrawLine());
        const WorkSnapshot work{{{3, {}}, {7, {}}}, "5", {}, {&action, &action}, 8, 9, &frames};

        for (const bool autoSave : {true, false}) {
            const SaveJob job = folder->buildSaveJob(work, autoSave);
            QCOMPARE(job.info.isautosave(), autoSave);
            QVERIFY(job.drawData.layers().empty());
            QVERIFY(job.drawData.mplayers().contains(3) && job.drawData.mplayers().contains(7));
            QVERIFY(job.drawData.activelayer() == "5");
            QCOMPARE(job.drawData.gifallframedata().framerate(), 12);
            QCOMPARE(job.drawData.gifallframedata().datas_size(), 1);
            QCOMPARE(job.drawData.transferactions_size(), 2);
            QCOMPARE(job.drawData.transferbeginnumber(), 8);
            QCOMPARE(job.drawData.transfermarknumber(), 9);
        }
    }

    void failedStepGivesItsCodeAndLosesNothing_data()
    {
        QTest::addColumn<bool>("autoSave");
        QTest::addColumn<QString>("failingPath");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<int>("code");
        const auto row = [](bool autoSave, const char *path, int occurrence, int code) {
            QTest::addRow("%s %d %s", autoSave ? "auto" : "full", code, path)
                << autoSave << QString("/data/") + path << occurrence << code;
        };
        for (const bool autoSave : {false, true}) {
            row(autoSave, "helper", 1, 1);
            row(autoSave, "tmp_info", 1, 6);
            row(autoSave, "helper", 2, 7);
            row(autoSave, "info", 1, 12);
            row(autoSave, "helper", 3, 14);
        }
        row(false, "paintTmp.dat", 1, 2);
        row(false, "paintTmp.dat.tmp", 1, 2);
        row(true, "paintTmp_as.dat", 1, 3);
        row(false, "brushTmp.dat", 1, 4);
        row(true, "brushTmp_as.dat", 1, 5);
        row(false, "paint.dat", 1, 8);
        row(false, "brush.dat", 1, 9);
        row(true, "paint_as.dat", 1, 10);
        row(true, "brush_as.dat", 1, 11);
        row(false, "staged/layers/2", 1, 15);
        row(false, "layers/2", 1, 16);
    }

    void failedStepGivesItsCodeAndLosesNothing()
    {
        QFETCH(bool, autoSave);
        QFETCH(QString, failingPath);
        QFETCH(int, occurrence);
        QFETCH(int, code);
        Painter painter(root());
        paintSaveAndAutoSave(painter);
        painter.paint("g");
        SaveStep result;
        {
            const DiskHook fault = DiskHook::failing(failingPath, occurrence);
            result = painter.save(autoSave);
        }
        QCOMPARE(int(result), code);
        QCOMPARE(pictureAfterCrash(readFolder(root())), QByteArray(isCommitted(result) ? "abcdefg" : "abcdef"));

        for (const bool nextIsAutoSave : {true, false}) {
            painter.paint(nextIsAutoSave ? "h" : "");
            QCOMPARE(painter.save(nextIsAutoSave), SaveStep::Done);
            QCOMPARE(restoredPicture(root()), QByteArray("abcdefgh"));
        }
    }

    void saveThatCannotBeCompletedBlocksTheNextOne()
    {
        Painter painter(root());
        paintSaveAndAutoSave(painter);
        {
            const DiskHook fault = DiskHook::failing("/data/brush.dat");
            QCOMPARE(painter.save(false), SaveStep::ReplaceBrush);
            painter.paint("g");
            QCOMPARE(painter.save(true), SaveStep::Begin);
            QCOMPARE(painter.save(false), SaveStep::Begin);
            QCOMPARE(restoredPicture(root()), QByteArray("草稿数据文件打开异常"));
        }
        QCOMPARE(painter.save(true), SaveStep::Done);
        QCOMPARE(restoredPicture(root()), QByteArray("abcdefg"));
    }

    void fullDiskLeavesNoTemporaries()
    {
        Painter painter(root());
        paintSaveAndAutoSave(painter);
        const FolderContent before = readFolder(root());
        SaveStep result;
        {
            const FileSizeLimit fullDisk(100);
            result = painter.save(false);
        }
        QCOMPARE(result, SaveStep::WritePaint);
        QCOMPARE(readFolder(root()), before);
    }

    void crashAtAnyPointOpensTheOldOrTheNewState_data()
    {
        QTest::addColumn<bool>("savedBefore");
        QTest::addColumn<bool>("autoSave");
        QTest::newRow("first full save") << false << false;
        QTest::newRow("later full save") << true << false;
        QTest::newRow("auto-save") << true << true;
    }

    void crashAtAnyPointOpensTheOldOrTheNewState()
    {
        QFETCH(bool, savedBefore);
        QFETCH(bool, autoSave);
        Painter painter(root());
        if (savedBefore) {
            paintSaveAndAutoSave(painter);
        } else {
            painter.paint("abcdef");
            painter.save(true);
        }
        // Left by saves that died before their commit.
        writeFolder(root(), {{"paintTmp.dat", "junk"}, {"brushTmp_as.dat", "junk"}, {"staged/layers/1", "junk"}});
        painter.paint("g");

        QByteArrayList pictures;
        for (const FolderContent &crash : statesDuring(root(), [&] { painter.save(autoSave); })) {
            const QTemporaryDir copy;
            writeFolder(copy.path(), crash);
            QByteArray picture;
            // Finishing the save can be cut short in turn.
            const auto secondCrashes = statesDuring(copy.path(), [&] { picture = restoredPicture(copy.path()); });
            for (const FolderContent &secondCrash : secondCrashes)
                QCOMPARE(pictureAfterCrash(secondCrash), picture);
            if (pictures.isEmpty() || pictures.last() != picture)
                pictures.append(picture);
        }
        QCOMPARE(pictures, QByteArrayList({"abcdef", "abcdefg"}));
    }

    void damagedFileFailsTheOpen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // null for a missing file
        QTest::addColumn<QString>("error");
        const QString unreadable = "草稿数据文件读取异常";
        const QByteArray garbage = "\x0a\x7f";
        QTest::newRow("no info") << "info" << QByteArray() << "草稿数据文件丢失";
        QTest::newRow("empty info") << "info" << QByteArray("") << "草稿数据文件异常";
        QTest::newRow("garbled info") << "info" << garbage << unreadable;
        for (const char *file : {"paint.dat", "brush.dat", "paint_as.dat", "brush_as.dat"}) {
            QTest::addRow("no %s", file) << file << QByteArray() << unreadable;
            QTest::addRow("garbled %s", file) << file << garbage << unreadable;
        }
        QTest::newRow("empty record") << "paint.dat" << QByteArray("") << unreadable;
        DrawData hostile;
        hostile.add_layers()->set_id("../../recover.log");
        QTest::newRow("layer id is a path")
            << "paint.dat" << QByteArray::fromStdString(hostile.SerializeAsString()) << unreadable;
    }

    void damagedFileFailsTheOpen()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        Painter painter(root());
        paintSaveAndAutoSave(painter);
        removePath(root() + '/' + file);
        if (!content.isNull())
            writeFolder(root(), {{file, content}});

        const FolderContent before = readFolder(root());
        QCOMPARE(QString(restoredPicture(root())), error);
        QCOMPARE(readFolder(root()), before);
    }

    void folderThatDidNotLoadIsNeverWritten()
    {
        const FolderContent damaged{{"paint.dat", "\x0a\x7f"}, {"brush.dat", ""}, {"layers/9", "pixels"}};
        writeFolder(root(), damaged);
        Painter painter(root());
        QVERIFY(!painter.folder->loadData());

        QCOMPARE(painter.save(false), SaveStep::Begin);
        QVERIFY(!painter.folder->saveInfo());
        painter.folder->removeUnusedFiles();
        painter.folder->removeFolder();
        QCOMPARE(readFolder(root()), damaged);
    }

    void removesOnlyFilesThatTheRecordDoesNotName()
    {
        Painter painter(root());
        PlacePhotoActionV3 placement;
        placement.set_imagepath("placed");
        DeformationAction warp;
        warp.set_imagepath("warped");
        *painter.folder->autoDrawData()->add_allactions() = packHistoryAction(placement, true, 0, 0, 0);
        *painter.folder->autoDrawData()->add_allactions() = packMessage(warp);
        painter.save(false);
        writeFolder(root(), {{"layers/3", ""}, {"photos/placed", ""}, {"photos/warped", ""}, {"photos/undone", ""}});

        painter.folder->removeUnusedFiles();
        QCOMPARE(readFolder(painter.folder->layersPath()).keys(), QStringList({"1", "2"}));
        QCOMPARE(readFolder(painter.folder->photosPath()).keys(), QStringList({"placed", "warped"}));
    }

    void countsStrokesByUser()
    {
        const auto folder = DraftFolder::createNew();
        *folder->drawData()->add_allactions() = packMessage(DrawLine());
        *folder->drawData()->add_allactions() = packHistoryAction(DrawLine(), true, 1, 5, 0);
        *folder->drawData()->add_allactions() = packHistoryAction(ClearLayerAction(), true, 1, 5, 0);
        std::map<int, int> counts;
        QCOMPARE(folder->countStrokes(&counts), 2);
        QVERIFY((counts == std::map<int, int>{{5, 1}}));
    }

    void workerWritesOnlyTheNewestWaitingJob()
    {
        Painter painter(root());
        QSemaphore writing, mayGoOn;
        int writes = 0;
        const DiskHook gate([&](const QString &path) {
            if (path.endsWith("/paint_as.dat") && ++writes == 1) {
                writing.release();
                mayGoOn.acquire();
            }
            return true;
        });
        AutoSaveManager worker;
        worker.start();
        for (const char *letter : {"a", "b", "c", "d"}) {
            painter.paint(letter);
            worker.post(painter.job(true));
            if (*letter == 'a')
                writing.acquire();
        }
        // Nothing else gets at the folder in the middle of a write.
        const bool gotIn = std::unique_lock(DraftTransaction::mutex(), std::try_to_lock).owns_lock();
        mayGoOn.release();
        worker.flush();
        QVERIFY(!gotIn);
        QCOMPARE(writes, 2);
        QCOMPARE(restoredPicture(root()), QByteArray("abcd"));
    }

    void workerWritesItsLastJobBeforeItEnds()
    {
        Painter painter(root());
        {
            AutoSaveManager worker;
            painter.paint("a");
            worker.post(painter.job(true));
            worker.stop();
            painter.paint("b");
            worker.post(painter.job(true));
            worker.start();
        }
        QCOMPARE(restoredPicture(root()), QByteArray("a"));
        {
            AutoSaveManager worker;
            worker.post(painter.job(true));
            worker.discard();
            worker.start();
        }
        QCOMPARE(restoredPicture(root()), QByteArray("a"));
    }

private:
    QString root() const { return m_dir->filePath("data"); }

    static void paintSaveAndAutoSave(Painter &painter)
    {
        painter.paint("abc");
        painter.save(false);
        painter.paint("def");
        painter.save(true);
    }

    /// The folder as a process killed before each rename or flush, or at the end, would leave it.
    static std::vector<FolderContent> statesDuring(const QString &folder, const std::function<void()> &work)
    {
        std::vector<FolderContent> states;
        const DiskHook camera([&](const QString &) {
            states.push_back(readFolder(folder));
            return true;
        });
        work();
        states.push_back(readFolder(folder));
        return states;
    }

    static QByteArray pictureAfterCrash(const FolderContent &state)
    {
        const QTemporaryDir copy;
        writeFolder(copy.path(), state);
        return restoredPicture(copy.path());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

MORVATELLE_TEST_MAIN(DraftFolderTest)
#include "tst_draftfolder.moc"
