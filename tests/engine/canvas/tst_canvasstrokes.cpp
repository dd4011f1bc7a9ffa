/*
 * Drives a shown canvas with synthetic mouse, pen and proximity events and checks the result in
 * three places: the newest recorded action, the pixels of the active layer and, for some tests,
 * the drawn frame. Strokes are read back as DrawLine records and bucket fills as PaintPotAction
 * records. Several tests then replay a record and demand identical pixels, so a record has to
 * carry whatever its painting depends on, random seed and brush included. The tests build their
 * own ShownCanvas, and the helpers act on its newest action, so a replay has to come before
 * another stroke is drawn.
 */
#include "engine/BrushPkgManager.h"
#include "engine/EngineRuntime.h"
#include "engine/canvas/StrokePainter.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/BrushRecord.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/FreshBrushLibrary.h"
#include "tests/support/Messages.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"

#include <QDir>
#include <QSignalSpy>
#include <QTabletEvent>

#include <array>
#include <cmath>
#include <optional>

namespace {

// Opaque colours in 0xAARRGGBB order. With full alpha, premultiplied layer pixels hold the same
// value, so one constant serves for layer and screen checks.
constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Blue = 0xFF0000FF;
const QPolygonF Across = QVector<QPointF>{{50, 100}, {100, 100}, {150, 100}, {250, 100}};
/// The parts of a 64 x 32 canvas that 10 pixel wide lines along x = 32 and y = 16 leave clear: top left, top right,
/// bottom left, bottom right.
constexpr std::array<QRect, 4> Quadrants{QRect(0, 0, 26, 10), QRect(38, 0, 26, 10), QRect(0, 22, 26, 10),
                                         QRect(38, 22, 26, 10)};

/// A shaky loop that crosses itself and leaves the canvas.
QPolygonF scribble(int count)
{
    // Built from the index alone, so equal counts give equal input. The i % 3 term adds the shake.
    // At i = 11 the y value is about 90 - 100 + 4 = -6, above the canvas, so 12 points are enough
    // to leave it.
    QPolygonF points;
    for (int i = 0; i < count; ++i)
        points << QPointF(150 + 120 * std::sin(i * 0.21) + i % 3, 90 + 100 * std::sin(i * 0.34 + 1) + 0.37 * i);
    return points;
}

DrawLine lastLine(const CanvasDriver &canvas)
{
    // If the newest action is not a line, an empty DrawLine comes back. Its lack of points then
    // fails the caller's comparison instead of dereferencing an empty optional.
    return unpackMessage<DrawLine>(canvas.lastAction()).value_or(DrawLine());
}

QList<float> pressuresOf(const DrawLine &line)
{
    QList<float> pressures;
    for (const DrawPoint &point : line.points())
        pressures << point.pressure();
    return pressures;
}

bool isBlank(const PixelBuffer &pixels)
{
    // Blank means that each byte is zero, that is fully transparent; opaque white does not count
    // as blank.
    return pixels.count('\0') == pixels.size();
}

/// Paints the newest line again from nothing but its record, in small steps, on a new layer.
PixelBuffer rebuildLastLine(CanvasDriver &canvas)
{
    // Line and brush are copied before the layer is added, so the replay does not depend on what
    // counts as the newest action afterwards. The line's penid has to be present in the draft's
    // brush data, because the lookup result is dereferenced unchecked.
    const DrawLine line = lastLine(canvas);
    const Brush brush = *brushOfEntry(*canvas->draftFolder()->autoBrushData(), line.penid());
    canvas->addLayer(canvas->userCommand(0));

    // The guard stays in scope until the return, so painting, committing and reading back all
    // happen under it.
    const ContextUseGuard context(canvas.canvas());
    StrokePainter painter(*canvas->memberStroke(0), line, brush);
    // The live stroke was painted in steps set by its input events, this one in steps of 70. Equal
    // pixels therefore also show that the step size does not influence the result.
    while (!painter.isComplete())
        painter.paintRest(70);
    // Committed with an unrecorded command, since the line being replayed is already in the
    // record.
    canvas->commitLine(canvas->userCommand(0).unrecorded(), painter);
    return canvas.layerPixels();
}

void sendProximity(QEvent::Type type)
{
    QTabletEvent event(type, {}, {}, QTabletEvent::Stylus, QTabletEvent::Pen, 0, 0, 0, 0, 0, 0, Qt::NoModifier, 1,
                       Qt::NoButton, Qt::NoButton);
    // Qt delivers proximity events to the application object rather than to a widget, hence qApp
    // as the receiver.
    QCoreApplication::sendEvent(qApp, &event);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name, which then runs once per row and reads its values with QFETCH.
class CanvasStrokesTest : public QObject
{
    Q_OBJECT

private slots:
    void mouseStrokeIsRecordedWithTaperedEnds()
    {
        ShownCanvas canvas;
        QSignalSpy changed(canvas->activeLayer(0), &Layer::layerContentChanged);
        // Draws a frame after each move, so that the stroke canvas can be inspected between
        // events.
        const auto moveTo = [&](QPointF position) {
            canvas.sendMouse(QEvent::MouseMove, position);
            canvas.drawFrame();
        };
        QTest::mousePress(canvas.canvas(), Qt::LeftButton, {}, {60, 70});
        moveTo({80.6, 70.4});
        // Press and one move leave the stroke canvas untouched; the second move is what makes the
        // first paint appear.
        QVERIFY(canvas->memberStroke(0)->strokeCanvas->dirtyRect().isEmpty());
        moveTo({100, 70});
        QVERIFY(!canvas->memberStroke(0)->strokeCanvas->dirtyRect().isEmpty());
        moveTo({120, 70});
        // Until the release the stroke exists only on its own stroke canvas. The layer receives it
        // in one go, which is why layerContentChanged is counted once below.
        QVERIFY(isBlank(canvas.layerPixels()));
        QTest::mouseRelease(canvas.canvas(), Qt::LeftButton, {}, {140, 70});

        const DrawLine line = lastLine(canvas);
        // Five events give five points: press, three moves, release. A mouse has no pressure, so
        // the values are made up: they rise from 20 over 50 to 100 and drop back to 20 at the
        // release.
        QCOMPARE(pressuresOf(line), QList<float>({20, 50, 100, 100, 20}));
        // Canvas coordinates start 50 pixels into the widget here, and mouse positions are whole
        // pixels: 80.6 becomes 81 and is recorded as 81 - 50 = 31, while 70.4 becomes 70 and is
        // recorded as 20.
        QCOMPARE(line.points(1).x(), 31.f);
        QCOMPARE(line.points(1).y(), 20.f);
        QCOMPARE(line.ver(), 6);
        QCOMPARE(line.layerid(), canvas->activeLayer(0)->id());
        QCOMPARE(line.penid(), brushKey(recordedBrush(canvas.brush())));
        QCOMPARE(canvas.layerPixel({90, 20}), 0xFF000000);
        QCOMPARE(canvas.layerPixel({90, 40}), 0u);
        QCOMPARE(changed.count(), 1);
    }

    void penKeepsItsPositionAndPressure()
    {
        ShownCanvas canvas;
        canvas.sendPen(QEvent::TabletPress, {60.75, 70.25}, 0.25);
        canvas.sendPen(QEvent::TabletMove, {80, 70}, 0);
        canvas.sendPen(QEvent::TabletMove, {90, 70}, 0.75);
        canvas.sendPen(QEvent::TabletRelease, {100.5, 70}, 0);

        const DrawLine line = lastLine(canvas);
        // Pen pressure is recorded as a percentage, 0.25 as 25, without the tapering given to a
        // mouse. A zero in the middle of the stroke is kept as well.
        QCOMPARE(pressuresOf(line), QList<float>({25, 0, 75, 0}));
        // Unlike a mouse position, a pen position keeps its fraction: 60.75 - 50 = 10.75.
        QCOMPARE(line.points(0).x(), 10.75f);
        QCOMPARE(line.points(3).x(), 50.5f);
    }

    void tapLeavesOneDab()
    {
        ShownCanvas canvas;
        canvas.mouseStroke(QPolygonF() << QPointF(30, 30));
        QCOMPARE(pressuresOf(lastLine(canvas)), QList<float>{20});
        QCOMPARE(canvas.layerPixel({30, 30}), 0xFF000000);

        // Press and release on one spot merge into a single point with the larger of the two
        // pressures: 0.25 and 0.5 give 50, as do 0.5 and 0. If both are zero, full pressure is
        // recorded, so that the tap still leaves a mark.
        for (const auto &[press, release, recorded] : {std::tuple{0.25, 0.5, 50.f}, {0.5, 0, 50.f}, {0, 0, 100.f}}) {
            canvas.sendPen(QEvent::TabletPress, {100, 100}, press);
            canvas.sendPen(QEvent::TabletRelease, {100, 100}, release);
            QCOMPARE(pressuresOf(lastLine(canvas)), QList<float>{recorded});
        }
    }

    void strokeRepeatsFromItsSeedAndItsRecord_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("stabilizer");
        QTest::addColumn<int>("points");
        QTest::newRow("tap") << 0 << 0 << 1;
        QTest::newRow("one move") << 0 << 0 << 2;
        QTest::newRow("freehand") << 0 << 0 << 40;
        // Stabiliser level 5 is tried with 3 and with 7 points, to cover strokes that end before
        // smoothing has enough neighbours to work with.
        QTest::newRow("too short to stabilise") << 0 << 5 << 3;
        QTest::newRow("window still growing") << 0 << 5 << 7;
        QTest::newRow("stabiliser 1") << 0 << 1 << 40;
        QTest::newRow("stabiliser 15") << 0 << 15 << 40;
        QTest::newRow("line") << 1 << 3 << 12;
        QTest::newRow("rectangle") << 2 << 0 << 12;
        QTest::newRow("ellipse") << 3 << 0 << 12;
        QTest::newRow("leaf pen") << 4 << 0 << 40;
        QTest::newRow("solid leaf pen") << 5 << 4 << 40;
    }

    void strokeRepeatsFromItsSeedAndItsRecord()
    {
        QFETCH(int, type);
        QFETCH(int, stabilizer);
        QFETCH(int, points);
        ShownCanvas canvas;
        canvas.brush() = jitteryBrush(14);
        canvas.brush().set_alpha(0.8f);
        canvas.setColor(0xFF2060C0);
        canvas->setBrushType(type);
        canvas->setStabilizerLevel(stabilizer);
        // Paints the same scribble on a layer of its own, so that earlier results do not show
        // through in the returned pixels. The generator is a local variable, so the canvas must
        // let go of its pointer before the lambda returns.
        const auto paintOnNewLayer = [&](quint32 seed) {
            QRandomGenerator seeds(seed);
            canvas->setSeedGenerator(&seeds);
            canvas->addLayer(canvas->userCommand(0));
            canvas.penStroke(scribble(points), 0.7);
            canvas->setSeedGenerator(nullptr);
            return canvas.layerPixels();
        };

        const PixelBuffer first = paintOnNewLayer(7);
        QVERIFY(!isBlank(first));
        QCOMPARE(lastLine(canvas).linetype(), type);
        // Has to follow the first stroke directly, because the helper replays whichever line is
        // newest.
        QVERIFY(rebuildLastLine(canvas) == first);
        QVERIFY(paintOnNewLayer(7) == first);
        // A different seed must change the jitter, except for leaf pens, for which no difference
        // is demanded.
        if (!isLeafPen(type))
            QVERIFY(paintOnNewLayer(8) != first);
    }

    void stabiliserEvensOutAShakyHand()
    {
        ShownCanvas canvas;
        QPolygonF zigzag;
        // The input jumps between y = 96 and y = 104, 4 pixels to either side of the line y = 100.
        for (int i = 0; i < 60; ++i)
            zigzag << QPointF(20 + 4 * i, i % 2 ? 104 : 96);
        canvas->setStabilizerLevel(15);
        canvas.penStroke(zigzag);
        const DrawLine line = lastLine(canvas);
        // The recorded points are already the smoothed ones. Just the middle third is held to 1.5
        // pixels, well away from both ends of the stroke.
        for (int i = 20; i < 40; ++i)
            QVERIFY(std::abs(line.points(i).y() - 100) < 1.5);
    }

    void paintsUnderThePointerInAnyView()
    {
        ShownCanvas canvas;
        // Zoom, rotation and mirroring are combined, so a mistake in the order of the transforms
        // would move the stroke away from the pointer.
        canvas->setZoom(1.7f);
        canvas->setRotation(33);
        canvas->setViewMirrored(true);
        canvas.setColor(Red);
        canvas.penStroke(Across);
        QCOMPARE(canvas.layerPixel({120, 100}), Red);
        // The frame is read where the view places the same canvas point. The second point lies 20
        // pixels beside the line, far outside its 10 pixel width, and shows the white background.
        QCOMPARE(canvas->grabFramebuffer().pixel(canvas.toWidget({120, 100}).toPoint()), Red);
        QCOMPARE(canvas->grabFramebuffer().pixel(canvas.toWidget({120, 120}).toPoint()), 0xFFFFFFFF);
    }

    void lockedOrHiddenLayerRefusesToBePainted_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("toast");
        QTest::newRow("locked") << true << false << "不能绘画，因为当前图层已锁定";
        QTest::newRow("hidden") << false << true << "不能绘画，因为当前图层已隐藏";
        // When both reasons apply, the lock is the one reported.
        QTest::newRow("both") << true << true << "不能绘画，因为当前图层已锁定";
    }

