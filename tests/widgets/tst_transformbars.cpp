/*
 * Drives the option bars by clicking their buttons, then checks what the work, its layers and its
 * undo list hold. Each case sets up a BarWork, which registers itself as the tool registry's
 * current work, and a ToolbarStack, whose current toolbar has to follow both the tool and the
 * running transform. A transform begins with startTransform(), a tool switch or a placed picture,
 * is changed through its bar, and ends with confirm or cancel. The registry and the question
 * presenter are shared by all cases, so init() brings back the pen, an empty work source and the
 * answer yes before each one.
 */
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/DeformationController.h"
#include "engine/render/Layer.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/util/ImageUtils.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"
#include "tests/support/ToastSpy.h"
#include "widgets/RadioGroup.h"
#include "widgets/ToolStrip.h"
#include "widgets/ToolbarPen.h"
#include "widgets/ToolbarSelection.h"
#include "widgets/ToolbarTransform.h"
#include "widgets/Tools.h"
#include "widgets/UI.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

/// A work on the screen that the tool registry, and so every option bar, reaches as the current one.
class BarWork : public ShownWork
{
public:
    BarWork()
    {
        // The lambda keeps the pointer that work() returns now, not this object, so it holds only
        // while the fixture stays with the same work.
        appTools()->setCurrentWorkSource([work = work()] { return work; });
    }
    // The registry keeps the source beyond this object's life. Emptying it here, before the
    // ShownWork part is destroyed, stops the registry from handing out a work that is going away.
    ~BarWork() { appTools()->setCurrentWorkSource({}); }
    Q_DISABLE_COPY_MOVE(BarWork)

    int undoSteps() const { return int(canvas()->history()->memberHistory(0).undoList.size()); }

    // Puts the picture straight into the active layer instead of painting it with a tool. Cases
    // call this before they read undoSteps(), so their counts cover only what the transform adds.
    void writeLayer(const QImage &picture)
    {
        const ContextUseGuard context(canvas());
        Layer *layer = canvas()->activeLayer(0);
        writeImage(*layer->canvas(), picture);
        // The pixels were replaced without a stroke, so the whole canvas rect is marked as changed
        // and the layers are invalidated by hand.
        layer->setDirtyRect(layer->canvas()->rect(), true);
        canvas()->invalidateAllLayers();
    }
    // Without an argument this reads the active layer of member 0, the same one that writeLayer()
    // fills.
    QImage layerImage(Layer *layer = nullptr) const
    {
        const ContextUseGuard context(canvas());
        return premultipliedImage(*(layer ? layer : canvas()->activeLayer(0))->canvas());
    }
    /// Picks the selection tool and paints a square selection with it.
    void selectSquare()
    {
        // The tool has to be switched first, since the stroke goes to whichever tool is current. A
        // failed check leaves only this helper; the calling case runs on.
        QVERIFY(appTools()->switchTool(Tool::Selection));
        penStroke(QPolygonF({QPointF(100, 50), QPointF(200, 50), QPointF(200, 150), QPointF(100, 150)}));
    }
};

/// How the cases below start a transform.
enum class Start { Copy, Cut, FreeTransform };

// Leaves a transform running. Copy and cut take the selected square as their shape, while the free
// transform starts without a selection. A failed check returns from this helper only, so the
// caller still goes on to its own checks.
void startTransform(BarWork &work, ToolbarStack &bars, Start start)
{
    if (start == Start::FreeTransform) {
        QVERIFY(appTools()->switchTool(Tool::FreeTransform));
        return;
    }
    work.selectSquare();
    // The selection bar is current only once selectSquare() has switched the tool, so the cast has
    // to come after it.
    auto *bar = qobject_cast<ToolbarSelection *>(bars.currentToolbar());
    QVERIFY(bar);
    (start == Start::Copy ? bar->copyButton() : bar->cutButton())->click();
}

void addStartRows()
{
    QTest::addColumn<Start>("start");
    QTest::newRow("copy") << Start::Copy;
    QTest::newRow("cut") << Start::Cut;
    QTest::newRow("free transform") << Start::FreeTransform;
}

} // namespace

// The macro specialises a Qt template from the global namespace, so it stands after the anonymous
// namespace is closed and not beside the enum.
Q_DECLARE_METATYPE(Start)

class TestTransformBars : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;
    // The presenter that was installed before this test, kept so that cleanupTestCase() can put it
    // back.
    EngineWork::QuestionPresenter m_presenter;
    // The reply to every question the engine asks: true agrees, false turns it down. It is read
    // when a question comes, so a case can change it halfway.
    bool m_answer = true;

