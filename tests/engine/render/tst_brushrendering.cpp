/*
 * Draws strokes with OpenGL and checks the resulting pixels, the rectangles that the draw calls
 * report and the texture cache behind the brush images. A test fills the shared StrokeBuilder,
 * lets a canvas draw from it and then reads the canvas back. Each test gets a new canvas, and
 * after each one the GL state is checked. The image files lie in a temporary folder, which also
 * serves as the brush library.
 */
#include "engine/BrushPkgManager.h"
#include "engine/render/GlScopes.h"
#include "engine/render/StrokeBuilder.h"
#include "engine/render/TextureCache.h"
#include "engine/storage/EncryptedFile.h"
#include "engine/util/FileUtils.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/GlStateCheck.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/TestMain.h"

#include <QBuffer>
#include <QPainter>
#include <QtMath>

namespace {

constexpr int Width = 400;
constexpr int Height = 120;
constexpr int Seed = 99;
// Leaves 30 pixels free on each side of the canvas, so that a wide or scattered stroke has some
// room.
const QRectF Area(30, 30, 340, 60);

/// Paints in its top left quarter only.
QByteArray quarterPng()
{
    // The lopsided image shows in the pixels whether it was used at all and which way up it was
    // drawn; the dab of a plain brush is round.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The painter is a temporary and ends with this statement, so the painting is finished before
    // the image is saved.
    QPainter(&image).fillRect(0, 0, 16, 16, Qt::black);
    QBuffer buffer;
    image.save(&buffer, "PNG");
    return buffer.data();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    return ensureFile(path, true) && writeBinaryFile(path, bytes);
}

// The stroke ends where it starts, which leaves a single dab. The reset drops whatever the builder
// held from the stroke before.
void tapAt(StrokeBuilder &builder, float x, float y)
{
    builder.reset();
    builder.setStartPoint(x, y, 100);
    builder.addPoint(x, y);
}

} // namespace

class BrushRenderingTest : public QObject
{
    Q_OBJECT

    CanvasFixture m_fixture{Width, Height};
    // Declared after the fixture that makes it, so it is destroyed first, while the fixture still
    // exists.
    std::unique_ptr<LayerCanvas> m_canvas;
    StrokeBuilder m_builder;
    QTemporaryDir m_folder;

    /// What a single dab, 40 pixels wide, covers.
    PixelRect imprint(Brush brush, const QString &imageFolder = {})
    {
        // Sets one width for all brushes, so that the returned bounds can be compared with each
        // other.
        brush.set_width(40);
        m_canvas->clear();
        tapAt(m_builder, 100, 60);
        m_canvas->drawDabs(m_builder, brush, imageFolder);
        return opaqueBounds(*m_canvas, true);
    }

    static Brush shapeBrush(const std::string &reference)
    {
        Brush brush = plainBrush(40);
        brush.set_useshape(true);
        brush.set_masktexpath(reference);
        return brush;
    }

    /// A five-pointed star, whose middle is wound twice. Returns the fill and the outline.
    std::pair<QImage, QImage> leafStar(int lineType, int version, bool drawEveryMove)
    {
        Brush fill;
        fill.set_ver(version);
        const auto outline = m_fixture.makeCanvas();
        const auto scratch = m_fixture.makeCanvas();
        m_canvas->clear();

        // Each step turns by 144 degrees, which skips a tip and so draws the star in one line. The
        // radius is 50 around (100, 60): tip 0 is at (100, 10) and tip 1 at about (129, 100).
        const auto tip = [](int i) { return QPointF(100 + 50 * qSin(i * 0.8 * M_PI), 60 - 50 * qCos(i * 0.8 * M_PI)); };
        m_builder.reset();
        m_builder.setStartPoint(tip(0).x(), tip(0).y(), 100);
        constexpr int movesPerSide = 70;
        // The pen draws four of the five sides. The last one, from tip 4 back to tip 0, is left to
        // the closing of the shape.
        constexpr int moves = 4 * movesPerSide;
        PixelRect reported;
        for (int move = 1; move <= moves; ++move) {
            // Subtracting 1 keeps the move that reaches a tip on its own side. Move 70 is side 0
            // at fraction 1, and move 71 is side 1 at fraction 1/70.
            const int side = (move - 1) / movesPerSide;
            const QPointF to = QLineF(tip(side), tip(side + 1)).pointAt(double(move) / movesPerSide - side);
            m_builder.addPoint(to.x(), to.y());
            // The last move is drawn in either mode. Without drawEveryMove that one call gets the
            // whole stroke at once, as when it is replayed.
            if (drawEveryMove || move == moves) {
                reported = reported.united(m_canvas->drawStrokePoints(lineType, fill, m_builder, plainBrush(3),
                                                                      *outline, move == moves, *scratch));
            }
        }
        // Whatever was painted must lie within the reported rectangles. QVERIFY returns without a
        // value and cannot be used here, so null images tell the caller of the failure.
        if (!reported.contains(opaqueBounds(*outline, true).united(opaqueBounds(*m_canvas, true))))
            return {};
        return {premultipliedImage(*m_canvas), premultipliedImage(*outline)};
    }

private slots:
    void initTestCase()
    {
        // Both folders are set before the first test, so that images are looked up in the
        // temporary folder and not in a user's library.
        BrushPkgManager::instance()->setDataFolder(m_folder.filePath("library"));
        BrushPkgManager::instance()->setBuiltInFolder(m_folder.filePath("icons"));
    }

