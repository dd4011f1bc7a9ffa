#include "engine/render/Layer.h"
#include "engine/storage/AppPaths.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFlush.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/DraftTransaction.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/FileUtils.h"
#include "tests/engine/storage/DiskFaults.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/WorkState.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <cstdio>
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr int TimeoutMs = 120000;
constexpr char OpenerArgument[] = "--open-until-killed";
constexpr char SaverArgument[] = "--save-until-killed";
/// Where the saver is stopped: at the flush of its document, or at the flush of the draft's new layer files.
constexpr char BeforeTheDocument[] = "before-document";
constexpr char AfterTheDocument[] = "after-document";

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

QString flushLogIn(const QString &folder)
{
    return folder + "/flushed";
}

/// Tells a file's content from any other's, under whatever name it is found: an inode that is freed may be given to a
/// new file, but not with the same size and time.
QByteArray contentKeyOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return QByteArray::number(quint64(status.st_ino)) + ':' + QByteArray::number(qint64(status.st_size)) + ':'
           + QByteArray::number(qint64(status.st_mtim.tv_sec)) + '.'
           + QByteArray::number(qint64(status.st_mtim.tv_nsec));
}

QSet<QByteArray> contentKeysIn(const QString &folder)
{
    QSet<QByteArray> keys;
    for (const QFileInfo &file : listFilesRecursively(folder))
        keys << contentKeyOf(file.filePath());
    return keys;
}

/// Strokes on top of the work, on both layers.
void paintMore(CanvasDriver &canvas)
{
    for (int n = 0; n < 2; ++n) {
        canvas->setActiveLayer(0, canvas->layerList(0)[n]);
        CanvasDriver::resetTools();
        CanvasDriver::setColor(QColor::fromHsv(40 + n * 150, 230, 180).rgba());
        const QPointF start(150 - n * 60, 20 + n * 90);
        canvas.penStroke(QPolygonF() << start << start + QPointF(-70, 40) << start + QPointF(20, 80));
    }
}