    void lockedOrHiddenLayerRefusesToBePainted()
    {
        QFETCH(bool, locked);
        QFETCH(bool, hidden);
        QFETCH(QString, toast);
        ShownCanvas canvas;
        canvas->activeLayer(0)->setLocked(locked);
        canvas->activeLayer(0)->setVisible(!hidden);
        ToastSpy toasts;
        canvas.mouseStroke(Across);
        canvas.bucketFill({10, 10});
        // Stroke and fill are refused separately, each with its own toast, so the text is expected
        // twice.
        QCOMPARE(toasts.take(), QStringList({toast, toast}));
        QVERIFY(isBlank(canvas.layerPixels()));
        QVERIFY(!canvas->history()->canUndoFor(0));
    }

    void emptyGesturesRecordNothing()
    {
        ShownCanvas canvas;
        // Moved up to y = -30, the 10 pixel wide line stays wholly above the canvas.
        canvas.mouseStroke(Across.translated(0, -130));
        canvas->setBrushType(DrawLine::RECTANGLE);
        canvas.mouseStroke(QPolygonF() << QPointF(50, 50));
        canvas->setBrushType(DrawLine::PAINT_POT);
        // Dragged across 200 pixels the bucket does not pour, whereas the 3 pixel drag in
        // bucketRecordsItsRegionAndSeed still does.
        canvas.mouseStroke(Across);
        canvas.mouseStroke(QPolygonF() << QPointF(-10, 50));
        QVERIFY(!canvas->history()->canUndoFor(0));
        // A brush enters the draft's data with a recorded line, so gestures that leave nothing
        // must not add one either.
        QVERIFY(canvas->draftFolder()->autoBrushData()->brushinfos().empty());
        QVERIFY(isBlank(canvas.layerPixels()));
    }

