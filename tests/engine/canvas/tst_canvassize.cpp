/*
 * Checks that a change of canvas size moves or stretches the pixels of every layer, is recorded as
 * an action, and survives undo, redo, saving, replay and recovery. The tests paint recognisable
 * patterns, take images or text descriptions of the state, change the size, and compare the result
 * with an expected picture or with the earlier description. A change goes one of two ways: through
 * EngineWork, from a plain width, height and anchor, or straight to the canvas as a record built
 * by canvasChange() or imageChange() and applied by change(). The earlier state must be taken
 * before the change, and the work is settled after a successful change before its pixels are
 * compared.
 */
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/ReplayManager.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/CanvasSizeRules.h"
#include "engine/render/CanvasResizeParams.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/Layer.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"
#include "tests/support/WorkState.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

/// A work made by the runtime, whose size is changed through EngineWork as the size dialogs do.
class SizedWork : public CanvasDriver
{
public:
    // Delegates to the private constructor because the base class needs the canvas of the work
    // before m_work is initialised, so the work has to exist as an argument first.
    explicit SizedWork(QSize size)
        : SizedWork(appEngineRuntime()->createWork("work", size.width(), size.height(), 300))
    {
    }
    ~SizedWork()
    {
        // The canvas is reached through the work, so pending saves are flushed while the work is
        // still held; after the release it must not be used.
        canvas()->autoSaveManager()->flush();
        appEngineRuntime()->releaseWork(m_work);
    }
    // A copy would hold the same pointer, and both destructors would release the same work.
    Q_DISABLE_COPY_MOVE(SizedWork)

    EngineWork *work() const { return m_work; }

private:
    explicit SizedWork(EngineWork *work)
        : CanvasDriver(work->canvas())
        , m_work(work)
    {
        resetTools();
        show(ShownCanvas::DefaultWidgetSize);
    }

    // Created by the public constructor and released in the destructor, so it is valid for the
    // whole life of this object.
    EngineWork *m_work;
};

/// Opaque and different at every pixel of a layer up to 1024 x 1024, and different between seeds.
PixelBuffer pattern(const PixelRect &rect, int seed)
{
    // Four bytes a pixel in the order red, green, blue, alpha. Red and green wrap at 256, and the
    // third byte tells the repeats apart: with seed 1, x = 44 and x = 300 both give red 84, but at
    // y = 10 the third byte is 1 for the first and 17 for the second.
    PixelBuffer pixels(int(rect.byteCount()), '\0');
    auto *byte = reinterpret_cast<uchar *>(pixels.data());
    for (int y = rect.bottom - 1; y >= rect.top; --y) { // bottom row first
        for (int x = rect.left; x < rect.right; ++x) {
            *byte++ = uchar(x + seed * 40);
            *byte++ = uchar(y + seed * 70);
            *byte++ = uchar((x >> 8) * 16 + (y >> 8) * 64 + seed);
            *byte++ = 255;
        }
    }
    return pixels;
}

// Writes through the layer directly and not as a user's stroke. QVERIFY returns from this helper
// only, so after a failure the calling test is marked failed but runs on.
void paint(CanvasDriver &work, Layer *layer, const PixelRect &rect, int seed)
{
    // Held until the pixels are written; the other helpers that touch layer pixels take the same
    // guard.
    const ContextUseGuard context(work.canvas());
    QVERIFY(layer->writePixelsInRect(pattern(rect, seed), rect));
}

