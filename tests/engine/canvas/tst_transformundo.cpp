/*
 * Commits one transform of a layer or a selection on a small canvas and checks that undo and redo
 * switch the layers and the photo count between the states before and after it. The test tables
 * are turned into a Transform, from which record() picks the history call and commit() decides
 * which layers change. commit() does by hand what a commit does, and its order matters: the entry
 * comes first because it names the cache file, then the old pixels are kept, then they are
 * overwritten. The tests compare describeLayers() snapshots taken around undo() and redo(), and
 * the last one looks at the recorded entries without changing a layer.
 */
#include "engine/canvas/ContextUseGuard.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"
#include "tests/support/WorkState.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The width is also the third number of Area, which is a right edge and not a width. Change both
// together, or the transform no longer ends at the edge of the canvas.
constexpr QSize SmallCanvas(96, 64);
/// What the transform covered; it reaches the canvas's right edge.
constexpr PixelRect Area{30, 10, 96, 50};

MemberHistory &history(const CanvasDriver &work)
{
    return work->history()->memberHistory(0);
}

// A failed QVERIFY returns from this helper and not from the calling test. settle() is then
// skipped and the test runs on to its next comparison.
void undo(CanvasDriver &work, bool fromReplay = false)
{
    // The two flags are opposites: an undo by the user passes true and false, one from a replay
    // false and true.
    QVERIFY(work->undo(0, !fromReplay, fromReplay));
    work.settle();
}

void redo(CanvasDriver &work, bool fromReplay = false)
{
    QVERIFY(work->redo(0, !fromReplay, fromReplay));
    work.settle();
}

int picCount(const CanvasDriver &work)
{
    return work->draftFolder()->autoDrawData()->piccount();
}

/// One committed transform, as the columns of a test table give it.
struct Transform
{
    /// "place", "placeV2", "deform", "selectionDeform" or "selectionMove".
    QString kind;
    int type = PlacementSource::WholeLayer;
    /// Of a PlacePhotoAction.
    int version = 1;
    /// Of a selection: the selected pixels left the layer.
    bool cut = false;
    // Not a column of the tables. Each test passes it to fetch() or sets it itself.
    bool intoNewLayer = false;

    // QFETCH finds these columns by name and checks the type, so they must match fetch(). addRow()
    // streams its values in this same order.
    static void addColumns()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("cut");
    }

    // The braces fill the members in the order of their declaration, so a new member goes in at
    // the same place here. QFETCH works while a test row is running, not in a _data function.
    static Transform fetch(bool intoNewLayer)
    {
        QFETCH(QString, kind);
        QFETCH(int, type);
        QFETCH(int, version);
        QFETCH(bool, cut);
        return {kind, type, version, cut, intoNewLayer};
    }

    bool isSelection() const { return kind.startsWith("selection"); }
    /// What the commit does to the layer that was transformed or gave the pixels.
    bool changesSource() const { return !intoNewLayer || (isSelection() && cut); }
    // The version counts for "place" alone. A "place" of version 0 gives false and the layer stays
    // at 0.5, while a "deform" of a picture gives true whatever its version. A transform into a
    // new layer leaves the source's opacity as it was.
    bool leavesSourceOpaque() const
    {
        return isPictureSource(type) && !intoNewLayer && (kind != "place" || version >= 1);
    }
};

void addRow(const char *name, const QString &kind, int type, int version = 1, bool cut = false)
{
    QTest::newRow(name) << kind << type << version << cut;
}

