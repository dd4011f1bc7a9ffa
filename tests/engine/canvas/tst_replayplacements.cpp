/*
 * Checks that transforms and picture placements replayed from a draft's record give the layers,
 * journal and undo steps they should. Actions reach the replay in two ways: recover() destroys the
 * canvas and reopens its draft, with extra actions appended to the record if asked, while other
 * tests hand an action straight to an ActionExecutor or to the canvas. Results are compared as
 * layer descriptions, journal texts and single pixels chosen inside and outside the placed area.
 * Layer pointers and references taken from a canvas end with recover(), so ids, images and
 * expected texts are fetched before it.
 */
#include "engine/canvas/ActionExecutor.h"
#include "engine/canvas/ContextUseGuard.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/DeformationController.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/FileHelpers.h"
#include "engine/util/FileUtils.h"
#include "engine/util/ImageUtils.h"
#include "engine/util/TextUtils.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/Messages.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"
#include "tests/support/WorkState.h"

#include <QDir>
#include <QPainter>

#include <functional>

namespace {

using Canvas = std::unique_ptr<ShownCanvas>;
using RecordChange = std::function<void(DrawData &record)>;

/// Where the saved work has its pixels.
constexpr QRect Block(60, 40, 180, 120);
/// What a selection takes of the block.
const QPolygonF Selected({{90, 60}, {200, 60}, {200, 140}, {90, 140}});

// Puts the picture straight into the pixels of the active layer, without a stroke or an action, so
// a test starts with content that is no step of its own to undo. The whole layer is marked dirty
// and all layers are invalidated because no drawing tool has reported the change.
void writeLayer(CanvasDriver &work, const QImage &picture)
{
    const ContextUseGuard context(work.canvas());
    Layer *layer = work->activeLayer(0);
    writeImage(*layer->canvas(), picture);
    layer->setDirtyRect(layer->canvas()->rect(), true);
    work->invalidateAllLayers();
}

/// A saved work whose layer has noise of every alpha in the block, so that every pixel the transforms move shows.
Canvas savedWork()
{
    // Block covers x 60 to 239 and y 40 to 159, so the rest of the 300 x 200 layer stays
    // transparent and the tests can place things there. The result is null when saving fails,
    // which is why callers verify it before use.
    Canvas work = std::make_unique<ShownCanvas>();
    QImage content(300, 200, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so the image is no longer being
    // painted on when it is handed over.
    QPainter(&content).drawImage(Block.topLeft(), noisePicture(Block.width(), Block.height(), 3));
    writeLayer(*work, content);
    // Saving comes after the pixels are written, so that they belong to the saved work. Fresh keys
    // keep runs from sharing a file in the temporary folder.
    if (!(*work)->saveToFile(QDir::temp().filePath(newUuidKey()), newUuidKey()))
        return nullptr;
    return work;
}

/// Drops the canvas without saving and opens what its auto-save left, with the record changed first if asked.
void recover(Canvas &work, const RecordChange &change = {})
{
    // The path has to be read first, since the next line destroys the canvas that knows it.
    const QString path = work->dataPath();
    work.reset();
    // The old canvas is gone before its draft is opened again, so two canvases never hold the
    // draft at once here. Until the last line of the function the caller's pointer is null.
    WorkCreateParams params = ShownCanvas::openDraft(path);
    params.draftFolder->autoDrawData()->clear_mplayers();
    params.draftFolder->autoDrawData()->clear_gifallframedata();
    if (change) {
        // The change works on the loaded record before the new canvas exists, so the canvas finds
        // the added actions as part of what it has to replay.
        change(*params.draftFolder->autoDrawData());
        // As if it had been auto-saved with the change.
        params.draftFolder->info()->set_isautosave(true);
    }
    work = std::make_unique<ShownCanvas>(std::move(params));
}

// The actions of the journal as texts in their order, so that comparing two lists covers the
// content, the number and the sequence of the entries.
QStringList journalOf(const CanvasDriver &work)
{
    QStringList texts;
    for (const HistoryEntryPtr &entry : work->history()->journalEntries())
        texts << textOf(entry->action());
    return texts;
}

// What a transform is started with. The two selection kinds paint the same selection and differ in
// the flag given to transformSelection, which is true for the cut.
enum class Source { Picture, Layer, SelectionCut, SelectionCopy };

// Returns what the canvas answers, so that a test can stop at a transform that did not start.
bool beginTransform(CanvasDriver &work, Source source)
{
    switch (source) {
    case Source::Picture: {
        const QImage picture = noisePicture(90, 60, 11);
        return work->beginTransform(&picture, TransformSource::Picture, false);
    }
    case Source::Layer:
        return work->transformLayer();
    case Source::SelectionCut:
    case Source::SelectionCopy:
        // Selection mode has to be on before the stroke, or the pen would paint on the layer
        // instead of selecting.
        work->enterSelectionMode(0);
        work.penStroke(Selected);
        return work->transformSelection(source == Source::SelectionCut);
    }
    return false;
}

/// Pulls the bottom right corner of the shape in and moves the whole shape, which every kind answers differently.
void reshape(CanvasDriver &work, int kind)
{
    // The kind is set before anything is dragged, so that both drags are answered by the same kind
    // of transform.
    work->setTransformMode(kind);
    work.drawFrame();
    // A reference and not a copy: the start of the second drag is worked out from the box as it
    // stands after the first one.
    const DeformationParams &box = *work->deformationController()->params();
    work.drag({box.right(), box.bottom()}, {-30, -20});
    // The grip is 5 pixels up and left of the centre. A box from (130, 90) to (170, 110) would be
    // taken at (145, 95) and moved by (17, 9).
    work.drag({(box.left() + box.right()) / 2 - 5, (box.top() + box.bottom()) / 2 - 5}, {17, 9});
}

/// Captured state of the work: layers with their pixels.
struct Stages
{
    // The layers after the transform was committed; redo and recovery have to arrive at them
    // again.
    QStringList transformed;
    QStringList undone;
    // Texts of the history's actions instead of pixels, taken once the transform has been undone
    // and redone.
    QStringList journal;
};

/// Lays a picture file into the draft's photo folder; returns its MD5.
QString placePictureFile(const CanvasDriver &work, const QString &name, const QImage &picture, bool inverted)
{
    const QString path = work->draftFolder()->ensurePhotosDir() + '/' + name;
    // The two encodings differ in the order of rows, so the same picture can give files with
    // different bytes. The MD5 is therefore taken from the file after it has been written, not
    // from the picture.
    if (inverted)
        writeBinaryFile(path, encodePngInverted(picture));
    else
        picture.save(path, "PNG");
    return fileMd5Hex(path);
}

/// Red over blue, to tell top from bottom.
QImage twoTonePicture()
{
    // Rows 0 to 9 are red and rows 10 to 19 blue. Placed at y 10, canvas row 14 shows picture row
    // 4 and row 25 shows picture row 15, so a flipped picture swaps the two sampled colours.
    QImage picture(40, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, 40, 10, Qt::red);
    return picture;
}

/// The pixels of a layer in canvas orientation.
QImage imageOf(const CanvasDriver &work, Layer *layer)
{
    const ContextUseGuard context(work.canvas());
    return premultipliedImage(*layer->canvas());
}

/// The strokes with which the own member paints `polygon` as a selection; the selection itself is dropped again.
ActionList selectionStrokes(CanvasDriver &work, const QPolygonF &polygon)
{
    work->enterSelectionMode(0);
    work.penStroke(polygon);
    // The actions are copied out before selection mode is left, because leaving with discard
    // empties the list they come from.
    ActionList strokes;
    for (const HistoryEntryPtr &entry : work->history()->selectionUndo())
        *strokes.Add() = entry->action();
    work->leaveSelectionMode(true, true, 0);
    // The selection brush reaches the draft with the next auto-save.
    work->queueAutoSave();
    return strokes;
}

/// A picture placed from outside through its control points, as the live transform records one of 40 x 20 pixels,
/// which starts out in the middle of the canvas, moved to (10, 10) without other change.
DeformationAction placedPicture(const std::string &layerId, const std::string &imagePath, const std::string &md5)
{
    // The points run clockwise from the top left corner. The box is the untouched start in the
    // middle, left (300 - 40) / 2 = 130 and top (200 - 20) / 2 = 90, and the points lie 120 pixels
    // to the left of it and 80 above.
    return fromText<DeformationAction>(
        "layerId: '" + layerId + "' imagePath: '" + imagePath + "' md5: '" + md5
        + "' type: 0 version: 3 layerOpacity: 1 "
          "points { x: 10 y: 10 } points { x: 50 y: 10 } points { x: 50 y: 30 } "
          "points { x: 10 y: 30 } deforParams { left: 130 top: 90 right: 170 bottom: 110 "
          "canvasW: 300 canvasH: 200 bmW: 40 bmH: 20 reverseV: true }");
}

} // namespace

// Lets the enum travel through the test data columns. The macro has to stand at global scope, so
// it follows the unnamed namespace.
Q_DECLARE_METATYPE(Source)

class ReplayPlacementsTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and each data row. The tools are shared between
    // canvases, so a brush left by one row would otherwise reach the next.
    void init() { CanvasDriver::resetTools(); }