/// Opens the document in `folder`, paints on it, and saves it again on a disk that stops at `where`; tells the files
/// that were flushed, and waits to be killed.
int saveUntilKilled(const QString &folder, const QString &where)
{
    const QString document = documentIn(folder);
    const QString layersPrefix = dataIn(folder) + "/layers/";
    std::FILE *const flushLog = std::fopen(QFile::encodeName(flushLogIn(folder)).constData(), "a");
    bool saving = false;
    bool documentWritten = false;
    // The hook sees renames too: the draft's new layer files are renamed into place before the document is written,
    // and flushed after it.
    const DiskHook disk(
        [&](const QString &path) {
            documentWritten = documentWritten || (saving && path == document);
            const bool stop = where == BeforeTheDocument ? saving && path == AtomicFile::temporaryPathOf(document)
                                                         : documentWritten && path.startsWith(layersPrefix);
            if (stop) {
                std::printf("stopped\n");
                std::fflush(stdout);
                QThread::sleep(TimeoutMs / 1000);
            }
            std::fprintf(flushLog, "%s\n", contentKeyOf(path).constData());
            std::fflush(flushLog);
            return true;
        },
        DiskHook::Flushes::AlsoOfContentAlone);
    ShownCanvas canvas(WorkCreateParams::forDraft(openDocument(document, dataIn(folder)), false));
    DraftFlush::wait(dataIn(folder));
    paintMore(canvas);
    canvas->autoSaveManager()->flush();
    saving = true;
    canvas->saveToFile(folder + "/work", "key");
    std::printf("saved\n");
    std::fflush(stdout);
    QThread::msleep(TimeoutMs);
    return 1;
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
        // Once the save's document is written, the note is the save's own, for the flush of its new files.
        bool saved = false;
        // A slow disk, on which the opened files are still being flushed when the first strokes are saved.
        const DiskHook watch([&](const QString &path) {
            const std::lock_guard lock(mutex);
            saved = saved || path == documentIn(m_dir->path());
            if (opened.contains(path))
                QThread::msleep(50);
            else if (!saved && !opened.isEmpty() && path.startsWith(data + '/') && DraftFlush::hasNote(data))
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
        // The save's document stands in for the draft's new files until they are flushed.
        QVERIFY(DraftTransaction::waitForFlush(DraftLayout(data)));
        QVERIFY(!DraftFlush::hasNote(data));
        const std::lock_guard lock(mutex);
        QVERIFY(saved);
        QCOMPARE(builtOnUnflushed, QStringList());
    }

    void aNoteThatCannotGoStopsTheNextWrite()
    {
        const QString data = dataIn(m_dir->path());
        ShownCanvas canvas(WorkCreateParams::forDraft(openDocument(documentIn(m_dir->path()), data), false));
        QVERIFY(DraftFlush::wait(data));
        paintMore(canvas);
        QVERIFY(canvas->saveToFile(m_dir->filePath("work"), "key"));
        QVERIFY(DraftFlush::hasNote(data));
        // The folder beside the draft does not take the note's removal to the disk.
        const DiskHook disk(
            [&](const QString &path) { return QDir::cleanPath(path) != QDir::cleanPath(m_dir->path()); });
        // A later start would rebuild the draft from the document and lose what was written meanwhile.
        QVERIFY(!DraftTransaction::waitForFlush(DraftLayout(data)));
    }

    void killedInASaveBringsBackTheWork_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("documentOpened");
        QTest::newRow("before its document") << QString(BeforeTheDocument) << false;
        QTest::newRow("after its document") << QString(AfterTheDocument) << false;
        QTest::newRow("before its document, then the document opened") << QString(BeforeTheDocument) << true;
    }

    void killedInASaveBringsBackTheWork()
    {
        QFETCH(QString, where);
        QFETCH(bool, documentOpened);
        Pixels expected;
        {
            ShownCanvas canvas(WorkCreateParams::forDraft(
                openDocument(documentIn(m_dir->path()), m_dir->filePath("expected")), false));
            paintMore(canvas);
            expected = ownLayerPixels(canvas);
        }
        QVERIFY(expected != m_painted);
        const QSet<QByteArray> before = contentKeysIn(m_dir->path());

        QProcess saver;
        saver.start(QCoreApplication::applicationFilePath(), {SaverArgument, m_dir->path(), where});
        QVERIFY2(saver.waitForReadyRead(TimeoutMs), saver.readAllStandardError());
        // The save may end before its background flush is stopped.
        QByteArray line;
        while (line != "stopped" && (saver.canReadLine() || saver.waitForReadyRead(TimeoutMs)))
            line = saver.readLine().trimmed();
        QCOMPARE(line, QByteArray("stopped"));
        saver.kill();
        QVERIFY(saver.waitForFinished(TimeoutMs));

        // The power cut: every file made since, and never flushed, keeps its name and loses its bytes.
        QSet<QByteArray> flushed = before;
        const std::optional<QByteArray> log = readBinaryFile(flushLogIn(m_dir->path()));
        QVERIFY(log);
        for (const QByteArray &line : log->split('\n'))
            flushed << line;
        const QString data = dataIn(m_dir->path());
        QStringList lost;
        for (const QFileInfo &file : listFilesRecursively(m_dir->path())) {
            if (file.filePath() != flushLogIn(m_dir->path()) && !flushed.contains(contentKeyOf(file.filePath()))) {
                QFile(file.filePath()).resize(0);
                lost << QDir(m_dir->path()).relativeFilePath(file.filePath());
            }
        }
        QVERIFY2(lost.indexOf(QRegularExpression("data/layers/.*")) >= 0, qPrintable(lost.join(", ")));

        // Opening the document instead unpacks it into the draft, and the draft is the document's from then on.
        if (documentOpened) {
            openDocument(documentIn(m_dir->path()), data);
            QVERIFY(DraftFlush::wait(data));
            expected = m_painted;
        }
        QString error;
        std::unique_ptr<DraftFolder> recovered = DraftFolder::open(data, error);
        QVERIFY2(recovered, qPrintable(error));
        const ShownCanvas canvas(WorkCreateParams::forDraft(std::move(recovered), false));
        QVERIFY(ownLayerPixels(canvas) == expected);
        // The document is whole: the save's own where it got that far, the one before it otherwise.
        const ShownCanvas saved(
            WorkCreateParams::forDraft(openDocument(documentIn(m_dir->path()), m_dir->filePath("reopened")), false));
        QVERIFY(ownLayerPixels(saved) == (where == BeforeTheDocument ? m_painted : expected));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    Pixels m_painted;
};

int main(int argc, char **argv)
{
    const bool opener = argc == 3 && qstrcmp(argv[1], OpenerArgument) == 0;
    const bool saver = argc == 4 && qstrcmp(argv[1], SaverArgument) == 0;
    if (!opener && !saver)
        return runTest<DraftFlushTest>(argc, argv);
    const TestEnvironment environment;
    const QyxApplication application(argc, argv);
    if (saver)
        return saveUntilKilled(QFile::decodeName(argv[2]), QString::fromUtf8(argv[3]));
    return openUntilKilled(QFile::decodeName(argv[2]));
}

#include "tst_draftflush.moc"