private slots:
    void initTestCase()
    {
        startEngine(1);
        m_presenter =
            EngineWork::setQuestionPresenter([this](const QString &, const QString &, bool) { return m_answer; });
    }

    // The installed lambda refers to this object, so it is replaced before the object goes.
    void cleanupTestCase() { EngineWork::setQuestionPresenter(m_presenter); }

    // Runs before each case and each data row. Cases rely on it: the pen is the tool that a
    // finished free transform returns to, unless the case picks another one.
    void init()
    {
        useFreshDataFolder(m_folder);
        CanvasDriver::resetTools();
        m_answer = true;
        appTools()->setCurrentWorkSource({});
        // Without a work nothing is asked; the tests' own switches then reach their works.
        appTools()->switchTool(Tool::Pen);
    }

    void theSelectionToolShowsItsBar()
    {
        BarWork work;
        ToolbarStack bars;
        // The stack shows the bar of the tool that was already current when it was built; no
        // switch is needed first.
        QCOMPARE(bars.currentToolbar(), bars.penBar());
        QVERIFY(appTools()->switchTool(Tool::Selection));
        QCOMPARE(bars.currentToolbar(), bars.toolbar(Tool::Selection));
        QVERIFY(qobject_cast<ToolbarSelection *>(bars.currentToolbar()));
        QVERIFY(work->memberStroke(0)->selectionPainting);
        // The free transform's bar waits for a transform.
        QVERIFY(appTools()->switchTool(Tool::Pan));
        // Null is a regular result: it means that no bar belongs to the present state.
        QCOMPARE(bars.currentToolbar(), nullptr);
    }

    void theClearButtonStartsTheSelectionAfresh()
    {
        BarWork work;
        work.writeLayer(noisePicture(300, 200));
        ToolbarStack bars;
        work.selectSquare();
        QCOMPARE(work->pendingOperation(), PendingOperation::PaintedSelection);
        auto *bar = qobject_cast<ToolbarSelection *>(bars.currentToolbar());
        QVERIFY(bar);
        bar->clearButton()->click();
        QVERIFY(work->history()->selectionUndo().empty());
        // Clearing empties the selection but does not end it, so an operation is still pending and
        // the selection bar stays.
        QCOMPARE(work->pendingOperation(), PendingOperation::EmptySelection);
        QCOMPARE(bars.currentToolbar(), bar);
        // Nothing is left to lose, so the next tool asks nothing.
        m_answer = false;
        // With the answer set to no, a question would make this switch fail, so its success shows
        // that none was asked.
        QVERIFY(appTools()->switchTool(Tool::Pen));
        QCOMPARE(bars.currentToolbar(), bars.penBar());
    }

    void aTransformShowsItsBarUntilItIsConfirmed_data() { addStartRows(); }

    void aTransformShowsItsBarUntilItIsConfirmed()
    {
        QFETCH(Start, start);
        BarWork work;
        const QImage content = noisePicture(300, 200);
        work.writeLayer(content);
        ToolbarStack bars;
        // Read before the selection is painted. The stroke, the copy or cut, the flip and the
        // confirmation must therefore add one undo step between them, not one each.
        const int steps = work.undoSteps();
        startTransform(work, bars, start);
        QVERIFY(work->transformRuns());
        QCOMPARE(bars.currentToolbar(), bars.transformBar());
        // This tells the bar apart from placePictureBar(), which answers true.
        QVERIFY(!bars.transformBar()->placesPicture());
        QCOMPARE(bars.transformBar()->kinds()->current(), 0);
        QCOMPARE(bars.transformBar()->targets()->current(), 0);

        // A copy confirmed in its own place could leave the same pixels, so the flip gives the
        // comparison below a difference to find.
        bars.transformBar()->flipHorizontalButton()->click();
        bars.transformBar()->confirmButton()->click();
        work.settle();
        QVERIFY(!work->transformRuns());
        QCOMPARE(work.undoSteps(), steps + 1);
        QVERIFY(largestDifference(work.layerImage(), content) > 0);
        // A selection's copy or cut goes on with the selection; a moved layer leaves no veil over the work.
        QCOMPARE(work->memberStroke(0)->selectionPainting, start != Start::FreeTransform);
        // The free transform hands back the tool that was current before it, here the pen from
        // init(). Copy and cut never left the selection tool.
        if (start == Start::FreeTransform)
            QCOMPARE(bars.currentToolbar(), bars.penBar());
        else
            QCOMPARE(bars.currentToolbar(), bars.toolbar(Tool::Selection));
    }

    void aCancelledTransformLeavesTheLayerAsItWas_data() { addStartRows(); }

    void aCancelledTransformLeavesTheLayerAsItWas()
    {
        QFETCH(Start, start);
        BarWork work;
        const QImage content = noisePicture(300, 200);
        work.writeLayer(content);
        ToolbarStack bars;
        const int steps = work.undoSteps();
        startTransform(work, bars, start);
        QCOMPARE(bars.currentToolbar(), bars.transformBar());
        bars.transformBar()->flipVerticalButton()->click();
        // With a flip and another kind both in effect, cancelling has real changes to drop; an
        // untouched transform would prove little.
        bars.transformBar()->kinds()->button(2)->click();
        bars.transformBar()->cancelButton()->click();
        work.settle();
        QVERIFY(!work->transformRuns());
        QCOMPARE(work.undoSteps(), steps);
        // For the cut row this also shows that the square taken out of the layer has come back.
        QCOMPARE(largestDifference(work.layerImage(), content), 0);
        QCOMPARE(int(work->layerList(0).size()), 1);
    }

    void theStripShowsTheToolThatIsBackAfterAFreeTransform_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("pen, confirmed") << int(Tool::Pen) << true;
        QTest::newRow("bucket, confirmed") << int(Tool::Bucket) << true;
        QTest::newRow("colour pick, cancelled") << int(Tool::ColorPick) << false;
        QTest::newRow("magnifier, confirmed") << int(Tool::Magnifier) << true;
    }

    void theStripShowsTheToolThatIsBackAfterAFreeTransform()
    {
        QFETCH(int, tool);
        QFETCH(bool, confirmed);
        appUI();
        BarWork work;
        work.writeLayer(noisePicture(300, 200));
        ToolStrip strip;
        ToolbarStack bars;
        // The pen is already current after init(), so the eraser goes first to make the next click
        // a real change in every row.
        strip.button(Tool::Eraser)->click();
        strip.button(Tool::ToolId(tool))->click();
        QVERIFY(strip.button(Tool::ToolId(tool))->isChecked());
        // Taken while the chosen tool is current, because the free transform may set a cursor of
        // its own.
        const QCursor toolCursor = work->cursor();
        // As the layer menu's 自由变换 and its key start it.
        QVERIFY(appTools()->switchTool(Tool::FreeTransform));
        QVERIFY(work->transformRuns());
        bars.transformBar()->flipHorizontalButton()->click();
        (confirmed ? bars.transformBar()->confirmButton() : bars.transformBar()->cancelButton())->click();
        work.settle();
        QVERIFY(!work->transformRuns());

        // The tool number in the name keeps the rows from overwriting each other's picture. The
        // result of the save is not checked, so a failure here does not fail the case.
        strip.grab().save(TestEnvironment::artifactPath(QString("strip-after-transform-%1.png").arg(tool)));
        QCOMPARE(appTools()->currentTool(), Tool::ToolId(tool));
        // Going through the whole strip also catches a second button left checked, not just a
        // missing one.
        for (const Tool::ToolId shown : Tool::stripTools())
            QCOMPARE(strip.button(shown)->isChecked(), shown == tool);
        QCOMPARE(bars.currentToolbar(), bars.toolbar(Tool::ToolId(tool)));
        // The canvas works with that tool again, its cursor included.
        QCOMPARE(work->cursor().shape(), toolCursor.shape());
        // Pixmap cursors all report the shape BitmapCursor, so the shape alone cannot tell two of
        // them apart. For a stock cursor both images are null and compare equal.
        QCOMPARE(work->cursor().pixmap().toImage(), toolCursor.pixmap().toImage());
        // Beyond the checked button, a stroke has to reach the pen again and be recorded as one
        // step.
        if (tool == Tool::Pen) {
            const int steps = work.undoSteps();
            work.penStroke(QPolygonF() << QPointF(20, 20) << QPointF(80, 40));
            QCOMPARE(work.undoSteps(), steps + 1);
        }
    }

    void theKindButtonsSwitchTheDeformation()
    {
        BarWork work;
        work.writeLayer(noisePicture(300, 200));
        ToolbarStack bars;
        QVERIFY(appTools()->switchTool(Tool::FreeTransform));
        ToolbarTransform *bar = bars.transformBar();
        QCOMPARE(bar->kinds()->count(), 4);
        QCOMPARE(work->deformationController()->params()->type(), int(DeformationController::Standard));
        // Standard comes last because the transform begins with it; clicked first, it would change
        // nothing.
        for (const int kind : {DeformationController::Free, DeformationController::Distortion,
                               DeformationController::Warp, DeformationController::Standard}) {
            // The enum value doubles as the button's index, so the order of the buttons must match
            // the enum.
            bar->kinds()->button(kind)->click();
            QCOMPARE(bar->kinds()->current(), kind);
            QCOMPARE(work->deformationController()->params()->type(), kind);
        }
        // Cancelling from a kind other than the standard one would expose a kind carried over into
        // the next transform.
        bar->kinds()->button(DeformationController::Warp)->click();
        bar->cancelButton()->click();

        // The next transform starts with the standard kind again, and shows it.
        QCOMPARE(appTools()->currentTool(), Tool::Pen);
        // Cancelling has already brought the pen back, so this is a real switch and starts a
        // second transform. The stack reuses its bar, which is why the old pointer still serves.
        QVERIFY(appTools()->switchTool(Tool::FreeTransform));
        QCOMPARE(work->deformationController()->params()->type(), int(DeformationController::Standard));
        QCOMPARE(bar->kinds()->current(), 0);
        bar->cancelButton()->click();
    }

    void theFlipAndResetButtonsMoveTheShape_data()
    {
        QTest::addColumn<bool>("horizontal");
        QTest::newRow("horizontal") << true;
        QTest::newRow("vertical") << false;
    }

    void theFlipAndResetButtonsMoveTheShape()
    {
        QFETCH(bool, horizontal);
        BarWork work;
        work.writeLayer(noisePicture(300, 200));
        ToolbarStack bars;
        startTransform(work, bars, Start::Copy);
        ToolbarTransform *bar = bars.transformBar();
        // Reads the controller's present points on each call and returns copies, so earlier
        // results stay comparable after the shape moves.
        const auto corners = [&work] {
            QList<QPointF> points;
            for (const DeformPoint &point : work->deformationController()->points())
                points << QPointF(point.x, point.y);
            return points;
        };
        const QList<QPointF> start = corners();
        QCOMPARE(start.size(), 4);
        (horizontal ? bar->flipHorizontalButton() : bar->flipVerticalButton())->click();
        const QList<QPointF> flipped = corners();
        // The corners swap across the axis and stay on the box.
        QCOMPARE(flipped[0], horizontal ? start[1] : start[3]);
        // The points run round the box, with 0 and 2 opposite each other. A horizontal flip trades
        // 0 with 1 and 2 with 3; a vertical one trades 0 with 3 and 1 with 2.
        QCOMPARE(flipped[2], horizontal ? start[3] : start[1]);
        bar->resetButton()->click();
        QCOMPARE(corners(), start);
        bar->cancelButton()->click();
    }

    void theNewLayerChoiceCommitsIntoANewLayer()
    {
        BarWork work;
        const QImage content = noisePicture(300, 200);
        work.writeLayer(content);
        ToolbarStack bars;
        startTransform(work, bars, Start::Copy);
        ToolbarTransform *bar = bars.transformBar();
        bar->targets()->button(1)->click();
        // The choice reaches the scene while the transform still runs, not only on confirmation.
        QVERIFY(work->scene()->previewOnTop);
        bar->confirmButton()->click();
        work.settle();

        const std::vector<Layer *> layers = work->layerList(0);
        QCOMPARE(int(layers.size()), 2);
        const QImage copy = work.layerImage(layers[1]);
        // The copied square spans x 100 to 200 and y 50 to 150. Its centre (150, 100) must match
        // the source, while (50, 100) lies to its left and must stay fully transparent.
        QCOMPARE(copy.pixel(150, 100), content.pixel(150, 100));
        QCOMPARE(copy.pixel(50, 100), 0u);
        QCOMPARE(largestDifference(work.layerImage(layers[0]), content), 0);
    }

    void aRefusedNewLayerPutsTheChoiceBack()
    {
        BarWork work;
        work.writeLayer(noisePicture(300, 200));
        // The work already has one layer, so a limit of 1 makes the next one fail.
        work->setLayerLimit(1);
        ToolbarStack bars;
        ToastSpy toasts;
        QVERIFY(appTools()->switchTool(Tool::FreeTransform));
        ToolbarTransform *bar = bars.transformBar();
        bar->targets()->button(1)->click();
        QCOMPARE(toasts.take(), QStringList{"不能再添加图层了"});
        QCOMPARE(bar->targets()->current(), 0);
        // The click itself may already have checked button 1, so the buttons are checked as well
        // as the group's value.
        QVERIFY(bar->targets()->button(0)->isChecked() && !bar->targets()->button(1)->isChecked());
        QVERIFY(!work->scene()->previewOnTop);
        bar->confirmButton()->click();
        QCOMPARE(int(work->layerList(0).size()), 1);
    }

    void aPlacedPictureHasABarOfItsOwn()
    {
        BarWork work;
        ToolbarStack bars;
        // A tool other than the pen from init() shows that the bar returns to the tool in use and
        // not to a default.
        QVERIFY(appTools()->switchTool(Tool::Bucket));
        const int steps = work.undoSteps();
        work.work()->placeImage(noisePicture(120, 80));
        QVERIFY(work->transformRuns());
        QCOMPARE(bars.currentToolbar(), bars.placePictureBar());
        QVERIFY(bars.placePictureBar()->placesPicture());
        // A tool switch that the user turns down keeps the picture and its bar.
        m_answer = false;
        QVERIFY(!appTools()->switchTool(Tool::Pan));
        QVERIFY(work->transformRuns());
        QCOMPARE(bars.currentToolbar(), bars.placePictureBar());

        // The answer is still no, so confirming must not depend on a question.
        bars.placePictureBar()->confirmButton()->click();
        work.settle();
        QVERIFY(!work->transformRuns());
        QCOMPARE(work.undoSteps(), steps + 1);
        // Nothing was written to this layer before, so any difference from a transparent image
        // comes from the placed picture.
        QImage blank(300, 200, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        QVERIFY(largestDifference(work.layerImage(), blank) > 0);
        // A placed picture does not lead into a selection.
        QVERIFY(!work->memberStroke(0)->selectionPainting);
        // Back to the bar of the tool that stayed current.
        QCOMPARE(bars.currentToolbar(), bars.toolbar(Tool::Bucket));
    }

    void theBarFollowsTheCurrentWork()
    {
        BarWork work;
        work.writeLayer(noisePicture(300, 200));
        ToolbarStack bars;
        QVERIFY(appTools()->switchTool(Tool::FreeTransform));
        QCOMPARE(bars.currentToolbar(), bars.transformBar());
        // Another work without a transform becomes current, then the first comes back.
        EngineWork *other = appEngineRuntime()->createWork("other", 100, 100, 300);
        appTools()->setCurrentWorkSource([other] { return other; });
        // The tool is unchanged, yet the bar goes: it depends on a transform running in the
        // current work.
        QCOMPARE(bars.currentToolbar(), nullptr);
        appTools()->setCurrentWorkSource([&work] { return work.work(); });
        QCOMPARE(bars.currentToolbar(), bars.transformBar());
        bars.transformBar()->cancelButton()->click();
        QCOMPARE(bars.currentToolbar(), bars.penBar());
        // The source returns the first work again by now, so the registry no longer reaches the
        // one being released.
        appEngineRuntime()->releaseWork(other);
    }

    void transformBarScreenshot()
    {
        appUI();
        BarWork work;
        work.writeLayer(noisePicture(300, 200));
        ToolbarStack bars;
        startTransform(work, bars, Start::Copy);
        bars.transformBar()->kinds()->button(DeformationController::Free)->click();
        QCOMPARE(bars.currentToolbar(), bars.transformBar());

        // Every control of the bar fits beside the others at the width of a small window.
        const int width = 1000;
        QVERIFY2(bars.transformBar()->sizeHint().width() <= width,
                 qPrintable(QString::number(bars.transformBar()->sizeHint().width())));
        bars.resize(width, Toolbar::Height);
        bars.show();
        // The button widths below are read only once the window is up and its layout has been
        // applied.
        QVERIFY(QTest::qWaitForWindowExposed(&bars));
        for (QPushButton *button : bars.transformBar()->findChildren<QPushButton *>()) {
            // A button may be narrower than its hint only when its maximum width holds it there;
            // the next check then makes sure that its text still fits.
            QVERIFY2(button->width() >= button->sizeHint().width() || button->width() == button->maximumWidth(),
                     qPrintable(button->text()));
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->width(),
                     qPrintable(button->text()));
        }

        work.drawFrame();
        const QImage canvas = work->grabFramebuffer();
        QImage shot(width, Toolbar::Height + canvas.height(), QImage::Format_RGB32);
        // A new QImage has undefined pixels, and the canvas need not cover the full width.
        shot.fill(QColor(0xCACACC));
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, bars.grab());
        // Centres the canvas below the bar: one 300 pixels wide starts at (1000 - 300) / 2 = 350.
        painter.drawImage((width - canvas.width()) / 2, Toolbar::Height, canvas);
        painter.end();
        QVERIFY(shot.save(TestEnvironment::artifactPath("transformbar.png")));
        bars.transformBar()->cancelButton()->click();
    }
};

MORVATELLE_TEST_MAIN(TestTransformBars)
#include "tst_transformbars.moc"