    void aRecoveredTransformIsTheLiveOne_data()
    {
        // Four sources, four kinds and two targets make 32 rows, with tags such as "cut selection
        // warp into a new layer".
        QTest::addColumn<Source>("source");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("newLayer");
        const std::pair<const char *, Source> sources[] = {{"picture", Source::Picture},
                                                           {"layer", Source::Layer},
                                                           {"cut selection", Source::SelectionCut},
                                                           {"copied selection", Source::SelectionCopy}};
        // The index of a name is the number that setTransformMode receives, so the order here has
        // to follow that of the transform modes.
        const char *kinds[] = {"standard", "free", "distortion", "warp"};
        for (const auto &[sourceName, source] : sources) {
            for (int kind = 0; kind < 4; ++kind) {
                for (const bool newLayer : {false, true}) {
                    QTest::addRow("%s %s%s", sourceName, kinds[kind], newLayer ? " into a new layer" : "")
                        << source << kind << newLayer;
                }
            }
        }
    }

    void aRecoveredTransformIsTheLiveOne()
    {
        QFETCH(Source, source);
        QFETCH(int, kind);
        QFETCH(bool, newLayer);
        Canvas work = savedWork();
        QVERIFY(work);
        Stages live;
        // The live run comes first and yields the expected values. The recovered canvas is later
        // measured against them and not against fixed pixels.
        QVERIFY(beginTransform(*work, source));
        reshape(*work, kind);
        (*work)->setTransformToNewLayer(newLayer, 0, [] { QFAIL("refused"); });
        (*work)->commitTransform(true, false);
        // The commit is settled before the layers are described, so that the expected values come
        // from the finished result.
        work->settle();
        live.transformed = describeLayers(*work);
        // The description has one entry for each layer. The work has two, and a transform into a
        // new layer adds a third.
        QCOMPARE(live.transformed.size(), newLayer ? 3 : 2);
        QVERIFY(work->undo());
        live.undone = describeLayers(*work);
        // Were both descriptions equal, the comparisons after undo and redo below would prove
        // nothing.
        QVERIFY(live.undone != live.transformed);
        QVERIFY(work->redo());
        QCOMPARE(describeLayers(*work), live.transformed);
        live.journal = journalOf(*work);

        // The record replays the transform, its undo and its redo, and files them as they were.
        recover(work);
        // The recovered canvas first has to look right by itself. Then its undo and redo must work
        // too, which shows that the replay rebuilt the history and not just the pixels.
        QCOMPARE(describeLayers(*work), live.transformed);
        QCOMPARE(journalOf(*work), live.journal);
        QVERIFY(work->undo());
        QCOMPARE(describeLayers(*work), live.undone);
        QVERIFY(work->redo());
        QCOMPARE(describeLayers(*work), live.transformed);
        if (kind == DeformationController::Warp && !newLayer) {
            // Spaces of the row's tag become hyphens, so "layer warp" is saved as
            // recovered-layer-warp.png. Just the warp rows without a new layer leave such an image
            // to look at.
            const QString name = QString("recovered-%1.png").arg(QTest::currentDataTag()).replace(' ', '-');
            QVERIFY((*work)->snapshotImage(1, true).save(TestEnvironment::artifactPath(name)));
        }
    }

