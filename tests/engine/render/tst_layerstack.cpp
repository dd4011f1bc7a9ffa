/*
 * Drives a layer stack that draws with OpenGL, and reads back its order, pointers, announcements
 * and pixels. Layers belong to a member named by an integer key; several tests use a second key,
 * 7, to show that work on one member leaves the layers of another alone. Most tests build a small
 * SceneFixture, add layers directly or from LayerInfo text, call the stack and compare. A method
 * ending in _data supplies rows that Qt Test feeds one by one to the test of the same name.
 */
#include "engine/render/AnimationFrames.h"
#include "engine/render/DabBuffers.h"
#include "tests/support/GlStateCheck.h"
#include "tests/support/Messages.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/TestMain.h"

namespace {

constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Blue = 0xFF0000FF;

/// The member's layer ids, bottom first.
QString idsOf(const LayerStack &stack, int key)
{
    // The ids are joined without a separator, so the tests that compare this string use one-letter
    // ids; "abc" then shows the order without doubt.
    std::string ids;
    for (const auto &layer : stack.layersOf(key))
        ids += layer->id();
    return QString::fromStdString(ids);
}

} // namespace

class LayerStackTest : public QObject
{
    Q_OBJECT

    DabBuffers *m_dabs = DabBuffers::instance();

private slots:
    void newLayerJoinsTheGroupItLandsIn_data()
    {
        // The index refers to a stack of four layers: 0 is the bottom, 1 the middle and 2 the top
        // of a clip group, and 3 is a plain layer. Places 1 and 2 have group layers on both sides,
        // so only there does a new layer join. Place 3 lies between the group's top and the plain
        // layer, and 4 is the end of the list.
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("joins");
        QTest::newRow("at the bottom") << 0 << false;
        QTest::newRow("above the base") << 1 << true;
        QTest::newRow("above a middle layer") << 2 << true;
        QTest::newRow("above the top") << 3 << false;
        QTest::newRow("above a plain layer") << 4 << false;
    }

    void newLayerJoinsTheGroupItLandsIn()
    {
        QFETCH(int, index);
        QFETCH(bool, joins);
        SceneFixture f(8, 6);
        // The plain layer carries group id 5 as well, so an id without a mask type must not draw a
        // new neighbour into the group.
        for (const std::string type : {"MASK_BOTTOM", "MASK_MIDDLE", "MASK_TOP", "Mask_NONE"}) {
            f.stack.addLayerFromInfo(
                fromText<LayerInfo>("mpKey: 7 clipMaskGroupId: 5 id: '" + type + "' clipMaskType: " + type), m_dabs);
        }

        const Layer *layer = f.stack.createLayer(7, index, m_dabs);
        QCOMPARE(f.stack.layerAt(7, index), layer);
        QCOMPARE(layer->mpKey(), 7);
        QCOMPARE(layer->canvas()->size(), QSize(8, 6));
        QCOMPARE(layer->clipMaskType(), joins ? LayerInfo::MASK_MIDDLE : LayerInfo::Mask_NONE);
        QCOMPARE(layer->clipMaskGroupId(), joins ? 5 : 0);
    }

    void idsAreUniquePerMember()
    {
        SceneFixture f(8, 6);
        const Layer *first = f.stack.appendLayer(0, m_dabs, "a");
        // Both ways of adding refuse an id that the member already has: they return null, and the
        // earlier layer stays the one that is found.
        QVERIFY(!f.stack.createLayer(0, 0, m_dabs, "a"));
        QVERIFY(!f.stack.addLayerFromInfo(fromText<LayerInfo>("id: 'a'"), m_dabs));
        QCOMPARE(f.stack.findLayer(0, "a"), first);

        // The text above names no mpKey, which puts its layer in member 0. Under key 7 the same id
        // is free. The count of 2 also shows that the refused attempts left nothing behind.
        const Layer *other =
            f.stack.addLayerFromInfo(fromText<LayerInfo>("id: 'a' mpKey: 7 blendModel: SCREEN"), m_dabs);
        QCOMPARE(f.stack.findLayer(7, "a"), other);
        QCOMPARE(other->blendMode(), int(LayerInfo::SCREEN));
        QCOMPARE(f.stack.layerCount(), 2);
        QCOMPARE(f.stack.indexOf(0, other), -1);

        QVERIFY(f.stack.addLayerFromInfo({}, m_dabs));
        QCOMPARE(f.stack.indexOfId(0, ""), -1);
    }