    void onlyOnePressRunsAtATime()
    {
        ShownCanvas canvas;
        canvas.sendMouse(QEvent::MouseButtonPress, {100, 100});
        // While the left button is held, the right button and a complete pen stroke are ignored.
        // The left release then records a plain tap, with no points from the pen mixed in.
        canvas.sendMouse(QEvent::MouseButtonPress, {110, 100}, Qt::RightButton);
        canvas.sendMouse(QEvent::MouseButtonRelease, {110, 100}, Qt::RightButton);
        canvas.penStroke(Across);
        QVERIFY(!canvas->history()->canUndoFor(0));
        canvas.sendMouse(QEvent::MouseButtonRelease, {100, 100});
        QCOMPARE(pressuresOf(lastLine(canvas)), QList<float>{20});

        // With a pen in range, mouse input does not paint: the newest line is still the tap with
        // its one point. The pen is sent away again because qApp, which got the event, outlives
        // this canvas.
        sendProximity(QEvent::TabletEnterProximity);
        canvas.mouseStroke(Across);
        sendProximity(QEvent::TabletLeaveProximity);
        QCOMPARE(lastLine(canvas).points_size(), 1);
    }

    void strokeSurvivesWhatKeysDoMeanwhile_data()
    {
        QTest::addColumn<bool>("switchesTool");
        QTest::newRow("view mode") << false;
        QTest::newRow("another tool") << true;
    }