    void legacyPicturePlacements_data()
    {
        // The first two columns choose the message to replay and the file it refers to; the other
        // three say what to expect.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("rightWayUp");
        QTest::addColumn<bool>("undoable");
        QTest::addColumn<bool>("halfOpaque");
        // Pictures of data version 2 and later were kept with their rows from the top down.
        QTest::newRow("by rectangle, version 1") << "rectangle" << 1 << false << true << false;
        QTest::newRow("by rectangle, version 2") << "rectangle" << 2 << true << true << false;
        // From version 3 on the test writes the file with inverted rows, and the picture still has
        // to come out the right way up.
        QTest::newRow("by rectangle, inverted file") << "rectangle" << 3 << true << true << false;
        // The matrix message carries no version. The number in this row just makes the test write
        // an ordinary PNG.
        QTest::newRow("by matrix") << "matrix" << 1 << false << true << false;
        // The one row where undo leaves the placement on the layer.
        QTest::newRow("by corners") << "corners" << 2 << true << false << false;
        // The layer's opacity goes into all of its pixels, which undo has to give back.
        QTest::newRow("onto a half opaque layer") << "rectangle" << 1 << false << true << true;
    }

    void legacyPicturePlacements()
    {
        QFETCH(QString, kind);
        QFETCH(int, version);
        QFETCH(bool, rightWayUp);
        QFETCH(bool, undoable);
        QFETCH(bool, halfOpaque);
        Canvas work = savedWork();
        QVERIFY(work);
        // Taken before the record is replayed, as the state that undo has to lead back to.
        const QStringList saved = describeLayers(*work);
        // The id outlives the canvas as text, and the reopened draft has the layer under the same
        // id.
        const std::string layer = "layerId: '" + (*work)->activeLayer(0)->id() + "' ";
        const QString md5 = placePictureFile(*work, "legacy.png", twoTonePicture(), version >= 3);
        // Each lays the picture over (10, 10) to (50, 30), on the transparent part of the layer.
        Any placement;
        if (kind == "rectangle") {
            placement = anyFromText<PlacePhotoAction>(
                layer + "imagePath: 'legacy.png' left: 10 top: 10 width: 40 height: 20 type: 0 version: "
                + std::to_string(version) + (halfOpaque ? " layerOpacity: 0.5" : " layerOpacity: 1"));
        } else if (kind == "matrix") {
            // The matrix scales a picture stretched over the whole canvas: 40 / 300 = 0.13333334
            // across and 20 / 200 = 0.1 down.
            placement = anyFromText<PlacePhotoActionV2>(layer
                                                        + "imagePath: 'legacy.png' scalex: 0.13333334 scaley: 0.1 "
                                                          "transx: 10 transy: 10 persp2: 1 type: 0 layerOpacity: 1");
        } else {
            // The corners come in the order top left, bottom left, top right, bottom right, unlike
            // the clockwise points of placedPicture().
            placement = anyFromText<PlacePhotoActionV3>(
                layer + "imagePath: 'legacy.png' x1: 10 y1: 10 x2: 10 y2: 30 x3: 50 y3: 10 x4: 50 y4: 30 type: 1 md5: '"
                + md5.toStdString() + "' version: " + std::to_string(version));
        }
        // The order in the record matters: the opacity change goes in first, so the layer is
        // already half opaque when the placement is replayed.
        recover(work, [&](DrawData &record) {
            if (halfOpaque)
                *record.add_redoundoactions() = anyFromText<ChangeLayerOpacityAction>(layer + "opacity: 0.5");
            *record.add_redoundoactions() = placement;
        });

        // Holds for the half opaque row as well: the placement has worked the 0.5 into the pixels
        // and set the layer back to full opacity.
        QCOMPARE((*work)->activeLayer(0)->opacity(), 1.0f);
        const QRgb top = work->layerPixel({30, 14});
        const QRgb bottom = work->layerPixel({30, 25});
        QCOMPARE(top, rightWayUp ? 0xFFFF0000 : 0xFF0000FF);
        QCOMPARE(bottom, rightWayUp ? 0xFF0000FF : 0xFFFF0000);
        // One pixel left of the placement, which starts at x 10, and outside the block, so it has
        // to stay transparent.
        QCOMPARE(work->layerPixel({9, 14}), 0u);
        // The half opaque row has two entries, the opacity change and the placement.
        QCOMPARE(journalOf(*work).size(), halfOpaque ? 2 : 1);
        // Placements that undo cannot take apart stay in the history as applied.
        QVERIFY((*work)->undo(0, true, false));
        work->settle();
        // The first undo takes back the placement and with it restores the opacity of 0.5; the
        // second one takes back the opacity change itself.
        if (halfOpaque) {
            QCOMPARE((*work)->activeLayer(0)->opacity(), 0.5f);
            QVERIFY(work->undo());
        }
        if (undoable)
            QCOMPARE(describeLayers(*work), saved);
        else
            QCOMPARE(work->layerPixel({30, 14}), top);
    }

