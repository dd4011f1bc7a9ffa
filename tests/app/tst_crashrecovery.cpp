#include "app/QyxMainWin.h"
#include "app/QyxSaveQuestion.h"
#include "app/QyxTab.h"
#include "app/QyxWorkArea.h"
#include "app/Startup.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/storage/AppPaths.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/EngineDraft.h"
#include "engine/util/AtomicFile.h"
#include "tests/engine/storage/DiskFaults.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/FolderContent.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/SignedIn.h"
#include "tests/support/TestMain.h"
#include "tests/support/WorkState.h"
#include "widgets/QyxMessageBox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

constexpr char ChildArgument[] = "--paint-until-killed";
constexpr char LastRoundArgument[] = "--paint-and-close";
constexpr char SeedVariable[] = "MORVATELLE_KILL_SEED";
constexpr quint32 DefaultSeed = 20261230;
constexpr int Kills = 50;
/// A kill comes this long at most after the program has shown its work.
constexpr int LongestLifeMs = 1000;
constexpr int TimeoutMs = 60000;
constexpr QSize CanvasSize{400, 300};
constexpr char DocumentName[] = "walk1";

// Below the campaign's folder: the home of the program, whose data folder it may change, and the folder of the
// document, which holds other files that nobody may touch. The program starts in a folder of its own.
QString homeOf(const QString &root)
{
    return root + "/home";
}
QString dataFolderOf(const QString &root)
{
    return homeOf(root) + "/.local/share/Morvatelle";
}
QString documentOf(const QString &root)
{
    return root + "/docs/" + DocumentName + ".qyx";
}
QString launchFolderOf(const QString &root)
{
    return root + "/launch";
}

/// The n-th stroke of the one painting, the same in every process, so that equal stroke counts mean equal pixels.
void paintStroke(CanvasDriver &canvas, int n)
{
    QRandomGenerator seeds(quint32(n) + 1);
    canvas->setSeedGenerator(&seeds);
    CanvasDriver::setColor(QColor::fromHsv(n * 47 % 360, 255, 200).rgba());
    const QPointF start(20 + n * 37 % (CanvasSize.width() - 80), 20 + n * 23 % (CanvasSize.height() - 70));
    canvas.mouseStroke(QPolygonF() << start << start + QPointF(30, 12) << start + QPointF(60, 45));
    canvas->setSeedGenerator(nullptr);
}

QString pixelHash(const CanvasDriver &canvas)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const PixelBuffer &pixels : ownLayerPixels(canvas))
        hash.addData(pixels);
    return QString(hash.result().toHex().left(12));
}

