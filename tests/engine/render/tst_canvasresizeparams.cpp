/*
 * Checks that scaling a canvas resize action by a factor drops the fraction of the coordinates
 * toward zero and carries the image flag over.
 */
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/CanvasResizeParams.h"
#include "tests/support/Messages.h"
#include "tests/support/TestMain.h"

class CanvasResizeParamsTest : public QObject
{
    Q_OBJECT

private slots:
    void scalesTowardZero()
    {
        CanvasResizeParams p;
        // At 0.5 the odd values tell the roundings apart: 1001 gives 500.5 and then 500, and -3
        // gives -1.5 and then -1, where rounding down would give -2.
        p.setFromAction(fromText<ChangeCanvasSize>("oldWidth: 1001 oldHeight: 4 newWidth: 6 newHeight: 8 srcStartX: -3 "
                                                   "srcStartY: 10 imgWidth: 12 imgHeight: 14 dstStartX: 16 "
                                                   "dstStartY: 19 image: true"),
                        0.5f);
        QCOMPARE(QList<int>({p.oldWidth, p.oldHeight, p.newWidth, p.newHeight, p.srcStartX, p.srcStartY, p.imgWidth,
                             p.imgHeight, p.dstStartX, p.dstStartY}),
                 QList<int>({500, 2, 3, 4, -1, 5, 6, 7, 8, 9}));
        QVERIFY(p.image);
    }
};

MORVATELLE_TEST_MAIN(CanvasResizeParamsTest)
#include "tst_canvasresizeparams.moc"