    void legacySelectionMoves_data()
    {
        // The older messages carry a matrix, the newer ones four corners. A move type of 1 clears
        // the place the pixels came from and 0 leaves them there.
        QTest::addColumn<bool>("older");
        QTest::addColumn<int>("moveType");
        QTest::newRow("cut by matrix") << true << 1;
        QTest::newRow("copied by matrix") << true << 0;
        QTest::newRow("cut by corners") << false << 1;
        QTest::newRow("copied by corners") << false << 0;
    }

    void legacySelectionMoves()
    {
        QFETCH(bool, older);
        QFETCH(int, moveType);
        Canvas work = savedWork();
        QVERIFY(work);
        // The pixels before the move, copied as an image because the canvas they come from does
        // not survive recover().
        const QImage content = imageOf(*work, (*work)->activeLayer(0));
        const QStringList saved = describeLayers(*work);
        const std::string layer = "layerId: '" + (*work)->activeLayer(0)->id() + "' ";
        const ActionList strokes = selectionStrokes(*work, Selected);
        // One closed polygon is one stroke. The next check makes sure that painting and dropping
        // the selection left the layers alone.
        QCOMPARE(strokes.size(), 1);
        QCOMPARE(describeLayers(*work), saved);

        // Everything selected moves 60 pixels to the right and 45 down, partly beyond the block.
        Any move;
        if (older) {
            LayerSelectionMove action;
            *action.mutable_allactions() = strokes;
            action.set_movetype(moveType);
            // Scale 1 with a shift of (60, 45) takes the selection from (90, 60) to (200, 140)
            // over to (150, 105) to (260, 185), while the block ends at (240, 160).
            action.mutable_moveparams()->PackFrom(fromText<PlacePhotoActionV2>(
                layer + "scalex: 1 scaley: 1 transx: 60 transy: 45 persp2: 1 type: 3 layerOpacity: 1"));
            move.PackFrom(action);
        } else {
            LayerSelectionMoveV2 action;
            *action.mutable_allactions() = strokes;
            action.set_movetype(moveType);
            // These are the corners of the whole 300 x 200 canvas after the shift: x 0 and 300
            // become 60 and 360, y 0 and 200 become 45 and 245.
            action.mutable_moveparams()->PackFrom(fromText<PlacePhotoActionV3>(
                layer + "x1: 60 y1: 45 x2: 60 y2: 245 x3: 360 y3: 45 x4: 360 y4: 245 type: 3 layerOpacity: 1"));
            move.PackFrom(action);
        }
        recover(work, [&](DrawData &record) { *record.add_redoundoactions() = move; });

        // The active layer is asked for again, as recover() has put a new canvas in place of the
        // old one.
        const QImage moved = imageOf(*work, (*work)->activeLayer(0));
        moved.save(
            TestEnvironment::artifactPath(QString("moved-%1.png").arg(QTest::currentDataTag()).replace(' ', '-')));
        // Where they land on transparency they are exactly the selected pixels.
        QCOMPARE(moved.pixel(230, 170), content.pixel(170, 125));
        // Canvas point (160, 170) came from (160 - 60, 170 - 45) = (100, 125). Row 170 lies below
        // the block, so nothing beneath mixes into the moved pixel.
        QCOMPARE(moved.pixel(160, 170), content.pixel(100, 125));
        // Where the selection was and the moved pixels are not.
        QCOMPARE(moved.pixel(100, 70), moveType == 1 ? 0u : content.pixel(100, 70));
        // Outside the selection.
        QCOMPARE(moved.pixel(70, 50), content.pixel(70, 50));
        // The replay enters selection painting for the strokes inside the move and has to leave it
        // again.
        QVERIFY(!(*work)->memberStroke(0)->selectionPainting);
        // The strokes are part of the move, so the whole makes a single history entry.
        QCOMPARE(journalOf(*work).size(), 1);
        if (!older) {
            QVERIFY(work->undo());
            QCOMPARE(describeLayers(*work), saved);
        }
    }

