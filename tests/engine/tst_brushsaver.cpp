// Built with ThreadSanitizer, which fails the program at the first data race.

#include "engine/BrushPkgManager.h"
#include "engine/BrushSlot.h"
#include "engine/EngineBrush.h"
#include "engine/EngineRuntime.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/storage/FileHelpers.h"
#include "services/RunTimeThread.h"
#include "services/Setting.h"
#include "tests/support/TestMain.h"

#include <atomic>
#include <future>

#ifndef __SANITIZE_THREAD__
#error "This test proves nothing without -fsanitize=thread"
#endif

// A race is dropped unreported when its earlier access has left the thread's history.
extern "C" const char *__tsan_default_options()
{
    return "halt_on_error=1:history_size=7";
}

// The end of Qt Test's watchdog thread, which Qt guards with a lock that the sanitizer cannot see.
extern "C" const char *__tsan_default_suppressions()
{
    // The first rule silences reports with that function on a stack; the second ignores the
    // intercepted calls that the Qt Test library makes.
    return "race:QWaitCondition::wakeAll\ncalled_from_lib:libQt5Test.so\n";
}

using namespace std::chrono_literals;

namespace {

// Milliseconds, and only an upper bound: the QTRY macros return as soon as their condition holds.
constexpr int Patience = 60000;

/// What an edit works on: a user brush that is the current one, and a folder with "tip.png" and "pens.bru".
struct Scene
{
    BrushPkgManager &library;
    EngineRuntime &runtime;
    // Not owned. Two of the edits take away this pen or its box, so nothing may use it once the
    // edit has run.
    EngineBrush *pen;
    QString boxId;
    QDir folder;
};
using Edit = void (*)(const Scene &);

/// A saver thread whose saves are, as far as the sanitizer can tell, in no order with the calling thread: they are
/// started and awaited through relaxed atomics. So every unlocked change is reported, however the threads interleave.
class UnorderedSaver
{
public:
    // One request is open at a time: the flag goes up here, and serve() takes it down after the
    // save.
    void saveAndWait()
    {
        m_wanted.store(true, std::memory_order_relaxed);
        while (m_wanted.load(std::memory_order_relaxed))
            std::this_thread::sleep_for(1ms);
    }