    void positionsOutsideTheListAreHarmless()
    {
        SceneFixture f(8, 6);
        // When creating, a place outside the list means its end, for negative numbers too: -7 puts
        // "b" above "a". Clamping to 0 would give "bac" instead of "abc".
        f.stack.createLayer(0, 99, m_dabs, "a");
        f.stack.createLayer(0, -7, m_dabs, "b");
        f.stack.appendLayer(0, m_dabs, "c");
        // With three layers, 3 is the first index beyond the end. Unlike creating, looking up and
        // moving refuse such places, and the order compared afterwards shows that nothing moved.
        QVERIFY(!f.stack.layerAt(0, 3) && !f.stack.layerAt(0, -1) && !f.stack.layerAt(9, 0));
        QVERIFY(!f.stack.moveLayer(0, 0, 3) && !f.stack.moveLayer(0, -1, 0) && !f.stack.takeLayer(0, nullptr));
        QCOMPARE(idsOf(f.stack, 0), "abc");

        // The target index counts in the list without the moved layer: "abc" without "a" is "bc",
        // and place 2 of that gives "bca". The second move takes "a" out again and puts it at
        // place 1, giving "bac".
        QVERIFY(f.stack.moveLayer(0, 0, 2));
        QCOMPARE(idsOf(f.stack, 0), "bca");
        QVERIFY(f.stack.moveLayer(0, 2, 1));
        QCOMPARE(idsOf(f.stack, 0), "bac");
    }

    void activeLayerIsAnnouncedAndNeverDangles()
    {
        CanvasFixture f(8, 6);
        // Declared before the stack, and so destroyed after it, because the listener writes here
        // through a reference.
        QStringList heard;
        const auto listen = [&](int key, Layer *layer, bool sameId) {
            heard << QString::asprintf("%d %s%s", key, layer ? layer->id().c_str() : "none", sameId ? " rebuilt" : "");
        };
        LayerStack stack(&f.view, 0, listen, f.context.vao());
        stack.resize(8, 6);
        Layer *a = stack.appendLayer(3, m_dabs, "a");
        Layer *b = stack.appendLayer(3, m_dabs, "b");

        stack.setActiveLayer(3, a);
        // Choosing the layer that is already active adds no entry to the list.
        stack.setActiveLayerById(3, "a");
        stack.takeLayer(3, b);
        QCOMPARE(stack.activeLayer(3), a);
        stack.takeLayer(3, a);
        QVERIFY(!stack.activeLayer(3));
        // A new object under the id announced last is reported with sameId set, although no layer
        // was active in between.
        stack.setActiveLayer(3, stack.appendLayer(3, m_dabs, "a"));
        stack.takeLayer(3, stack.activeLayer(3));
        // No layer "a" is left, so this choice ends with none active and is the one heard as
        // "none". Taking the active layer away and clear() reset it silently, which is why
        // activeLayer() is asked there.
        stack.setActiveLayerById(3, "a");
        stack.setActiveLayer(3, stack.appendLayer(3, m_dabs, "c"));
        stack.clear();
        QVERIFY(!stack.activeLayer(3));
        QCOMPARE(heard, QStringList({"3 a", "3 a rebuilt", "3 none", "3 c"}));
    }

    void commitIsLimitedToTheStrokeRectangle_data()
    {
        QTest::addColumn<bool>("eraser");
        QTest::addColumn<bool>("lockAlpha");
        QTest::addColumn<QRgb>("onPaint");
        QTest::addColumn<QRgb>("onNothing");
        // With alpha 0.4, blue adds 0.4 * 255 = 102 = 0x66 and leaves 0.6 * 255 = 153 = 0x99 of
        // the red. The colours are premultiplied, so on an empty pixel blue and alpha are both
        // 0x66, and the eraser lowers red and alpha together to 0x99. With locked alpha an empty
        // pixel stays empty.
        QTest::newRow("paint") << false << false << 0xFF990066 << 0x66000066u;
        QTest::newRow("locked alpha") << false << true << 0xFF990066 << 0u;
        QTest::newRow("eraser") << true << false << 0x99990000 << 0u;
    }

