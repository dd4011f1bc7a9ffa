/*
 * Drives the transform tool from start to end: a picture, a text, a layer or a selection is taken
 * up, dragged, then committed or cancelled, and the tests compare the layer's pixels, the newest
 * history entry and the action recorded in it. Tests on ShownCanvas call the canvas driver
 * directly, while those on ShownWork go through EngineWork, whose questions Answers replies to. A
 * transform has a controller just while it runs, so its points and parameters are read before the
 * commit. Tests settle the canvas before they rely on stored files or step through the history.
 */
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/DeformationController.h"
#include "engine/render/Layer.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/FileHelpers.h"
#include "engine/util/FileUtils.h"
#include "engine/util/ImageUtils.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"
#include "tests/support/ToastSpy.h"

#include <QPainter>
#include <QSignalSpy>

namespace {

/// Answers the work's questions in place of the user and keeps what was asked.
class Answers
{
public:
    // The presenter shares the answer and the list through shared pointers instead of pointing at
    // this object, so it holds nothing that dies with it. The answer is read at the time of the
    // question, which lets setAnswer change it midway.
    explicit Answers(bool answer = true)
        : m_answer(std::make_shared<bool>(answer))
        , m_asked(std::make_shared<QStringList>())
    {
        m_before = EngineWork::setQuestionPresenter(
            [answer = m_answer, asked = m_asked](const QString &text, const QString &title, bool withCancel) {
                // Gives entries such as "提示: 放弃当前操作吗？ [cancel]": title, text, and a mark when the
                // question offers a cancel button.
                asked->append(QStringLiteral("%1: %2%3").arg(title, text, withCancel ? " [cancel]" : ""));
                return *answer;
            });
    }
    // Puts back the presenter found at construction, so nested objects have to go in reverse
    // order. A copy would restore it twice, hence no copying or moving.
    ~Answers() { EngineWork::setQuestionPresenter(m_before); }
    Q_DISABLE_COPY_MOVE(Answers)

    void setAnswer(bool answer) { *m_answer = answer; }
    // Empties the list as it returns it, so the next call tells just what was asked since.
    QStringList take() { return std::exchange(*m_asked, {}); }

private:
    std::shared_ptr<bool> m_answer;
    std::shared_ptr<QStringList> m_asked;
    EngineWork::QuestionPresenter m_before;
};

/// Opaque pixels in a block, transparent elsewhere; premultiplied.
QImage blockPicture(QSize size, QRect block, QRgb color)
{
    // A new QImage has undefined pixels, so the fill has to come first. The painter is a temporary
    // and has finished by the time the picture is returned.
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(block, QColor::fromRgba(color));
    return picture;
}

// Replaces pixels behind the tools' back: the texture is written with the canvas's context
// current, then the whole layer is marked dirty and the layers are invalidated so that the scene
// takes notice. Without a layer it writes to the active one.
void writeLayer(CanvasDriver &work, const QImage &picture, Layer *layer = nullptr)
{
    const ContextUseGuard context(work.canvas());
    layer = layer ? layer : work->activeLayer(0);
    writeImage(*layer->canvas(), picture);
    layer->setDirtyRect(layer->canvas()->rect(), true);
    work->invalidateAllLayers();
}

// Reads the pixels of the layer itself, not of the composed view, so neither the layer's opacity
// nor a mirrored view shows in the result.
QImage layerImage(const CanvasDriver &work, Layer *layer = nullptr)
{
    const ContextUseGuard context(work.canvas());
    return premultipliedImage(*(layer ? layer : work->activeLayer(0))->canvas());
}

/// Drags the transformed image, grabbed away from its handles, by whole widget pixels.
void dragImage(CanvasDriver &work, QPointF from, QPointF by)
{
    work.drag(from, by);
}

// Call it only while a transform runs; after a commit or a cancel there is no controller to
// dereference.
const DeformationParams &transformParams(const CanvasDriver &work)
{
    return *work->deformationController()->params();
}

// The casts cut towards zero, so the comparison with a PixelRect is exact just for boxes on whole
// pixels, which the tests choose.
PixelRect boxOf(const DeformationParams &params)
{
    return {int(params.left()), int(params.top()), int(params.right()), int(params.bottom())};
}

/// The newest entry of the own member.
HistoryEntryPtr newestEntry(const CanvasDriver &work)
{
    // Null when there is nothing to undo. An undone entry is not found here until it is redone.
    const HistoryEntries &undo = work->history()->memberHistory(0).undoList;
    return undo.empty() ? nullptr : undo.back();
}

} // namespace

