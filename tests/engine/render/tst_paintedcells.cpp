/*
 * Marks rectangles in a grid of square cells and checks the rectangles that come back: whole
 * cells, joined where possible and clipped to the area asked for.
 */
#include "engine/render/PaintedCells.h"
#include "tests/support/TestMain.h"

namespace {

constexpr int Cell = PaintedCells::CellSide;

} // namespace

class TestPaintedCells : public QObject
{
    Q_OBJECT

private slots:
    void rectanglesCoverTheMarkedCellsOnly()
    {
        PaintedCells cells;
        cells.reset(5 * Cell + 10, 3 * Cell);
        QVERIFY(cells.isEmpty());
        QVERIFY(cells.rectsWithin(PixelRect::ofSize(1000, 1000)).empty());

        // Two cells of the top row, and the last, narrower column all the way down.
        cells.add({Cell - 1, 3, Cell + 1, 5});
        // Lies in the sixth column, which is only 10 pixels wide, and touches all three rows; the
        // result must end at the canvas edge, not at a full cell.
        cells.add({5 * Cell + 2, 10, 5 * Cell + 4, 3 * Cell - 1});
        // Outside the canvas: ignored.
        cells.add({-40, -40, -1, -1});
        // Starts exactly at the lower edge, which is exclusive.
        cells.add({0, 3 * Cell, 20, 3 * Cell + 30});
        QVERIFY(!cells.isEmpty());

        const std::vector<PixelRect> all = cells.rectsWithin(PixelRect::ofSize(5 * Cell + 10, 3 * Cell));
        QCOMPARE(int(all.size()), 2);
        QCOMPARE(all[0], (PixelRect{0, 0, 2 * Cell, Cell}));
        QCOMPARE(all[1], (PixelRect{5 * Cell, 0, 5 * Cell + 10, 3 * Cell}));
    }

    void runsOfTheSameSpanJoinDownwards()
    {
        PaintedCells cells;
        cells.reset(4 * Cell, 4 * Cell);
        cells.add({Cell, 0, 3 * Cell, 2 * Cell});
        // A single pixel marks its whole cell. This row's run is one cell wide and the rows above
        // have two, so it stays a rectangle of its own.
        cells.add({Cell + 5, 2 * Cell + 5, Cell + 6, 2 * Cell + 6});
        // The area asked for cuts the first rectangle at y = 10.
        const std::vector<PixelRect> rects = cells.rectsWithin({10, 10, 4 * Cell, 4 * Cell});
        QCOMPARE(int(rects.size()), 2);
        QCOMPARE(rects[0], (PixelRect{Cell, 10, 3 * Cell, 2 * Cell}));
        QCOMPARE(rects[1], (PixelRect{Cell, 2 * Cell, 2 * Cell, 3 * Cell}));

        cells.reset(4 * Cell, 4 * Cell);
        QVERIFY(cells.isEmpty());
    }
};

MORVATELLE_TEST_MAIN(TestPaintedCells)
#include "tst_paintedcells.moc"