    // The type is the one the selection moves above use, but here no selection precedes it. The
    // canvas has no layer called 00ff yet, so the action also has to make it.
    void aPlacementOfTheSelectionWithoutOneOnlyActivatesTheLayer()
    {
        ShownCanvas work;
        const QStringList before = describeLayers(work);
        ActionExecutor executor(work.canvas(), work->draftFolder());
        const ContextUseGuard context(work.canvas());
        executor.executeAction(anyFromText<PlacePhotoActionV2>(
                                   "layerId: '00ff' scalex: 1 scaley: 1 transx: 40 transy: 20 persp2: 1 type: 3"),
                               false);
        QCOMPARE(work->activeLayer(0)->id(), std::string("00ff"));
        // The two layers from before come first in the description and are unchanged; the new one
        // follows them.
        QCOMPARE(describeLayers(work).mid(0, 2), before);
        QCOMPARE(executor.passedOver(), 0);
    }

    void missingOrChangedPicturesAreNotPlaced_data()
    {
        QTest::addColumn<QString>("imagePath");
        QTest::addColumn<QString>("md5");
        QTest::addColumn<bool>("placed");
        // A path that is no bare file name makes the whole record of the placement worthless.
        QTest::addColumn<bool>("activates");
        QTest::newRow("the recorded picture") << "picture.png"
                                              << "" << true << true;
        // The word "right" stands for the file's real MD5, which the test knows once it has
        // written the picture.
        QTest::newRow("the recorded picture, checked") << "picture.png"
                                                       << "right" << true << true;
        QTest::newRow("missing") << "gone.png"
                                 << "" << false << true;
        QTest::newRow("changed") << "picture.png"
                                 << "0123456789ABCDEF0123456789ABCDEF" << false << true;
        // The test does write a file at this place, so the row shows that the path itself is
        // refused and not that a file is missing.
        QTest::newRow("outside the photo folder") << "../outside.png"
                                                  << "" << false << false;
        QTest::newRow("an absolute path") << "/outside.png"
                                          << "" << false << false;
    }

