/*
 * Checks that a chosen tool, and the settings in its option bar, arrive at the engine. The
 * registry Tools passes the choice to the work that its source function names; the tests then draw
 * and read the kind of action recorded, or watch a signal. Tests of the registry make a Tools of
 * their own, while the strip and the bars work with the shared appTools() and appEngineRuntime().
 * init() therefore clears the shared source before each test, and the tests that build the strip
 * choose the shared tool first.
 */
#include "app/Startup.h"
#include "engine/EngineBrush.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/ActionPacking.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/storage/AutoSaveManager.h"
#include "services/Shortcuts.h"
#include "tests/support/FreshBrushLibrary.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestMain.h"
#include "widgets/RadioGroup.h"
#include "widgets/SwitchButton.h"
#include "widgets/ToolShortcuts.h"
#include "widgets/ToolStrip.h"
#include "widgets/Toolbar.h"
#include "widgets/ToolbarBucket.h"
#include "widgets/ToolbarChoices.h"
#include "widgets/ToolbarLeafPen.h"
#include "widgets/ToolbarPen.h"
#include "widgets/Tools.h"
#include "widgets/UI.h"
#include "widgets/UISliderItem.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

namespace {

/// A work on the screen that the registry reaches as the current one.
class ToolWork : public ShownWork
{
public:
    explicit ToolWork(Tools &tools)
    {
        tools.setCurrentWorkSource([work = work()] { return work; });
    }

    // Entries in the journal of history member 0; a test compares the count before and after to
    // show that nothing was recorded.
    int recordedSteps() const { return int(canvas()->history()->memberHistory(0).journal.size()); }

    /// The kind of line that a drag leaves.
    DrawLine::LineType drag(const QPolygonF &points = QPolygonF()
                                                      << QPointF(50, 50) << QPointF(100, 120) << QPointF(200, 150))
    {
        penStroke(points);
        // Reads the last recorded action, so this is meant for tools that paint. A tool that
        // records nothing leaves an older action here, or none.
        return unpackMessage<DrawLine>(lastAction()).value().linetype();
    }
};

QList<int> switchesOf(const QSignalSpy &spy)
{
    QList<int> tools;
    for (const QVariantList &arguments : spy)
        tools << arguments.at(0).value<Tool::ToolId>();
    return tools;
}

} // namespace

class TestTools : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;
    // The questions put by the work, in order. init() does not empty the list, so a test clears it
    // before the step that should ask.
    QStringList m_questions;