    void init() { m_canvas = m_fixture.makeCanvas(); }

    // Runs after each data row, so GL state left behind by a draw fails the row that caused it.
    void cleanup() { QCOMPARE(glStateFaults({m_canvas->texture()}).join(", "), ""); }

    void strokeRepeatsFromItsSeedHoweverItIsBatched_data()
    {
        QTest::addColumn<QByteArray>("settings");
        const auto row = [](const char *name, const std::function<void(Brush &)> &change) {
            Brush brush = jitteryBrush(30);
            change(brush);
            // The brush travels as serialized bytes, which a data column can hold without
            // registering the message type with Qt.
            QTest::newRow(name) << QByteArray::fromStdString(brush.SerializeAsString());
        };
        row("plain", [](Brush &) {});
        row("transmit", [](Brush &brush) { brush.set_transmit(true); });
        row("hollow", [](Brush &brush) { brush.set_hollowval(0.5f); });
        row("pixel", [](Brush &brush) { brush.set_pixelpen(true); });
        row("images", [](Brush &brush) {
            brush.set_useshape(true);
            // A bare name, which is looked up in the image folder that the test hands to drawDabs.
            brush.set_masktexpath("quarter");
            brush.set_usetex(true);
            brush.set_texpath("quarter");
        });
    }

    void strokeRepeatsFromItsSeedHoweverItIsBatched()
    {
        QFETCH(QByteArray, settings);
        Brush brush;
        QVERIFY(brush.ParseFromString(settings.toStdString()));
        const QString images = m_folder.filePath("batched");
        QVERIFY(writeFile(images + "/quarter", quarterPng()));

        PixelRect reported;
        // The callback draws while the wave is still being laid, so the stroke reaches the canvas
        // in parts. The replay below lays all of it first and draws once.
        layWave(m_builder, Seed, Area, 2, 700,
                [&] { reported = reported.united(m_canvas->drawDabs(m_builder, brush, images)); });
        const QImage live = premultipliedImage(*m_canvas);
        live.save(TestEnvironment::artifactPath(QString("stroke-%1.png").arg(QTest::currentDataTag())));
        // All dabs have been drawn by now, so a further call has nothing to add and reports an
        // empty rectangle.
        QCOMPARE(m_canvas->drawDabs(m_builder, brush, images), PixelRect{});
        // Reported rectangles may reach beyond the canvas, while the dirty one is cut to it.
        QCOMPARE(m_canvas->dirtyRect(), reported.intersected(m_canvas->rect()));
        QVERIFY(m_canvas->isModified());

        const auto replay = [&](int seed) {
            // The canvas is not cleared in any other way between replays. The last comparison can
            // hold only if this wipes the earlier stroke, so the dirty rectangle has to cover all
            // of it.
            m_canvas->clearDirty();
            layWave(m_builder, seed, Area, 2, 700);
            m_canvas->drawDabs(m_builder, brush, images);
            return premultipliedImage(*m_canvas);
        };
        // Another seed must give another picture; otherwise the equality below would prove nothing
        // about the seed.
        QVERIFY(replay(Seed + 1) != live);
        QCOMPARE(replay(Seed), live);
    }