    void missingOrChangedPicturesAreNotPlaced()
    {
        QFETCH(QString, imagePath);
        QFETCH(QString, md5);
        QFETCH(bool, placed);
        QFETCH(bool, activates);
        ShownCanvas work;
        const QStringList before = describeLayers(work);
        const std::string active = work->activeLayer(0)->id();
        QStringList journal = journalOf(work);
        // The placement is recorded with version 3, so its file is written with inverted rows.
        const QString right = placePictureFile(work, "picture.png", twoTonePicture(), true);
        // Beside the photo folder, where a path could reach.
        writeBinaryFile(work->draftFolder()->ensurePhotosDir() + "/../outside.png",
                        encodePngInverted(twoTonePicture()));
        // Names a layer that the canvas does not have, which lets the test tell whether the action
        // got as far as making it.
        const DeformationAction action =
            placedPicture("00ff", imagePath.toStdString(), (md5 == "right" ? right : md5).toStdString());
        Any filed;
        filed.PackFrom(action);
        ActionExecutor executor(work.canvas(), work->draftFolder());
        {
            const ContextUseGuard context(work.canvas());
            executor.executeAction(filed, true);
        }
        work.settle();

        // The layer that the placement names is made and chosen all the same.
        QCOMPARE(work->activeLayer(0)->id(), activates ? std::string("00ff") : active);
        QCOMPARE(describeLayers(work).mid(0, 2), before);
        // Canvas rows 14 and 25 are picture rows 4 and 15, red and blue. Without the picture both
        // points stay transparent.
        QCOMPARE(work.layerPixel({30, 14}), placed ? 0xFFFF0000 : 0u);
        QCOMPARE(work.layerPixel({30, 25}), placed ? 0xFF0000FF : 0u);
        // Counts a placement whose picture was not drawn, whether its file is absent, has another
        // checksum or lies elsewhere.
        QCOMPARE(executor.passedOver(), placed ? 0 : 1);
        // Filed all the same, so that the record stays whole.
        QCOMPARE(journalOf(work), journal << textOf(filed));
    }