private slots:
    void initTestCase()
    {
        startEngine(1);
        // The work's questions are answered at once, as the user would answer them.
        EngineWork::setQuestionPresenter([this](const QString &text, const QString &, bool) {
            m_questions << text;
            return true;
        });
    }

    void init()
    {
        useFreshDataFolder(m_folder);
        CanvasDriver::resetTools();
        appTools()->setCurrentWorkSource({});
    }

    void switchesOnlyToAnotherTool()
    {
        Tools tools;
        QSignalSpy switched(&tools, &Tools::switched);
        QCOMPARE(tools.currentTool(), Tool::NoTool);
        QVERIFY(tools.switchTool(Tool::Pen));
        QVERIFY(!tools.switchTool(Tool::Pen));
        QVERIFY(tools.switchTool(Tool::Eraser));
        QVERIFY(!tools.switchTool(Tool::Eraser));
        // 13 is a tool, as the list below shows, but its neighbours 12 and 14 are not, and neither
        // are 0, -1 and 250.
        for (const int noTool : {0, 12, 14, -1, 250})
            QVERIFY2(!tools.switchTool(noTool), qPrintable(QString::number(noTool)));
        // Accepted, as there is no work here that could refuse it;
        // aRefusedToolLeavesTheCurrentOne() has one with an empty layer.
        QVERIFY(tools.switchTool(Tool::FreeTransform));
        QCOMPARE(switchesOf(switched), (QList<int>{2, 6, 13}));
        QCOMPARE(tools.currentTool(), Tool::FreeTransform);
    }

    void aNewWorkStartsWithThePen()
    {
        Tools tools;
        ToolWork work(tools);
        QVERIFY(tools.switchTool(Tool::Shape));
        QSignalSpy switched(&tools, &Tools::switched);

        // Another tab becoming current keeps the tool and takes it up.
        tools.onCurrentWorkChanged(false);
        QCOMPARE(tools.currentTool(), Tool::Shape);
        QVERIFY(switched.isEmpty());
        QCOMPARE(work.drag(), DrawLine::RECTANGLE);

        tools.onCurrentWorkChanged(true);
        QCOMPARE(switchesOf(switched), QList<int>{Tool::Pen});
        QCOMPARE(work.drag(), DrawLine::NORMAL);
        // The pen is already in use, so a second new work brings no second signal.
        tools.onCurrentWorkChanged(true);
        QCOMPARE(switched.size(), 1);
    }

    void paintingToolsReachTheWork_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("lineType");
        QTest::newRow("pen") << int(Tool::Pen) << 0 << int(DrawLine::NORMAL);
        // Pen and eraser leave the same kind of line; after the shape tool used first, NORMAL
        // shows that the shape tool was replaced.
        QTest::newRow("eraser") << int(Tool::Eraser) << 0 << int(DrawLine::NORMAL);
        QTest::newRow("leaf pen") << int(Tool::LeafPen) << 0 << int(DrawLine::SALIXLEAF);
        QTest::newRow("rectangle") << int(Tool::Shape) << int(Tool::Rectangle) << int(DrawLine::RECTANGLE);
        QTest::newRow("line") << int(Tool::Shape) << int(Tool::Line) << int(DrawLine::LINE);
        QTest::newRow("ellipse") << int(Tool::Shape) << int(Tool::Ellipse) << int(DrawLine::ELLIPSE);
    }

    void paintingToolsReachTheWork()
    {
        QFETCH(int, tool);
        QFETCH(int, shape);
        QFETCH(int, lineType);
        Tools tools;
        ToolWork work(tools);
        // Start from a tool that paints something else, so that a tool that never reached the canvas shows.
        QVERIFY(tools.switchTool(tool == Tool::Shape ? Tool::Pen : Tool::Shape));
        // For a shape row the pen is current at this point, so the kind has to be kept until the
        // shape tool is taken up.
        tools.setShapeKind(Tool::ShapeKind(shape));
        QVERIFY(tools.switchTool(tool));
        QCOMPARE(int(work.drag()), lineType);
    }

    void theShapeKindChangesTheCurrentShape()
    {
        Tools tools;
        ToolWork work(tools);
        QVERIFY(tools.switchTool(Tool::Shape));
        // The tool is in use already and switching to it again would be refused, so the setter
        // itself must pass the new kind to the work.
        tools.setShapeKind(Tool::Ellipse);
        QCOMPARE(work.drag(), DrawLine::ELLIPSE);
        tools.setShapeKind(Tool::Line);
        QCOMPARE(work.drag(), DrawLine::LINE);
    }

    void viewToolsReachTheWork()
    {
        Tools tools;
        ToolWork work(tools);
        const int steps = work.recordedSteps();

        QSignalSpy picked(appEngineRuntime(), &EngineRuntime::pickNewColor);
        QVERIFY(tools.switchTool(Tool::ColorPick));
        work.mouseStroke(QPolygonF() << QPointF(280, 20));
        // The untouched canvas is opaque white; as an int 0xFFFFFFFF is -1, the form in which the
        // signal carries it. value(0) gives an empty list if no signal came, so the comparison
        // fails without reading past the end.
        QCOMPARE(picked.value(0), QVariantList{int(0xFFFFFFFF)});

        QSignalSpy zoomed(work.work(), &EngineWork::canvasZoomed);
        for (const bool zoomIn : {true, false}) {
            // Back to a zoom of 1 for each pass; the signals up to here are dropped so that last()
            // belongs to the click.
            work.work()->setZoom(1);
            zoomed.clear();
            tools.setMagnifierZoomIn(zoomIn);
            // The result is not checked, because in the second pass the magnifier is already in
            // use and the call returns false. The direction set above must then reach the canvas
            // by itself.
            tools.switchTool(Tool::Magnifier);
            work.mouseStroke(QPolygonF() << QPointF(50, 50));
            QVERIFY(!zoomed.isEmpty());
            QCOMPARE(zoomed.last()[0].toInt() > 100, zoomIn);
        }

        QSignalSpy rotated(work.work(), &EngineWork::canvasRotated);
        QVERIFY(tools.switchTool(Tool::RotateCanvas));
        work.mouseStroke(QPolygonF() << QPointF(250, 100) << QPointF(200, 160) << QPointF(150, 180));
        QVERIFY(!rotated.isEmpty());

        // The text tool leaves the canvas without a painting tool.
        QVERIFY(tools.switchTool(Tool::Text));
        work.penStroke(QPolygonF() << QPointF(50, 50) << QPointF(100, 120));
        // Picking, zooming, rotating and the pen stroke under the text tool have together added no
        // step.
        QCOMPARE(work.recordedSteps(), steps);
    }

    void aRefusedToolLeavesTheCurrentOne()
    {
        Tools tools;
        ToolWork work(tools);
        QVERIFY(tools.switchTool(Tool::LeafPen));
        QSignalSpy switched(&tools, &Tools::switched);
        // The empty layer has nothing to transform.
        m_questions.clear();
        QVERIFY(!tools.switchTool(Tool::FreeTransform));
        QCOMPARE(m_questions, QStringList{"没有可变换的图像"});
        QVERIFY(switched.isEmpty());
        QCOMPARE(tools.currentTool(), Tool::LeafPen);
        // The work still paints with the leaf pen, so the refusal left the canvas alone as well as
        // the registry.
        QCOMPARE(work.drag(), DrawLine::SALIXLEAF);
    }

    void aWorkThatCannotTakeTheToolGetsThePen()
    {
        Tools tools;
        // Taken before any work exists. The work that comes next has an empty layer and refuses
        // the tool, and the registry falls back to the pen instead of keeping a tool the canvas
        // lacks.
        QVERIFY(tools.switchTool(Tool::FreeTransform));
        ToolWork work(tools);
        QSignalSpy switched(&tools, &Tools::switched);
        tools.onCurrentWorkChanged(false);
        QCOMPARE(switchesOf(switched), QList<int>{Tool::Pen});
        QCOMPARE(work.drag(), DrawLine::NORMAL);
    }

    void theStripPicksAndFollowsTheTool()
    {
        // Chosen before the strip is built, which has to show the pen as checked from the start
        // without any switch.
        appTools()->switchTool(Tool::Pen);
        ToolStrip strip;
        QCOMPARE(strip.button(Tool::Pen)->toolTip(), "画笔 (B)");
        QCOMPARE(strip.button(Tool::ColorPick)->toolTip(), "吸管工具 (Alt)");
        QCOMPARE(strip.button(Tool::Magnifier)->toolTip(), "放大镜 (Z)");
        QVERIFY(!strip.button(Tool::FreeTransform));
        // A new key shows at once; the other tools keep theirs.
        QVERIFY(appShortcuts()->setKeys(ShortcutsId::ToolBrush, Qt::Key_Alt, Qt::Key_P, 0, 0));
        QCOMPARE(strip.button(Tool::Pen)->toolTip(), "画笔 (Alt+P)");
        QCOMPARE(strip.button(Tool::Eraser)->toolTip(), "橡皮 (E)");
        // A default Shortcuts brings back the default keys, also for later tests, since
        // appShortcuts() is shared.
        appShortcuts()->assign(Shortcuts());
        QCOMPARE(strip.button(Tool::Pen)->toolTip(), "画笔 (B)");
        QVERIFY(strip.button(Tool::Pen)->isChecked());

        strip.button(Tool::Bucket)->click();
        QCOMPARE(appTools()->currentTool(), Tool::Bucket);
        QVERIFY(strip.button(Tool::Bucket)->isChecked() && !strip.button(Tool::Pen)->isChecked());

        appTools()->switchTool(Tool::FreeTransform);
        // Free transform has no button, so no tool of the strip may stay checked.
        for (const Tool::ToolId tool : Tool::stripTools())
            QVERIFY(!strip.button(tool)->isChecked());

        ToolbarStack bars;
        QCOMPARE(bars.currentToolbar(), nullptr);
        appTools()->switchTool(Tool::Eraser);
        QCOMPARE(bars.currentToolbar(), bars.eraserBar());
        appTools()->switchTool(Tool::Pan);
        QCOMPARE(bars.currentToolbar(), nullptr);
        appTools()->switchTool(Tool::Text);
        QCOMPARE(bars.currentToolbar(), bars.toolbar(Tool::Text));
        appTools()->switchTool(Tool::Shape);
        QCOMPARE(bars.currentToolbar()->tool(), Tool::Shape);
    }

    void penBarSetsTheBrush()
    {
        FreshBrushLibrary library;
        EngineBrush *pen = library.pen(DefaultPenBrushId);
        QVERIFY(pen);
        pen->loadParams();
        ToolbarPen bar(Tool::Pen);
        // The sliders exist only while a brush is set; setBrush(nullptr) at the end takes them
        // away again.
        QVERIFY(!bar.sizeSlider() && !bar.opacitySlider());
        bar.setBrush(pen);
        QCOMPARE(bar.sizeSlider()->editor()->value(), qRound(pen->brush()->width()));
        QCOMPARE(bar.sizeSlider()->editor()->maximum(), qRound(pen->brush()->maxwidth()));

        bar.sizeSlider()->editor()->setValue(37);
        QCOMPARE(pen->brush()->width(), 37.0f);
        // The box counts in percent: 45 becomes an alpha of 0.45.
        bar.opacitySlider()->editor()->setValue(45);
        QCOMPARE(pen->brush()->alpha(), 0.45f);

        // A change made elsewhere shows.
        pen->setF("width", 12);
        QCOMPARE(bar.sizeSlider()->editor()->value(), 12);

        // Another brush takes the sliders over; the first one is left alone.
        EngineBrush *other = library.runtime().addPen("other", library.runtime().penBoxes().front().id, pen);
        QVERIFY(other);
        other->loadParams();
        bar.setBrush(other);
        bar.sizeSlider()->editor()->setValue(20);
        // 20 goes to the new brush, while the first keeps the 12 it was given above; a leftover
        // connection would change both.
        QCOMPARE(other->brush()->width(), 20.0f);
        QCOMPARE(pen->brush()->width(), 12.0f);
        bar.setBrush(nullptr);
        QVERIFY(!bar.sizeSlider());
    }

    void stabilizerLevelReachesStrokes()
    {
        ToolbarPen bar(Tool::Pen);
        // Both bars edit one level, so a value set in either acts on the strokes of the pen.
        ToolbarPen eraserBar(Tool::Eraser);
        Tools tools;
        ToolWork work(tools);
        QVERIFY(tools.switchTool(Tool::Pen));
        QPolygonF zigzag;
        // x runs from 20 to 254 in steps of 6 and y jumps between 88 and 112, corners sharp enough
        // for smoothing to move points.
        for (int i = 0; i < 40; ++i)
            zigzag << QPointF(20 + i * 6, 100 + (i % 2 ? 12 : -12));
        const auto pointsOf = [&] {
            work.penStroke(zigzag);
            QList<QPointF> points;
            // Kept in a variable, as points() refers into the message and the message has to
            // outlive the loop.
            const DrawLine line = unpackMessage<DrawLine>(work.lastAction()).value();
            for (const DrawPoint &point : line.points())
                points << QPointF(point.x(), point.y());
            return points;
        };
        // Taken at the level the bars start with. The last comparison goes back to 0 and so also
        // requires that the start level gives the same stroke as 0.
        const QList<QPointF> raw = pointsOf();
        bar.stabilizerSlider()->editor()->setValue(15);
        QCOMPARE(eraserBar.stabilizerSlider()->editor()->value(), 15);
        QVERIFY(pointsOf() != raw);
        eraserBar.stabilizerSlider()->editor()->setValue(0);
        QCOMPARE(pointsOf(), raw);
    }

    void bucketBarReachesTheFill()
    {
        ToolbarBucket bar;
        Tools tools;
        ToolWork work(tools);
        QVERIFY(tools.switchTool(Tool::Bucket));
        QCOMPARE(bar.opacitySlider()->editor()->value(), 100);
        bar.opacitySlider()->editor()->setValue(40);
        QCOMPARE(appEngineRuntime()->bucketOpacity(), 0.4);
        QTest::mouseClick(bar.allLayersSwitch(), Qt::LeftButton);

        work.bucketFill({150, 100});
        PaintPotAction fill = unpackMessage<PaintPotAction>(work.lastAction()).value();
        QVERIFY(fill.sampleforall());
        // The alpha is the top byte: 0.4 * 255 = 102. The unsigned type keeps the shift from
        // dragging a sign bit along.
        QCOMPARE(quint32(fill.newcolor()) >> 24, quint32(qRound(0.4 * 255)));

        // A second click turns the switch off again, so the next fill must lose the flag.
        QTest::mouseClick(bar.allLayersSwitch(), Qt::LeftButton);
        work.bucketFill({150, 100});
        QVERIFY(!unpackMessage<PaintPotAction>(work.lastAction()).value().sampleforall());
    }

    void leafPenBarReachesTheWork()
    {
        Tools tools;
        ToolWork work(tools);
        // The bar is given no registry and goes by the shared one, so the work is registered in
        // both. The lambda refers to a local variable, which is why the source is cleared at the
        // end.
        appTools()->setCurrentWorkSource([&work] { return work.work(); });
        ToolbarLeafPen bar;
        QCOMPARE(bar.modes()->current(), 0);
        bar.modes()->button(1)->click();
        QVERIFY(work.work()->isLeafPenSubtract());
        bar.modes()->button(0)->click();
        QVERIFY(!work.work()->isLeafPenSubtract());
        bar.opacitySlider()->editor()->setValue(30);
        QCOMPARE(appEngineRuntime()->leafPenOpacity(), 0.3);
        appTools()->setCurrentWorkSource({});
    }

    void choiceBarsReachTheRegistry()
    {
        ToolbarShape shape;
        shape.kinds()->button(Tool::Ellipse)->click();
        QCOMPARE(appTools()->shapeKind(), Tool::Ellipse);
        // The other way round: a change in the registry must show in the bar.
        appTools()->setShapeKind(Tool::Line);
        QCOMPARE(shape.kinds()->current(), int(Tool::Line));

        ToolbarMagnifier magnifier;
        magnifier.directions()->button(1)->click();
        QVERIFY(!appTools()->magnifierZoomsIn());
        magnifier.directions()->button(0)->click();
        QVERIFY(appTools()->magnifierZoomsIn());

        ToolbarRotate rotate;
        QTest::mouseClick(rotate.snapSwitch(), Qt::LeftButton);
        QVERIFY(appTools()->rotationSnaps());
        // The tool stays RotateCanvas; the switch only changes which engine tool stands for it.
        QCOMPARE(appTools()->engineTool(Tool::RotateCanvas), int(EngineWork::SnapRotateTool));
        QTest::mouseClick(rotate.snapSwitch(), Qt::LeftButton);
        QCOMPARE(appTools()->engineTool(Tool::RotateCanvas), int(EngineWork::RotateTool));
    }

    void stripWithPenBarScreenshot()
    {
        FreshBrushLibrary library;
        EngineBrush *pen = library.pen(DefaultPenBrushId);
        pen->loadParams();
        appTools()->switchTool(Tool::Pen);
        appUI();

        // Declared after the library, so it is destroyed first, along with the sliders bound to
        // the library's pen. Adding strip and bars to its layout makes them its children, so they
        // need no delete.
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *strip = new ToolStrip;
        auto *bars = new ToolbarStack;
        bars->penBar()->setBrush(pen);
        layout->addWidget(strip, 0, Qt::AlignTop);
        layout->addWidget(bars, 1, Qt::AlignTop);
        window.resize(720, 460);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bars->currentToolbar(), bars->penBar());
        QVERIFY(!strip->button(Tool::Pen)->icon().pixmap(24, 24).isNull());
        QVERIFY(window.grab().save(TestEnvironment::artifactPath("tools.png")));
    }
};

MORVATELLE_TEST_MAIN(TestTools)
#include "tst_tools.moc"
