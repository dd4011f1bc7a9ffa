/*
 * Checks how a canvas enters and leaves selection mode: which brush and brush type are active,
 * what the veil layer shows and which strokes and cache files remain. Entering swaps in the shared
 * selection brush and paints strokes on the member's veil instead of the layer; leaving restores
 * the tool and, with discard, drops the strokes. The pen brush belongs to a set shared by all
 * canvases, and there is no common reset before each test, so tests that leave another brush there
 * call resetTools() themselves.
 */
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/Layer.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"

#include <QDir>

#include <memory>

namespace {

CurrentBrushes &brushes()
{
    return CurrentBrushes::instance();
}

// Paints around a box 30 wide and 40 high from (x, 20). Starts at 20, 80 and 140 give boxes that
// do not touch.
void selectionStroke(CanvasDriver &work, int x)
{
    work.penStroke(QPolygonF({QPointF(x, 20), QPointF(x + 30, 20), QPointF(x + 30, 60), QPointF(x, 60)}));
}

// Counts the files directly in the history's cache folder, so tests compare it with an earlier
// count.
int cacheFiles(const CanvasDriver &work)
{
    return int(QDir(work->history()->cache().root()).entryList(QDir::Files).size());
}

} // namespace

class SelectionTest : public QObject
{
    Q_OBJECT

private slots:
    void enteringPaintsWithTheSelectionBrush()
    {
        ShownCanvas work;
        // A type other than that of the selection brush, so that both the switch and the way back
        // can be seen.
        work->setBrushType(DrawLine::RECTANGLE);
        Brush *pen = brushes().penBrush(0);
        work->enterSelectionMode(0);

        // A reference, so the checks after leaving read the current state of the same member.
        const MemberStroke &own = *work->memberStroke(0);
        QVERIFY(own.selectionPainting);
        QCOMPARE(own.brushType, int(DrawLine::SALIXLEAF));
        QCOMPARE(own.lineType(), int(DrawLine::SALIXLEAF));
        QCOMPARE(brushes().penBrush(0), &brushes().selectionBrush);
        QCOMPARE(work->pendingOperation(), PendingOperation::EmptySelection);
        // The veil: black at 0.4 over everything, nothing selected yet.
        QCOMPARE(own.selectionLayer->opacity(), 0.4f);
        // The pixels of the veil are opaque black; the 0.4 is the opacity of the layer and does
        // not show in them.
        QCOMPARE(work.layerPixel({150, 100}, own.selectionLayer.get()), 0xFF000000);

        // A second entry must not make the selection's values the ones to go back to.
        work->enterSelectionMode(0);
        work->leaveSelectionMode(true, true, 0);
        QVERIFY(!own.selectionPainting);
        QCOMPARE(own.brushType, int(DrawLine::RECTANGLE));
        QCOMPARE(brushes().penBrush(0), pen);
        QCOMPARE(work->pendingOperation(), PendingOperation::None);
    }

    void aBrushPickedMeanwhileStays()
    {
        ShownCanvas work;
        work->enterSelectionMode(0);
        Brush other;
        brushes().setPenBrush(0, &other);
        work->leaveSelectionMode(true, true, 0);
        QCOMPARE(brushes().penBrush(0), &other);
        // The shared set still points to the local brush, which ends with this function, so it is
        // reset before that.
        CanvasDriver::resetTools();
    }

    void aBrushFreedMeanwhileIsNotGivenBack()
    {
        auto picked = std::make_unique<Brush>();
        Brush replacement;
        // Serves as a key for the look-up at the end. The canvas is gone by then, so the pointer
        // is compared and never followed.
        const void *owner = nullptr;
        {
            ShownCanvas work;
            owner = work.operator->();
            // The brush has to be the current one before selection mode starts, as that is the
            // moment when it is kept.
            brushes().setPenBrush(0, picked.get());
            work->enterSelectionMode(0);
            // The library frees the brush that selection painting keeps to give back.
            brushes().forgetPenBrush(picked.get(), &replacement);
            picked.reset();
            work->leaveSelectionMode(true, true, 0);
            QCOMPARE(brushes().penBrush(0), &replacement);
            // Nothing stays kept for a canvas that has gone.
            work->enterSelectionMode(0);
        }
        // The canvas was destroyed while still selecting, and that alone has to remove the kept
        // entry.
        QVERIFY(!brushes().hasKeptPenBrush(owner, 0));
        CanvasDriver::resetTools();
    }