/// Three layers painted in different parts of the canvas, with properties of their own; the middle one is active.
void paintThreeLayers(CanvasDriver &work)
{
    // A work starts with one layer, so two more make the three that are indexed below. The list is
    // fetched after both additions so that it holds them all.
    const CommandContext user = work->userCommand(0);
    work->addLayer(user);
    work->addLayer(user);
    const std::vector<Layer *> layers = work->layerList(0);
    const int w = work->canvasWidth();
    const int h = work->canvasHeight();
    // On a 100 x 80 canvas the rectangles, as left, top, right, bottom, are {0, 0, 100, 80}, {25,
    // 16, 75, 64} and {10, 40, 50, 80}. They overlap and differ in size, so a layer given another
    // layer's pixels or rectangle shows up in a comparison.
    paint(work, layers[0], PixelRect::ofSize(w, h), 1);
    paint(work, layers[1], {w / 4, h / 5, w * 3 / 4, h * 4 / 5}, 2);
    paint(work, layers[2], {w / 10, h / 2, w / 2, h}, 3);
    layers[1]->setOpacity(0.5f);
    layers[1]->setName("middle");
    // The blend mode is held twice, by the layer and by its info message. Both are set alike
    // because layerIdentities() prints both.
    layers[1]->setBlendMode(LayerInfo::MULTIPLY);
    layers[1]->info().set_blendmodel(LayerInfo::MULTIPLY);
    layers[2]->setLockAlpha(true);
    layers[2]->setVisible(false);
    work->setActiveLayer(0, layers[1]);
}

// The pixels of one layer alone, so opacity, visibility and blend mode of the layer are not mixed
// into the comparison.
QImage layerImage(const CanvasDriver &work, const Layer *layer)
{
    const ContextUseGuard context(work.canvas());
    return premultipliedImage(*layer->canvas());
}

// In the order of layerList(0), so index i is the same layer before and after a change as long as
// the order is kept.
std::vector<QImage> layerImages(const CanvasDriver &work)
{
    std::vector<QImage> images;
    for (const Layer *layer : work->layerList(0))
        images.push_back(layerImage(work, layer));
    return images;
}

/// The block of `old` at `source` moved to `destination` of a transparent picture of the new size.
QImage movedBlock(const QImage &old, QSize newSize, const QRect &source, QPoint destination)
{
    // Builds the expected picture without the engine's own code. The block must lie inside the old
    // picture at `source` and inside the new one at `destination`, since the row copies check no
    // bounds. Cropping 100 x 100 to its bottom right 50 x 50 copies 200 bytes a row, starting at
    // byte 200 of old row 50.
    QImage moved(newSize, old.format());
    moved.fill(Qt::transparent);
    for (int y = 0; y < source.height(); ++y) {
        memcpy(moved.scanLine(destination.y() + y) + 4 * destination.x(),
               old.constScanLine(source.y() + y) + 4 * source.x(), size_t(4 * source.width()));
    }
    return moved;
}

// Leaves out pixels, dirty rectangles and canvas size on purpose: what remains must be equal
// before and after any change of size.
QStringList layerIdentities(const CanvasDriver &work)
{
    QStringList lines;
    for (const Layer *layer : work->layerList(0)) {
        lines << QString("%1 drawn as %2%3")
                     .arg(QString::fromStdString(layer->info().ShortDebugString()))
                     .arg(layer->blendMode())
                     .arg(layer == work->activeLayer(0) ? ", active" : "");
    }
    return lines;
}

// The rectangle of each layer that counts as painted, which has to be moved, cut or scaled
// together with the pixels.
QList<PixelRect> dirtyRects(const CanvasDriver &work)
{
    QList<PixelRect> rects;
    for (const Layer *layer : work->layerList(0))
        rects << layer->dirtyRect();
    return rects;
}

/// The size, the ratio type and everything of the layers.
QStringList wholeState(const CanvasDriver &work)
{
    // Two equal lists stand for an exact restoration. Undo, redo, recovery and refused changes are
    // all judged by this one comparison.
    QStringList lines = describeLayers(work);
    lines << QString("%1 x %2, ratio %3, active %4")
                 .arg(work->canvasWidth())
                 .arg(work->canvasHeight())
                 .arg(work->draftFolder()->autoDrawData()->canvasratetype())
                 .arg(QString::fromStdString(work->activeLayer(0)->id()));
    for (const PixelRect &rect : dirtyRects(work))
        lines << QString("dirty %1").arg(toString(rect));
    return lines;
}