void report(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

/// What a user does after a crash, on the program's own windows: starts it on the document, takes the recovery it
/// offers, and goes on painting, saving with Ctrl+S now and then, until the process is killed; or, in the last
/// round, closes the work and ends.
///
/// Each line on the standard output tells what has completed: "start <recovered> <strokes> <pixels> <path> | <tab>",
/// "saving <strokes>" before a save, "saved <strokes> <pixels>" once the document has them, and "autosaved <strokes>
/// <pixels>" once the draft has them. "fault <what>" ends the process with 2.
int paintUntilKilled(const QString &root, bool lastRound)
{
    const QString document = documentOf(root);
    const auto fault = [](const QString &what) {
        report("fault " + what);
        return 2;
    };
    const SignedIn account;
    startEngine(1);
    CanvasDriver::resetTools();

    QyxMainWin window;
    QyxWorkArea *area = window.workArea();
    bool asked = false;
    area->setPathAsker([&](QyxWorkArea::PathQuestion, const QString &) {
        asked = true;
        return QString();
    });
    const auto offer = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) { buttonOf(box, "确定")->click(); });
    // Opening the document that the recovered work already is must not ask to close that work.
    const auto closing = ModalAnswer::on<QyxSaveQuestion>([&](QyxSaveQuestion *box) {
        asked = true;
        buttonOf(box, "取消")->click();
    });
    window.setStartupFile(document);
    window.resize(1000, 700);
    window.show();

    const auto ready = [area] {
        const EngineWork *work = area->currentWork();
        const CoreFunctionWidget *canvas = work ? work->canvas() : nullptr;
        return canvas && canvas->isVisible() && canvas->isDocumentSetUp() && !canvas->isLoading()
               && !work->draft()->hasAlertRecoverMark();
    };
    if (!QTest::qWaitFor(ready, TimeoutMs))
        return fault("no work came up");
    EngineWork *work = area->currentWork();
    CanvasDriver canvas(work->canvas());
    // Few undo steps, so that the auto-save also holds steps that can no longer be undone.
    canvas->history()->limits.entries = 2;
    const bool recovered = offer->answered();
    if (recovered && offer->text() != "上次有未保存的草稿，是否恢复？")
        return fault("the start said " + offer->text());
    int strokes = strokeCount(*canvas->draftFolder());
    report(QString("start %1 %2 %3 %4 | %5")
               .arg(recovered)
               .arg(strokes)
               .arg(pixelHash(canvas), work->filePath(), area->currentTab()->text()));
    if (asked)
        return fault("the start asked the user");
    // The campaign looks at the disk as the start has left it.
    if (QFile input; !input.open(stdin, QIODevice::ReadOnly) || input.readLine().trimmed() != "go")
        return fault("no go");

    // A slow disk: the kills are likely to come in the middle of a save, and of the document's write above all.
    const DiskHook slowDisk([](const QString &path) {
        QThread::msleep(path.endsWith(".qyx.tmp") ? 150 : 2);
        return true;
    });
    const auto save = [&] {
        report(QString("saving %1").arg(strokes));
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        if (asked || area->currentWork() != work || work->isModified() || work->filePath() != document)
            return false;
        report(QString("saved %1 %2").arg(strokes).arg(pixelHash(canvas)));
        return true;
    };
    // The recovered work goes back into its own document first.
    if (work->isModified() && !save())
        return fault("the recovered work was not saved into " + document);
    for (const int end = strokes + 8; !lastRound || strokes < end;) {
        paintStroke(canvas, strokes++);
        if (strokes % 4 == 0) {
            if (!save())
                return fault("the work was not saved into " + document);
        } else {
            canvas->autoSaveManager()->flush();
            report(QString("autosaved %1 %2").arg(strokes).arg(pixelHash(canvas)));
        }
    }
    if (!save() || !area->closeCurrent() || asked)
        return fault("the work did not close");
    report("closed");
    return 0;
}

/// What one run of the program reported.
struct Run
{
    bool started = false;
    bool recovered = false;
    int startStrokes = -1;
    QString startPixels;
    QString path;
    QString tab;
    /// Strokes of the last save and auto-save that completed; -1 for none.
    int saved = -1;
    int autoSaved = -1;
    /// Strokes of a save that began and did not complete.
    int saving = -1;
    QStringList faults;
    QMap<int, QString> pixelsByStrokes;
    /// What the surroundings held once the program had shown its work.
    FolderContent surroundings;

    void take(const QString &line)
    {
        const QStringList words = line.split(' ');
        const QString kind = words.value(0);
        if (kind == "start") {
            started = true;
            recovered = words.value(1) == "1";
            startStrokes = words.value(2).toInt();
            startPixels = words.value(3);
            path = line.section(' ', 4).section(" | ", 0, 0);
            tab = line.section(" | ", 1);
            pixelsByStrokes.insert(startStrokes, startPixels);
        } else if (kind == "saving") {
            saving = words.value(1).toInt();
        } else if (kind == "saved" || kind == "autosaved") {
            (kind == "saved" ? saved : autoSaved) = words.value(1).toInt();
            if (kind == "saved")
                saving = -1;
            pixelsByStrokes.insert(words.value(1).toInt(), words.value(2));
        } else if (kind == "fault") {
            faults << line;
        }
    }
};

} // namespace