    void dabLandsWhereItWasPlaced()
    {
        tapAt(m_builder, 100, 30);
        // The scale applies to the brush and not to the position: 80 * 0.25 is 20 pixels, so the
        // dab reaches 10 to each side of (100, 30). The right and bottom edges are exclusive.
        QCOMPARE(m_canvas->drawDabsScaled(m_builder, plainBrush(80), {}, 0.25f), (PixelRect{90, 20, 110, 40}));
        QCOMPARE(opaqueBounds(*m_canvas, true), (PixelRect{90, 20, 110, 40}));
        QCOMPARE(qAlpha(pixelAt(*m_canvas, 100, 30)), 255);
        // The corner of the bounds stays empty because the dab is round.
        QCOMPARE(qAlpha(pixelAt(*m_canvas, 90, 20)), 0);

        tapAt(m_builder, -500, 30);
        // A dab off the canvas paints nothing there, yet its rectangle is reported uncut.
        QCOMPARE(m_canvas->drawDabs(m_builder, plainBrush(20)), (PixelRect{-510, 20, -490, 40}));
    }

    void transmitKeepsDabsFromBuildingUp()
    {
        for (const bool transmit : {false, true}) {
            Brush brush = plainBrush(20);
            brush.set_brushflow(0.5f);
            brush.set_transmit(transmit);
            m_canvas->clear();
            for (int dab = 0; dab < 2; ++dab) {
                tapAt(m_builder, 50, 50);
                m_canvas->drawDabs(m_builder, brush);
            }
            // Two dabs at half flow add up to 0.5 + 0.5 * 0.5 = 0.75, which is 191 of 255. With
            // transmit the second adds nothing, and the alpha stays at half, 128.
            QVERIFY(qAbs(qAlpha(pixelAt(*m_canvas, 50, 50)) - (transmit ? 128 : 191)) <= 1);
        }
    }

    void previewShowsTheStrokeInTheBrushColor()
    {
        Brush brush = plainBrush(20);
        // The color field is a signed int and this value lies above its range, hence the cast.
        brush.set_color(int(0xFF00FF00));
        brush.set_alpha(0.6f);
        tapAt(m_builder, 50, 30);
        m_canvas->drawDabs(m_builder, brush);

        const auto screen = m_fixture.makeCanvas();
        for (const bool eraser : {false, true}) {
            brush.set_eraser(eraser);
            const TargetScope scope(*screen->target());
            scope.clear();
            m_canvas->drawPreview(eraser ? 0xFF000000 : 0, brush);
            // An alpha of 0.6 is 153, or 0x99. Pixels are premultiplied, so the full green becomes
            // 0x99 as well. For the eraser the color passed in, black, replaces the brush's own.
            QCOMPARE(pixelAt(*screen, 50, 30), eraser ? 0x99000000 : 0x99009900);
            QCOMPARE(pixelAt(*screen, 50, 90), 0u);
        }
    }

    void leafPens_data()
    {
        QTest::addColumn<int>("lineType");
        QTest::addColumn<int>("version");
        for (const int version : {0, 3}) {
            QTest::addRow("even-odd-%d", version) << int(DrawLine::SALIXLEAF) << version;
            QTest::addRow("solid-%d", version) << int(DrawLine::SALIXLEAF_SOLID) << version;
        }
    }

    void leafPens()
    {
        QFETCH(int, lineType);
        QFETCH(int, version);
        const auto [fill, outline] = leafStar(lineType, version, true);
        QVERIFY2(!fill.isNull(), "the stroke reaches beyond the rectangles it reported");
        fill.save(TestEnvironment::artifactPath(QString("leaf-%1.png").arg(QTest::currentDataTag())));

        // Three places tell the fill rules apart. The upper arm is wound once and filled by both,
        // the middle is wound twice and left open by even-odd, and (125, 30) lies outside the
        // star.
        QCOMPARE(qAlpha(fill.pixel(100, 30)), 255);
        QCOMPARE(qAlpha(fill.pixel(100, 60)), lineType == DrawLine::SALIXLEAF_SOLID ? 255 : 0);
        QCOMPARE(qAlpha(fill.pixel(125, 30)), 0);
        // On the side that closes the star; old versions draw it wider.
        QVERIFY(qAlpha(outline.pixel(85, 55)) > 200);
        QCOMPARE(qAlpha(outline.pixel(82, 57)) > 0, version == 0);

        // Drawing everything with one call has to match the stroke drawn move by move, pixel for
        // pixel.
        const auto [replayedFill, replayedOutline] = leafStar(lineType, version, false);
        QCOMPARE(replayedFill, fill);
        QCOMPARE(replayedOutline, outline);
    }

