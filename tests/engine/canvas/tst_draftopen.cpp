/*
 * Checks that a saved draft opens again with the pixels it was saved with. One test writes noise
 * into some layers, saves, optionally cuts one layer file short, and compares the reopened layers
 * and the toasts with what was recorded before. The other fills a large canvas with four plain
 * colours and looks at the frame shown when it is opened zoomed out.
 */
#include "engine/render/CanvasView.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"
#include "tests/support/ToastSpy.h"
#include "tests/support/WorkState.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

constexpr QSize CanvasSize{300, 200};

using Pixels = QList<PixelBuffer>;

/// A part of the canvas that differs from layer to layer, some of it touching the edges.
PixelRect partOf(int index)
{
    // For index 3 this gives left 111, top 39, right 238 and bottom 200. The left edge stays below
    // 200 and the top below 120, so the part is not empty.
    const int left = index * 37 % 200;
    const int top = index * 53 % 120;
    return {left, top, std::min(left + 40 + index * 29 % 100, CanvasSize.width()), CanvasSize.height() - index % 3};
}

} // namespace

class DraftOpenTest : public QObject
{
    Q_OBJECT

private slots:
    void layersOpenWithTheirPixels_data()
    {
        // Per layer: nothing on it, pixels in a part of it, or pixels all over it, which take another way in.
        QTest::addColumn<QString>("contents");
        // The index of the layer whose file is cut short, or -1 for none.
        QTest::addColumn<int>("damaged");
        QTest::newRow("one layer all over") << "w" << -1;
        QTest::newRow("one layer in part") << "p" << -1;
        QTest::newRow("more layers than are read at once") << "wpwewwpepw" << -1;
        QTest::newRow("damaged layer that was all over") << "wpww" << 2;
        QTest::newRow("damaged layer in part") << "pwpw" << 0;
    }

    void layersOpenWithTheirPixels()
    {
        QFETCH(QString, contents);
        QFETCH(int, damaged);
        const QTemporaryDir folder;
        ToastSpy toasts;

        Pixels painted;
        QString dataPath, damagedFile;
        {
            ShownCanvas canvas(CanvasSize);
            // Starts at 1 because a new canvas already has one layer.
            for (int i = 1; i < contents.size(); ++i)
                canvas->addLayer(canvas->userCommand(0));
            {
                const ContextUseGuard context(canvas.canvas());
                const std::vector<Layer *> layers = canvas->layerList(0);
                for (int i = 0; i < contents.size(); ++i) {
                    const PixelRect area = contents[i] == 'w' ? layers[i]->canvas()->rect() : partOf(i);
                    // The seed differs per layer, so layers that change places on opening do not
                    // compare equal.
                    if (contents[i] != 'e')
                        QVERIFY(layers[i]->writePixelsInRect(noise(area, quint32(i + 1)), area));
                }
            }
            QVERIFY(canvas->saveToFile(folder.filePath("work"), "key"));
            painted = ownLayerPixels(canvas);
            dataPath = canvas.dataPath();
            // Asked for while the canvas is open, as the path depends on the layer's id.
            if (damaged >= 0)
                damagedFile = canvas->draftFolder()->layerFilePath(canvas->layerList(0)[damaged]->id());
        }
        // Drops what was reported while the work was made, so the last check sees only the toasts
        // of the opening.
        toasts.take();
        if (damaged >= 0) {
            // One missing byte is enough to lose the block. The expected buffer keeps its size and
            // is only zeroed.
            QVERIFY(QFile::resize(damagedFile, QFileInfo(damagedFile).size() - 1));
            // A layer's pixels are one block, so a layer whose file is cut short opens empty.
            painted[damaged].fill('\0');
        }

        const ShownCanvas opened(ShownCanvas::openDraft(dataPath));
        // Comes before the loop, which indexes both lists by the length of contents.
        QCOMPARE(int(opened->layerList(0).size()), contents.size());
        const Pixels pixels = ownLayerPixels(opened);
        for (int i = 0; i < contents.size(); ++i)
            QVERIFY2(pixels[i] == painted[i], qPrintable(QString("layer %1").arg(i)));
        QCOMPARE(toasts.take(), damaged >= 0 ? QStringList("部分图层数据已损坏") : QStringList());
    }

    /// Zoomed out to fit, a large work is shown from its reductions, which are made at its first frame.
    void reducedViewOfAnOpenedWorkShowsItsPixels()
    {
        const QSize size(1600, 1000);
        const QList<QPair<PixelRect, QRgb>> quarters = {{{0, 0, 800, 500}, 0xFFCC2211},
                                                        {{800, 0, 1600, 500}, 0xFF11AA33},
                                                        {{0, 500, 800, 1000}, 0xFF2233CC},
                                                        {{800, 500, 1600, 1000}, 0xFFEEDD22}};
        QString dataPath;
        {
            ShownCanvas canvas(size);
            {
                const ContextUseGuard context(canvas.canvas());
                Layer &layer = *canvas->layerList(0)[0];
                for (const auto &[rect, color] : quarters) {
                    // A quarter is 800 by 500 pixels of four bytes, 1,600,000 in all, filled below
                    // in the order red, green, blue, alpha.
                    PixelBuffer pixels(int(rect.byteCount()), Qt::Uninitialized);
                    for (int i = 0; i < pixels.size(); i += 4) {
                        pixels[i] = char(qRed(color));
                        pixels[i + 1] = char(qGreen(color));
                        pixels[i + 2] = char(qBlue(color));
                        pixels[i + 3] = char(qAlpha(color));
                    }
                    QVERIFY(layer.writePixelsInRect(pixels, rect));
                }
            }
            QVERIFY(canvas->saveToFile(QDir::temp().filePath("reduced"), "key"));
            dataPath = canvas.dataPath();
        }

        const ShownCanvas opened(ShownCanvas::openDraft(dataPath));
        // The point of the test depends on this: at a larger zoom the frame would not have to come
        // from a strong reduction.
        QVERIFY(opened->view()->zoom() < 0.25f);
        const QImage frame = opened->grabFramebuffer();
        // Written before the comparisons, so the picture is there to look at when one of them
        // fails.
        frame.save(TestEnvironment::artifactPath("reduced-view.png"));
        for (const auto &[rect, color] : quarters) {
            // Well inside each quarter, where the reduction has nothing else to average.
            for (const QPointF inside :
                 {QPointF(rect.left + 40, rect.top + 40), QPointF(rect.right - 40, rect.bottom - 40),
                  QPointF((rect.left + rect.right) / 2.0, (rect.top + rect.bottom) / 2.0)}) {
                const QPoint shown = opened.toWidget(inside).toPoint();
                // Averaging pixels of one colour gives that colour, so equality can be exact. At a
                // zoom below 0.25 the margin of 40 canvas pixels is less than 10 on the widget.
                QCOMPARE(frame.pixel(shown), color);
            }
        }
    }
};

MORVATELLE_TEST_MAIN(DraftOpenTest)
#include "tst_draftopen.moc"