    void thePlaceholderPictureIsTheSameInEveryReplay()
    {
        QList<PixelBuffer> placed;
        // Each run has a canvas of its own. Its pixels are kept outside the loop, since the canvas
        // ends with the run.
        for (int run = 0; run < 2; ++run) {
            ShownCanvas work;
            const DeformationAction action = placedPicture(work->activeLayer(0)->id(), "", "");
            Any filed;
            filed.PackFrom(action);
            // No picture is passed along, so the replay has to draw the placeholder in its place.
            work->replayDeformImage(work->userCommand(0), filed, action, work->activeLayer(0), {}, 3);
            work.settle();
            QCOMPARE(work.layerPixel({30, 20}), CoreFunctionWidget::placeholderPicture().pixel(0, 0));
            QCOMPARE(work.layerPixel({9, 20}), 0u);
            placed << work.layerPixels();
        }
        // Compares the whole layers, so a difference outside the two sampled points would show as
        // well.
        QVERIFY(placed[0] == placed[1]);
    }

    void aSelectionIsFiledAtItsPlacement_data()
    {
        // The type decides whether the selection is placed at all, the flag whether the replay is
        // broken off before the placement.
        QTest::addColumn<int>("placementType");
        QTest::addColumn<bool>("abandoned");
        QTest::newRow("placed") << int(PlacementSource::Selection) << false;
        QTest::newRow("placement of no kind") << 5 << false;
        QTest::newRow("abandoned") << int(PlacementSource::Selection) << true;
    }

    void aSelectionIsFiledAtItsPlacement()
    {
        QFETCH(int, placementType);
        QFETCH(bool, abandoned);
        Canvas work = savedWork();
        QVERIFY(work);
        const QStringList saved = describeLayers(*work);
        LayerSelectionDeformation selection;
        *selection.mutable_allactions() = selectionStrokes(*work, Selected);
        // The selected pixels move 20 pixels to the left, out of the layer.
        DeformationAction &placement = *selection.mutable_moveparams();
        // The whole message is assigned first, because the assignment would overwrite a type, box
        // or points set earlier.
        placement = placedPicture((*work)->activeLayer(0)->id(), "", "");
        placement.set_type(placementType);
        *placement.mutable_deforparams() = fromText<DeformationParams>("right: 300 bottom: 200 canvasW: 300 "
                                                                       "canvasH: 200 bmW: 300 bmH: 200");
        const float corners[4][2] = {{-20, 0}, {280, 0}, {280, 200}, {-20, 200}};
        // The four points already exist from placedPicture(), so they are changed in place.
        // Together they are the canvas corners shifted by 20 to the left.
        for (int corner = 0; corner < 4; ++corner) {
            placement.mutable_points(corner)->set_x(corners[corner][0]);
            placement.mutable_points(corner)->set_y(corners[corner][1]);
        }
        Any filed;
        filed.PackFrom(selection);

        // Not const, because the filed action is appended to it for the last comparison.
        QStringList journal = journalOf(*work);
        ActionExecutor executor(work->canvas(), (*work)->draftFolder());
        const ContextUseGuard context(work->canvas());
        // Starts the selection and puts off the rest: the executor reports it as pending, and the
        // journal has no entry until the placement is finished.
        executor.executeAction(filed, true);
        QVERIFY(executor.hasPendingSelection());
        QVERIFY((*work)->memberStroke(0)->selectionPainting);
        QCOMPARE(journalOf(*work), journal);
        int nested = 0;
        // The strokes of the selection are handed out one at a time, with null after the last.
        // Each is continued until the executor has no open stroke, before the next is asked for.
        while (const Any *action = executor.nextNestedAction()) {
            executor.executeAction(*action, true);
            while (executor.hasStroke())
                executor.continueStroke(1000);
            ++nested;
        }
        QCOMPARE(nested, 1);
        QCOMPARE(describeLayers(*work), saved);
        // The selection's strokes are no history of their own.
        QCOMPARE(journalOf(*work), journal);
        QVERIFY((*work)->history()->selectionUndo().empty());
        Layer *veil = (*work)->memberStroke(0)->selectionLayer.get();
        // A veil without any paint would have nothing but zero bytes, four for each pixel. Fewer
        // zeros mean that the selection is painted on it.
        QVERIFY(work->layerPixels(veil).count('\0') < veil->width() * veil->height() * 4);
        // Breaking off clears the veil and ends selection painting, but files nothing, since the
        // placement never happened.
        if (abandoned) {
            executor.abandonStroke();
            QVERIFY(!executor.hasPendingSelection());
            QVERIFY(!(*work)->memberStroke(0)->selectionPainting);
            QCOMPARE(work->layerPixels(veil).count('\0'), veil->width() * veil->height() * 4);
            QCOMPARE(journalOf(*work), journal);
            return;
        }

        executor.finishPendingSelection(true);
        work->settle();
        QVERIFY(!executor.hasPendingSelection());
        QVERIFY(!(*work)->memberStroke(0)->selectionPainting);
        QCOMPARE(work->layerPixels(veil).count('\0'), veil->width() * veil->height() * 4);
        QCOMPARE(journalOf(*work), journal << textOf(filed));
        // A type that stands for no placement still ends the selection and is filed, yet changes
        // no pixel.
        if (placementType != PlacementSource::Selection) {
            QCOMPARE(describeLayers(*work), saved);
            return;
        }
        // Point (195, 100) was inside the selection, whose right edge moved from 200 to 180, so it
        // is now empty.
        QCOMPARE(imageOf(*work, (*work)->activeLayer(0)).pixel(195, 100), 0u);
        QVERIFY(work->undo());
        QCOMPARE(describeLayers(*work), saved);
        QCOMPARE(executor.passedOver(), 0);
    }