    void leavingWithDiscardDropsTheStrokes()
    {
        ShownCanvas work;
        work.penStroke(QPolygonF() << QPointF(10, 150) << QPointF(200, 150));
        const PixelBuffer painted = work.layerPixels();
        // The line on the layer may have cache files of its own, so the strokes are counted from
        // here.
        const int cachesBefore = cacheFiles(work);
        work->enterSelectionMode(0);
        for (int x : {20, 80, 140})
            selectionStroke(work, x);
        Layer *veil = work->memberStroke(0)->selectionLayer.get();
        QCOMPARE(work->history()->selectionUndo().size(), 3u);
        // Selecting takes the veil away: (30, 40) lies inside the first box, from (20, 20) to (50,
        // 60), and is transparent.
        QCOMPARE(work.layerPixel({30, 40}, veil), 0u);
        QCOMPARE(cacheFiles(work), cachesBefore + 3);
        QCOMPARE(work->pendingOperation(), PendingOperation::PaintedSelection);
        // The strokes are the selection's, not the layer's.
        QVERIFY(work.layerPixels() == painted);

        work->leaveSelectionMode(true, true, 0);
        QVERIFY(work->history()->selectionUndo().empty());
        QCOMPARE(cacheFiles(work), cachesBefore);
        // Discarding leaves the veil wholly transparent, not black as it is right after entering.
        const PixelBuffer cleared = work.layerPixels(veil);
        QCOMPARE(cleared.count('\0'), cleared.size());
        // Undo now takes back the line on the layer, not a selection stroke.
        QVERIFY(work->undo(0, true, false));
        work.settle();
        QVERIFY(work.layerPixels() != painted);
    }

    void leavingWithoutDiscardKeepsTheSelection()
    {
        ShownCanvas work;
        work->enterSelectionMode(0);
        selectionStroke(work, 20);
        Layer *veil = work->memberStroke(0)->selectionLayer.get();
        const PixelBuffer selected = work.layerPixels(veil);
        // Without discard the tool goes back, but the stroke and the veil stay for later use.
        work->leaveSelectionMode(false, false, 0);
        QVERIFY(!work->memberStroke(0)->selectionPainting);
        QCOMPARE(work->history()->selectionUndo().size(), 1u);
        QVERIFY(work.layerPixels(veil) == selected);
    }

    void anotherMembersSelectionLeavesTheOwnToolAlone()
    {
        ShownCanvas work;
        // The second member gets a brush type different from the own one, so a mix-up of the two
        // would show.
        work->setUpMember(3, {}, 0);
        work->setBrushType(DrawLine::LINE);
        MemberStroke &other = *work->memberStroke(3);
        other.brushType = DrawLine::ELLIPSE;
        work->enterSelectionMode(3);

        QVERIFY(other.selectionPainting);
        QCOMPARE(other.brushType, int(DrawLine::SALIXLEAF));
        const MemberStroke &own = *work->memberStroke(0);
        QVERIFY(!own.selectionPainting);
        QCOMPARE(own.brushType, int(DrawLine::LINE));
        // The pending operation and the tool kind belong to the own user, so another member's
        // selection must not change them.
        QCOMPARE(work->pendingOperation(), PendingOperation::None);
        QCOMPARE(work->scene()->toolKind, CanvasToolKind::Paint);

        work->leaveSelectionMode(true, true, 3);
        QCOMPARE(other.brushType, int(DrawLine::ELLIPSE));
        QCOMPARE(own.brushType, int(DrawLine::LINE));
    }

    void leavingWhenNotSelectingKeepsTheBrushType()
    {
        ShownCanvas work;
        work->setBrushType(DrawLine::LINE);
        // No type was put aside by an entry, so leaving has nothing to restore and must keep the
        // current one.
        work->leaveSelectionMode(true, true, 0);
        QCOMPARE(work->memberStroke(0)->brushType, int(DrawLine::LINE));
    }
};

MORVATELLE_TEST_MAIN(SelectionTest)
#include "tst_selection.moc"