class TransformTest : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;

private slots:
    // Runs once, ahead of the first init(), so the engine is up before a data folder is set.
    void initTestCase() { startEngine(1); }

    // Runs before every test and every data row. The folder and the tool settings outlive a single
    // canvas, so a brush or a draft left by one test would otherwise reach the next.
    void init()
    {
        useFreshDataFolder(m_folder);
        CanvasDriver::resetTools();
    }

    void placedPicturesAreBroughtWithinTheLimits_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("placed");
        // The width decides here: 1000 / 4000 is less than 2000 / 3000, so both sides shrink to a
        // quarter, 1000 by 750.
        QTest::newRow("larger than the canvas and the budget")
            << QSize(1000, 2000) << QSize(4000, 3000) << QSize(1000, 750);
        // 2000 by 3125 is 6,250,000 pixels; a picture of just that many is kept at full size.
        QTest::newRow("exactly the budget") << QSize(2100, 3200) << QSize(2000, 3125) << QSize(2000, 3125);
        QTest::newRow("small") << QSize(300, 200) << QSize(60, 40) << QSize(60, 40);
    }

    void placedPicturesAreBroughtWithinTheLimits()
    {
        QFETCH(QSize, canvas);
        QFETCH(QSize, picture);
        QFETCH(QSize, placed);
        ShownCanvas work(canvas);
        const QImage image = blockPicture(picture, QRect(QPoint(), picture), 0xFF3366CC);
        QVERIFY(work->beginTransform(&image, TransformSource::Picture, false));
        // A picture smaller than the canvas is shown enlarged to fit it; the picture itself keeps its size.
        const float shown = std::min(float(canvas.width()) / placed.width(), float(canvas.height()) / placed.height());
        // For the small row the factor is 300 / 60 = 200 / 40 = 5, so 60 by 40 is shown as 300 by
        // 200. For the reduced picture it is 1, as its width already fills the canvas.
        QCOMPARE(transformParams(work).bmw(), placed.width() * shown);
        QCOMPARE(transformParams(work).bmh(), placed.height() * shown);
        work->commitTransform(true, false);
        work.settle();

        const HistoryEntryPtr entry = newestEntry(work);
        QVERIFY(entry);
        // The picture's file bears the key of its history entry. Its size shows that the reduction
        // is stored, while the enlargement for display is not.
        const QString photo = work->draftFolder()->photosPath() + '/' + entry->key();
        QCOMPARE(loadInvertedImageFile(photo).size(), placed);
    }

    void aTextPictureIsNeverEnlarged()
    {
        ShownCanvas work;
        const QImage text = blockPicture({60, 20}, QRect(0, 0, 60, 20), 0xFF000000);
        QVERIFY(work->beginTransform(&text, TransformSource::Text, false));
        QCOMPARE(transformParams(work).bmw(), 60.f);
        QCOMPARE(transformParams(work).bmh(), 20.f);
        // Centred on the canvas of 300 by 200: (300 - 60) / 2 = 120 and (200 - 20) / 2 = 90.
        QCOMPARE(transformParams(work).left(), 120.f);
        QCOMPARE(transformParams(work).top(), 90.f);
        QVERIFY(transformParams(work).reversev());
        work->commitTransform(true, false);
        // Not enlarged, centred, and the right way up.
        QCOMPARE(work.layerPixel({150, 100}), 0xFF000000);
        // Both points lie just outside the 60 by 20 box. Enlarged to fit, the text would cover 300
        // by 100 and paint them.
        QCOMPARE(work.layerPixel({150, 85}), 0u);
        QCOMPARE(work.layerPixel({115, 100}), 0u);
    }

    void aPlacedPictureShowsTheRightWayUp()
    {
        ShownCanvas work;
        // The top half red, the bottom half blue, over the whole canvas.
        QImage picture = blockPicture({300, 200}, QRect(0, 0, 300, 100), 0xFFFF0000);
        // Two halves of different colours make a vertical flip visible, which a picture of one
        // colour would hide.
        QPainter(&picture).fillRect(QRect(0, 100, 300, 100), Qt::blue);
        QVERIFY(work->beginTransform(&picture, TransformSource::Picture, false));
        work.drawFrame();
        work->commitTransform(true, false);
        // The picture has the canvas's size, so nothing is scaled and the layer has to match it
        // exactly.
        QCOMPARE(largestDifference(layerImage(work), picture), 0);
    }

    void aMirroredViewShowsAPlacedPictureTheRightWayRound()
    {
        ShownCanvas work;
        work->setViewMirrored(true);
        // Left and right differ here, since it is the horizontal direction that the mirrored view
        // turns round.
        QImage picture = blockPicture({300, 200}, QRect(0, 0, 150, 200), 0xFFFF0000);
        QPainter(&picture).fillRect(QRect(150, 0, 150, 200), Qt::blue);
        QVERIFY(work->beginTransform(&picture, TransformSource::Picture, false));
        work->commitTransform(true, false);
        work->setViewMirrored(false);
        // Mirrored in the canvas, so that the mirrored view shows the red half on the left.
        QCOMPARE(largestDifference(layerImage(work), picture.mirrored(true, false)), 0);
    }

    // A commit onto a layer of opacity 0.5 works that opacity into the old pixels and sets the
    // layer to 1, so that the new picture stays opaque. This touches pixels far from the picture,
    // so the undo step needs the whole canvas and the old opacity.
    void aPictureOnAHalfOpaqueLayerRecordsTheWholeCanvas()
    {
        ShownCanvas work;
        writeLayer(work, blockPicture({300, 200}, QRect(10, 10, 40, 40), 0xFF00FF00));
        Layer *layer = work->activeLayer(0);
        work->setLayerOpacity(work->userCommand(0).unrecorded(), layer, 0.5f, false);
        const QImage picture = blockPicture({50, 50}, QRect(0, 0, 50, 50), 0xFFFF0000);
        const int photos = work->draftFolder()->autoDrawData()->piccount();
        QVERIFY(work->beginTransform(&picture, TransformSource::Text, false));
        work->commitTransform(true, false);
        work.settle();

        QCOMPARE(layer->opacity(), 1.0f);
        const PixelBuffer placed = work.layerPixels();
        // The layer's opacity went into its pixels.
        QVERIFY(std::abs(qAlpha(work.layerPixel({20, 20})) - 128) <= 1);
        // The picture of 50 by 50 is centred, so it covers 125 to 175 across and 75 to 125 down.
        // Its own alpha is not halved.
        QCOMPARE(work.layerPixel({150, 100}), 0xFFFF0000);
        const HistoryEntryPtr entry = newestEntry(work);
        QCOMPARE(entry->dirtyRect(), work->canvasRect());
        QVERIFY(entry->cachedBytes > 0);
        // The entry holds a wrapped action; it has to be unwrapped before it can be read as a
        // particular message.
        const std::optional<DeformationAction> action =
            unpackMessage<DeformationAction>(unwrapAction(entry->action()).action);
        QVERIFY(action);
        QCOMPARE(action->type(), int(TransformSource::Text));
        QCOMPARE(action->layerid(), layer->id());
        // The record keeps the opacity from before the commit, since the layer itself now says 1.
        QCOMPARE(action->layeropacity(), 0.5f);
        QCOMPARE(action->imagepath(), entry->key().toStdString());
        // The sum is that of the file as stored, not of the picture handed in, so the file must be
        // complete by now.
        QCOMPARE(QString::fromStdString(action->md5()),
                 fileMd5Hex(work->draftFolder()->photosPath() + '/' + entry->key()));
        QCOMPARE(action->points_size(), 4);
        // Only a picture from outside counts as one.
        QCOMPARE(work->draftFolder()->autoDrawData()->piccount(), photos);

        QVERIFY(work->undo(0, true, false));
        work.settle();
        // Undo has to reverse both halves together: with the opacity back at 0.5, the green pixels
        // must be at full alpha again, or the layer would look fainter than before.
        QCOMPARE(layer->opacity(), 0.5f);
        QCOMPARE(work.layerPixel({150, 100}), 0u);
        QCOMPARE(work.layerPixel({20, 20}), 0xFF00FF00);
        QVERIFY(work->redo(0, true, false));
        work.settle();
        QVERIFY(work.layerPixels() == placed);
    }

    void aPlacedPictureCountsAmongThePictures()
    {
        ShownCanvas work;
        const QImage picture = blockPicture({50, 50}, QRect(0, 0, 50, 50), 0xFFFF0000);
        const int photos = work->draftFolder()->autoDrawData()->piccount();
        QVERIFY(work->beginTransform(&picture, TransformSource::Picture, false));
        // A second transform is refused while one runs, so the commit below places one picture and
        // the count rises by one.
        QVERIFY(!work->beginTransform(&picture, TransformSource::Picture, false));
        work->commitTransform(true, false);
        QCOMPARE(work->draftFolder()->autoDrawData()->piccount(), photos + 1);
        // A layer that was wholly opaque does not need the whole canvas kept.
        QVERIFY(newestEntry(work)->dirtyRect() != work->canvasRect());
    }

    void aMovedLayerTakesItsPixelsAlong()
    {
        ShownCanvas work;
        QImage before(300, 200, QImage::Format_ARGB32_Premultiplied);
        // Neighbouring pixels differ, so a shift by a single pixel shows: (60, 40) is red 180,
        // green 200, blue 100, and (61, 40) is 183, 200, 101.
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x)
                before.setPixel(x, y, qRgb(x * 3 % 256, y * 5 % 256, (x + y) % 256));
        }
        QImage content(300, 200, QImage::Format_ARGB32_Premultiplied);
        content.fill(Qt::transparent);
        QPainter(&content).drawImage(QPoint(60, 40), before.copy(60, 40, 120, 90));
        writeLayer(work, content);
        const PixelRect contentRect{60, 40, 180, 130};

        QVERIFY(work->transformLayer());
        QCOMPARE(work->scene()->toolKind, CanvasToolKind::Transform);
        // The box encloses the painted content, not the canvas: 60 + 120 = 180 and 40 + 90 = 130.
        QCOMPARE(boxOf(transformParams(work)), contentRect);
        const std::vector<DeformPoint> start = work->deformationController()->points();
        // Grabs the content at its centre, ((60 + 180) / 2, (40 + 130) / 2), well away from the
        // handles.
        dragImage(work, {120, 85}, {20, 10});
        const std::vector<DeformPoint> moved = work->deformationController()->points();
        QCOMPARE(moved.size(), start.size());
        for (size_t i = 0; i < moved.size(); ++i)
            QVERIFY(moved[i] == (DeformPoint{start[i].x + 20, start[i].y + 10}));

        // Undo and redo step through the shapes of the running transform, and leave the history alone.
        const size_t entries = work->history()->memberHistory(0).journal.size();
        // While a transform runs, undo and redo go to its controller; the journal's size must stay
        // the same, or a step would have reached the layer's history.
        QVERIFY(work->undo(0, true, false));
        QVERIFY(work->deformationController()->points() == start);
        QVERIFY(work->redo(0, true, false));
        QVERIFY(work->deformationController()->points() == moved);
        QCOMPARE(work->history()->memberHistory(0).journal.size(), entries);

        work->commitTransform(true, false);
        work.settle();
        QCOMPARE(work->scene()->toolKind, CanvasToolKind::Paint);
        QVERIFY(!work->deformationController());
        QImage expected(300, 200, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        // The block lands at 60 + 20 and 40 + 10. A move by whole pixels must not blend
        // neighbours, so a difference of 0 is demanded.
        QPainter(&expected).drawImage(QPoint(80, 50), before.copy(60, 40, 120, 90));
        QCOMPARE(largestDifference(layerImage(work), expected), 0);
        // What was kept for undo brings the layer back.
        QVERIFY(work->undo(0, true, false));
        work.settle();
        QCOMPARE(largestDifference(layerImage(work), content), 0);
        QVERIFY(work->redo(0, true, false));
        work.settle();
        QCOMPARE(largestDifference(layerImage(work), expected), 0);

        const HistoryEntryPtr entry = newestEntry(work);
        // The entry covers where the content was and where it went: 60 to 180 joined with 80 to
        // 200, and 40 to 130 joined with 50 to 140.
        QCOMPARE(entry->dirtyRect(), (PixelRect{60, 40, 200, 140}));
        const auto action = unpackMessage<DeformationAction>(unwrapAction(entry->action()).action);
        QCOMPARE(action->type(), int(TransformSource::Layer));
        // A moved layer brings no picture file, so there is no sum to record.
        QVERIFY(action->md5().empty() && !action->newlayer());
        QCOMPARE(action->points(0).x(), float(moved[0].x));
    }

    void aCancelLeavesTheLayerAsItWas()
    {
        ShownCanvas work;
        writeLayer(work, noisePicture(300, 200));
        const PixelBuffer before = work.layerPixels();
        const int entries = int(work->history()->memberHistory(0).journal.size());
        // The spies start before the transform, so they see the signals of its beginning as well
        // as those of its end.
        QSignalSpy locked(work.canvas(), &CoreFunctionWidget::notifyLockLayerOpt);
        QSignalSpy enabled(work.canvas(), &CoreFunctionWidget::notifyLayerOperateEnable);

        QVERIFY(work->transformLayer());
        dragImage(work, {150, 100}, {-30, 25});
        work->setTransformMode(2);
        work->flipTransform(true);
        // A first argument of false drops the transform, including the drag, the changed mode and
        // the flip, and adds no entry.
        work->commitTransform(false, false);
        QVERIFY(work.layerPixels() == before);
        QCOMPARE(int(work->history()->memberHistory(0).journal.size()), entries);
        // Locking and enabling mirror each other, and both come in pairs: the layer controls are
        // blocked once at the start and freed once at the end.
        QCOMPARE(locked, (QList<QVariantList>{{true}, {false}}));
        QCOMPARE(enabled, (QList<QVariantList>{{false}, {true}}));
        QVERIFY(!work->transformRuns());
    }

    void anEmptyLayerIsRefused()
    {
        ShownCanvas work;
        QSignalSpy locked(work.canvas(), &CoreFunctionWidget::notifyLockLayerOpt);
        QVERIFY(!work->transformLayer());
        QCOMPARE(work->scene()->toolKind, CanvasToolKind::Paint);
        QVERIFY(!work->transformRuns());
        // The lock comes before the layer is found empty, so a refusal has to release it too, or
        // the layer controls would stay blocked.
        QCOMPARE(locked, (QList<QVariantList>{{true}, {false}}));
    }

    void theTransformToolTellsWhenThereIsNothingToTransform()
    {
        ShownWork work;
        Answers answers;
        QVERIFY(!work.work()->switchTool(EngineWork::TransformTool, true));
        // No "[cancel]" at the end: this is a notice that leaves nothing to choose.
        QCOMPARE(answers.take(), QStringList{"提示: 没有可变换的图像"});
        QVERIFY(!work->transformRuns());

        work.penStroke(QPolygonF() << QPointF(50, 50) << QPointF(150, 80));
        QVERIFY(work.work()->switchTool(EngineWork::TransformTool, true));
        QVERIFY(work->transformRuns());
        QVERIFY(answers.take().isEmpty());
    }

    void theWorkPlacesPicturesFromFiles()
    {
        ShownWork work;
        const QString text = m_folder->filePath("text.png");
        const QString picture = m_folder->filePath("picture.png");
        // Named like a picture but holding plain text, so the import has to fail on the content
        // and start no transform.
        QVERIFY(writeBinaryFile(text, "no picture"));
        QVERIFY(blockPicture({40, 30}, QRect(0, 0, 40, 30), 0xFF00FF00).save(picture));
        QVERIFY(!work.work()->importImageFile(text));
        QVERIFY(!work->transformRuns());
        QVERIFY(work.work()->importImageFile(picture));
        QVERIFY(work->transformRuns());
        QCOMPARE(work->memberStroke(0)->transformSource, TransformSource::Picture);

        // Only the four kinds exist.
        for (int mode : {4, -1, 7}) {
            // 4 is the first value past the range 0 to 3, and -1 the one before it. Such values
            // are ignored and the mode stays Standard.
            work.work()->setTransformMode(mode);
            QCOMPARE(transformParams(work).type(), Standard);
        }
        work.work()->setTransformMode(2);
        QCOMPARE(transformParams(work).type(), Distortion);
        work.work()->cancelTransform(false);
        QVERIFY(!work->transformRuns());

        work.work()->placeTextImage(blockPicture({40, 30}, QRect(0, 0, 40, 30), 0xFF000000));
        QCOMPARE(work->memberStroke(0)->transformSource, TransformSource::Text);
        // This argument does not mean the same as the driver's first one: with false the text is
        // still committed, as the black pixel shows.
        work.work()->commitTransform(false);
        QCOMPARE(work.layerPixel({150, 100}), 0xFF000000);
    }

    void aCommitIntoANewLayerLeavesTheLayerAlone()
    {
        ShownWork work;
        writeLayer(work, noisePicture(300, 200));
        Layer *layer = work->activeLayer(0);
        const PixelBuffer before = work.layerPixels();
        QVERIFY(work.work()->switchTool(EngineWork::TransformTool, true));
        // The callback runs if the new layer is refused. QFAIL in it marks the test as failed but
        // returns from the lambda alone, so the lines below still run.
        work.work()->setTransformToNewLayer(true, [] { QFAIL("refused"); });
        dragImage(work, {150, 100}, {10, 0});
        work.work()->commitTransform(true);
        work.settle();

        const std::vector<Layer *> layers = work->layerList(0);
        QCOMPARE(int(layers.size()), 2);
        QCOMPARE(layers[0], layer);
        QVERIFY(work.layerPixels(layer) == before);
        QCOMPARE(work->activeLayer(0), layers[1]);
        // The drag went 10 pixels to the right, so what was at x = 5 is at x = 15 on the new
        // layer, while the old layer keeps its own.
        QCOMPARE(work.layerPixel({15, 7}, layers[1]), work.layerPixel({5, 7}, layer));
        const auto action = unpackMessage<DeformationAction>(unwrapAction(newestEntry(work)->action()).action);
        QVERIFY(action->newlayer());
        // The record names both layers: the one created by the commit and the one the pixels came
        // from.
        QCOMPARE(action->newlayerid(), layers[1]->id());
        QCOMPARE(action->layerid(), layer->id());
    }

    void aNewLayerIsRefusedAtTheLimit()
    {
        ShownWork work;
        writeLayer(work, noisePicture(300, 200));
        // The work already has its one layer, so the limit is reached before the switch is made.
        work->setLayerLimit(1);
        ToastSpy toasts;
        QVERIFY(work.work()->switchTool(EngineWork::TransformTool, true));
        int refused = 0;
        work.work()->setTransformToNewLayer(true, [&] { ++refused; });
        QCOMPARE(refused, 1);
        QCOMPARE(toasts.take(), QStringList{"不能再添加图层了"});
        // The refusal leaves the transform running with its old target: the preview stays in its
        // place and the commit goes back into the existing layer.
        QVERIFY(!work->scene()->previewOnTop);
        work.work()->commitTransform(false);
        QCOMPARE(int(work->layerList(0).size()), 1);
    }

    void aCopiedSelectionLeavesTheLayerWhole_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("copy") << false;
        QTest::newRow("cut") << true;
    }

    void aCopiedSelectionLeavesTheLayerWhole()
    {
        QFETCH(bool, cut);
        ShownWork work;
        const QImage content = noisePicture(300, 200);
        writeLayer(work, content);
        Layer *layer = work->activeLayer(0);
        QVERIFY(work.work()->switchTool(EngineWork::SelectionTool, true));
        // The leaf pen of the selection fills the polygon.
        work.penStroke(QPolygonF({QPointF(100, 50), QPointF(200, 50), QPointF(200, 150), QPointF(100, 150)}));
        // Both calls start a transform of the selected pixels and end the painting of the
        // selection; they differ in whether the layer keeps its pixels.
        cut ? work.work()->cutSelection() : work.work()->copySelection();
        QVERIFY(work->transformRuns());
        QCOMPARE(work->memberStroke(0)->selectionPainting, false);
        work.work()->setTransformToNewLayer(true, [] { QFAIL("refused"); });
        work.work()->commitTransform(false);
        work.settle();

        const std::vector<Layer *> layers = work->layerList(0);
        QCOMPARE(int(layers.size()), 2);
        const QImage left = layerImage(work, layer);
        const QImage copy = layerImage(work, layers[1]);
        // Nothing was dragged, so the pixels sit where they were: (150, 100) is inside the polygon
        // and (50, 100) outside it, which must be empty on the copy.
        QCOMPARE(copy.pixel(150, 100), content.pixel(150, 100));
        QCOMPARE(copy.pixel(50, 100), 0u);
        QCOMPARE(left.pixel(50, 100), content.pixel(50, 100));
        QCOMPARE(left.pixel(150, 100), cut ? 0u : content.pixel(150, 100));
        if (!cut)
            QCOMPARE(largestDifference(left, content), 0);
        // The selection's strokes went into the record and out of the selection's history.
        QVERIFY(work->history()->selectionUndo().empty());
        const auto action = unpackMessage<LayerSelectionDeformation>(unwrapAction(newestEntry(work)->action()).action);
        QVERIFY(action);
        QCOMPARE(action->copy(), !cut);
        // The one stroke that drew the selection travels inside the recorded action.
        QCOMPARE(action->allactions_size(), 1);
        QCOMPARE(action->moveparams().type(), int(TransformSource::Selection));

        QVERIFY(work->undo(0, true, false));
        work.settle();
        // A single undo takes back the whole commit: the new layer goes and the pixels cut from
        // the old one return.
        QCOMPARE(int(work->layerList(0).size()), 1);
        QCOMPARE(largestDifference(layerImage(work, layer), content), 0);
    }

    void aRecordedSelectionMoveTakesTheSelectedPixels_data()
    {
        QTest::addColumn<int>("cut");
        QTest::newRow("copy") << 0;
        QTest::newRow("cut") << 1;
    }

    void aRecordedSelectionMoveTakesTheSelectedPixels()
    {
        QFETCH(int, cut);
        ShownCanvas work;
        QImage content = blockPicture({300, 200}, QRect(0, 0, 300, 200), 0xFF2040C0);
        // The red square is exactly the area selected below, so the colour of a pixel tells
        // whether it was selected.
        QPainter(&content).fillRect(QRect(100, 50, 100, 100), Qt::red);
        writeLayer(work, content);
        work->enterSelectionMode(0);
        work.penStroke(QPolygonF({QPointF(100, 50), QPointF(200, 50), QPointF(200, 150), QPointF(100, 150)}));
        work->leaveSelectionMode(false, false, 0);
        // The selection's pixels must still be there after leaving its mode, since the move takes
        // its mask from them.
        Layer *layer = work->activeLayer(0);
        // Everything selected moves 40 pixels to the right and 20 down.
        work->moveSelectionToQuad(layer, CanvasView::quadFor({40, 20, 340, 220}), cut);

        const QImage moved = layerImage(work, layer);
        // Came from (220 - 40, 150 - 20) = (180, 130), inside the red square.
        QCOMPARE(moved.pixel(220, 150), 0xFFFF0000);
        // Was selected, but the moved square begins at (140, 70) and does not cover it again. So a
        // cut leaves it empty, and a copy leaves it red.
        QCOMPARE(moved.pixel(120, 60), cut ? 0u : 0xFFFF0000);
        QCOMPARE(moved.pixel(50, 100), 0xFF2040C0);
        // All 240,000 bytes are zero: the move has used up the selection and cleared its layer.
        QCOMPARE(work.layerPixels(work->memberStroke(0)->selectionLayer.get()).count('\0'), 300 * 200 * 4);
    }

    void anEmptySelectionTransformsTheWholeCanvas()
    {
        ShownCanvas work;
        writeLayer(work, noisePicture(300, 200));
        work->enterSelectionMode(0);
        QVERIFY(work->transformSelection(false));
        const DeformationParams &params = transformParams(work);
        QCOMPARE(boxOf(params), work->canvasRect());
        // The transform is cancelled, and the second argument leads back to painting the
        // selection.
        work->commitTransform(false, true);
        QVERIFY(work->memberStroke(0)->selectionPainting);
    }

    void theQuestionBeforeLeavingDependsOnWhatRuns()
    {
        ShownWork work;
        Answers answers(false);
        // With nothing running there is nothing to give up, so leaving is allowed without a
        // question, although the answer would be no.
        QVERIFY(work.work()->confirmLeaveOperation());

        work->enterSelectionMode(0);
        // An empty selection is ended without asking, as no work is lost.
        QVERIFY(work.work()->confirmLeaveOperation());
        QVERIFY(!work->memberStroke(0)->selectionPainting);
        QVERIFY(answers.take().isEmpty());

        work->enterSelectionMode(0);
        work.penStroke(QPolygonF({QPointF(100, 50), QPointF(200, 50), QPointF(200, 150)}));
        // Now the selection has a stroke, so the question comes. The answer no refuses the switch
        // and keeps the selection.
        QVERIFY(!work.work()->switchTool(EngineWork::BrushTool, true));
        QCOMPARE(answers.take(), QStringList{"提示: 放弃当前操作吗？ [cancel]"});
        QVERIFY(work->memberStroke(0)->selectionPainting);
        // Asked again at once, the user is left in peace.
        answers.setAnswer(true);
        // Refused without a new question, even though the answer would now be yes; the wait below
        // has to outlast this pause.
        QVERIFY(!work.work()->confirmLeaveOperation());
        QVERIFY(answers.take().isEmpty());

        QTest::qWait(150);
        QVERIFY(work.work()->switchTool(EngineWork::BrushTool, true));
        QCOMPARE(answers.take().size(), 1);
        QVERIFY(!work->memberStroke(0)->selectionPainting);
        // Giving up the selection drops its undo steps too, so that a later undo cannot reach
        // strokes of a selection that is gone.
        QVERIFY(work->history()->selectionUndo().empty());

        work.penStroke(QPolygonF() << QPointF(50, 50) << QPointF(150, 80));
        const PixelBuffer painted = work.layerPixels();
        QVERIFY(work.work()->switchTool(EngineWork::TransformTool, true));
        dragImage(work, {150, 100}, {30, 30});
        // The previous question was just answered, so its pause has to pass before the next can be
        // asked.
        QTest::qWait(150);
        QVERIFY(work.work()->confirmLeaveOperation());
        QCOMPARE(answers.take().size(), 1);
        QVERIFY(!work->transformRuns());
        // The dragged image is discarded and the layer keeps the pixels it had before the
        // transform.
        QVERIFY(work.layerPixels() == painted);
    }

    void aSwitchThatDoesNotAskLeavesWhatRunsAlone()
    {
        ShownWork work;
        Answers answers;
        EngineWork *engine = work.work();
        work->enterSelectionMode(0);
        // Without the second argument no question is asked; the empty selection is simply ended.
        QVERIFY(engine->switchTool(EngineWork::BrushTool));
        QVERIFY(!work->memberStroke(0)->selectionPainting);

        work.penStroke(QPolygonF() << QPointF(50, 50) << QPointF(150, 80));
        QVERIFY(engine->switchTool(EngineWork::TransformTool));
        // The view may change meanwhile; another tool would take the transform's pointer.
        QVERIFY(engine->switchTool(EngineWork::PanTool));
        // A refused switch returns false and leaves the transform and its tool kind as they are.
        QVERIFY(!engine->switchTool(EngineWork::BrushTool));
        QVERIFY(!engine->switchTool(EngineWork::SelectionTool));
        QVERIFY(work->transformRuns());
        QCOMPARE(work->scene()->toolKind, CanvasToolKind::Transform);
        QVERIFY(answers.take().isEmpty());

        // Back at the transform tool, the pointer moves the image again.
        QVERIFY(engine->switchTool(EngineWork::TransformTool));
        const std::vector<DeformPoint> before = work->deformationController()->points();
        // Starts at the middle of the stroke from (50, 50) to (150, 80), so the drag takes hold of
        // the image rather than a handle.
        dragImage(work, {100, 65}, {10, 0});
        QCOMPARE(work->deformationController()->points().front().x, before.front().x + 10);
        engine->cancelTransform(false);
    }

    void screenshotShowsALayerUnderTransform()
    {
        ShownCanvas work;
        QImage content(300, 200, QImage::Format_ARGB32_Premultiplied);
        content.fill(Qt::transparent);
        QPainter(&content).drawImage(QPoint(70, 50), shapesPicture(160, 100));
        writeLayer(work, content);
        QVERIFY(work->transformLayer());
        dragImage(work, {150, 100}, {15, 10});
        // Taken while the transform still runs, so the handles are in the picture.
        const QImage screen = work->grabFramebuffer();
        QVERIFY(screen.save(TestEnvironment::artifactPath("transform.png")));

        // The handles are drawn over the picture at the corners of the moved content.
        const QPoint corner = work.toWidget({70 + 15, 50 + 10}).toPoint();
        // The lambda runs at once, after the first grab: it cancels the transform, then grabs the
        // canvas without handles for comparison.
        const QImage plain = [&] {
            work->commitTransform(false, false);
            return work->grabFramebuffer();
        }();
        QVERIFY(screen.pixel(corner) != plain.pixel(corner));
    }
};

MORVATELLE_TEST_MAIN(TransformTest)
#include "tst_transform.moc"