    void aRecordedViewOnlyResetsTheViewOfAReplayCopy_data()
    {
        QTest::addColumn<bool>("replayCopy");
        QTest::newRow("replay copy") << true;
        QTest::newRow("recovery") << false;
    }

    void aRecordedViewOnlyResetsTheViewOfAReplayCopy()
    {
        QFETCH(bool, replayCopy);
        Canvas work = savedWork();
        QVERIFY(work);
        // A second canvas on the same draft, opened with the flag that makes it a replay copy.
        CoreFunctionWidget copy(ShownCanvas::openDraft(work->dataPath(), true));
        CanvasDriver player(&copy);
        player.show(ShownCanvas::DefaultWidgetSize);
        CoreFunctionWidget *canvas = replayCopy ? &copy : work->canvas();
        // Brings the view to a zoom of 3 and a turn of 30 degrees, far enough from the whole
        // canvas for a reset to show.
        const auto turnAway = [&] {
            canvas->setZoom(3);
            canvas->setRotation(30);
        };
        turnAway();
        ActionExecutor executor(canvas, canvas->draftFolder());
        {
            const ContextUseGuard context(canvas);
            executor.executeAction(anyFromText<ScaleAction>("scalex: 2 scaley: 2 transx: 50"), false);
        }
        // Read before the view is turned away again, since the same canvas then provides the value
        // to compare with.
        const std::pair<float, float> after{canvas->view()->zoom(), canvas->view()->rotation()};
        turnAway();
        // The reset view is not written down as numbers but taken from the canvas itself, by
        // applying a matrix without scale or shift. The recorded scale of 2 and shift of 50 must
        // not show in the result.
        canvas->applyViewMatrix(1, 1, 0, 0, 0, 0);
        const std::pair<float, float> whole{canvas->view()->zoom(), canvas->view()->rotation()};
        QCOMPARE(after, replayCopy ? whole : std::pair(3.0f, 30.0f));
        QCOMPARE(executor.passedOver(), 0);
    }
};

MORVATELLE_TEST_MAIN(ReplayPlacementsTest)
#include "tst_replayplacements.moc"