    void commitIsLimitedToTheStrokeRectangle()
    {
        QFETCH(bool, eraser);
        QFETCH(bool, lockAlpha);
        QFETCH(QRgb, onPaint);
        QFETCH(QRgb, onNothing);
        SceneFixture f(12, 10);
        Layer *layer = f.addLayer(Red, PixelRect{0, 0, 6, 10});
        layer->setLockAlpha(lockAlpha);
        // Cleared so that the check of the flag at the end can succeed only through the merge.
        layer->setModified(false);
        Brush brush = plainBrush(1);
        brush.set_color(int(Blue));
        brush.set_alpha(0.4f);
        brush.set_eraser(eraser);

        // Partly dabs and partly a leaf pen's outline, both reaching beyond the rectangle, as that does the canvas.
        MemberStroke &member = f.member();
        // The red of these two canvases must not reach the layer: they supply coverage, and the
        // colour comes from the brush.
        paintRect(*member.strokeCanvas, {0, 0, 12, 3}, Red);
        paintRect(*member.antiAliasCanvas, {0, 3, 12, 10}, Red);
        // Right and bottom are exclusive. Within the 12 pixel wide canvas this leaves columns 4 to
        // 11 and rows 1 to 4: rows 1 and 2 come from the dabs, 3 and 4 from the outline. Columns 4
        // and 5 meet red paint, the others an empty layer.
        const PixelRect rect{4, 1, 50, 5};
        f.stack.mergeStrokeIntoLayer(brush, layer, member.strokeCanvas.get(), member.antiAliasCanvas.get(),
                                     f.scene.groupScratch.get(), rect, DrawLine::NORMAL);

        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 12; ++x) {
                const bool inside = rect.contains({x, y, x + 1, y + 1});
                QCOMPARE(pixelAt(*layer->canvas(), x, y), x < 6 ? (inside ? onPaint : Red) : (inside ? onNothing : 0));
            }
        }
        QVERIFY(layer->isModified());
        // The layer was painted up to column 6 only, so its dirty rectangle has to widen to take
        // in the stroke.
        QVERIFY(layer->dirtyRect().contains({0, 0, 12, 5}));
        // The scratch canvas is lent to the merge and has to come back empty, at four bytes a
        // pixel.
        QCOMPARE(f.scene.groupScratch->readPixels(), PixelBuffer(12 * 10 * 4, 0));
        QCOMPARE(glStateFaults({layer->textureId(), member.strokeCanvas->texture()}), QStringList());
    }

    void copiesFlipsAndClears()
    {
        SceneFixture f(8, 6);
        Layer *source = f.addLayer(Red, PixelRect{0, 0, 2, 1});
        Layer *copy = f.stack.appendLayer(0, m_dabs);
        Layer *foreign = f.addLayer(Blue, PixelRect{0, 0, 1, 1}, 7);
        f.stack.copyLayerPixels(source, copy);
        QCOMPARE(copy->readPixels(), source->readPixels());
        QCOMPARE(copy->dirtyRect(), source->dirtyRect());

        LayerCanvas *scratch = f.scene.groupScratch.get();
        // On the 8 x 6 canvas the vertical flip takes row 0 to row 5 in both layers of member 0.
        // The horizontal flip then moves only the copy, from column 0 to column 7. The last call
        // names a layer of member 7 together with key 0 and must change nothing.
        f.stack.flipLayers(0, scratch, LayerCanvas::FlipVertical);
        f.stack.flipLayerOfMember(0, copy, scratch, LayerCanvas::FlipHorizontal);
        f.stack.flipLayerOfMember(0, foreign, scratch, LayerCanvas::FlipHorizontal);
        QCOMPARE(pixelAt(*source->canvas(), 0, 5), Red);
        QCOMPARE(pixelAt(*copy->canvas(), 7, 5), Red);
        QCOMPARE(pixelAt(*foreign->canvas(), 0, 0), Blue);

        f.stack.clearLayer(copy);
        QCOMPARE(pixelAt(*copy->canvas(), 7, 5), 0u);
        QVERIFY(copy->dirtyRect().isEmpty());
    }

    void firstFrameRecordsTheMembersLayers()
    {
        SceneFixture f(8, 6);
        for (const char *info : {"id: 'shown' visible: true opacity: 1", "id: 'hidden' opacity: 1",
                                 "id: 'faint' opacity: 0.5", "id: 'foreign' visible: true mpKey: 7"})
            f.stack.addLayerFromInfo(fromText<LayerInfo>(info), m_dabs);

        AnimationFrames frames(&f.stack, 0);
        const AddedFrame added =
            frames.addFrame(AnimationFrames::AfterSelected, AnimationFrames::NextId, nullptr, true);
        // "hidden" is left out because it is invisible at full opacity, while "faint" is kept for
        // its opacity although it is invisible too. "foreign" belongs to member 7 and these frames
        // to member 0.
        QCOMPARE(textOf(*added.frame),
                 "id: 1 allVisLayersInfo { key: 'faint' value { opacity: 0.5 } } "
                 "allVisLayersInfo { key: 'shown' value { opacity: 1 visible: true } } bgVisible: true");
    }
};

MORVATELLE_TEST_MAIN(LayerStackTest)
#include "tst_layerstack.moc"
