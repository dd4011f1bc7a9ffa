/*
 * Saves a work, opens it again while a hook holds back the reading of some layer files, and checks
 * what can be painted meanwhile. ReadGate decides which files come in; showOpening returns without
 * waiting for the held ones, and the test opens the gate when it has seen enough. An opening
 * behind a gate needs this order: unpack the draft, ask it for the paths to let through, set the
 * gate, then create the canvas. A gate set after the canvas could miss reads already under way.
 */
#include "engine/canvas/LayerFiles.h"
#include "engine/render/CanvasView.h"
#include "engine/render/Layer.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/AppPaths.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"
#include "tests/support/ToastSpy.h"
#include "tests/support/WorkState.h"

#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <condition_variable>
#include <mutex>

namespace {

constexpr QSize CanvasSize{300, 200};
constexpr int LayerCount = 4;
constexpr int TimeoutMs = 20000;

/// Holds back the reads of every layer file but the ones let through, until it is opened.
class ReadGate
{
public:
    explicit ReadGate(QSet<QString> through)
        : m_through(std::move(through))
    {
        setLayerFileReadHook([this](const QString &path) { pass(path); });
    }
    ~ReadGate()
    {
        // Opens before removing the hook: a reader still waiting in pass needs the notification to
        // go on, and would otherwise sleep on a condition variable that is being destroyed.
        open();
        setLayerFileReadHook({});
    }

    void open()
    {
        // Setting the flag under the mutex keeps a reader from checking it, missing the
        // notification and then sleeping for good. A second call changes nothing, which the tests
        // rely on.
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }

private:
    void pass(const QString &path)
    {
        if (m_through.contains(path))
            return;
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }

    const QSet<QString> m_through;
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Answers the reader's callback with a data folder under `folder`, so openings of one document
// with different folders are kept apart. A document that cannot be read ends the whole test
// program.
std::unique_ptr<DraftFolder> unpack(const QString &document, const QString &folder)
{
    QString error;
    auto draft = DocumentContainer::read(document, AppPaths::exportDraftTempDir(), error,
                                         [&](const QString &, const QString &) { return folder + "/data"; });
    if (!draft)
        qFatal("The document does not open: %s", qPrintable(error));
    return draft;
}

/// The work of `draft` on the screen, with its layers still coming in; `ready` tells when it takes strokes.
CoreFunctionWidget *showOpening(std::unique_ptr<DraftFolder> draft, bool &ready)
{
    auto *canvas = new CoreFunctionWidget(WorkCreateParams::forDraft(std::move(draft), false));
    // Connected before show, so that an early signal is not lost. `ready` is held by reference and
    // has to live as long as the canvas can emit. The caller owns the returned widget.
    QObject::connect(canvas, &CoreFunctionWidget::readyToPaint, [&ready] { ready = true; });
    canvas->resize(ShownCanvas::DefaultWidgetSize);
    canvas->show();
    if (!QTest::qWaitForWindowExposed(canvas->window(), TimeoutMs))
        qFatal("The canvas did not show");
    return canvas;
}

/// A stroke across the canvas, over every layer's noise.
const QPolygonF Stroke = QPolygonF() << QPointF(20, 30) << QPointF(120, 90) << QPointF(260, 170);

struct Painted
{
    QList<PixelBuffer> layers;
    QImage frame;
};

Painted paintedOf(CanvasDriver &work)
{
    work.drawFrame();
    return {ownLayerPixels(work), work->grabFramebuffer()};
}

} // namespace

class OpenPaintingTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { CanvasDriver::resetTools(); }