    // The thread runs serve() as its save function, and this one request starts it; serve() then
    // stays in its loop until the destructor ends it.
    UnorderedSaver() { m_thread.requestSave(); }
    ~UnorderedSaver() { m_finished.store(true, std::memory_order_relaxed); }

private:
    bool serve()
    {
        while (!m_finished.load(std::memory_order_relaxed)) {
            if (m_wanted.load(std::memory_order_relaxed)) {
                appEngineRuntime()->saveBrushes();
                // Cleared only after the save has returned, because saveAndWait() takes a lowered
                // flag to mean that the save is over.
                m_wanted.store(false, std::memory_order_relaxed);
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::atomic_bool m_wanted = false;
    std::atomic_bool m_finished = false;
    // Declared last, so that it is built after the flags that serve() reads and destroyed before
    // them.
    RunTimeThread m_thread{{[this] { return serve(); }, [] {}}};
};

} // namespace

// The cells of a test table are kept by metatype, so addColumn and QFETCH need one for the
// function pointer.
Q_DECLARE_METATYPE(Edit)

class TestBrushSaver : public QObject
{
    Q_OBJECT

    static float savedWidth()
    {
        // Read from the file and not from the library, so that an edit counts only once it is on
        // disk. An unreadable file gives 0, which lets the QTRY macros go on polling.
        BrushPkgsPc stored;
        return readMessageFile(BrushPkgManager::instance()->brushesFile(), stored)
                   ? stored.pkgs(0).brushes(0).brush().width()
                   : 0;
    }

private slots:
    void initTestCase()
    {
        const setting::RunTime &settings = appSetting()->runTime;
        appEngineRuntime()->initBrushes(settings.brushesPath(), settings.iconsFolder);
        appEngineRuntime()->startBrushSaver();
        QImage tip(8, 8, QImage::Format_RGB32);
        tip.fill(Qt::black);
        QVERIFY(tip.save(m_folder.filePath("tip.png")));
        QVERIFY(appEngineRuntime()->exportPens({appEngineRuntime()->penBoxes()[0].brushes[0]},
                                               m_folder.filePath("pens.bru")));
    }

    void editsNeverMeetASave_data()
    {
        QTest::addColumn<Edit>("edit");
        // The parameter type turns each captureless lambda into an Edit; streamed directly, a
        // lambda would not have the type of the column.
        const auto row = [](const char *name, Edit edit) { QTest::newRow(name) << edit; };
        using S = const Scene &;
        row("parameter", [](S s) { s.pen->setF("width", 33); });
        row("colour", [](S s) { s.library.setColor(0x12345678); });
        row("picked colour", [](S s) {
            // As the canvas takes a colour from the picture: the table as it is, the library's brush under the lock.
            CurrentBrushes &current = CurrentBrushes::instance();
            current.currentColor = int(0xFF336699);
            Brush *const brush = current.penBrush(current.localKey);
            // The table must lead to the library's own object. With a copy, the write below would
            // touch nothing that a save reads.
            QCOMPARE(brush, s.pen->brush());
            // This row writes into the Brush directly, so it has to take the runtime's mutex
            // itself.
            const std::lock_guard lock(s.runtime.mutex());
            brush->set_color(current.currentColor);
        });
        row("select", [](S s) { s.library.selectBrush(s.pen); });
        row("save as default", [](S s) { s.pen->saveAsDefault(); });
        row("reset", [](S s) { s.pen->resetToDefault(); });
        row("rename", [](S s) { s.pen->rename("renamed"); });
        row("built-in image",
            [](S s) { QVERIFY(!s.pen->setTextureImage(s.library.builtInTextureFolder() + "3.jpg", true).isEmpty()); });
        row("user image", [](S s) { s.pen->setShapeImage(s.folder.filePath("tip.png"), false); });
        row("data folder", [](S s) { s.library.setDataFolder(s.folder.filePath("moved")); });
        row("add box", [](S s) { s.runtime.addPenBox("another"); });
        row("remove box", [](S s) { s.runtime.removePenBox(s.boxId); });
        row("add pen", [](S s) { s.runtime.addPen("copy", s.boxId, s.pen); });
        row("remove pen", [](S s) { s.runtime.removePen(s.pen); });
        row("import", [](S s) { s.runtime.importPens(s.folder.filePath("pens.bru"), s.boxId); });
        row("export", [](S s) { s.runtime.exportPens({s.pen}, s.folder.filePath("out.bru")); });
        row("second save", [](S s) { s.library.saveAll(); });
    }

    void editsNeverMeetASave()
    {
        QFETCH(Edit, edit);
        EngineRuntime &runtime = *appEngineRuntime();
        // Each row gets a box and a pen of its own, since some rows remove them.
        const QString boxId = runtime.addPenBox("box")->id;
        const Scene scene{*BrushPkgManager::instance(), runtime, runtime.addPen("pen", boxId, nullptr), boxId,
                          m_folder.path()};
        scene.library.selectBrush(scene.pen);

        // Made after the scene, because the start of its thread orders the set-up before the
        // saves. The save before the edit and the one after it then have only the edit to collide
        // with.
        UnorderedSaver saver;
        saver.saveAndWait();
        edit(scene);
        saver.saveAndWait();
    }

    void anEditedPenIsSavedWithoutBeingAsked()
    {
        // The saver wakes for the edit itself, long before its half-minute round.
        EngineBrush *const pen = appEngineRuntime()->penBoxes()[0].brushes[0];
        pen->setF("width", 321);
        QTRY_COMPARE_WITH_TIMEOUT(savedWidth(), 321.f, Patience);
    }

    void theLastEditBeforeTheEndIsSaved()
    {
        EngineBrush *const pen = appEngineRuntime()->penBoxes()[0].brushes[0];
        for (int width = 1; width <= 500; ++width) {
            pen->setF("width", width);
            appSetting()->runTime.requestBrushSave();
        }
        // The last request may still be waiting when the saver is told to stop, so the check polls
        // for a write that ends after this call.
        appSetting()->runTime.stopBrushSaver();
        QTRY_COMPARE_WITH_TIMEOUT(savedWidth(), 500.f, Patience);
    }

    void requestsDuringASaveShareTheNextOne()
    {
        std::promise<void> begun, goOn;
        // Plain integers will do, as they are read only after the thread object is gone. If its
        // destructor did not wait for the last save, the sanitizer would report these reads.
        int saves = 0;
        int cleanUps = 0;
        const auto save = [&] {
            // Only the first save is held up. A promise can be fulfilled once and gives its future
            // once, so a second pass through here would throw.
            if (++saves == 1) {
                begun.set_value();
                goOn.get_future().wait();
            }
            return true;
        };
        {
            // With an hour for both times, neither a timed round nor a clean-up can slip into the
            // counts.
            RunTimeThread thread({save, [&] { ++cleanUps; }, 1h, 1h});
            const std::future<void> firstSave = begun.get_future();
            thread.requestSave();
            firstSave.wait();
            thread.requestSave();
            thread.requestSave();
            goOn.set_value();
        }
        // One save for the first request and one for the two made while it ran; the destructor
        // does not drop the waiting request.
        QCOMPARE(saves, 2);
        QCOMPARE(cleanUps, 0);
    }

    void retriesAFailedSaveAndCleansUpOnce()
    {
        std::atomic_int saves = 0;
        std::atomic_int cleanUps = 0;
        {
            // The save fails on calls one and two and succeeds on the third, so a single request
            // must lead to exactly three calls. The clean-up comes without any request.
            RunTimeThread thread({[&] { return ++saves == 3; }, [&] { ++cleanUps; }, 1ms, 0ms});
            QTRY_COMPARE_WITH_TIMEOUT(cleanUps.load(), 1, Patience);
            QCOMPARE(saves.load(), 0);
            thread.requestSave();
            QTRY_COMPARE_WITH_TIMEOUT(saves.load(), 3, Patience);
        }
        QCOMPARE(saves.load(), 3);
        QCOMPARE(cleanUps.load(), 1);
    }

private:
    QTemporaryDir m_folder;
};

MORVATELLE_TEST_MAIN(TestBrushSaver)
#include "tst_brushsaver.moc"