// Picks the recorder call by the kind. The last block has no test of its own, so a mistyped kind
// would be recorded as a selection move.
HistoryEntryPtr record(CanvasDriver &work, const Transform &transform, const Layer &source, const Layer *made)
{
    const ActionAuthor author = work->userCommand(0);
    HistoryRecorder *recorder = work->history();
    DraftFolder *draft = work->draftFolder();
    const std::string madeId = made ? made->id() : std::string();
    // The two points are the corners of Area written out again and have to change with it. Without
    // a new layer the flag is false and the id empty.
    const DeformationRecord warp{transform.type, {{30, 10}, {96, 50}}, {}, made != nullptr, madeId, 1};

    if (transform.kind == "place") {
        PlacePhotoAction action;
        action.set_layerid(source.id());
        action.set_type(transform.type);
        action.set_version(transform.version);
        action.set_layeropacity(source.opacity());
        return recorder->recordPlacePhoto(author, draft, action, Area, false);
    }
    if (transform.kind == "placeV2") {
        PlacePhotoActionV2 action;
        action.set_layerid(source.id());
        action.set_type(transform.type);
        action.set_layeropacity(source.opacity());
        return recorder->recordPlacePhoto(author, draft, action, Area, false);
    }
    if (transform.kind == "deform")
        return recorder->recordDeformation(author, draft, source.info(), warp, Area, true);
    if (transform.kind == "selectionDeform")
        return recorder->recordSelectionDeformation(author, draft, !transform.cut, source.info(), warp, Area, true);

    // The placement travels packed inside the move. undoKeepsTheFlagsOfTheNewLayerInTheAction()
    // unpacks the same two levels to read it back.
    PlacePhotoActionV3 placement;
    placement.set_layerid(source.id());
    placement.set_type(PlacementSource::Selection);
    placement.set_newlayer(made != nullptr);
    placement.set_newlayerid(madeId);
    LayerSelectionMoveV2 move;
    move.mutable_moveparams()->PackFrom(placement);
    move.set_movetype(transform.cut ? 1 : 0);
    return recorder->recordSelectionMove(author, draft, move, Area, true);
}

/// Does what a commit does: records the entry, keeps the layer's old pixels under it and changes the layers.
/// Returns the new layer, if any.
Layer *commit(CanvasDriver &work, const Transform &transform)
{
    const ContextUseGuard context(work.canvas());
    const CommandContext user = work->userCommand(0);
    Layer *source = work->activeLayer(0);
    // The new layer is added with an unrecorded context, so it gets no entry of its own. The
    // transform's entry stands for both, and a single undo has to take the layer away again.
    Layer *made = transform.intoNewLayer ? work->addLayerAbove(user.unrecorded(), {}, source->id()) : nullptr;
    const HistoryEntryPtr entry = record(work, transform, *source, made);

    // A layer warped into a new layer, or a selection copied into one, leaves the source alone, so
    // no old pixels are kept and the entry has no undo file. A selection cut into a new layer does
    // change the source and needs one.
    if (transform.changesSource())
        work->cacheLayerPixels(0, entry, entry->undoCacheName(), source, Area, true);
    (made ? made : source)->writePixelsInRect(noise(Area, 7), Area);
    // The cut: the pixels went to the new layer, and zeros take their place in the source. This
    // has to follow the caching above, which needs the pixels still in place.
    if (made && transform.changesSource())
        source->writePixelsInRect(PixelBuffer(int(Area.byteCount()), 0), Area);
    // Stays behind record(), which reads the layer's opacity for the entry. Set earlier, the entry
    // would hold 1 instead of the 0.5 that undo has to bring back.
    if (transform.leavesSourceOpaque())
        source->setOpacity(1);
    if (transform.type == PlacementSource::Picture)
        work->adjustPhotoCount(true);

    work->onActionRecorded(entry, user);
    work->markDirtyAndUpdate(Area, 0);
    work.settle();
    return made;
}

/// A layer full of noise at half opacity, which a picture placed into it makes opaque.
Layer *paintSource(CanvasDriver &work)
{
    const ContextUseGuard context(work.canvas());
    Layer *source = work->activeLayer(0);
    source->writePixels(noise(work->canvasRect(), 3));
    // Half opacity makes the change to 1 visible. With a source that was opaque from the start, a
    // lost or wrongly restored opacity would go unnoticed.
    source->setOpacity(0.5f);
    work->markDirtyAndUpdate(std::nullopt, 0);
    return source;
}

} // namespace

