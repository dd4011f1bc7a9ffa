/*
 * Exercises the whole canvas widget: starting and refusing works, drawing, overlays and cursors,
 * snapshots, several canvases side by side, and replay. Tests drive a ShownCanvas with strokes in
 * canvas coordinates or raw events in widget coordinates, then compare pixels from three places:
 * the layer itself, the framebuffer on screen, and snapshot images. Overlays are measured by the
 * difference between a frame and an earlier plain one, so such tests first put the pointer outside
 * to keep the brush cursor out of the reference. The navigator source is shared between canvases,
 * which is why some tests check whom it points to and what it still has to composite.
 */
#include "engine/canvas/CanvasCursors.h"
#include "engine/canvas/ReplayManager.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/Layer.h"
#include "engine/render/NavigatorSource.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"

#include <QDialog>
#include <QDir>
#include <QOpenGLContext>
#include <QPainter>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>

namespace {

// Colours are opaque 0xAARRGGBB values, the form that QImage::pixel returns, so they can be
// compared directly.
constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Cream = 0xFFFFF4DC;
constexpr QRgb White = 0xFFFFFFFF;
// A level stroke at y 100 that fits the default 300 by 200 canvas. Tests shift it with translated,
// which returns a copy and leaves this one as it is.
const QPolygonF Across = QVector<QPointF>{{50, 100}, {100, 100}, {150, 100}, {250, 100}};

QPolygonF wave(QPointF start, double length, double height)
{
    QPolygonF points;
    // Gives 41 points over 12 radians, nearly two full waves. Tests index the result to find a
    // spot that surely lies on the stroke; a negative height flips the wave.
    for (int i = 0; i <= 40; ++i)
        points << start + QPointF(length * i / 40, height * std::sin(i * 0.3));
    return points;
}

void setPointerInside(CanvasDriver &canvas, bool inside)
{
    // This plain event carries no pointer position, unlike a QEnterEvent. A test that wants the
    // brush cursor drawn has to send a mouse move afterwards.
    QEvent event(inside ? QEvent::Enter : QEvent::Leave);
    QCoreApplication::sendEvent(canvas.canvas(), &event);
}

/// The bounds of the pixels in which the images differ.
QRect difference(const QImage &a, const QImage &b)
{
    // Stays a null rectangle when the images are equal, which callers compare with QRect(). The
    // loops run over the size of a, so b must be at least as large.
    QRect bounds;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace

class CanvasWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void newWorkHasOneLayerBeforeItsPictureArrives()
    {
        WorkCreateParams params = ShownCanvas::freshWork({320, 240});
        params.ppi = 72;
        params.picture = QImage(4, 4, QImage::Format_RGBA8888_Premultiplied);
        CoreFunctionWidget widget(std::move(params));
        QList<size_t> layersAtImport;
        // Records the layer count at each emission. The later comparison with a list of exactly
        // one 1 thus checks two things: the layer exists by then, and the resize does not trigger
        // a second import.
        connect(&widget, &CoreFunctionWidget::notifyImportImage, [&] { layersAtImport << widget.layerList(0).size(); });
        CanvasDriver(&widget).show({400, 300});
        widget.resize(420, 300);
        QTRY_COMPARE(widget.view()->widgetWidth(), 420.f);

        QCOMPARE(layersAtImport, QList<size_t>{1});
        QCOMPARE(widget.canvasRect(), PixelRect::ofSize(320, 240));
        QCOMPARE(widget.ppi(), 72);
        QCOMPARE(widget.draftFolder()->info()->initcanvaswidth(), 320);
        // The first layer and the import belong to the start of the work and must not be undoable
        // steps.
        QVERIFY(!widget.history()->canUndoFor(0));
    }

    void workBeyondTheDeviceIsRefused()
    {
        // A width of 1 << 20 is 1048576 pixels, far more than graphics devices take for a texture.
        CoreFunctionWidget widget(ShownCanvas::freshWork({1 << 20, 200}));
        QSignalSpy failed(&widget, &CoreFunctionWidget::loadDraftFailed);
        CanvasDriver canvas(&widget);
        canvas.show({400, 300});
        QCOMPARE(failed.count(), 1);
        // After the refusal the widget stays on screen, so input, painting and snapshots must
        // still cope without a usable work.
        QTest::mouseClick(&widget, Qt::LeftButton);
        QCOMPARE(widget.grabFramebuffer().pixel(200, 150), CoreFunctionWidget::SurroundColor);
        QVERIFY(widget.snapshotImage(1, true).isNull());
    }

    // Building and destroying without showing means that OpenGL was never initialised for this
    // widget, and the destructor has to cope with that.
    void canvasThatWasNeverShownCanGo() { const CoreFunctionWidget widget(ShownCanvas::freshWork({200, 200})); }

    void guardsNest()
    {
        ShownCanvas canvas;
        {
            const ContextUseGuard outer(canvas.canvas());
            // Reading pixels inside the outer guard must not release the context when it finishes;
            // only the end of the outer guard does.
            canvas.layerPixels();
            QCOMPARE(QOpenGLContext::currentContext(), canvas->context());
        }
        QVERIFY(!QOpenGLContext::currentContext());
    }

    void screenshotShowsStrokesOnThePaper()
    {
        ShownCanvas canvas({700, 500}, {800, 600});
        canvas->setBackgroundColor(canvas->userCommand(0), Cream);
        canvas.brush().set_smallwidth(2);
        canvas.brush().set_width(18);
        canvas.setColor(Red);
        canvas.mouseStroke(wave({50, 70}, 600, 30));
        canvas.setColor(0xFF2050C0);
        canvas.brush().set_alpha(0.5f);
        canvas.penStroke(wave({50, 110}, 600, -40), 0.8);
        canvas.brush().set_alpha(1);
        canvas.brush().set_width(6);
        for (const int shape : {DrawLine::LINE, DrawLine::RECTANGLE, DrawLine::ELLIPSE}) {
            canvas->setBrushType(shape);
            // The shape constant also sets the place: a shape of value n spans x from 150n - 100
            // to 150n + 10. The bucket fill at x 400 falls inside the span of value 3, 350 to 460.
            canvas.mouseStroke(QPolygonF(QVector<QPointF>{{-100, 200}, {10, 290}}).translated(150 * shape, 0));
        }
        canvas.setColor(0xFFFFC020);
        canvas.bucketFill({400, 245});
        canvas.setColor(0xFF208040);
        canvas->setBrushType(DrawLine::SALIXLEAF);
        canvas.penStroke(wave({50, 400}, 400, 60));
        canvas->setBrushType(DrawLine::NORMAL);
        canvas.brush().set_eraser(true);
        canvas.penStroke(wave({40, 420}, 300, 5));
        // The eraser has done its work; the large width only makes the brush cursor show up in the
        // saved picture, away from the sampled points.
        canvas.brush().set_width(60);
        setPointerInside(canvas, true);
        canvas.sendMouse(QEvent::MouseMove, {620, 300}, Qt::NoButton);

        const QImage screen = canvas->grabFramebuffer();
        QVERIFY(screen.save(TestEnvironment::artifactPath("canvas.png")));
        // Takes canvas coordinates and reads the matching screen pixel, so one framebuffer pixel
        // per widget unit is assumed. A negative x such as -20 lies left of the paper, in the
        // surround.
        const auto at = [&](QPointF position) { return screen.pixel(canvas.toWidget(position).toPoint()); };
        QCOMPARE(at({-20, 20}), CoreFunctionWidget::SurroundColor);
        QCOMPARE(at({680, 480}), Cream);
        QCOMPARE(at(wave({50, 70}, 600, 30)[15]), Red);
        QCOMPARE(at({400, 245}), 0xFFFFC020);
        // At x 100 the pen passed near y 460, so a green pixel at y 435 shows that this tool fills
        // an area and not just the path. The next sample lies on the eraser's path, where the
        // paper shows again.
        QCOMPARE(at({100, 435}), 0xFF208040);
        QCOMPARE(at({118, 420}), Cream);
    }

    void strokeInProgressLooksAsItWillBeCommitted()
    {
        ShownCanvas canvas;
        setPointerInside(canvas, false);
        canvas.brush().set_alpha(0.5f);
        canvas.sendPen(QEvent::TabletPress, {70, 150}, 1);
        // Grabbing a frame after every move makes the stroke build up over many frames. Its
        // overlapping parts must not darken each other: half-transparent black on white stays near
        // 127.
        for (int x = 90; x < 300; x += 20) {
            canvas.sendPen(QEvent::TabletMove, QPointF(x, 150), 1);
            canvas->grabFramebuffer();
        }
        // Leaves out the area around the pen tip. The copy starts at (0, 0), so pixel positions
        // remain the same as on screen.
        const QRect behindThePen(0, 0, 240, 300);
        const QImage during = canvas->grabFramebuffer().copy(behindThePen);
        canvas.sendPen(QEvent::TabletRelease, {300, 150}, 1);
        QVERIFY(std::abs(qRed(during.pixel(150, 150)) - 127) <= 1);
        // One step of difference is allowed for rounding between the preview and the committed
        // stroke.
        QVERIFY(std::abs(qRed(canvas->grabFramebuffer().pixel(150, 150)) - qRed(during.pixel(150, 150))) <= 1);
    }

    void overlaysComeAndGoWithoutATrace()
    {
        ShownCanvas canvas;
        canvas.setColor(Red);
        canvas.mouseStroke(Across);
        setPointerInside(canvas, false);
        const QImage plain = canvas->grabFramebuffer();
        const auto overlay = [&] { return difference(canvas->grabFramebuffer(), plain); };

        setPointerInside(canvas, true);
        // The pointer moves to a new place for each width, so a leftover of the previous cursor
        // would enlarge the measured bounds. A width of 8 shows a cursor of 7 pixels, not one of
        // its own size.
        for (const auto &[width, size] : {std::pair{40, 40}, {10, 10}, {8, 7}}) {
            canvas.brush().set_width(width);
            canvas.sendMouse(QEvent::MouseMove, QPointF(100 + width, 100), Qt::NoButton);
            QCOMPARE(overlay().size(), QSize(size, size));
        }
        setPointerInside(canvas, false);
        QCOMPARE(overlay(), QRect());

        canvas.setColor(0xFF0000FF);
        canvas.sendMouse(QEvent::MouseButtonPress, {200, 150}, Qt::RightButton);
        QCOMPARE(overlay(), QRect(120, 70, 160, 160));
        const QImage picker = canvas->grabFramebuffer();
        // Widget (200, 150) is canvas (150, 100), on the red stroke. The upper part of the ring
        // shows the colour under the pointer, the lower part the current brush colour.
        QCOMPARE(picker.pixel(200, 150 - 71), Red);
        QCOMPARE(picker.pixel(200, 150 + 71), 0xFF0000FF);
        canvas.sendMouse(QEvent::MouseButtonRelease, {200, 150}, Qt::RightButton);
        QCOMPARE(overlay(), QRect());

        canvas->setBrushType(DrawLine::ELLIPSE);
        canvas.sendMouse(QEvent::MouseButtonPress, {100, 60});
        // The second corner shrinks the ellipse, which shows whether the larger preview is wiped.
        // The two checks hold the overlay between the dragged rectangle grown by 1 pixel and the
        // same shrunk by 2.
        for (const QPoint &corner : {QPoint(300, 240), QPoint(140, 100)}) {
            canvas.sendMouse(QEvent::MouseMove, corner);
            const QRect dragged({100, 60}, corner);
            QVERIFY(dragged.adjusted(-1, -1, 1, 1).contains(overlay()));
            QVERIFY(overlay().contains(dragged.adjusted(2, 2, -2, -2)));
        }
    }

    void theBrushCursorShowsOnlyWherePointerIsOverTheCanvas()
    {
        ShownCanvas canvas;
        canvas.brush().set_width(40);
        setPointerInside(canvas, false);
        const QImage plain = canvas->grabFramebuffer();
        const auto overlay = [&] { return difference(canvas->grabFramebuffer(), plain); };

        // A fresh canvas under a dialog, as a work opened from the file dialog is: the pointer has never moved over it.
        QDialog dialog(canvas.canvas());
        // The timer fires inside the event loop of exec, which would otherwise block the test for
        // good.
        QTimer::singleShot(50, &dialog, &QDialog::accept);
        dialog.exec();
        // When the dialog has gone the window system tells the window under the pointer that the pointer is in; Xvfb
        // does not, so its enter is handed to the canvas's window here.
        const QPoint pointer(200, 150);
        // Sent to the window rather than the widget, so that Qt itself passes the enter on and
        // sets underMouse. It carries a position, from which the cursor can be drawn before any
        // move: width 40 around (200, 150) starts at (180, 130).
        QEnterEvent enter(pointer, pointer, canvas->mapToGlobal(pointer));
        QCoreApplication::sendEvent(canvas->windowHandle(), &enter);
        QVERIFY(canvas->underMouse());
        QImage screen = canvas->grabFramebuffer();
        screen.save(TestEnvironment::artifactPath("cursor-after-dialog.png"));
        QCOMPARE(difference(screen, plain), QRect(180, 130, 40, 40));

        // Once the pointer has left, nothing follows it; an enter that tells no position shows nothing either.
        setPointerInside(canvas, false);
        QCOMPARE(overlay(), QRect());
        setPointerInside(canvas, true);
        QCOMPARE(overlay(), QRect());
        canvas.sendMouse(QEvent::MouseMove, QPointF(100, 100), Qt::NoButton);
        QCOMPARE(overlay(), QRect(80, 80, 40, 40));
    }

    void everyToolHasACursor()
    {
        // The sheet has room for five cursors side by side, and the loop takes ZoomOut as the last
        // value. A new tool needs both adjusted.
        QImage sheet(5 * 32, 32, QImage::Format_RGB32);
        sheet.fill(Qt::gray);
        QPainter painter(&sheet);
        for (int tool = 0; tool <= int(ToolCursor::ZoomOut); ++tool) {
            const QPixmap image = toolCursor(ToolCursor(tool)).pixmap();
            QCOMPARE(image.size(), QSize(32, 32));
            painter.drawPixmap(32 * tool, 0, image);
        }
        sheet.save(TestEnvironment::artifactPath("cursors.png"));
        QCOMPARE(toolCursor(ToolCursor::ColorPick).hotSpot(), QPoint(5, 27));
    }

    void snapshotsShowTheWorkAndNotTheView()
    {
        ShownCanvas canvas;
        canvas.setColor(Red);
        canvas.mouseStroke(Across.translated(0, -60));
        canvas->addLayer(canvas->userCommand(0));
        canvas->setBackgroundColor(canvas->userCommand(0), Cream);
        canvas->setBackgroundHidden(canvas->userCommand(0), true);
        // Turning, mirroring and onion skin change only what the screen shows; none of them may
        // reach a snapshot.
        canvas->setRotation(40);
        canvas->setViewMirrored(true);
        canvas->setOnionSkinOpacity(0.2f);
        canvas->setOnionSkin(true);
        setPointerInside(canvas, false);
        const QImage screen = canvas->grabFramebuffer();

        // A scale above 1 is cut to 1, so 3 still gives 300 by 200. Below, -1 is raised to a
        // tenth, 30 by 20.
        const QImage transparent = canvas->snapshotImage(3, true);
        QCOMPARE(transparent.size(), QSize(300, 200));
        QCOMPARE(transparent.pixel(60, 40), Red);
        QCOMPARE(qAlpha(transparent.pixel(60, 160)), 0);
        const QImage onPaper = canvas->snapshotImage(0.5f, false);
        QCOMPARE(onPaper.pixel(30, 20), Red);
        // Pixel (30, 80) at half size is canvas (60, 160). With false as second argument the paper
        // is painted even though the background is hidden.
        QCOMPARE(onPaper.pixel(30, 80), Cream);
        QCOMPARE(canvas->snapshotImage(-1, true).size(), QSize(30, 20));
        // The budget counts bytes at 4 per pixel, so this one allows exactly half the size in each
        // direction.
        QCOMPARE(canvas->snapshotWithinBudget(150 * 100 * 4, true, true).size(), QSize(150, 100));
        // Snapshots must hand the view back untouched, so the next frame equals the one taken
        // before them.
        QCOMPARE(canvas->grabFramebuffer(), screen);

        canvas->setUpDocument(300, 200, DrawData::One_One);
        const QImage framed = canvas->snapshotWithinBudget(1 << 20, false, true);
        QCOMPARE(framed.size(), QSize(200, 200));
        // The square frame is cut from the middle, (300 - 200) / 2 = 50 pixels in, so column 0 is
        // canvas x 50, where the stroke begins.
        QCOMPARE(framed.pixel(0, 40), Red);
    }

    void snapshotsShowChangesOutsideTheView()
    {
        ShownCanvas canvas({1200, 900}, {300, 200});
        // At zoom 1 the widget shows only canvas x 450 to 750 and y 350 to 550, which leaves all
        // four corners out of sight.
        canvas->setZoom(1);
        canvas.setColor(Red);
        canvas.mouseStroke(QVector<QPointF>{{540, 450}, {660, 450}});
        // Frames composite what the view shows; the paper changes everywhere.
        canvas->setBackgroundColor(canvas->userCommand(0), Cream);
        const QImage screen = canvas->grabFramebuffer();
        QCOMPARE(screen.pixel(canvas.toWidget({600, 420}).toPoint()), Cream);
        // Without parentheses this asks only whether the callback is set. Calling it here would
        // composite the hidden parts and take away what the snapshot is meant to prove.
        QVERIFY(navigatorSource().completePicture);

        const QImage snapshot = canvas->snapshotImage(1, false);
        QCOMPARE(snapshot.pixel(600, 450), Red);
        for (const QPoint corner : {QPoint(5, 5), QPoint(1195, 5), QPoint(5, 895), QPoint(1195, 895)})
            QCOMPARE(snapshot.pixel(corner), Cream);
        // The callback returns whether there was anything left to composite. The snapshot has
        // already done it all, hence false.
        QVERIFY(!navigatorSource().completePicture());

        canvas->setBackgroundColor(canvas->userCommand(0), White);
        canvas->grabFramebuffer();
        // The navigator, which shows everything, has the rest composited first.
        QVERIFY(navigatorSource().completePicture());
        QVERIFY(!navigatorSource().completePicture());
        QCOMPARE(canvas->snapshotImage(0.5f, false).pixel(2, 2), White);
    }

    void frameImagesShowTheirOwnLayers()
    {
        ShownCanvas canvas;
        canvas->addLayer(canvas->userCommand(0));
        canvas.setColor(Red);
        canvas.bucketFill({10, 10});
        // Turns each layer into a frame: the untouched lower one becomes frame 0 and shows bare
        // paper, the filled one becomes frame 1. Indexes outside these two give a null image.
        canvas->layersToFrames(0, 0, nullptr, true);
        QCOMPARE(canvas->renderFrameImage(0).pixel(5, 5), White);
        QCOMPARE(canvas->renderFrameImage(1).pixel(5, 5), Red);
        QVERIFY(canvas->renderFrameImage(2).isNull());
        QVERIFY(canvas->renderFrameImage(-1).isNull());
        QCOMPARE(canvas->grabFramebuffer().pixel(200, 150), Red);
    }

    void twoWorksKeepOutOfEachOthersWay()
    {
        // Held by pointer so that this canvas can be destroyed halfway through, while the second
        // lives on.
        auto first = std::make_unique<ShownCanvas>();
        first->mouseStroke(Across);
        const PixelBuffer oneStroke = first->layerPixels();

        ShownCanvas second({500, 260}, {640, 400});
        // The limit belongs to the second work alone; below, three strokes leave two undo entries
        // there.
        second->history()->limits.entries = 2;
        second.mouseStroke(Across);
        first->mouseStroke(Across.translated(0, 50));
        QCOMPARE(first->layerPixel({120, 150}), 0xFF000000);
        QVERIFY((*first)->undo(0, true, false));
        QVERIFY(first->layerPixels() == oneStroke);

        first.reset();
        // The end of the first canvas must leave the shared navigator source pointing at the
        // second one's picture.
        QCOMPARE(navigatorSource().picture, second->scene()->compositeLayer.get());
        QVERIFY(second->undo(0, true, false));
        QCOMPARE(second.layerPixel({120, 100}), 0u);
        // The cache writer still reaches the canvas that is left.
        for (int i = 0; i < 3; ++i)
            second.mouseStroke(Across);
        QCOMPARE(int(second->history()->memberHistory(0).undoList.size()), 2);
        QCOMPARE(second->grabFramebuffer().pixel(second.toWidget({120, 100}).toPoint()), 0xFF000000);
    }

    void replayRunsBesideThePainter()
    {
        ShownCanvas painter;
        painter.brush().set_dynamicwidth(0.5f);
        painter.penStroke(wave({20, 50}, 260, 30));
        QVERIFY(painter->saveToFile(QDir::temp().filePath("replayed.qyx"), "key"));
        // Taken at the moment of saving, this is the reference for both sides: the finished
        // replay, and the painter after its later stroke is undone.
        const PixelBuffer saved = painter.layerPixels();

        ShownCanvas replay(ShownCanvas::openDraft(painter.dataPath(), true), {320, 240});
        QSignalSpy complete(replay.canvas(), &CoreFunctionWidget::replayComplete);
        QSignalSpy progress(replay.canvas(), &CoreFunctionWidget::replayProcessChanged);
        // A fast replay may be over before a stroke is seen in progress, so completion ends the
        // wait too.
        QVERIFY(QTest::qWaitFor([&] { return replay->memberStroke(0)->strokeShown || !complete.isEmpty(); }, 60000));
        replay->replayManager()->pause();
        // Drawing on a replaying canvas must have no effect, or its pixels would differ from the
        // saved ones at the end. The zoom set next must not reach the painter's view.
        replay.mouseStroke(Across);
        replay->setZoom(3);

        painter.setColor(Red);
        painter.mouseStroke(Across.translated(0, 50));
        QCOMPARE(painter.layerPixel({120, 150}), Red);
        QCOMPARE(painter->view()->zoom(), 1.f);

        replay->replayManager()->setSpeed(32);
        replay->replayManager()->resume();
        QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty(), 60000);
        QCOMPARE(progress.last().first().toInt(), 100);
        QVERIFY(replay.layerPixels() == saved);
        QVERIFY(painter->undo(0, true, false));
        QVERIFY(painter.layerPixels() == saved);
    }
};

MORVATELLE_TEST_MAIN(CanvasWidgetTest)
#include "tst_canvaswidget.moc"