    void userImagesComeFromTheDraftOrElseTheLibrary()
    {
        const PixelRect round = imprint(plainBrush(40));
        // The dab spans 80 to 120 across and 40 to 80 down, so its top left quarter ends at (100,
        // 60). One more pixel is allowed for smoothed edges.
        const PixelRect quarter{80, 40, 101, 61};
        const QString draft = m_folder.filePath("draft/textures");
        QVERIFY(writeFile(draft + "/1001", quarterPng()));
        QVERIFY(writeFile(BrushPkgManager::instance()->shapeFolder() + "/1002", quarterPng()));
        // Built-in images are stored enciphered, unlike the two user images above. The reference
        // ps7 leads here even when a draft folder is given.
        QVERIFY(writeFile(m_folder.filePath("icons/shape/7.png"), encipherBytes(quarterPng())));

        for (const PixelRect &shaped :
             {imprint(shapeBrush("1001"), draft), imprint(shapeBrush("1002")), imprint(shapeBrush("ps7"), draft)}) {
            QVERIFY(!shaped.isEmpty());
            QVERIFY(quarter.contains(shaped));
        }
        // Without the draft folder 1001 is looked up in the library, which does not have it, so
        // the brush falls back to its round dab.
        QCOMPARE(imprint(shapeBrush("1001")), round);
        QCOMPARE(imprint(shapeBrush("../../draft/textures/1001")), round);
    }

    void brushWithMissingImagesPaintsAsOneWithout()
    {
        imprint(plainBrush(40));
        const PixelBuffer plain = m_canvas->readPixels();

        // Neither the shape nor the texture can be found, so both have to be left out without a
        // trace in the pixels.
        Brush brush = shapeBrush("gone");
        brush.set_usetex(true);
        brush.set_texpath("ptgone");
        imprint(brush);
        QVERIFY(m_canvas->readPixels() == plain);
    }

    void cacheLoadsEachFileOnceAndRetriesFailures()
    {
        TextureCache cache;
        const QString path = m_folder.filePath("cache/a/b");
        // The file does not exist yet. The failure gives 0 and must not be remembered, or the
        // later load would fail as well.
        QCOMPARE(cache.textureFor(path, false, true), 0u);
        QVERIFY(writeFile(path, encipherBytes(quarterPng())));
        // Read as a plain image, the enciphered bytes make no picture. This failure is not kept
        // either.
        QCOMPARE(cache.textureFor(path, false, false), 0u);

        const GLuint texture = cache.textureFor(path, false, true);
        QVERIFY(currentGl()->glIsTexture(texture));
        QVERIFY(QFile::remove(path));
        // The file is gone, so the texture can come only from the cache. The backslash and the
        // other second argument must not make a separate entry.
        QCOMPARE(cache.textureFor(m_folder.filePath("cache/a\\b"), true, true), texture);
        QCOMPARE(cache.size(), 1);
        QCOMPARE(glStateFaults({texture}).join(", "), "");
    }

    void fullCacheEvictsTheOldestTextureThatTheDrawDoesNotHold()
    {
        TextureCache cache;
        const auto load = [&](int number) {
            const QString path = m_folder.filePath("many/" + QString::number(number));
            writeFile(path, quarterPng());
            return cache.textureFor(path, false, false);
        };
        std::vector<GLuint> textures;
        // Loads one image more than the cache holds, 101 for 100 places, so exactly the first one
        // has to go.
        for (int i = 0; i <= TextureCache::Capacity; ++i)
            textures.push_back(load(i));
        QCOMPARE(cache.size(), 100);
        QVERIFY(!currentGl()->glIsTexture(textures[0]));

        // A draw whose shape is the oldest entry and whose texture is new.
        QCOMPARE(load(1), textures[1]);
        // The new image needs a place. Entry 1 is the oldest but was just asked for, so it is
        // passed over and entry 2 goes instead. Otherwise a draw could lose its shape while its
        // texture loads.
        QVERIFY(load(500));
        QVERIFY(currentGl()->glIsTexture(textures[1]));
        QVERIFY(!currentGl()->glIsTexture(textures[2]));
        QCOMPARE(cache.size(), 100);
    }
};

MORVATELLE_TEST_MAIN(BrushRenderingTest)
#include "tst_brushrendering.moc"