// Qt Test runs each slot once for every row of the _data slot with the same name. Each run builds
// its own ShownCanvas, so no history carries over from one to the next.
class TransformUndoTest : public QObject
{
    Q_OBJECT

private slots:
    // The columns have to exist before the first row is added. The text row passes version 0, the
    // case in which the source keeps its opacity.
    void aTransformOfTheLayerIsUndoneAndRedoneExactly_data()
    {
        Transform::addColumns();
        addRow("picture placed", "place", PlacementSource::Picture);
        addRow("text placed before placements made layers opaque", "place", PlacementSource::TextPicture, 0);
        addRow("picture placed by a matrix", "placeV2", PlacementSource::Picture);
        addRow("picture warped", "deform", PlacementSource::Picture);
        addRow("text warped", "deform", PlacementSource::TextPicture);
        addRow("layer warped", "deform", PlacementSource::WholeLayer);
        addRow("selection cut and warped", "selectionDeform", PlacementSource::Selection, 1, true);
        addRow("selection copied and warped", "selectionDeform", PlacementSource::Selection, 1, false);
        addRow("selection cut and moved", "selectionMove", PlacementSource::Selection, 1, true);
        addRow("selection copied and moved", "selectionMove", PlacementSource::Selection, 1, false);
    }

    // Runs a transform that stays in its own layer through two rounds of undo and redo, comparing
    // with the snapshots from before and after the commit.
    void aTransformOfTheLayerIsUndoneAndRedoneExactly()
    {
        const Transform transform = Transform::fetch(false);
        ShownCanvas work(SmallCanvas);
        Layer *source = paintSource(work);
        const QStringList before = describeLayers(work);
        commit(work, transform);
        const QStringList committed = describeLayers(work);
        // If the commit changed nothing, the comparisons below would pass even with an undo that
        // does nothing.
        QVERIFY(committed != before);
        QCOMPARE(source->opacity(), transform.leavesSourceOpaque() ? 1.0f : 0.5f);

        // The second round finds the redo parts of the first and must not write them again.
        for (int round = 0; round < 2; ++round) {
            undo(work);
            QCOMPARE(describeLayers(work), before);
            QVERIFY(isPictureCurrent(work));
            redo(work);
            QCOMPARE(describeLayers(work), committed);
            QVERIFY(isPictureCurrent(work));
        }
        // Both rounds end with a redo, so the one entry has to be back on the undo list, neither
        // doubled nor left behind.
        QCOMPARE(history(work).undoList.size(), 1u);
        QVERIFY(history(work).redoList.empty());
    }

    // The "place" kinds are absent because record() gives their actions no id of a new layer.
    void aTransformIntoANewLayerTakesThatLayerAlong_data()
    {
        Transform::addColumns();
        addRow("layer warped", "deform", PlacementSource::WholeLayer);
        addRow("picture warped", "deform", PlacementSource::Picture);
        addRow("selection copied and warped", "selectionDeform", PlacementSource::Selection, 1, false);
        addRow("selection cut and warped", "selectionDeform", PlacementSource::Selection, 1, true);
        addRow("selection copied and moved", "selectionMove", PlacementSource::Selection, 1, false);
        addRow("selection cut and moved", "selectionMove", PlacementSource::Selection, 1, true);
    }

    // Undo has to remove the new layer and activate the source, and redo has to bring the layer
    // back under its old id, active again.
    void aTransformIntoANewLayerTakesThatLayerAlong()
    {
        const Transform transform = Transform::fetch(true);
        ShownCanvas work(SmallCanvas);
        Layer *source = paintSource(work);
        const std::string sourceId = source->id();
        const QStringList before = describeLayers(work);
        Layer *made = commit(work, transform);
        QVERIFY(made);
        // The id is copied now because undo takes the layer off the canvas. From then on the
        // pointer is no longer used.
        const std::string madeId = made->id();
        // None of these is an undo step of its own.
        made->setName("变形后");
        made->setLockAlpha(true);
        work->setLayerLocked(made, true);
        made->setVisible(false);
        // Taken after the name, locks and visibility were changed, so redo has to restore these
        // too and not just the layer as the commit left it.
        const QStringList committed = describeLayers(work);
        QCOMPARE(work->layerList(0).size(), 2u);

        for (int round = 0; round < 2; ++round) {
            undo(work);
            QCOMPARE(describeLayers(work), before);
            QCOMPARE(work->activeLayer(0)->id(), sourceId);
            QVERIFY(isPictureCurrent(work));
            redo(work);
            QCOMPARE(describeLayers(work), committed);
            QCOMPARE(work->activeLayer(0)->id(), madeId);
            QVERIFY(isPictureCurrent(work));
        }
    }