// Reads the old size from the canvas at the time of the call, so a record has to be made just
// before it is applied. One made before another change would describe the wrong old size.
CanvasResizeParams canvasChange(const CanvasDriver &work, QSize newSize, int anchor)
{
    CanvasResizeParams record;
    record.setFromAction(
        anchoredCanvasChange({work->canvasWidth(), work->canvasHeight()}, newSize, CanvasAnchor(anchor)), 1);
    return record;
}

// The counterpart of canvasChange() for stretching: the whole picture is scaled, so there is no
// anchor.
CanvasResizeParams imageChange(const CanvasDriver &work, QSize newSize)
{
    CanvasResizeParams record;
    record.setFromAction(imageSizeChange({work->canvasWidth(), work->canvasHeight()}, newSize), 1);
    return record;
}

// Applies a ready record to the canvas without EngineWork, then settles the work so that callers
// can read pixels and history at once. The result tells whether the canvas accepted the change.
bool change(CanvasDriver &work, const CanvasResizeParams &record)
{
    const bool changed = work->changeCanvasSize(0, work->ownUserId(), record, true, true);
    work.settle();
    return changed;
}

// Null when there is nothing to undo. Callers keep the pointer across undo and redo, and read from
// the same entry what those steps stored in it.
HistoryEntryPtr lastEntry(const CanvasDriver &work)
{
    const MemberHistory &history = work->history()->memberHistory(0);
    return history.undoList.empty() ? nullptr : history.undoList.back();
}

bool cacheExists(const CanvasDriver &work, const QString &name)
{
    return QFile::exists(work->history()->cache().filePath(name));
}

} // namespace

class CanvasSizeTest : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;

