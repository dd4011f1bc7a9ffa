/*
 * Cuts a picture into tiles, refreshes the dirty ones from its texture and checks what they show
 * on screen. Tiled holds a noise picture with its cache; tests mark rectangles, refresh, then
 * compare the drawn tiles with the picture scaled by Qt. A change to the picture reaches the
 * screen only through marking and refreshing.
 */
#include "engine/render/GlScopes.h"
#include "engine/render/PictureTileCache.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/GlStateCheck.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"

namespace {

// Tiles cover 248 pixels a side, so this makes three columns and two rows with narrow ones at the
// edges. Both sizes divide by 8, so each reduction used gives whole pixels.
constexpr int Width = 520;
constexpr int Height = 264;

/// A picture and its tiles.
struct Tiled : CanvasFixture
{
    Tiled()
        : CanvasFixture(Width, Height)
    {
        writeImage(*picture, noisePicture(Width, Height));
    }

    void refresh(const PixelRect &rect, QOpenGLVertexArrayObject *vao = nullptr)
    {
        cache.markDirty({rect});
        cache.refreshDirtyTiles(picture->texture(), vao ? vao : context.vao(), Width, Height);
    }

    QImage shown(int reduction, bool mirrored = false)
    {
        const auto screen = makeCanvas();
        screen->resize(Width / reduction, Height / reduction);
        view.setupNavigator(Width, Height, screen->width(), screen->height());
        {
            // The inner block ends both scopes before the screen is read back.
            const TargetScope scope(*screen->target());
            const BlendScope over;
            cache.drawTiles(&view, true, mirrored, context.vao(), view.navigatorZoom());
        }
        return premultipliedImage(*screen);
    }

    QImage expected(int reduction) const
    {
        return premultipliedImage(*picture).scaled(Width / reduction, Height / reduction, {}, Qt::SmoothTransformation);
    }

    std::unique_ptr<LayerCanvas> picture = makeCanvas();
    PictureTileCache cache{Width, Height};
};

} // namespace

class TestTileCache : public QObject
{
    Q_OBJECT

private slots:
    void cutsThePictureAndReusesFullTiles()
    {
        const GlTestContext context;
        PictureTileCache cache(500, 500);
        // The middle tile of three by three, the only one that is neither in the last column nor
        // in the last row.
        const PictureTile *full = cache.tiles()[4].get();
        cache.resize(1000, 500);
        QCOMPARE(int(cache.tiles().size()), 15);
        QCOMPARE(cache.tiles().front().get(), full);
        QCOMPARE(cache.tiles()[0]->rect(), (PixelRect{0, 0, 248, 248}));
        QCOMPARE(cache.tiles()[6]->rect(), (PixelRect{248, 248, 496, 496}));
        QCOMPARE(cache.tiles().back()->rect(), (PixelRect{992, 496, 1000, 500}));
    }

    void marksOnlyOverlappedTiles()
    {
        Tiled tiled;
        const auto dirty = [&] {
            QString flags;
            for (const auto &tile : tiled.cache.tiles())
                flags += tile->isDirty() ? 'x' : '.';
            return flags;
        };
        // The right and bottom edges are exclusive, so the first rectangle touches only the second
        // tile. The second has no width and marks nothing; the third reaches beyond the picture
        // and marks the corner tile.
        tiled.cache.markDirty({{248, 0, 496, 248}, {10, 250, 10, 260}, {500, 260, 900, 900}});
        QCOMPARE(dirty(), ".x...x");
        // A size that does not match the cache leaves the tiles dirty.
        tiled.cache.refreshDirtyTiles(tiled.picture->texture(), tiled.context.vao(), Width, Height + 1);
        QCOMPARE(dirty(), ".x...x");
        tiled.refresh({});
        QCOMPARE(dirty(), "......");
    }

    void showsThePictureAtEveryScale()
    {
        Tiled tiled;
        tiled.refresh(tiled.picture->rect());
        QCOMPARE(largestDifference(tiled.shown(1), tiled.expected(1)), 0);
        // Returning to 2 after 8 shows whether drawing at a smaller scale left something behind.
        for (const int reduction : {2, 4, 8, 2}) {
            QVERIFY(largestDifference(tiled.shown(reduction), tiled.expected(reduction)) <= 3);
            QVERIFY(largestDifference(tiled.shown(reduction, true), tiled.expected(reduction).mirrored(true, false))
                    <= 3);
        }
        QCOMPARE(glStateFaults(), QStringList());
    }

    void aChangeReachesTheMipmapsOfItsTilesOnly()
    {
        Tiled tiled;
        tiled.refresh(tiled.picture->rect());
        const QImage before = tiled.shown(4);
        tiled.picture->fill(0xFF336699);
        // The whole picture has changed, but only the first tile is marked.
        tiled.refresh({0, 0, 1, 1});
        const QImage after = tiled.shown(4);
        // At a quarter, the first tile covers 248 / 4 = 62 pixels, so 61 is its last one and the
        // copied strip from 62 on belongs to tiles that keep the old noise.
        QCOMPARE(after.pixel(61, 61), 0xFF336699);
        QCOMPARE(after.copy(62, 0, 60, 66), before.copy(62, 0, 60, 66));
    }

    void refreshesInAnotherContext()
    {
        Tiled tiled;
        // Finishes the drawing of the picture before another context reads its texture.
        currentGl()->glFinish();
        {
            GlTestContext navigator;
            // Vertex array objects are not shared between contexts, so the second one brings its
            // own.
            tiled.refresh(tiled.picture->rect(), navigator.vao());
            QCOMPARE(glStateFaults(), QStringList());
            currentGl()->glFinish();
        }
        tiled.context.makeCurrent();
        QCOMPARE(largestDifference(tiled.shown(1), tiled.expected(1)), 0);
    }
};

MORVATELLE_TEST_MAIN(TestTileCache)
#include "tst_tilecache.moc"