    void strokeSurvivesWhatKeysDoMeanwhile()
    {
        QFETCH(bool, switchesTool);
        ShownCanvas canvas;
        canvas.sendPen(QEvent::TabletPress, {100, 100}, 1);
        canvas.sendPen(QEvent::TabletMove, {120, 130}, 1);
        canvas.sendPen(QEvent::TabletMove, {160, 100}, 1);
        // Brush and colour change in mid-stroke, but the running stroke keeps those it started
        // with: the pixels checked below are black, not red.
        canvas.brush().set_width(40);
        canvas.setColor(Red);
        // Entering paint input ends the stroke at the points received so far, whereas a change of
        // view mode lets it run on to the release.
        if (switchesTool)
            canvas->enterPaintInput();
        else
            canvas->setViewMode(CanvasViewMode::Pan);
        canvas.sendPen(QEvent::TabletMove, {200, 130}, 1);
        canvas.sendPen(QEvent::TabletRelease, {200, 130}, 1);

        QCOMPARE(canvas.layerPixel({50, 50}), 0xFF000000);
        // Widget point (200, 130) is canvas point (150, 80). It is reached only if the stroke was
        // still running after the switch.
        QCOMPARE(canvas.layerPixel({150, 80}), switchesTool ? 0 : 0xFF000000);
        // Taken before the replay, which adds a layer and makes that the one layerPixels reads.
        const PixelBuffer painted = canvas.layerPixels();
        QVERIFY(rebuildLastLine(canvas) == painted);
    }