private slots:
    void initTestCase() { startEngine(1); }

    // Qt Test runs this before each test function and each data row, so no drafts or cache files
    // are carried over from one to the next.
    void init() { useFreshDataFolder(m_folder); }

    void theBlockStaysAtItsAnchor_data()
    {
        // Anchors count row by row from 0 at the top left to 8 at the bottom right. `source` is
        // the part of the old canvas that is kept, and `destination` is where its top left corner
        // lands on the new one.
        QTest::addColumn<QSize>("oldSize");
        QTest::addColumn<QSize>("newSize");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<QRect>("source");
        QTest::addColumn<QPoint>("destination");

        QTest::newRow("extend from the top left")
            << QSize(100, 100) << QSize(150, 120) << 0 << QRect(0, 0, 100, 100) << QPoint(0, 0);
        QTest::newRow("crop to the bottom right")
            << QSize(100, 100) << QSize(50, 50) << 8 << QRect(50, 50, 50, 50) << QPoint(0, 0);
        // Half of the surplus is cut from each side: (1000 - 600) / 2 = 200 and (800 - 600) / 2 =
        // 100.
        QTest::newRow("crop around the centre")
            << QSize(1000, 800) << QSize(600, 600) << 4 << QRect(200, 100, 600, 600) << QPoint(0, 0);
        // The spare 41 pixels halve to 20.5, which becomes 20, so the right and bottom edges get
        // the extra pixel.
        QTest::newRow("grow around the centre, halves cut toward zero")
            << QSize(60, 60) << QSize(101, 101) << 4 << QRect(0, 0, 60, 60) << QPoint(20, 20);
        QTest::newRow("grow from the bottom right")
            << QSize(60, 60) << QSize(101, 101) << 8 << QRect(0, 0, 60, 60) << QPoint(41, 41);
        QTest::newRow("an anchor above 8 is 8")
            << QSize(100, 100) << QSize(60, 60) << 12 << QRect(40, 40, 60, 60) << QPoint(0, 0);
        QTest::newRow("an anchor below 0 is 0")
            << QSize(100, 100) << QSize(60, 60) << -3 << QRect(0, 0, 60, 60) << QPoint(0, 0);

        // Narrower and taller, then wider and lower, at each of the nine anchors.
        const int narrowX[] = {0, 20, 40}, tallY[] = {0, 10, 20};
        const int wideX[] = {0, 15, 30}, lowY[] = {0, 15, 30};
        for (int anchor = 0; anchor < 9; ++anchor) {
            const int column = anchor % 3, row = anchor / 3;
            QTest::addRow("100 x 80 to 60 x 100 at %d", anchor)
                << QSize(100, 80) << QSize(60, 100) << anchor << QRect(narrowX[column], 0, 60, 80)
                << QPoint(0, tallY[row]);
            QTest::addRow("100 x 80 to 130 x 50 at %d", anchor)
                << QSize(100, 80) << QSize(130, 50) << anchor << QRect(0, lowY[row], 100, 50)
                << QPoint(wideX[column], 0);
        }
    }

    void theBlockStaysAtItsAnchor()
    {
        QFETCH(QSize, oldSize);
        QFETCH(QSize, newSize);
        QFETCH(int, anchor);
        QFETCH(QRect, source);
        QFETCH(QPoint, destination);

        // Goes through EngineWork, so the turning of a size and an anchor into a block is tested
        // along with the copying. All three layers are compared, including the hidden one and the
        // one with locked alpha.
        SizedWork work(oldSize);
        paintThreeLayers(work);
        const std::vector<QImage> before = layerImages(work);
        const QStringList identities = layerIdentities(work);

        QVERIFY(work.work()->changeCanvasSize(newSize.width(), newSize.height(), false, anchor));
        work.settle();
        QCOMPARE(work.work()->canvasSize(), newSize);
        QCOMPARE(layerIdentities(work), identities);
        const std::vector<QImage> after = layerImages(work);
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].size(), newSize);
            QVERIFY2(after[i] == movedBlock(before[i], newSize, source, destination), qPrintable(QString::number(i)));
        }

        // The recorded action has to carry the same block as the pixels show, because a replay has
        // only the record to go by.
        const auto recorded = unpackMessage<ChangeCanvasSize>(work.lastAction());
        QVERIFY(recorded);
        QCOMPARE(QRect(recorded->srcstartx(), recorded->srcstarty(), recorded->imgwidth(), recorded->imgheight()),
                 source);
        QCOMPARE(QPoint(recorded->dststartx(), recorded->dststarty()), destination);
        QCOMPARE(QSize(recorded->oldwidth(), recorded->oldheight()), oldSize);
        QCOMPARE(QSize(recorded->newwidth(), recorded->newheight()), newSize);
        QVERIFY(!recorded->image());
        QCOMPARE(recorded->newratetype(), DrawData::SELF_DEFINE);
    }

    void extendingLeavesTheNewAreaTransparent()
    {
        ShownCanvas work(QSize(100, 100));
        paint(work, work->activeLayer(0), PixelRect::ofSize(100, 100), 5);
        const QImage before = layerImage(work, work->activeLayer(0));

        QVERIFY(change(work, canvasChange(work, {150, 120}, 0)));
        const QImage after = layerImage(work, work->activeLayer(0));
        QCOMPARE(after.copy(0, 0, 100, 100), before);
        // Visits just the added L shape: columns 100 to 149 beside the old picture, and whole rows
        // from 100 down. Zero means that the colour bytes are clear too, not only the alpha.
        for (int y = 0; y < 120; ++y) {
            for (int x = y < 100 ? 100 : 0; x < 150; ++x)
                QCOMPARE(after.pixel(x, y), 0u);
        }
        // The painted area must not grow with the canvas, as the new pixels are empty.
        QCOMPARE(work->activeLayer(0)->dirtyRect(), PixelRect::ofSize(100, 100));
    }

    void croppingKeepsOnlyThePaintedPartOfTheBlock()
    {
        ShownCanvas work(QSize(100, 100));
        Layer *layer = work->activeLayer(0);
        paint(work, layer, {60, 70, 90, 95}, 6);
        QVERIFY(change(work, canvasChange(work, {50, 50}, 8)));
        // Anchor 8 keeps the block that starts at (50, 50), so {60, 70, 90, 95} moves by -50 both
        // ways. The result is smaller than the new 50 x 50 canvas, which a dirty rectangle of the
        // whole block would miss.
        QCOMPARE(work->activeLayer(0)->dirtyRect(), (PixelRect{10, 20, 40, 45}));
    }

    void theImageIsStretched()
    {
        ShownCanvas work(QSize(100, 100));
        paint(work, work->activeLayer(0), {10, 10, 20, 20}, 7);
        const QRgb inside = layerImage(work, work->activeLayer(0)).pixel(15, 15);
        const QStringList identities = layerIdentities(work);

        QVERIFY(change(work, imageChange(work, {200, 50})));
        QCOMPARE(QSize(work->canvasWidth(), work->canvasHeight()), QSize(200, 50));
        QCOMPARE(layerIdentities(work), identities);
        // Width doubles and height halves, so {10, 10, 20, 20} becomes {20, 5, 40, 10}.
        QCOMPARE(work->activeLayer(0)->dirtyRect(), (PixelRect{20, 5, 40, 10}));
        const QImage after = layerImage(work, work->activeLayer(0));
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 200; ++x) {
                if (x < 20 || x >= 40 || y < 5 || y >= 10)
                    QCOMPARE(after.pixel(x, y), 0u);
            }
        }
        // A pixel of the pattern becomes two in a row and half a row; the middle of the block shows its colours.
        QVERIFY(qAlpha(after.pixel(30, 7)) == 255);
        // Red depends on x alone in the pattern, so it is the same whichever source rows are
        // merged. Column 30 comes from old column 15, the one that `inside` was read from; green
        // would vary with the row.
        QCOMPARE(qRed(after.pixel(30, 7)), qRed(inside));
        const auto recorded = unpackMessage<ChangeCanvasSize>(work.lastAction());
        QVERIFY(recorded && recorded->image());
        // A stretch has no block, so these fields stay at zero in the record.
        QCOMPARE(recorded->srcstartx() + recorded->imgwidth() + recorded->dststartx(), 0);
    }

    void theImageKeepsItsProportionsInEveryLayer()
    {
        ShownCanvas work(QSize(100, 80));
        paintThreeLayers(work);
        {
            // Four flat quarters, so that stretching can be checked pixel by pixel away from the seams.
            const ContextUseGuard context(work.canvas());
            Layer *bottom = work->layerList(0)[0];
            const QRgb colors[] = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255), qRgba(0, 0, 255, 255),
                                   qRgba(255, 255, 255, 255)};
            for (int quarter = 0; quarter < 4; ++quarter) {
                // Quarters run left to right, then down: quarter 3 is {50, 40, 100, 80}. Together
                // they cover the whole bottom layer and replace its pattern.
                const PixelRect rect{quarter % 2 * 50, quarter / 2 * 40, quarter % 2 * 50 + 50, quarter / 2 * 40 + 40};
                PixelBuffer flat(int(rect.byteCount()), '\0');
                for (int i = 0; i < flat.size(); i += 4) {
                    flat[i] = char(qRed(colors[quarter]));
                    flat[i + 1] = char(qGreen(colors[quarter]));
                    flat[i + 2] = char(qBlue(colors[quarter]));
                    flat[i + 3] = char(255);
                }
                QVERIFY(bottom->writePixelsInRect(flat, rect));
            }
        }
        const QImage before = layerImage(work, work->layerList(0)[0]);
        QVERIFY(change(work, imageChange(work, {300, 40})));
        const QImage after = layerImage(work, work->layerList(0)[0]);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 300; ++x) {
                // The seams land at x = 150 and y = 20, where scaling may blend two colours, so
                // columns 147 to 153 and rows 18 to 22 are skipped. Elsewhere new pixel (299, 39)
                // must equal old pixel (99, 78).
                if (std::abs(x - 150) > 3 && std::abs(y - 20) > 2)
                    QCOMPARE(after.pixel(x, y), before.pixel(x / 3, y * 2));
            }
        }
        const QList<PixelRect> dirty = dirtyRects(work);
        QCOMPARE(dirty.at(0), PixelRect::ofSize(300, 40));
        // The old {25, 16, 75, 64} with x times 3 and y halved; the third layer's {10, 40, 50, 80}
        // is scaled the same way.
        QCOMPARE(dirty.at(1), (PixelRect{75, 8, 225, 32}));
        QCOMPARE(dirty.at(2), (PixelRect{30, 20, 150, 40}));
    }

    void theSameSizeChangesNothing_data()
    {
        QTest::addColumn<bool>("scale");
        QTest::newRow("canvas") << false;
        QTest::newRow("image") << true;
    }

    void theSameSizeChangesNothing()
    {
        QFETCH(bool, scale);
        SizedWork work(QSize(120, 90));
        paintThreeLayers(work);
        const QStringList before = wholeState(work);
        // The journal must not grow either, otherwise a change without effect would leave a step
        // in the history.
        const size_t journal = work->history()->memberHistory(0).journal.size();
        QVERIFY(!work.work()->changeCanvasSize(120, 90, scale, 4));
        QCOMPARE(work->history()->memberHistory(0).journal.size(), journal);
        QCOMPARE(wholeState(work), before);
    }

    void aSizeTheDeviceCannotHaveIsRefused_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("no width") << QSize(0, 50);
        QTest::newRow("negative") << QSize(50, -5);
        QTest::newRow("beyond the textures") << QSize(1 << 20, 50);
    }

    void aSizeTheDeviceCannotHaveIsRefused()
    {
        QFETCH(QSize, size);
        ToastSpy toasts;
        // Both kinds of change must be refused, each with exactly one message. A new work is made
        // for each round, while the spy stays and has its messages taken in between.
        for (const bool scale : {false, true}) {
            SizedWork work(QSize(120, 90));
            paintThreeLayers(work);
            const QStringList before = wholeState(work);
            const size_t journal = work->history()->memberHistory(0).journal.size();
            QVERIFY(!work.work()->changeCanvasSize(size.width(), size.height(), scale, 4));
            QCOMPARE(toasts.take(), QStringList("您的设备不支持此分辨率"));
            QCOMPARE(work->history()->memberHistory(0).journal.size(), journal);
            QCOMPARE(wholeState(work), before);
        }
    }

    void undoAndRedoAreExact_data()
    {
        QTest::addColumn<int>("layerCount");
        QTest::addColumn<bool>("scale");
        QTest::addColumn<QSize>("newSize");
        QTest::addColumn<int>("anchor");

        for (const int layers : {1, 3}) {
            QTest::addRow("%d, crop at the centre", layers) << layers << false << QSize(70, 50) << 4;
            QTest::addRow("%d, extend from the bottom right", layers) << layers << false << QSize(150, 110) << 8;
            // Mixes both directions in one step: 20 columns are cut from each side while 40 rows
            // are added below.
            QTest::addRow("%d, crop and extend from the top", layers) << layers << false << QSize(60, 120) << 1;
            QTest::addRow("%d, image larger", layers) << layers << true << QSize(230, 150) << 0;
            QTest::addRow("%d, image smaller", layers) << layers << true << QSize(40, 30) << 0;
        }
    }

    void undoAndRedoAreExact()
    {
        QFETCH(int, layerCount);
        QFETCH(bool, scale);
        QFETCH(QSize, newSize);
        QFETCH(int, anchor);

        ShownCanvas work(QSize(100, 80));
        if (layerCount == 3)
            paintThreeLayers(work);
        else
            paint(work, work->activeLayer(0), {5, 10, 60, 70}, 4);
        // Gives the ratio a value that differs from the SELF_DEFINE set by the change, so that
        // undo has something visible to restore.
        work->draftFolder()->autoDrawData()->set_canvasratetype(DrawData::One_One);
        const QStringList before = wholeState(work);

        QVERIFY(change(work, scale ? imageChange(work, newSize) : canvasChange(work, newSize, anchor)));
        const QStringList changed = wholeState(work);
        QVERIFY(changed != before);
        QCOMPARE(changed.filter(QString(", ratio %1,").arg(DrawData::SELF_DEFINE)).size(), 1);
        const HistoryEntryPtr entry = lastEntry(work);
        QVERIFY(entry && unpackMessage<ChangeCanvasSize>(work.lastAction()));
        QCOMPARE(unpackMessage<ChangeCanvasSize>(work.lastAction())->oldratetype(), DrawData::One_One);
        // One rectangle is stored for each layer. With a single layer the pixels lie in one cache
        // file under the entry's own name and the part names stay empty; with several layers there
        // is one part file for each.
        QCOMPARE(int(entry->undoRects().size()), layerCount);
        if (layerCount == 1) {
            QVERIFY(entry->undoPartNames().isEmpty());
            QVERIFY(cacheExists(work, entry->undoCacheName()));
        } else {
            QCOMPARE(entry->undoPartNames().size(), layerCount);
            for (const QString &name : entry->undoPartNames())
                QVERIFY2(cacheExists(work, name), qPrintable(name));
        }

        // The second round starts from what redo produced, so it shows that the stored pixels can
        // be used again and that nothing drifts with repetition.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(work.undo());
            QCOMPARE(wholeState(work), before);
            QCOMPARE(int(entry->redoRects().size()), layerCount);
            if (layerCount == 1) {
                QVERIFY(entry->redoPartNames().isEmpty());
                QVERIFY(cacheExists(work, entry->redoCacheName()));
            } else {
                QCOMPARE(entry->redoPartNames().size(), layerCount);
                for (const QString &name : entry->redoPartNames())
                    QVERIFY2(cacheExists(work, name), qPrintable(name));
            }
            QVERIFY(work.redo());
            QCOMPARE(wholeState(work), changed);
        }
        QVERIFY(isPictureCurrent(work));
    }

    void anUnusableCacheKeepsTheChangedSize()
    {
        ShownCanvas work(QSize(100, 80));
        paintThreeLayers(work);
        QVERIFY(change(work, canvasChange(work, {50, 120}, 4)));
        const QStringList changed = wholeState(work);
        const HistoryEntryPtr entry = lastEntry(work);
        // Removes the stored pixels of one layer out of three. The other two could still be
        // restored, but the work must not end up with layers of different sizes.
        QVERIFY(QFile::remove(work->history()->cache().filePath(entry->undoPartNames().at(1))));

        // Has to be set before the undo that prints the message; Qt Test also fails the test if
        // the message does not come.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("cache file"));
        // The undo call reports success although the state stays as changed, and afterwards the
        // history offers neither undo nor redo.
        QVERIFY(work.undo());
        QCOMPARE(wholeState(work), changed);
        QVERIFY(!work->history()->canUndoFor(0));
        QVERIFY(!work->history()->canRedoFor(0));
    }

    void aSelectionKeepsTheSize()
    {
        SizedWork work(QSize(120, 90));
        paintThreeLayers(work);
        const QStringList before = wholeState(work);
        // As while a selection is being painted, over pixels that are in no layer.
        work->memberStroke(0)->selectionPainting = true;
        QCOMPARE(work->pendingOperation(), PendingOperation::EmptySelection);
        QVERIFY(!work.work()->changeCanvasSize(60, 60, false, 4));
        work->memberStroke(0)->selectionPainting = false;
        QCOMPARE(wholeState(work), before);
        // The same call now succeeds, which shows that the selection was the reason for the
        // refusal and not the size.
        QVERIFY(work.work()->changeCanvasSize(60, 60, false, 4));
    }

    void theDraftFollowsTheSize()
    {
        QTemporaryDir folder;
        QString dataPath;
        QStringList saved;
        {
            ShownCanvas work(QSize(100, 80));
            paintThreeLayers(work);
            DraftFolder *draft = work->draftFolder();
            // Reads the draft anew at each call. It holds a plain pointer to the draft folder, so
            // it may be used only while `work` is alive.
            const auto stored = [draft] {
                const DrawData &record = *draft->autoDrawData();
                const ExportDraftInfo &info = *draft->info();
                return QStringList{QString("record %1 x %2, ratio %3, began %4 x %5")
                                       .arg(record.canvaswidth())
                                       .arg(record.canvasheight())
                                       .arg(record.canvasratetype())
                                       .arg(record.initcanvaswidth())
                                       .arg(record.initcanvasheight()),
                                   QString("description %1 x %2, ratio %3, began %4 x %5")
                                       .arg(info.canvaswidth())
                                       .arg(info.canvasheight())
                                       .arg(info.ratetype())
                                       .arg(info.initcanvaswidth())
                                       .arg(info.initcanvasheight())};
            };
            QVERIFY(change(work, canvasChange(work, {64, 90}, 4)));
            // Both the drawing record and the draft description must follow the size, while the
            // size the work began with stays 100 x 80 through change, undo and redo.
            QCOMPARE(stored(), QStringList({"record 64 x 90, ratio 7, began 100 x 80",
                                            "description 64 x 90, ratio 7, began 100 x 80"}));
            QVERIFY(work.undo());
            QCOMPARE(stored(), QStringList({"record 100 x 80, ratio 7, began 100 x 80",
                                            "description 100 x 80, ratio 7, began 100 x 80"}));
            QVERIFY(work.redo());

            // The layers of the new size are what a save writes and an opening reads.
            QVERIFY(work->saveToFile(folder.filePath("work"), "key"));
            saved = describeLayers(work);
            dataPath = work.dataPath();
        }
        // The first work is gone by now, so the size and layers can come only from what was stored
        // under its data path.
        const ShownCanvas opened(ShownCanvas::openDraft(dataPath));
        QCOMPARE(QSize(opened->canvasWidth(), opened->canvasHeight()), QSize(64, 90));
        QCOMPARE(describeLayers(opened), saved);
    }

    void aReplayEndsAtTheNewSize()
    {
        ShownCanvas painter(QSize(100, 80));
        painter.penStroke(QPolygonF({QPointF(10, 20), QPointF(50, 40), QPointF(90, 30)}));
        QVERIFY(change(painter, canvasChange(painter, {70, 100}, 5)));
        // Starts at y = 90, below the old height of 80, so the replay draws this stroke correctly
        // only if it has already applied the first change of size.
        painter.penStroke(QPolygonF() << QPointF(5, 90) << QPointF(60, 10));
        QVERIFY(change(painter, imageChange(painter, {140, 50})));
        QTemporaryDir folder;
        QVERIFY(painter->saveToFile(folder.filePath("work"), "key"));

        ShownCanvas replay(ShownCanvas::openDraft(painter.dataPath(), true));
        // The replay runs through the event loop, so the test waits for its end, for up to a
        // minute, before comparing pixels.
        QVERIFY(QTest::qWaitFor([&] { return replay->replayManager()->state() == ReplayState::Finished; }, 60000));
        QCOMPARE(QSize(replay->canvasWidth(), replay->canvasHeight()), QSize(140, 50));
        QCOMPARE(ownLayerPixels(replay), ownLayerPixels(painter));
    }

    void aRecoveredWorkRepeatsTheChange()
    {
        QString dataPath;
        QStringList before, changed;
        {
            ShownCanvas work(QSize(100, 80));
            work->addLayer(work->userCommand(0));
            work.penStroke(QPolygonF({QPointF(10, 20), QPointF(50, 40), QPointF(90, 30)}));
            work->setActiveLayer(0, work->layerList(0)[0]);
            work.penStroke(QPolygonF() << QPointF(20, 70) << QPointF(60, 10));
            before = wholeState(work);
            QVERIFY(change(work, canvasChange(work, {70, 100}, 5)));
            changed = wholeState(work);
            QVERIFY(change(work, imageChange(work, {140, 50})));
            // Leaves the work at 70 x 100 with the stretch undone, so recovery has to honour the
            // undo as well as repeat the first change. Unlike the replay test, this one does not
            // call saveToFile().
            QVERIFY(work.undo());
            dataPath = work.dataPath();
        }
        ShownCanvas recovered(ShownCanvas::openDraft(dataPath));
        recovered.settle();
        QCOMPARE(wholeState(recovered), changed);
        // The repeated change must be a full history step again: undoing it brings back the 100 x
        // 80 canvas with both strokes.
        QVERIFY(recovered.undo());
        QCOMPARE(wholeState(recovered), before);
    }
};

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
MORVATELLE_TEST_MAIN(CanvasSizeTest)
#include "tst_canvassize.moc"