    void currentLayerTakesStrokesBeforeTheOthersAreIn_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("clipped");
        QTest::newRow("middle layer") << 2 << false;
        QTest::newRow("bottom layer") << 0 << false;
        QTest::newRow("top layer clipped to the one below") << LayerCount - 1 << true;
    }

    /// Opened while the other layers are held back, the work takes a stroke on its current layer; once they are in,
    /// layers and picture are those of the same stroke painted after the whole open.
    void currentLayerTakesStrokesBeforeTheOthersAreIn()
    {
        QFETCH(int, current);
        QFETCH(bool, clipped);
        const QTemporaryDir folder;
        const QString document = folder.filePath("work.qyx");
        std::vector<std::string> ids;
        {
            ShownCanvas canvas(CanvasSize);
            for (int i = 1; i < LayerCount; ++i)
                canvas->addLayer(canvas->userCommand(0));
            const std::vector<Layer *> layers = canvas->layerList(0);
            {
                const ContextUseGuard context(canvas.canvas());
                for (int i = 0; i < LayerCount; ++i) {
                    // Corner and seed differ per layer, 60, 40 and seed 9 for the third, so pixels
                    // that end up in the wrong layer or place fail the comparison.
                    const PixelRect area{i * 30, i * 20, CanvasSize.width() - i * 10, CanvasSize.height()};
                    QVERIFY(layers[size_t(i)]->writePixelsInRect(noise(area, quint32(i + 7)), area));
                }
            }
            if (clipped)
                canvas->setLayerClipMask(canvas->userCommand(0), layers[size_t(current)], true);
            canvas->setActiveLayer(0, layers[size_t(current)]);
            QVERIFY(canvas->saveToFile(document, "key"));
            // The ids are kept because the canvas and its layers are gone after this block; they
            // lead to the layer files in the unpacked draft.
            for (const Layer *layer : layers)
                ids.push_back(layer->id());
        }

        Painted expected;
        {
            ShownCanvas whole(WorkCreateParams::forDraft(unpack(document, folder.filePath("whole")), false));
            QCOMPARE(whole->activeLayer(0)->id(), ids[size_t(current)]);
            whole.mouseStroke(Stroke);
            expected = paintedOf(whole);
        }

        std::unique_ptr<DraftFolder> draft = unpack(document, folder.filePath("early"));
        QSet<QString> through{draft->layerFilePath(ids[size_t(current)])};
        // A clipped layer takes strokes only with its base in, so both files pass: 3 and 2 in the
        // clipped row. With `clipped` set, `current` must be at least 1.
        if (clipped)
            through << draft->layerFilePath(ids[size_t(current - 1)]);
        ReadGate gate(through);
        bool ready = false;
        CoreFunctionWidget *canvas = showOpening(std::move(draft), ready);
        // Made after the gate, so it runs before the gate's destructor, also when a failing
        // QVERIFY returns early. It opens the gate first, so no reader is still held when the
        // canvas is deleted.
        const auto release = qScopeGuard([&] {
            gate.open();
            delete canvas;
        });
        QRandomGenerator seeds(1);
        canvas->setSeedGenerator(&seeds);
        CanvasDriver early(canvas);
        QVERIFY(QTest::qWaitFor([&ready] { return ready; }, TimeoutMs));
        // Ready and still loading at once is the point of the test: the signal came while the held
        // files were missing.
        QVERIFY(canvas->isLoading());

        // What reads the other layers waits for them: the bucket, and the save.
        ToastSpy toasts;
        early.bucketFill(QPointF(150, 100));
        // Nothing may be recorded now, and a fill carried out later would show up in the
        // comparison with `expected`, which has only the stroke.
        QCOMPARE(canvas->historyMark(), 0);
        QVERIFY(!canvas->saveToFile(folder.filePath("early.qyx"), "key"));
        toasts.take();

        early.mouseStroke(Stroke);
        QVERIFY(canvas->isLoading());
        // The stroke is painted where it was made, though the view changes before the layers are in.
        QWheelEvent zoom(QPointF(10, 10), canvas->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        const float zoomBefore = canvas->view()->zoom();
        QCoreApplication::sendEvent(canvas, &zoom);
        QVERIFY(canvas->view()->zoom() != zoomBefore);
        gate.open();
        QVERIFY(QTest::qWaitFor([canvas] { return !canvas->isLoading(); }, TimeoutMs));
        early.settle();
        QVERIFY(canvas->historyMark() > 0);
        // Shown as the work that was painted after its whole open.
        {
            // The wheel changed the zoom, while `expected` was grabbed in the view its canvas
            // opened with; without the fit the frames could not match.
            const ContextUseGuard context(canvas);
            canvas->fitView(CanvasView::FitWithMargin);
        }
        const Painted painted = paintedOf(early);
        // Saved before the comparisons, as a failing one returns from the test and the picture is
        // then wanted most.
        painted.frame.save(TestEnvironment::artifactPath("painted-while-opening.png"));
        QCOMPARE(painted.layers.size(), expected.layers.size());
        for (int i = 0; i < LayerCount; ++i)
            QVERIFY2(painted.layers[i] == expected.layers[i], qPrintable(QString("layer %1").arg(i)));
        QCOMPARE(painted.frame, expected.frame);
    }

    /// A stroke on a layer clipped to one that is not in yet waits, as the whole work does.
    void clippedLayerWaitsForItsBase()
    {
        const QTemporaryDir folder;
        const QString document = folder.filePath("work.qyx");
        std::string topId;
        {
            ShownCanvas canvas(CanvasSize);
            canvas->addLayer(canvas->userCommand(0));
            Layer *top = canvas->layerList(0).back();
            canvas->setLayerClipMask(canvas->userCommand(0), top, true);
            canvas->setActiveLayer(0, top);
            QVERIFY(canvas->saveToFile(document, "key"));
            topId = top->id();
        }
        std::unique_ptr<DraftFolder> draft = unpack(document, folder.filePath("early"));
        ReadGate gate({draft->layerFilePath(topId)});
        bool ready = false;
        CoreFunctionWidget *canvas = showOpening(std::move(draft), ready);
        const auto release = qScopeGuard([&] {
            gate.open();
            delete canvas;
        });
        CanvasDriver early(canvas);
        // The top layer's file is in, which the reader reports with a queued call.
        QTest::qWait(0);
        early.settle();
        // Must leave no history while the base is missing. The same stroke does after loading, so
        // the missing base was what stopped it.
        early.mouseStroke(Stroke);
        QVERIFY(!ready);
        QCOMPARE(canvas->historyMark(), 0);
        gate.open();
        QVERIFY(QTest::qWaitFor([canvas] { return !canvas->isLoading(); }, TimeoutMs));
        early.mouseStroke(Stroke);
        QVERIFY(canvas->historyMark() > 0);
    }
};

MORVATELLE_TEST_MAIN(OpenPaintingTest)
#include "tst_openpainting.moc"