    void coloursWithTheSameHashKeepTheirOwnBrushes()
    {
        // Protobuf stores a varint in groups of seven bits, lowest first. The two lowest groups
        // are 1 and 0 in the first colour, 0 and 31 in the second. A hash that multiplies by 31
        // per byte sees -1 * 31 + 31 = 0, hence no difference.
        ShownCanvas canvas;
        QStringList hashes;
        QStringList penIds;
        // Neighbouring bytes of the stored colour that differ by -1 and +31 cancel in the hash.
        for (const QRgb color : {0xFF400001u, 0xFF400000u + (31 << 7), 0xFF400001u}) {
            canvas.setColor(color);
            canvas.mouseStroke(Across);
            const std::string penId = lastLine(canvas).penid();
            // Although the hashes are equal, looking up the line's own penid must return the
            // colour it was painted with.
            QCOMPARE(QRgb(brushOfEntry(*canvas->draftFolder()->autoBrushData(), penId)->color()), color);
            hashes << brushKey(canvas.brush()).c_str();
            penIds << penId.c_str();
        }
        QCOMPARE(hashes[1], hashes[0]);
        // Returning to the first colour finds the entry made for it and reuses its id.
        QCOMPARE(penIds[2], penIds[0]);
    }

    void userImagesTravelIntoTheDraft()
    {
        // Declared before the canvas, so it is destroyed after it.
        FreshBrushLibrary library;
        ShownCanvas canvas;
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::black);
        for (const QString &path : {library->shapeFolder() + "/tip.png", library->texFolder() + "/grain.png"})
            QVERIFY(QDir().mkpath(QFileInfo(path).path()) && image.save(path));
        canvas.brush().set_masktexpath("tip.png");
        canvas.brush().set_texpath("grain.png");
        const QDir textures(canvas->draftFolder()->texturesDir());

