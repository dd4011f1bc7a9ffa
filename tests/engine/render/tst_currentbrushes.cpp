/*
 * Checks which brush a CurrentBrushes table hands out for a member, a selection flag and a line
 * type, and who owns it: a pen brush stays the caller's object behind a pointer, while a leaf
 * brush is copied into the table.
 */
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/CurrentBrushes.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/TestMain.h"

class CurrentBrushesTest : public QObject
{
    Q_OBJECT

private slots:
    void brushFollowsMemberAndLineType()
    {
        CurrentBrushes table;
        QCOMPARE(QRgb(table.currentColor), 0xFF000000);
        QCOMPARE(table.brushFor(3, true, DrawLine::NORMAL), &table.selectionBrush);

        Brush pen;
        table.setPenBrush(3, &pen);
        QCOMPARE(table.brushFor(3, false, DrawLine::ELLIPSE), &pen);
        // Member 0 has no brush at all and member 3 has no leaf brush yet. Both lookups give null,
        // so a leaf line does not fall back on the pen brush.
        QVERIFY(!table.brushFor(0, false, DrawLine::NORMAL));
        QVERIFY(!table.brushFor(3, false, DrawLine::SALIXLEAF_SOLID));

        table.setLeafPenBrush(3, plainBrush(7));
        for (const int lineType : {DrawLine::SALIXLEAF, DrawLine::SALIXLEAF_SOLID})
            QCOMPARE(table.brushFor(3, false, lineType), table.leafPenBrush(3));
    }

    void nothingOutlivesItsOwner()
    {
        CurrentBrushes table;
        auto brush = std::make_unique<Brush>(plainBrush(7));
        table.setLeafPenBrush(0, *brush);
        table.setPenBrush(0, brush.get());
        table.setPenBrush(5, brush.get());

        table.forgetPenBrush(brush.get());
        // Emptying the source proves the copy: the leaf brush keeps its width of 7.
        brush->Clear();
        QCOMPARE(table.leafPenBrush(0)->width(), 7.0f);
        QVERIFY(!table.penBrush(0) && !table.penBrush(5));
    }
};

MORVATELLE_TEST_MAIN(CurrentBrushesTest)
#include "tst_currentbrushes.moc"
