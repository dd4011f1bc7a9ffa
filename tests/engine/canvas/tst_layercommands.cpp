/*
 * Checks the layer commands of a shown canvas: adding, copying, deleting, merging, clipping and
 * clearing, along with paper colour, dirty regions and closing a work. The tests draw dots at two
 * distant points and read them back, either from a layer or from the flattened picture. Beside the
 * visible result they check what was recorded in the history and which signals or toasts came out,
 * since refused commands must leave no undo step. The last tests look at what closing does to the
 * draft folder.
 */
#include "engine/history/HistoryRecorder.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"
#include "tests/support/WorkState.h"

#include <QDir>
#include <QSignalSpy>

namespace {

constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Blue = 0xFF0000FF;
constexpr QPoint Left(60, 100);
constexpr QPoint Right(240, 100);

// The colour is set through a static call, so it is not tied to this work and stays for later
// strokes.
void dot(CanvasDriver &work, QRgb color, QPointF position)
{
    CanvasDriver::setColor(color);
    work.penStroke(QPolygonF() << position);
}

// Returns the new layer by way of the active one, as adding a layer also activates it.
Layer *addLayer(CanvasDriver &work)
{
    work->addLayer(work->userCommand(0));
    return work->activeLayer(0);
}

// Reads the flattened picture including the paper, so an empty spot gives the paper colour;
// layerPixel() gives 0 there.
QRgb picturePixel(const CanvasDriver &work, QPoint position)
{
    return work->snapshotImage(1, true).pixel(position);
}

} // namespace

class LayerCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void newLayersGoAboveTheActiveOne()
    {
        ShownCanvas work;
        Layer *first = work->activeLayer(0);
        QVERIFY(!work->history()->canUndoFor(0));
        Layer *second = addLayer(work);
        work->setActiveLayer(0, first);
        // The spies start after the second layer, so they count the signals of the third alone.
        QSignalSpy counted(work.canvas(), &CoreFunctionWidget::layerCountChanged);
        QSignalSpy saved(work.canvas(), &CoreFunctionWidget::autoSaveDataChanged);
        Layer *third = addLayer(work);

        // The list runs from bottom to top. The third layer lands right above the active first
        // one, but its number follows the order of creation and is 3, not 2.
        QCOMPARE(work->layerList(0), (std::vector{first, third, second}));
        QCOMPARE(third->info().layerno(), 3);
        QCOMPARE(counted.size(), 1);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(unpackMessage<AddLayerAction>(work.lastAction())->srclayerid(), first->id());
        // Both ids already belong to layers, so no layer can be added under either.
        QVERIFY(!work->addLayerAbove(work->userCommand(0), second->id(), first->id()));

        // The active layer is deleted both times. The layer below takes over, and when the bottom
        // one goes, the layer above does.
        work->deleteLayer(work->userCommand(0), third);
        QCOMPARE(work->activeLayer(0), first);
        work->deleteLayer(work->userCommand(0), first);
        QCOMPARE(work->activeLayer(0), second);
        const ExportDraftInfo &info = *work->draftFolder()->info();
        QCOMPARE(info.layercount(), 1);
        QCOMPARE(info.maxlayercount(), 3);
        // One layer counts 300 * 200 * 4 = 240000 bytes, and six more of that size are added. One
        // layer left gives 1680000, while the peak of three gives 2160000 and does not sink with
        // later deletions.
        QCOMPARE(info.finalmem(), 300 * 200 * 4 * (1 + 6));
        QCOMPARE(info.maxmem(), 300 * 200 * 4 * (3 + 6));
    }

    void refusedCommandsChangeAndRecordNothing()
    {
        ShownCanvas work;
        // With the limit equal to the one existing layer, both adding and copying are refused.
        work->setLayerLimit(1);
        Layer *only = work->activeLayer(0);
        const CommandContext user = work->userCommand(0);
        const QStringList before = describeLayers(work);
        const int sequence = work->history()->lastSequence();
        ToastSpy toasts;

        work->addLayer(user);
        QVERIFY(!work->copyLayer(user, only));
        work->deleteLayer(user, only);
        QVERIFY(!work->mergeLayerDown(user, only));
        work->setLayerClipMask(user, only, true);
        // In order: no more layers can be added (twice), the last layer cannot be deleted, the
        // first layer cannot be merged down, and the first layer cannot be a clipping mask.
        QCOMPARE(toasts.take(), QStringList({"不能再添加图层了", "不能再添加图层了", "不能删除最后图层",
                                             "当前图层为第一图层，无法向下合并", "第一个图层不能设置剪贴蒙版"}));

        // These calls are dropped without a toast: missing layers, positions that are equal or out
        // of range, and values that change nothing. An opacity of 0.999999 counts as the present
        // 1, so rounding noise makes no undo step.
        work->deleteLayer(user, nullptr);
        QVERIFY(!work->mergeLayerDown(user, MergeLayerDownAction()));
        work->reorderLayer(user, 0, 0);
        work->reorderLayer(user, 0, 5);
        work->reorderLayer(user, -1, 0);
        work->commitLayerOpacity(user, only, 0.999999f);
        work->setLayerBlendMode(user, only, LayerInfo::NORMAL);
        work->setLayerBlendMode(user, only, 17);
        work->setLayerLockAlpha(user, only, false);
        QCOMPARE(toasts.take(), QStringList());
        QCOMPARE(describeLayers(work), before);
        QCOMPARE(work->history()->lastSequence(), sequence);
    }

    void aCopyHasThePixelsAndPropertiesOfItsSource()
    {
        ShownCanvas work;
        dot(work, Red, Left);
        Layer *source = work->activeLayer(0);
        const CommandContext user = work->userCommand(0);
        work->renameLayer(user, source->id(), "线稿");
        work->setLayerBlendMode(user, source, LayerInfo::SCREEN);
        work->setLayerOpacity(user, source, 0.5f, true);
        work->setLayerLockAlpha(user, source, true);

        Layer *copy = work->copyLayer(user, source);
        QCOMPARE(work->activeLayer(0), copy);
        QVERIFY(copy->id() != source->id());
        // Expects the whole info of the source with only id and number replaced, so a property
        // that is not copied shows up here. The messages are compared as text because protobuf
        // gives them no equality operator.
        LayerInfo expected = source->info();
        expected.set_id(copy->id());
        expected.set_layerno(2);
        QCOMPARE(copy->info().ShortDebugString(), expected.ShortDebugString());
        QCOMPARE(copy->blendMode(), int(LayerInfo::SCREEN));
        QVERIFY(work.layerPixels(copy) == work.layerPixels(source));
        QCOMPARE(copy->dirtyRect(), source->dirtyRect());
    }

    void mergingDown_data()
    {
        QTest::addColumn<bool>("clipped");
        QTest::addColumn<int>("version");
        QTest::addColumn<float>("opacityAfter");
        // Merging onto a free layer works the opacity of 0.5 into the pixels and resets it to 1. A
        // clipping base keeps its 0.5, and so does a merge by the old rules.
        QTest::newRow("onto a free layer") << false << 1 << 1.0f;
        QTest::newRow("onto a clipping base") << true << 1 << 0.5f;
        QTest::newRow("by the old rules") << false << 0 << 0.5f;
    }

    void mergingDown()
    {
        QFETCH(bool, clipped);
        QFETCH(int, version);
        ShownCanvas work;
        const CommandContext user = work->userCommand(0);
        dot(work, Red, Left);
        Layer *lower = work->activeLayer(0);
        work->setLayerOpacity(user, lower, 0.5f, true);
        Layer *upper = addLayer(work);
        dot(work, Blue, Left);
        dot(work, Blue, Right);
        work->setLayerClipMask(user, upper, clipped);

        if (version == 0) {
            // The other fields keep their defaults. The target "gone" matches no layer, and the
            // merge still has to go to the layer below the source.
            MergeLayerDownAction recorded;
            recorded.set_srclayerid(upper->id());
            recorded.set_dstlayerid("gone");
            QVERIFY(work->mergeLayerDown(user, recorded));
        } else {
            QVERIFY(work->mergeLayerDown(user, upper));
        }
        QCOMPARE(work->layerList(0), std::vector{lower});
        QCOMPARE(work->activeLayer(0), lower);
        QTEST(lower->opacity(), "opacityAfter");
        QCOMPARE(lower->clipMaskType(), LayerInfo::Mask_NONE);
        QCOMPARE(work.layerPixel(Left), Blue);
        // The lower layer has no pixels at Right, so a clipped upper layer loses its dot there and
        // an unclipped one keeps it.
        QCOMPARE(work.layerPixel(Right), clipped ? 0u : Blue);
        QCOMPARE(unpackMessage<MergeLayerDownAction>(work.lastAction())->clipmasklayerinfos_size(), clipped ? 1 : 0);
    }

    void layersThatLoseTheirBaseComeIntoView()
    {
        ShownCanvas work;
        const CommandContext user = work->userCommand(0);
        // The first layer stays empty below the base. After the base is deleted, clipping against
        // that empty layer would still hide the blue dot, so seeing it proves that the clipping
        // was lifted.
        Layer *base = addLayer(work);
        dot(work, Red, Left);
        Layer *clipped = addLayer(work);
        dot(work, Blue, Right);
        QSignalSpy clipChanged(work.canvas(), &CoreFunctionWidget::layerClipMaskChanged);
        work->setLayerClipMask(user, clipped, true);
        QCOMPARE(clipChanged.size(), 1);
        QCOMPARE(picturePixel(work, Right), qRgb(255, 255, 255));

        work->deleteLayer(user, base);
        QCOMPARE(picturePixel(work, Right), Blue);
    }

    void aClearedLayerHasToBeSavedAgain()
    {
        ShownCanvas work;
        dot(work, Red, Left);
        Layer *layer = work->activeLayer(0);
        // Clears the mark left by the dot, so that a set mark afterwards can only come from
        // clearing the layer.
        layer->setModified(false);
        QSignalSpy changed(layer, &Layer::layerContentChanged);

        work->clearLayer(work->userCommand(0), layer);
        QCOMPARE(work.layerPixel(Left), 0u);
        QVERIFY(layer->dirtyRect().isEmpty());
        QVERIFY(layer->isModified());
        QCOMPARE(changed.size(), 1);
    }

    void theSamePaperColourIsRecordedButNotAnnounced()
    {
        ShownCanvas work;
        QSignalSpy changed(work.canvas(), &CoreFunctionWidget::bgColorChanged);
        work->setBackgroundColor(work->userCommand(0), Blue);
        work->setBackgroundColor(work->userCommand(0), Blue);
        QCOMPARE(changed.size(), 1);
        // An old colour of Blue can only come from the second call, which proves that it was
        // recorded although it sent no signal.
        QCOMPARE(QRgb(unpackMessage<ChangeBgColorAction>(work.lastAction())->oldcolor()), Blue);
        QCOMPARE(picturePixel(work, Left), Blue);
    }

    void dirtyRegionsGrowPerMember()
    {
        ShownCanvas work;
        // A reference into the stroke of member 0, so the comparisons below see each change.
        PixelRect &region = work->memberStroke(0)->dirtyRegion;
        region = {10, 10, 20, 20};
        // A rectangle without width is ignored; otherwise the right edge would grow from 20 to 50.
        // The call for member 7 must not create a stroke for it either.
        work->markDirty(PixelRect{50, 0, 50, 90}, 0);
        work->markDirty(std::nullopt, 7);
        QCOMPARE(region, PixelRect({10, 10, 20, 20}));
        QVERIFY(!work->memberStroke(7));
        work->markDirty(PixelRect{-5, 15, 12, 40}, CoreFunctionWidget::AllMembers);
        // The union takes the smaller left and top and the larger right and bottom: -5, 10, 20,
        // 40.
        QCOMPARE(region, PixelRect({-5, 10, 20, 40}));
    }

    void closingANeverSavedWorkRemovesItsDraft()
    {
        ShownCanvas work;
        dot(work, Red, Left);
        work->closeWork();
        // An auto-save that comes after closing must not create the draft folder again.
        work->queueAutoSave();
        QVERIFY(!QFileInfo::exists(work.dataPath()));
        QVERIFY(!work->history()->canUndoFor(0));
        // The total is kept across works, so 0 means that closing has released the undo data.
        QCOMPARE(RedoUndoCache::totalBytes(), 0);
    }

    void closingASavedWorkGoesBackToTheSave()
    {
        QString dataPath;
        QStringList saved;
        {
            ShownCanvas work;
            dataPath = work.dataPath();
            dot(work, Red, Left);
            QVERIFY(work->saveToFile(QDir::temp().filePath("closed.qyx"), "key"));
            // Taken right after saving, so the layer and the dot that follow must be gone once the
            // draft is opened again.
            saved = describeLayers(work);
            addLayer(work);
            dot(work, Blue, Right);
            work->closeWork();
        }
        const ShownCanvas reopened(ShownCanvas::openDraft(dataPath));
        QCOMPARE(describeLayers(reopened), saved);
    }
};

MORVATELLE_TEST_MAIN(LayerCommandsTest)
#include "tst_layercommands.moc"