        canvas.brush().set_useshape(true);
        canvas.mouseStroke(Across);
        // Both paths are set, but only the shape is switched on, so just its image is copied. A
        // new QDir is used because a QDir object may keep a cached listing.
        QCOMPARE(QDir(textures.path()).entryList(QDir::Files), QStringList{"tip.png"});
        canvas.brush().set_usetex(true);
        canvas.mouseStroke(Across);
        QVERIFY(textures.exists("grain.png"));
    }

    void bucketRecordsItsRegionAndSeed()
    {
        ShownCanvas canvas(QSize(100, 100));
        canvas.setColor(Red);
        appEngineRuntime()->setBucketOpacity(0.5);
        canvas->setBrushType(DrawLine::PAINT_POT);
        // The bucket pours where the button is released, x = 10, not where it was pressed, x = 13.
        canvas.mouseStroke(QPolygonF() << QPointF(13, 5) << QPointF(10, 5));

        const PaintPotAction fill = *unpackMessage<PaintPotAction>(canvas.lastAction());
        QCOMPARE((PixelRect{fill.minx(), fill.miny(), fill.maxx(), fill.maxy()}), PixelRect::ofSize(100, 100));
        // A fill records its seed from the bottom edge upwards, unlike a line, whose y runs from
        // the top: 100 - 5 = 95.
        QCOMPARE(QPointF(fill.x(), fill.y()), QPointF(10, 95));
        // Half opacity gives alpha 127, or 0x7F. The record keeps red in the lowest byte, so
        // 0x7F0000FF is half transparent red. The layer holds it premultiplied in QRgb order, with
        // red reduced to 0x7F.
        QCOMPARE(quint32(fill.newcolor()), 0x7F0000FFu);
        QCOMPARE(fill.ver(), 3);
        QCOMPARE(canvas.layerPixel({99, 99}), 0x7F7F0000u);
    }

    void bucketFillsInsideLineArtAndRepeatsFromItsRecord()
    {
        ShownCanvas canvas;
        canvas->setBrushType(DrawLine::RECTANGLE);
        canvas.mouseStroke(QPolygonF() << QPointF(40, 20) << QPointF(140, 90));
        canvas->addLayer(canvas->userCommand(0));
        // The rectangle is on another layer than the one being filled, so its lines bound the fill
        // only when all layers are sampled. They have to do so even with onion skin on at zero
        // opacity.
        canvas->setBucketSampleAllLayers(true);
        canvas->setOnionSkinOpacity(0);
        canvas->setOnionSkin(true);
        canvas.setColor(Blue);
        canvas.bucketFill({80, 50});
        QCOMPARE(canvas.layerPixel({130, 30}), Blue);
        QCOMPARE(canvas.layerPixel({160, 30}), 0u);
        // The 10 pixel wide outline reaches 5 pixels beyond its corners, 40 - 5 = 35 to 140 + 5 =
        // 145 across. The fill may run beneath the line but not past it.
        QVERIFY((PixelRect{35, 15, 145, 95}.contains(canvas->activeLayer(0)->dirtyRect())));

        const PixelBuffer filled = canvas.layerPixels();
        const PaintPotAction fill = *unpackMessage<PaintPotAction>(canvas.lastAction());
        QVERIFY(canvas->undo(0, true, false));
        QVERIFY(isBlank(canvas.layerPixels()));
        // Replaying the record after the undo must restore the same pixels and record an identical
        // action again.
        canvas->fillAt(canvas->userCommand(0), canvas->activeLayer(0), fill);
        QVERIFY(canvas.layerPixels() == filled);
        QCOMPARE(unpackMessage<PaintPotAction>(canvas.lastAction())->SerializeAsString(), fill.SerializeAsString());
    }

    void recordedFillIsCutToTheCanvas()
    {
        ShownCanvas canvas(QSize(100, 100));
        const auto fillFrom = [&](const std::string &seed) {
            // The region sticks out of the 100 x 100 canvas on the left and the top, and the seed
            // is counted from the region's corner. Seed x = 19 means -20 + 19 = -1 and seed y = 40
            // means 60 + 40 = 100, both just outside, so neither fills.
            const auto fill =
                fromText<PaintPotAction>("ver: 3 newColor: -1 minX: -20 maxX: 30 minY: 60 maxY: 99999 " + seed);
            canvas->fillAt(canvas->userCommand(0), canvas->activeLayer(0), fill);
        };
        fillFrom("x: 19 y: 0");
        fillFrom("x: 20 y: 40");
        QVERIFY(isBlank(canvas.layerPixels()));

        fillFrom("x: 49 y: 39");
        // Seed (49, 39) is canvas column 29 and height 99, inside. Heights 60 to 100 above the
        // bottom are rows 0 to 40 from the top, and columns are cut to 0 to 30.
        QCOMPARE(canvas->activeLayer(0)->dirtyRect(), (PixelRect{0, 0, 30, 40}));
        QCOMPARE(canvas.layerPixel({0, 39}), 0xFFFFFFFF);
    }

    void bucketPouredOnTheBorderFillsItsCorner_data()
    {
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<int>("filled"); // an index into Quadrants; -1 for none
        // Border positions belong to the canvas, the far edges included: x = 64 is one past the
        // last column, 63, yet pours into the right-hand part. A quarter pixel further out pours
        // nothing.
        QTest::newRow("top left corner") << QPointF(0, 0) << 0;
        QTest::newRow("top right corner") << QPointF(64, 0) << 1;
        QTest::newRow("bottom left corner") << QPointF(0, 32) << 2;
        QTest::newRow("bottom right corner") << QPointF(64, 32) << 3;
        QTest::newRow("top edge") << QPointF(45, 0) << 1;
        QTest::newRow("right edge") << QPointF(64, 24) << 3;
        QTest::newRow("bottom edge") << QPointF(10, 32) << 2;
        QTest::newRow("left edge") << QPointF(0, 5) << 0;
        QTest::newRow("beyond the right edge") << QPointF(64.25, 5) << -1;
        QTest::newRow("below the bottom edge") << QPointF(10, 32.25) << -1;
    }

    void bucketPouredOnTheBorderFillsItsCorner()
    {
        QFETCH(QPointF, position);
        QFETCH(int, filled);
        // Sizes in powers of two keep the widget position of a border point exact at the view's float precision.
        ShownCanvas canvas(QSize(64, 32), QSize(256, 128));
        const QPointF onScreen = canvas.toWidget(position);
        // Makes sure the conversion is exact both ways; the smallest rounding error would turn a
        // position on the border into one beyond it.
        QCOMPARE(canvas->view()->mapToCanvas(float(onScreen.x()), float(onScreen.y())), position);

        // A cross of line art splits the canvas into four parts, one for each corner.
        canvas.penStroke(QPolygonF() << QPointF(32, -10) << QPointF(32, 42));
        canvas.penStroke(QPolygonF() << QPointF(-10, 16) << QPointF(74, 16));
        const PixelBuffer lineArt = canvas.layerPixels();
        canvas.setColor(Red);
        canvas.bucketFill(position);

        for (int i = 0; i < int(Quadrants.size()); ++i) {
            const QRect &quadrant = Quadrants[size_t(i)];
            // The corners of a part lie farthest from each other, so checking them shows that the
            // fill spread through the whole part and did not leak across the cross.
            for (const QPoint &pixel :
                 {quadrant.topLeft(), quadrant.topRight(), quadrant.bottomLeft(), quadrant.bottomRight()}) {
                QCOMPARE(canvas.layerPixel(pixel), i == filled ? Red : 0u);
            }
        }
        const std::optional<PaintPotAction> fill = unpackMessage<PaintPotAction>(canvas.lastAction());
        // Without a fill the newest action is still the second pen stroke, which does not unpack
        // as a PaintPotAction.
        if (filled < 0) {
            QVERIFY(!fill);
            QVERIFY(canvas.layerPixels() == lineArt);
            return;
        }
        QVERIFY(fill);
        QVERIFY(PixelRect::ofSize(64, 32).contains(PixelRect{fill->minx(), fill->miny(), fill->maxx(), fill->maxy()}));
        // The seed is relative to the region and must lie strictly below its size. For the top
        // left corner, height 32 above the bottom has to be brought down to 31 or less.
        QVERIFY(fill->x() >= 0 && fill->x() < fill->maxx() - fill->minx());
        QVERIFY(fill->y() >= 0 && fill->y() < fill->maxy() - fill->miny());
        QVERIFY(PixelRect::ofSize(64, 32).contains(canvas->activeLayer(0)->dirtyRect()));
    }

    void pickReadsThePictureWithoutItsAlpha()
    {
        ShownCanvas canvas;
        canvas->setBackgroundHidden(canvas->userCommand(0), true);
        // A frame is drawn before each pick, so that the colour is picked from the current
        // picture.
        const auto pickAt = [&](QPointF position) {
            canvas->grabFramebuffer();
            const QPoint point = canvas.toWidget(position).toPoint();
            return canvas->pickColorAt(point.x(), point.y());
        };
        canvas.setColor(Blue);
        // A fully transparent spot has no colour of its own, so the current brush colour is
        // returned.
        QCOMPARE(pickAt({10, 10}), Blue);
        QCOMPARE(pickAt({-10, 10}), 0xFFCACACCu);

        canvas.setColor(0xFFC86432);
        appEngineRuntime()->setBucketOpacity(0.5);
        canvas.bucketFill({10, 10});
        // Premultiplying 200, 100, 50 by 127 / 255 and dropping the fraction gives 99, 49, 24.
        // Picking divides the alpha out again, 99 * 255 / 127 = 198, so the result below is
        // slightly darker than the colour poured.
        QCOMPARE(canvas.layerPixel({10, 10}), qRgba(99, 49, 24, 127));
        canvas.setColor(Red);
        canvas.mouseStroke(Across);
        canvas.setColor(Blue);
        QCOMPARE(pickAt({120, 100}), Red);
        for (const QPointF &position : {QPointF(10, 10), QPointF(1, 1), QPointF(299, 199)})
            QCOMPARE(pickAt(position), qRgb(198, 98, 48));
    }

    void rightButtonPicksTheBrushColour()
    {
        ShownCanvas canvas;
        canvas.setColor(Red);
        canvas.mouseStroke(Across);
        canvas.setColor(Blue);
        QSignalSpy picked(canvas.canvas(), &CoreFunctionWidget::pickColorComplete);
        const QPointF onStroke = canvas.toWidget({120, 100});

        canvas.sendPen(QEvent::TabletPress, onStroke, 0, Qt::RightButton);
        QCOMPARE(canvas->cursor().shape(), Qt::BitmapCursor);
        canvas->grabFramebuffer();
        // Losing the pen during a pick cancels it: the brush cursor returns and no colour is
        // reported.
        sendProximity(QEvent::TabletLeaveProximity);
        QCOMPARE(canvas->cursor().shape(), Qt::BlankCursor);
        QCOMPARE(picked.count(), 0);

        // No frame is drawn between this press and its release.
        canvas.sendMouse(QEvent::MouseButtonPress, onStroke, Qt::RightButton);
        // Switching the view mode between press and release does not cancel the pick, which still
        // reports the stroke's colour and sets it on the brush.
        canvas->setViewMode(CanvasViewMode::Pan);
        canvas.sendMouse(QEvent::MouseButtonRelease, onStroke, Qt::RightButton);
        QCOMPARE(picked.takeFirst().first().toUInt(), Red);
        QCOMPARE(QRgb(canvas.brush().color()), Red);
        QCOMPARE(canvas->cursor().shape(), Qt::BlankCursor);
        // The newest line is still the one drawn at the start, with four positions plus the
        // release, so picking has not painted anything.
        QCOMPARE(lastLine(canvas).points_size(), Across.size() + 1);

        canvas->setViewMode(CanvasViewMode::ColorPick);
        canvas.sendMouse(QEvent::MouseButtonPress, canvas.toWidget({10, 10}));
        canvas->grabFramebuffer();
        // Leaving the mode with true finishes the pick without a release and reports the white
        // background.
        canvas->leaveViewMode(true);
        QCOMPARE(picked.takeFirst().first().toUInt(), 0xFFFFFFFF);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included after the definition, as
// done below.
MORVATELLE_TEST_MAIN(CanvasStrokesTest)
#include "tst_canvasstrokes.moc"