    // "change" is the number by which undo lowers the photo count and redo raises it again.
    void onlyAPlacedPictureCountsAndNotInAReplay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("fromReplay");
        QTest::addColumn<int>("change");
        QTest::newRow("picture placed") << "place" << int(PlacementSource::Picture) << false << 1;
        QTest::newRow("picture warped") << "deform" << int(PlacementSource::Picture) << false << 1;
        QTest::newRow("text placed") << "place" << int(PlacementSource::TextPicture) << false << 0;
        QTest::newRow("layer warped") << "deform" << int(PlacementSource::WholeLayer) << false << 0;
        QTest::newRow("picture placed, replayed") << "place" << int(PlacementSource::Picture) << true << 0;
    }

    // For "picture placed" the change is 1, so the count is one lower after undo and back at its
    // old value after redo. For the replayed row it is 0 and the count stays put throughout,
    // although commit() has counted the picture.
    void onlyAPlacedPictureCountsAndNotInAReplay()
    {
        QFETCH(QString, kind);
        QFETCH(int, type);
        QFETCH(bool, fromReplay);
        QFETCH(int, change);
        ShownCanvas work(SmallCanvas);
        paintSource(work);
        commit(work, {kind, type});
        const int committed = picCount(work);

        undo(work, fromReplay);
        QCOMPARE(picCount(work), committed - change);
        // The draft's info holds the count a second time, and undo has to lower both.
        QCOMPARE(work->draftFolder()->info()->piccount(), committed - change);
        redo(work, fromReplay);
        QCOMPARE(picCount(work), committed);
    }

    // Undo of a warp into a new layer has no row: the source is unchanged, commit() keeps no file
    // for it, and so none can be missing.
    void aMissingCacheFileLeavesTheLayersAsTheyAre_data()
    {
        QTest::addColumn<bool>("intoNewLayer");
        QTest::addColumn<bool>("atRedo");
        QTest::newRow("undo of a layer warped in place") << false << false;
        QTest::newRow("redo of a layer warped in place") << false << true;
        QTest::newRow("redo of a layer warped into a new layer") << true << true;
    }

    void aMissingCacheFileLeavesTheLayersAsTheyAre()
    {
        QFETCH(bool, intoNewLayer);
        QFETCH(bool, atRedo);
        ShownCanvas work(SmallCanvas);
        paintSource(work);
        commit(work, {"deform", PlacementSource::WholeLayer, 1, false, intoNewLayer});
        // The redo parts are written by undo, so the file to remove exists once the transform has
        // been undone.
        if (atRedo)
            undo(work);
        const HistoryEntryPtr entry = atRedo ? history(work).redoList.back() : history(work).undoList.back();
        const QString name = atRedo ? entry->redoPartNames().value(0) : entry->undoCacheName();
        // Also proves that the file was there, since removing a missing file returns false.
        QVERIFY(QFile::remove(work->history()->cache().filePath(name)));
        const QStringList kept = describeLayers(work);

        // Qt Test fails the test if no such message arrives, so this checks that the missing file
        // is reported as well.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("cache file"));
        // Both helpers verify that the call returns true. The loss shows in the unchanged layers
        // and in the step no longer being offered.
        atRedo ? redo(work) : undo(work);
        QCOMPARE(describeLayers(work), kept);
        QVERIFY(!(atRedo ? work->history()->canRedoFor(0) : work->history()->canUndoFor(0)));
    }

    void undoKeepsTheFlagsOfTheNewLayerInTheAction()
    {
        ShownCanvas work(SmallCanvas);
        paintSource(work);
        Layer *made = commit(work, {"selectionMove", PlacementSource::Selection, 1, true, true});
        made->setName("移动");
        made->setVisible(false);
        undo(work);

        // Has to be read after the undo, which writes the name and visibility into the recorded
        // action. unwrapAction() removes the author's wrapper first, then the move and the
        // placement inside it are unpacked.
        const auto move =
            unpackMessage<LayerSelectionMoveV2>(unwrapAction(history(work).redoList.back()->action()).action);
        QVERIFY(move);
        const auto placement = unpackMessage<PlacePhotoActionV3>(move->moveparams());
        QVERIFY(placement);
        QCOMPARE(placement->cannotredoinfos().name(), "移动");
        QVERIFY(!placement->cannotredoinfos().visible());
        // The new layer and the layer it was cut from.
        QCOMPARE(history(work).redoList.back()->redoPartNames().size(), 2);
    }

    void aNewLayerWhoseIdWasTakenIsPassedOver()
    {
        ShownCanvas work(SmallCanvas);
        Layer *source = paintSource(work);
        // Only the id is kept, since the undo below removes the layer that commit() returned.
        const std::string madeId = commit(work, {"deform", PlacementSource::WholeLayer, 1, false, true})->id();
        undo(work);
        {
            const ContextUseGuard context(work.canvas());
            // Puts a layer with the same id straight into the stack, without a history entry, so
            // the transform stays on the redo list.
            QVERIFY(work->layerStack()->appendLayer(0, DabBuffers::instance(), madeId));
        }
        const QStringList taken = describeLayers(work);

        // Redo still returns true, but it must neither add a second layer with this id nor change
        // the one that has taken it.
        redo(work);
        QCOMPARE(describeLayers(work), taken);
        QCOMPARE(work->activeLayer(0), source);
    }

    void placementsAndMovesAreFiledAsRecorded()
    {
        ShownCanvas work(SmallCanvas);
        HistoryRecorder *recorder = work->history();
        DraftFolder *draft = work->draftFolder();
        // The 9 and the 4 are looked for below as userId and frameId.
        const ActionAuthor by{0, 9, 4};
        PlacePhotoAction placed;
        placed.set_layerid("a");
        PlacePhotoActionV2 byMatrix;
        byMatrix.set_layerid("b");
        LayerSelectionMoveV2 move;
        move.set_movetype(1);

        // The action is held by reference, so the three messages above must outlive the array. The
        // initializers run from top to bottom, which makes the entry of case 0 the first on the
        // undo list, as the index below expects.
        const struct
        {
            HistoryEntryPtr entry;
            const google::protobuf::Message &action;
            bool wrapped;
        } cases[] = {
            {recorder->recordPlacePhoto(by, draft, placed, Area, false), placed, false},
            {recorder->recordPlacePhoto(by, draft, byMatrix, Area, false), byMatrix, false},
            {recorder->recordSelectionMove(by, draft, move, Area, false), move, true},
        };
        size_t index = 0;
        for (const auto &[entry, action, wrapped] : cases) {
            const UnwrappedAction filed = unwrapAction(entry->action());
            QCOMPARE(filed.action.SerializeAsString(), packMessage(action).SerializeAsString());
            // Just the selection move is filed together with its author. The two placements are
            // filed as they are, so nothing can be read back about who made them.
            QCOMPARE(filed.author.has_value(), wrapped);
            QVERIFY(!filed.author || (filed.author->userId == 9 && filed.author->frameId == 4));
            QCOMPARE(entry->dirtyRect(), Area);
            QCOMPARE(history(work).undoList.at(index++), entry);
        }
        QCOMPARE(history(work).undoList.size(), std::size(cases));
    }
};

MORVATELLE_TEST_MAIN(TransformUndoTest)
#include "tst_transformundo.moc"
