#include "engine/render/Layer.h"
#include "engine/storage/AppPaths.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFlush.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/FileUtils.h"
#include "tests/engine/storage/DiskFaults.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/WorkState.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <mutex>

namespace {

constexpr int TimeoutMs = 120000;
constexpr char OpenerArgument[] = "--open-until-killed";

using Pixels = QList<PixelBuffer>;

QString documentIn(const QString &folder)
{
    return folder + "/work.qyx";
}

QString dataIn(const QString &folder)
{
    return folder + "/data";
}

/// As the program opens a document the user picks.
std::unique_ptr<DraftFolder> openDocument(const QString &path, const QString &dataPath)
{
    QString error;
    auto folder = DocumentContainer::read(path, AppPaths::exportDraftTempDir(), error,
                                          [&](const QString &, const QString &) { return dataPath; });
    if (!folder)
        qFatal("Cannot open the document: %s", qPrintable(error));
    return folder;
}

/// Two layers of translucent strokes.
void paintWork(CanvasDriver &canvas)
{
    canvas->addLayer(canvas->userCommand(0));
    for (int n = 0; n < 4; ++n) {
        canvas->setActiveLayer(0, canvas->layerList(0)[n % 2]);
        CanvasDriver::resetTools();
        CanvasDriver::brush().set_alpha(0.5f);
        CanvasDriver::setColor(QColor::fromHsv(n * 71 % 360, 255, 200).rgba());
        const QPointF start(20 + n * 41, 30 + n * 23);
        canvas.penStroke(QPolygonF() << start << start + QPointF(60, 15) << start + QPointF(90, 70));
    }
}

/// Opens the document in `folder` on a disk that never gets round to the opened draft's files, tells when the work is
/// shown, and waits to be killed.
int openUntilKilled(const QString &folder)
{
    const QString dataPrefix = dataIn(folder) + '/';
    const DiskHook stuckDisk([&](const QString &path) {
        if (path.startsWith(dataPrefix))
            QThread::sleep(TimeoutMs / 1000);
        return true;
    });
    const ShownCanvas canvas(WorkCreateParams::forDraft(openDocument(documentIn(folder), dataIn(folder)), false));
    std::printf("shown\n");
    std::fflush(stdout);
    QThread::msleep(TimeoutMs);
    return 1;
}

/// What a power cut can leave of files that never reached the disk: their names, without their bytes.
void loseUnflushedBytes(const QString &folder)
{
    for (const QFileInfo &file : listFilesRecursively(folder))
        QFile(file.filePath()).resize(0);
}

} // namespace

class DraftFlushTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        ShownCanvas canvas(ShownCanvas::freshWork({300, 200}));
        paintWork(canvas);
        m_painted = ownLayerPixels(canvas);
        QVERIFY(canvas->saveToFile(m_dir->filePath("work"), "key"));
    }

    void killedBeforeTheFlushRecoversFromTheDocument()
    {
        QProcess opener;
        opener.start(QCoreApplication::applicationFilePath(), {OpenerArgument, m_dir->path()});
        QVERIFY2(opener.waitForReadyRead(TimeoutMs), opener.readAllStandardError());
        QCOMPARE(opener.readAllStandardOutput().trimmed(), QByteArray("shown"));
        opener.kill();
        QVERIFY(opener.waitForFinished(TimeoutMs));

        const QString data = dataIn(m_dir->path());
        QVERIFY(DraftFlush::hasNote(data));
        loseUnflushedBytes(data);
        QString error;
        std::unique_ptr<DraftFolder> recovered = DraftFolder::open(data, error);
        QVERIFY2(recovered, qPrintable(error));
        const ShownCanvas canvas(WorkCreateParams::forDraft(std::move(recovered), false));
        QVERIFY(ownLayerPixels(canvas) == m_painted);
        // The recovered draft is the document's again, and once more owes only its flush.
        QVERIFY(DraftFlush::wait(data));
        QVERIFY(!DraftFlush::hasNote(data));
    }

    void draftIsOnTheDiskBeforeAnythingBuildsOnIt()
    {
        const QString data = dataIn(m_dir->path());
        std::mutex mutex;
        QSet<QString> opened;
        QStringList builtOnUnflushed;
        // A slow disk, on which the opened files are still being flushed when the first strokes are saved.
        const DiskHook watch([&](const QString &path) {
            const std::lock_guard lock(mutex);
            if (opened.contains(path))
                QThread::msleep(50);
            else if (!opened.isEmpty() && path.startsWith(data + '/') && DraftFlush::hasNote(data))
                builtOnUnflushed << path;
            return true;
        });
        std::unique_ptr<DraftFolder> folder = openDocument(documentIn(m_dir->path()), data);
        {
            const std::lock_guard lock(mutex);
            opened << data;
            for (const QFileInfo &file : listFilesRecursively(data))
                opened << file.absoluteFilePath() << file.absolutePath();
        }
        ShownCanvas canvas(WorkCreateParams::forDraft(std::move(folder), false));
        canvas.penStroke(QPolygonF() << QPointF(10, 10) << QPointF(80, 60));
        canvas->autoSaveManager()->flush();
        QVERIFY(canvas->saveToFile(m_dir->filePath("work"), "key"));
        const std::lock_guard lock(mutex);
        QCOMPARE(builtOnUnflushed, QStringList());
        QVERIFY(!DraftFlush::hasNote(data));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    Pixels m_painted;
};

int main(int argc, char **argv)
{
    if (argc != 3 || qstrcmp(argv[1], OpenerArgument) != 0)
        return runTest<DraftFlushTest>(argc, argv);
    const TestEnvironment environment;
    const QyxApplication application(argc, argv);
    return openUntilKilled(QFile::decodeName(argv[2]));
}

#include "tst_draftflush.moc"