/// The program killed at random moments while it paints, saves and auto-saves a document: every start recovers what
/// the last run completed, and saves it back into that document, and nothing else on the disk changes.
class TestCrashRecovery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_root;
    quint32 m_seed = DefaultSeed;
    QRandomGenerator m_random;
    /// Pixels of the painting by its number of strokes, from every run and every opening of the document.
    QMap<int, QString> m_pixels;

    /// Everything below the campaign's folder except the program's data folder and the document: the files, and the
    /// folders with a slash at the end.
    FolderContent surroundings() const
    {
        FolderContent files = readFolder(m_root);
        for (QDirIterator folders(m_root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDirIterator::Subdirectories);
             folders.hasNext();)
            files.insert(QDir(m_root).relativeFilePath(folders.next()) + '/', {});
        const QString data = QDir(m_root).relativeFilePath(dataFolderOf(m_root)) + '/';
        const QString document = QDir(m_root).relativeFilePath(documentOf(m_root));
        for (auto file = files.begin(); file != files.end();)
            file = file.key().startsWith(data) || file.key() == document ? files.erase(file) : std::next(file);
        return files;
    }

    /// Strokes of the document as another program would open it; -1 when it does not open. Showing it takes long, so
    /// its pixels are compared with those seen before only when `showIt` is set.
    int documentStrokes(const QString &context, bool showIt)
    {
        QString error;
        const QString opened = m_folder.filePath("opened");
        auto folder = DocumentContainer::read(documentOf(m_root), AppPaths::exportDraftTempDir(), error,
                                              [&](const QString &, const QString &) { return opened; });
        if (!folder) {
            qWarning("%s: the document does not open: %s", qPrintable(context), qPrintable(error));
            return -1;
        }
        const int strokes = strokeCount(*folder);
        if (!showIt)
            return strokes;
        const QString pixels = pixelHash(ShownCanvas(WorkCreateParams::forDraft(std::move(folder), false)));
        return samePixels(strokes, pixels, context + ", the document") ? strokes : -1;
    }

    /// Whether a write below the folder was cut off and left its temporary files.
    static bool hasTemporaries(const QString &folder)
    {
        const QStringList files = readFolder(folder).keys();
        return std::any_of(files.begin(), files.end(), [](const QString &file) {
            return QFileInfo(file).fileName().contains("tmp", Qt::CaseInsensitive);
        });
    }

    bool samePixels(int strokes, const QString &pixels, const QString &context)
    {
        const QString seen = m_pixels.value(strokes, pixels);
        m_pixels.insert(strokes, pixels);
        if (seen == pixels)
            return true;
        qWarning("%s: %d strokes show pixels %s, before %s", qPrintable(context), strokes, qPrintable(pixels),
                 qPrintable(seen));
        return false;
    }

    /// Starts the program, lets it live `lifeMs` after it has shown its work (killed then), or to its end.
    Run runProgram(int lifeMs, bool lastRound)
    {
        QProcess program;
        program.setWorkingDirectory(launchFolderOf(m_root));
        // What the program says is shown only when it failed.
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QCoreApplication::applicationFilePath(), {lastRound ? LastRoundArgument : ChildArgument, m_root});

        Run run;
        QByteArray pending;
        const auto readLines = [&] {
            pending += program.readAllStandardOutput();
            for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                run.take(QString::fromUtf8(pending.left(end)));
                pending.remove(0, end + 1);
            }
        };
        QDeadlineTimer deadline(TimeoutMs);
        while (!run.started && program.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            program.waitForReadyRead(100);
            readLines();
        }
        if (run.started) {
            run.surroundings = surroundings();
            program.write("go\n");
        }
        if (run.started && !lastRound) {
            for (QDeadlineTimer life(lifeMs); !life.hasExpired() && program.state() != QProcess::NotRunning;) {
                program.waitForReadyRead(int(std::max<qint64>(1, life.remainingTime())));
                readLines();
            }
        } else {
            program.waitForFinished(TimeoutMs);
        }
        const bool endedByItself = program.state() == QProcess::NotRunning;
        program.kill();
        program.waitForFinished(TimeoutMs);
        readLines();
        if (!run.started)
            run.faults << "never showed its work";
        if (endedByItself && (!lastRound || program.exitCode() != 0))
            run.faults << QString("ended by itself with %1").arg(program.exitCode());
        if (!run.faults.isEmpty())
            run.faults << "it said: " + QString::fromUtf8(program.readAllStandardError().right(3000));
        return run;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        if (qEnvironmentVariableIsSet(SeedVariable))
            m_seed = qEnvironmentVariable(SeedVariable).toUInt();
        m_random.seed(m_seed);
        qInfo("The kill moments come from the seed %u; %s=%u runs them again.", m_seed, SeedVariable, m_seed);

        m_root = m_folder.filePath("campaign");
        for (const QString &folder :
             {homeOf(m_root) + "/Documents", dataFolderOf(m_root), m_root + "/docs", launchFolderOf(m_root)})
            QVERIFY(QDir().mkpath(folder));
        // The document with its first stroke, and neighbours that must stay as they are.
        ShownCanvas first(CanvasSize);
        paintStroke(first, 0);
        QVERIFY(first->saveToFile(documentOf(m_root), "key"));
        QVERIFY(QFile::copy(documentOf(m_root), m_root + "/docs/walk2.qyx"));
        writeFolder(m_root, {{"docs/notes.txt", "walk one, then two"}, {"launch/ready", ""}});
    }

    void killedAtRandomTheWorkKeepsEverySaveInItsDocument()
    {
        const FolderContent before = surroundings();
        QCOMPARE(documentStrokes("at first", true), 1);
        // What the runs before have completed: in the document, and in the document or the draft.
        int saved = 1;
        int completed = 1;
        // The strokes of the newest save that began, which the document may hold although it did not complete.
        int begun = 1;
        int documentWritesCut = 0;
        int draftWritesCut = 0;
        for (int round = 0; round <= Kills; ++round) {
            const bool lastRound = round == Kills;
            const int life = int(m_random.bounded(LongestLifeMs));
            const QString context =
                lastRound ? QString("last round") : QString("round %1, killed after %2 ms").arg(round).arg(life);
            const Run run = runProgram(life, lastRound);
            QVERIFY2(run.faults.isEmpty(), qPrintable(context + ": " + run.faults.join("; ")));

            // The start brought back everything completed, as the document's own work.
            QCOMPARE(run.path, documentOf(m_root));
            QVERIFY2(run.tab == DocumentName || run.tab == DocumentName + QString(" *"), qPrintable(run.tab));
            QVERIFY2(run.startStrokes >= completed,
                     qPrintable(
                         QString("%1: %2 strokes came back of %3").arg(context).arg(run.startStrokes).arg(completed)));
            for (auto pixels = run.pixelsByStrokes.begin(); pixels != run.pixelsByStrokes.end(); ++pixels)
                QVERIFY(samePixels(pixels.key(), pixels.value(), context));

            // The document is whole and has at least what its last completed save gave it.
            saved = std::max(saved, run.saved);
            completed = std::max({completed, run.startStrokes, run.saved, run.autoSaved});
            begun = std::max({begun, saved, run.saving});
            documentWritesCut += QFile::exists(AtomicFile::temporaryPathOf(documentOf(m_root)));
            draftWritesCut += hasTemporaries(dataFolderOf(m_root) + "/drafts");
            // A save that was cut off is where the document could have been damaged.
            const int inDocument = documentStrokes(context, run.saving >= 0 || lastRound);
            QVERIFY2(
                inDocument >= saved,
                qPrintable(QString("%1: the document has %2 strokes of %3").arg(context).arg(inDocument).arg(saved)));
            QVERIFY2(inDocument <= begun, qPrintable(context));
            if (lastRound)
                QCOMPARE(inDocument, completed);

            // A killed program cannot clean up after itself, but the next start on the document has to.
            const auto unchanged = [&](const FolderContent &after, const QString &when) {
                if (after == before)
                    return true;
                qWarning("%s, %s: %s instead of %s", qPrintable(context), qPrintable(when),
                         qPrintable(after.keys().join(", ")), qPrintable(before.keys().join(", ")));
                return false;
            };
            QVERIFY(unchanged(run.surroundings, "at the start"));
            if (lastRound)
                QVERIFY(unchanged(surroundings(), "at the end"));
        }
        qInfo("%d strokes painted; the kills cut %d writes of the document and %d of the draft.", completed,
              documentWritesCut, draftWritesCut);
    }
};

int main(int argc, char **argv)
{
    if (argc != 3 || (qstrcmp(argv[1], ChildArgument) != 0 && qstrcmp(argv[1], LastRoundArgument) != 0))
        return runTest<TestCrashRecovery>(argc, argv);
    const TestEnvironment environment;
    // The program's home is the campaign's, not the fresh one of a test.
    const QString root = QFile::decodeName(argv[2]);
    qputenv("HOME", QFile::encodeName(homeOf(root)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(homeOf(root) + "/.local/share"));
    const QyxApplication application(argc, argv);
    return paintUntilKilled(root, qstrcmp(argv[1], LastRoundArgument) == 0);
}

#include "tst_crashrecovery.moc"
