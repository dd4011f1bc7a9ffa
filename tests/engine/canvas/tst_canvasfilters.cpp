/*
 * Tests canvas filters and flips pixel by pixel: the preview, applying or cancelling it, the
 * recorded step, undo, redo and replay. A test paints a noise picture straight into a layer,
 * starts a preview with beginFilter(), which draws into the stroke canvas of member 0, and
 * finishes with endFilter(). Expected pictures come from runnerResult(), which runs the filter on
 * separate layers, or from plain loops on the CPU. The data-driven tests take their rows from the
 * slot of the same name ending in _data. The last test drives the same steps through EngineWork
 * and its runtime instead of the canvas.
 */
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/ActionExecutor.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/ActionPacking.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/FilterRunner.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/AutoSaveManager.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"

#include <QOpenGLVertexArrayObject>
#include <QTemporaryDir>

#include <functional>

namespace {

using Message = google::protobuf::Message;
using MessagePtr = std::shared_ptr<Message>;

// Width and height differ, so code that mixes them up gives a wrong picture. The width is also no
// multiple of the mosaic cell of 6 used below: ten cells cover 60 pixels and the last column of
// cells is 4 wide.
constexpr QSize Canvas(64, 48);

// Both arguments are ints, so swapping them compiles without a word. The step is what the rows of
// recordedCountsAreBounded_data() call passes, the size what they call taps.
FilterAction::GaussianBlurParams blur(int step, int size)
{
    FilterAction::GaussianBlurParams params;
    params.set_blurstep(step);
    params.set_blursize(size);
    return params;
}

FilterAction::MosaicParams mosaic(int size)
{
    FilterAction::MosaicParams params;
    params.set_size(size);
    return params;
}

// The spread goes into spreadten, an integer field; the bounded-count rows treat it as a number of
// passes.
FilterAction::BloomParams bloom(float lighten, int spread)
{
    FilterAction::BloomParams params;
    params.set_lighten(lighten);
    params.set_spreadten(spread);
    return params;
}

// Oil and emboss share this message type, so the filter type recorded beside it is what tells the
// two apart.
FilterAction::SimpleParams simple(float strength)
{
    FilterAction::SimpleParams params;
    params.set_strength(strength);
    return params;
}

/// One typical setting of each filter, as its dialog would give it.
MessagePtr typicalParams(int type)
{
    // The message type chosen for a filter must be the one runnerResult() unpacks for the same
    // filter, since the pointer returned here no longer shows the concrete type to the compiler.
    switch (type) {
    case FilterAction::ColorElements: {
        auto params = std::make_shared<FilterAction::ColorElementsParams>();
        params->set_hue(1.2f);
        params->set_brightness(0.1f);
        params->set_saturation(1.4f);
        params->set_contrast(0.8f);
        return params;
    }
    case FilterAction::GAUSSIAN_BLUR:
        return std::make_shared<FilterAction::GaussianBlurParams>(blur(2, 1));
    case FilterAction::Grid: {
        auto params = std::make_shared<FilterAction::GridParams>();
        params->set_getline(false);
        params->set_edgew(1);
        params->set_griddist(10);
        params->set_colorgrid(true);
        return params;
    }
    case FilterAction::Grain: {
        auto params = std::make_shared<FilterAction::GrainParams>();
        params->set_strength(15);
        return params;
    }
    case FilterAction::Bloom:
        return std::make_shared<FilterAction::BloomParams>(bloom(0.4f, 5));
    case FilterAction::MOSAIC:
        return std::make_shared<FilterAction::MosaicParams>(mosaic(6));
    case FilterAction::SHARPEN: {
        auto params = std::make_shared<FilterAction::SharpenParams>();
        params->set_sharpness(1.5f);
        return params;
    }
    case FilterAction::DISPERSION: {
        auto params = std::make_shared<FilterAction::DispersionParams>();
        // Halves on both axes put the centre in the middle of the picture, the same values the
        // facade test expects from a new dispersion preview.
        params->set_strength(12);
        params->set_centerx(0.5f);
        params->set_centery(0.5f);
        return params;
    }
    case FilterAction::OIL:
        return std::make_shared<FilterAction::SimpleParams>(simple(3));
    case FilterAction::EMBOSS:
        return std::make_shared<FilterAction::SimpleParams>(simple(1));
    }
    // Filters without settings end up here, such as opposition and bright-to-transparent. They
    // still need a message, because beginFilter() takes one and it is packed into the record.
    return std::make_shared<FilterAction::NoneParams>();
}

QImage layerImage(CanvasDriver &work, Layer *layer)
{
    // Reading the pixels back needs the canvas's OpenGL context, so the guard is declared before
    // the read and lives until the image has been made.
    const ContextUseGuard context(work.canvas());
    return premultipliedImage(*layer->canvas());
}

// Reads the stroke canvas of member 0, where a preview is drawn, rather than the layer. Comparing
// this with layerImage() shows that a running preview has left the layer alone.
QImage previewImage(CanvasDriver &work)
{
    const ContextUseGuard context(work.canvas());
    return premultipliedImage(*work->memberStroke(0)->strokeCanvas);
}

// Writes the pixels directly instead of going through a recorded action. Tests therefore use it as
// setup, and the picture put here is the state that undoing a later filter must bring back.
void paint(CanvasDriver &work, Layer *layer, const QImage &image)
{
    const ContextUseGuard context(work.canvas());
    writeImage(*layer->canvas(), image);
}

// There is no tolerance here. Comparisons where rounding may differ, such as the mosaic means,
// call largestDifference() themselves and allow 1.
bool same(const QImage &first, const QImage &second)
{
    return largestDifference(first, second) == 0;
}

// Compares each pixel with the top left one and stops at the first that differs. An empty image
// counts as uniform, since the loops never run.
bool isUniform(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
        }
    }
    return true;
}

/// Every pixel opaque and different from its neighbours.
QImage opaqueNoise(QSize size)
{
    // The alpha is forced in the format that is not premultiplied. There the colour channels do
    // not depend on alpha, so setting it to 255 leaves them as they were.
    QImage image = noisePicture(size.width(), size.height(), 7).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, image.pixel(x, y) | 0xFF000000);
    }
    // At alpha 255 the premultiplied and plain values are equal, so this conversion changes the
    // format but no colour.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

/// What the filter runner makes of the picture on its own, on a layer of the canvas's size that no work holds.
QImage runnerResult(CanvasDriver &work, const QImage &picture, int type, const Message &message)
{
    // Declared first and so destroyed last: the layers, the vertex array and the runner below all
    // need the context to be current while they are made, used and released.
    const ContextUseGuard context(work.canvas());
    QOpenGLVertexArrayObject vao;
    vao.create();
    // The first layer holds the picture and receives the result, the second is a spare copy that
    // bloom alone uses, and the third is the scratch canvas handed to the filters.
    std::unique_ptr<Layer> layer = Layer::create(work->view(), &vao, DabBuffers::instance());
    std::unique_ptr<Layer> copy = Layer::create(work->view(), &vao, DabBuffers::instance());
    std::unique_ptr<Layer> scratch = Layer::create(work->view(), &vao, DabBuffers::instance());
    for (Layer *each : {layer.get(), copy.get(), scratch.get()})
        each->resize(picture.width(), picture.height());
    writeImage(*layer->canvas(), picture);

    FilterRunner runner(work->view(), &vao);
    LayerCanvas *target = layer->canvas();
    LayerCanvas *spare = scratch->canvas();
    // The caller passes a base class reference, so the message is packed and then unpacked as the
    // type each case names. If unpacking gives nothing, value() throws, so a mismatch between
    // typicalParams() and this switch does not pass unnoticed.
    const Any params = packMessage(message);
    const auto as = [&params](auto kind) { return unpackMessage<decltype(kind)>(params).value(); };
    const float width = float(picture.width());
    const float height = float(picture.height());
    // A type without a case leaves the picture unfiltered. A new filter needs a case here as well
    // as in typicalParams(), or the expected picture is just the input.
    switch (type) {
    case FilterAction::ColorElements:
        runner.colorElements(target, spare, as(FilterAction::ColorElementsParams()));
        break;
    case FilterAction::GAUSSIAN_BLUR:
        runner.gaussianBlur(target, spare, as(FilterAction::GaussianBlurParams()));
        break;
    case FilterAction::Grid:
        runner.grid(target, spare, as(FilterAction::GridParams()));
        break;
    case FilterAction::Grain:
        runner.grain(target, spare, as(FilterAction::GrainParams()));
        break;
    case FilterAction::Bloom:
        // Bloom takes the layer itself together with a second canvas that holds the picture as it
        // was, so the copy must be made before the filter writes to the layer.
        copy->canvas()->copyFrom(*target->target());
        runner.bloom(layer.get(), copy->canvas(), spare, as(FilterAction::BloomParams()), true);
        break;
    case FilterAction::MOSAIC:
        runner.mosaic(target, spare, float(as(FilterAction::MosaicParams()).size()));
        break;
    case FilterAction::OPPOSITION:
        runner.opposition(target, spare);
        break;
    case FilterAction::SHARPEN:
        runner.sharpen(target, spare, as(FilterAction::SharpenParams()).sharpness());
        break;
    case FilterAction::BRIGHT_TO_TRANS:
        runner.brightToTrans(target, spare);
        break;
    case FilterAction::DISPERSION: {
        const auto dispersion = as(FilterAction::DispersionParams());
        runner.dispersion(target, spare, dispersion.strength(), dispersion.centerx(), dispersion.centery(), width,
                          height);
        break;
    }
    case FilterAction::OIL:
        runner.oil(target, spare, as(FilterAction::SimpleParams()), width, height);
        break;
    case FilterAction::EMBOSS:
        runner.emboss(target, spare, as(FilterAction::SimpleParams()), width, height);
        break;
    }
    // The pixels are read before the cleanup. After that the layers go first and the vertex array
    // last, because the layers were created with a pointer to it.
    QImage result = premultipliedImage(*target);
    layer.reset();
    copy.reset();
    scratch.reset();
    vao.destroy();
    return result;
}

/// The inverted colour of premultiplied pixels: every channel becomes alpha minus itself.
QImage invertedOnCpu(const QImage &picture)
{
    QImage result = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            // For this format pixel() and setPixel() pass the stored premultiplied values through
            // unchanged. No channel exceeds alpha, so the differences stay between 0 and alpha:
            // with alpha 128, a red of 100 becomes 28. A fully transparent pixel stays as it is.
            const QRgb p = result.pixel(x, y);
            const int a = qAlpha(p);
            result.setPixel(x, y, qRgba(a - qRed(p), a - qGreen(p), a - qBlue(p), a));
        }
    }
    return result;
}

/// Square cells counted from the top left, each the mean of its premultiplied pixels.
QImage mosaicOnCpu(const QImage &picture, int cell)
{
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int top = 0; top < source.height(); top += cell) {
        for (int left = 0; left < source.width(); left += cell) {
            // Cells at the right and bottom edges are cut to the picture. With a width of 64 and
            // cells of 5, the last one starts at 60 and is 4 pixels wide, and the mean is then
            // taken over those 4 columns.
            const QRect rect = QRect(left, top, cell, cell) & source.rect();
            std::array<double, 4> sum{};
            // The loops include bottom() and right(), because QRect returns the last row and
            // column inside the rectangle, not the ones after it.
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    const QRgb p = source.pixel(x, y);
                    sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
                }
            }
            const double n = rect.width() * rect.height();
            // Alpha is averaged like the colours. As the colours are premultiplied, transparent
            // pixels add nothing to them. A 4 by 4 cell whose reds sum to 1000 has a mean of 62.5,
            // which becomes 63; such halves are why the test allows a difference of 1.
            const QRgb mean = qRgba(qRound(sum[0] / n), qRound(sum[1] / n), qRound(sum[2] / n), qRound(sum[3] / n));
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x)
                    result.setPixel(x, y, mean);
            }
        }
    }
    return result;
}

// Empty when the latest recorded action is something other than a filter, which the tests also use
// to show that a refused flip was not recorded.
std::optional<FilterAction> lastFilter(const CanvasDriver &work)
{
    return unpackMessage<FilterAction>(work.lastAction());
}

QString typeName(int type)
{
    return QString::fromStdString(FilterAction::FilterType_Name(FilterAction::FilterType(type)));
}

} // namespace

// This has to stand at global scope, outside the unnamed namespace, because it specialises a Qt
// template. Without it the shared pointer could not be used as a column of test data.
Q_DECLARE_METATYPE(MessagePtr)

class CanvasFiltersTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the first test, not before each of them.
    void initTestCase() { CanvasDriver::resetTools(); }

    void eachFilterPreviewsAppliesAndCancels_data()
    {
        QTest::addColumn<int>("type");
        // Walks the enum by number, so it relies on the values from ColorElements to EMBOSS having
        // no gaps. A filter numbered after EMBOSS would not be tested until the end of the loop is
        // moved.
        for (int type = FilterAction::ColorElements; type <= FilterAction::EMBOSS; ++type)
            QTest::newRow(qPrintable(typeName(type))) << type;
    }

    void eachFilterPreviewsAppliesAndCancels()
    {
        QFETCH(int, type);
        ShownCanvas work(Canvas);
        Layer *layer = work->activeLayer(0);
        const QImage picture = noisePicture(Canvas.width(), Canvas.height(), 3);
        paint(work, layer, picture);
        // The extent and the sequence number are taken after painting, so that the checks after
        // the cancel measure the preview alone and not the setup.
        const PixelRect dirtyBefore = layer->dirtyRect();
        const int sequence = work->history()->lastSequence();
        const MessagePtr params = typicalParams(type);
        const QImage expected = runnerResult(work, picture, type, *params);
        // Without this, a filter that did nothing could pass the comparisons below, as the
        // expected picture would equal the input. Grain is exempt.
        QVERIFY2(!same(expected, picture) || type == FilterAction::Grain, "the filter changes the picture");

        // Renewed previews start again from the layer, so they never add up.
        for (int renewal = 0; renewal < 3; ++renewal) {
            work->beginFilter(layer, type, *params);
            QVERIFY(work->isFilterPreviewed());
            QCOMPARE(work->scene()->toolKind, CanvasToolKind::FilterPreview);
            QCOMPARE(work->filterLayer(), layer);
            // All three rounds are compared with the result of a single run. A preview that
            // started from the previous preview would differ from the second round on, for example
            // by inverting the picture back.
            QCOMPARE(largestDifference(previewImage(work), expected), 0);
            QVERIFY(same(layerImage(work, layer), picture));
        }
        work.drawFrame();

        // Cancelled: the layer, its extent and the history are as before.
        work->endFilter(false, false);
        QVERIFY(!work->isFilterPreviewed());
        QCOMPARE(work->scene()->toolKind, CanvasToolKind::Paint);
        QVERIFY(same(layerImage(work, layer), picture));
        QCOMPARE(layer->dirtyRect(), dirtyBefore);
        QCOMPARE(work->history()->lastSequence(), sequence);
        QVERIFY(!work->filterLayer());

        // Applied: one recorded step with the parameters; undo brings back every byte, redo the filtered layer.
        work->beginFilter(layer, type, *params);
        work->endFilter(true, true);
        QVERIFY(!work->isFilterPreviewed());
        QCOMPARE(largestDifference(layerImage(work, layer), expected), 0);
        QCOMPARE(work->history()->lastSequence(), sequence + 1);
        const std::optional<FilterAction> recorded = lastFilter(work);
        QVERIFY(recorded);
        QCOMPARE(recorded->type(), type);
        QCOMPARE(recorded->layerid(), layer->id());
        // Both sides are packed before their bytes are compared, so the message type has to match
        // as well as the values of its fields.
        QCOMPARE(recorded->params().SerializeAsString(), packMessage(*params).SerializeAsString());
        work.settle();

        QVERIFY(work->undo(0, true, false));
        work.settle();
        QVERIFY(same(layerImage(work, layer), picture));
        QVERIFY(work->redo(0, true, false));
        work.settle();
        QCOMPARE(largestDifference(layerImage(work, layer), expected), 0);

        // A recorded filter from a replay or a room goes straight into the layer, with the same result.
        QVERIFY(work->undo(0, true, false));
        work.settle();
        // The undo just before is needed: on an already filtered layer the filter would run a
        // second time, and an inversion would give back the picture instead of the expected
        // result. The parameters go in as the record holds them, still packed.
        work->applyFilter(work->userCommand(0).unrecorded(), layer, type, recorded->params());
        QCOMPARE(largestDifference(layerImage(work, layer), expected), 0);
    }

    void simpleFiltersMatchTheirArithmetic()
    {
        ShownCanvas work(Canvas);
        Layer *layer = work->activeLayer(0);
        const QImage picture = noisePicture(Canvas.width(), Canvas.height(), 5);
        paint(work, layer, picture);

        work->beginFilter(layer, FilterAction::OPPOSITION, FilterAction::NoneParams());
        QVERIFY(same(previewImage(work), invertedOnCpu(picture)));
        // Starts while the inversion is still being previewed. Matching the mosaic of the plain
        // picture shows that changing to another filter also begins again from the layer.
        work->beginFilter(layer, FilterAction::MOSAIC, mosaic(4));
        QVERIFY(largestDifference(previewImage(work), mosaicOnCpu(picture, 4)) <= 1);
        work->endFilter(false, false);

        // Inverting twice gives back every opaque pixel.
        const QImage opaque = opaqueNoise(Canvas);
        paint(work, layer, opaque);
        // Both rounds are applied, so the second works on the result of the first: a red of 200
        // becomes 55 and then 200 again.
        for (int time = 0; time < 2; ++time) {
            work->beginFilter(layer, FilterAction::OPPOSITION, FilterAction::NoneParams());
            work->endFilter(true, true);
        }
        QVERIFY(same(layerImage(work, layer), opaque));
    }

    void applyGoesToThePreviewedLayer()
    {
        ShownCanvas work(Canvas);
        Layer *previewed = work->activeLayer(0);
        work->addLayer(work->userCommand(0));
        // A newly added layer becomes the active one, so this has to be read after addLayer() and
        // the first layer before it.
        Layer *other = work->activeLayer(0);
        const QImage picture = noisePicture(Canvas.width(), Canvas.height(), 9);
        paint(work, previewed, picture);
        paint(work, other, picture);

        // The preview is seen at its layer's opacity, not at the active layer's.
        previewed->setOpacity(0.5f);
        const QImage unfiltered = work->snapshotImage(1, true);
        // The preview starts with its own layer active. The later switch to the other layer then
        // changes nothing but the active layer, so a difference in the snapshot could come from
        // nowhere else.
        work->setActiveLayer(0, previewed);
        work->beginFilter(previewed, FilterAction::OPPOSITION, FilterAction::NoneParams());
        const QImage shown = work->snapshotImage(1, true);
        // If the preview did not show in the snapshot, the two comparisons with it further down
        // would prove nothing.
        QVERIFY(!same(shown, unfiltered));
        // Picking another layer leaves the preview where it was made, which is where it will be applied.
        work->setActiveLayer(0, other);
        // Makes the next snapshot draw the layers again with the other layer active, instead of
        // reusing what was drawn before the switch.
        work->invalidateAllLayers();
        QVERIFY(same(work->snapshotImage(1, true), shown));
        work.drawFrame();
        work->endFilter(true, true);
        // Applying must not change what is seen: the filtered layer has to look exactly as its
        // preview did, at the same half opacity.
        QVERIFY(same(work->snapshotImage(1, true), shown));

        QVERIFY(same(layerImage(work, previewed), invertedOnCpu(picture)));
        QVERIFY(same(layerImage(work, other), picture));
        QCOMPARE(lastFilter(work)->layerid(), previewed->id());
        work.settle();
        QVERIFY(work->undo(0, true, false));
        work.settle();
        QVERIFY(same(layerImage(work, previewed), picture));
    }

    void deletingThePreviewedLayerEndsThePreview()
    {
        ShownCanvas work(Canvas);
        Layer *kept = work->activeLayer(0);
        work->addLayer(work->userCommand(0));
        Layer *previewed = work->activeLayer(0);
        const QImage picture = noisePicture(Canvas.width(), Canvas.height(), 11);
        paint(work, kept, picture);
        paint(work, previewed, picture);
        // The id is copied while the layer is still in the stack; after the deletion the pointer
        // is not used again.
        const std::string goneId = previewed->id();

        work->beginFilter(previewed, FilterAction::OPPOSITION, FilterAction::NoneParams());
        work->deleteLayer(work->userCommand(0), previewed);
        QVERIFY(!work->isFilterPreviewed());
        QCOMPARE(work->scene()->toolKind, CanvasToolKind::Paint);
        // The stroke canvas must be empty again, or pixels of the ended preview would remain where
        // the next stroke is drawn.
        QImage clear(Canvas, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        QVERIFY(same(previewImage(work), clear));
        // Read after the deletion, so a step recorded by the endFilter() below is what would move
        // it.
        const int sequence = work->history()->lastSequence();

        work->endFilter(true, true);
        QCOMPARE(work->history()->lastSequence(), sequence);
        // Both layers were given the same picture. If the apply fell on the layer that became
        // active, that layer would now be inverted.
        QVERIFY(same(layerImage(work, work->activeLayer(0)), picture));
        QVERIFY(!work->layerStack()->findLayer(0, goneId));
        work.drawFrame();
    }

    void previewsHoldOffStrokesAndHistorySteps()
    {
        ShownCanvas work(Canvas);
        Layer *layer = work->activeLayer(0);
        // A null layer is accepted and starts no preview.
        work->beginFilter(nullptr, FilterAction::OPPOSITION, FilterAction::NoneParams());
        QVERIFY(!work->isFilterPreviewed());
        // While a preview runs a press paints nothing.
        work->beginFilter(layer, FilterAction::OPPOSITION, FilterAction::NoneParams());
        const QImage before = layerImage(work, layer);
        work.penStroke(QPolygonF() << QPointF(10, 10) << QPointF(40, 30));
        QVERIFY(same(layerImage(work, layer), before));
        // The press must not end the preview either, so the user can still apply or cancel it.
        QVERIFY(work->isFilterPreviewed());
        work->endFilter(false, false);

        // Nor do undo and redo step under a preview, which was made from the layer as it is.
        paint(work, layer, noisePicture(Canvas.width(), Canvas.height(), 23));
        // An applied filter gives undo something to step back over; the second preview below is
        // then made from the inverted layer.
        work->beginFilter(layer, FilterAction::OPPOSITION, FilterAction::NoneParams());
        work->endFilter(true, true);
        work.settle();
        const QImage inverted = layerImage(work, layer);
        work->beginFilter(layer, FilterAction::OPPOSITION, FilterAction::NoneParams());
        // undo() returns true here although no step is taken, so its result says nothing. The
        // unchanged layer and the step still waiting to be undone are what show that it held off.
        QVERIFY(work->undo(0, true, false));
        work.settle();
        QVERIFY(same(layerImage(work, layer), inverted));
        QVERIFY(work->history()->canUndoFor(0));
        work->flip(0, true, CoreFunctionWidget::MirrorLeftRight);
        QVERIFY(same(layerImage(work, layer), inverted));
        // A flip that had gone through would now be the latest action, and this would be empty.
        QVERIFY(lastFilter(work));
        work->endFilter(false, false);
        // The same call works once the preview is cancelled, so it was the preview that held it
        // off.
        QVERIFY(work->undo(0, true, false));
        work.settle();
        QVERIFY(!same(layerImage(work, layer), inverted));

        // Ending twice does nothing the second time.
        const int sequence = work->history()->lastSequence();
        work->endFilter(true, true);
        QCOMPARE(work->history()->lastSequence(), sequence);
    }

    void recordedCountsAreBounded_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<MessagePtr>("params");
        QTest::addColumn<bool>("changes");
        // The lambda turns the concrete shared pointers into MessagePtr before they are streamed.
        // Qt Test checks the type of each value against its column, so a pointer to the derived
        // message would be refused.
        const auto row = [](const char *name, int type, MessagePtr params, bool changes) {
            QTest::newRow(name) << type << params << changes;
        };
        // Counts that no dialog gives but a record may: past the limits the record is taken for damaged.
        row("blur of a billion passes", FilterAction::GAUSSIAN_BLUR,
            std::make_shared<FilterAction::GaussianBlurParams>(blur(1000000000, 1)), false);
        // The blur rows expected to change nothing put one number out of range at a time and keep
        // the other small, so each limit is tested by itself.
        row("blur of a billion taps", FilterAction::GAUSSIAN_BLUR,
            std::make_shared<FilterAction::GaussianBlurParams>(blur(0, 1000000000)), false);
        row("blur of negative taps", FilterAction::GAUSSIAN_BLUR,
            std::make_shared<FilterAction::GaussianBlurParams>(blur(0, -5)), false);
        row("blur of negative passes", FilterAction::GAUSSIAN_BLUR,
            std::make_shared<FilterAction::GaussianBlurParams>(blur(-1, 1)), false);
        row("glow of a billion passes", FilterAction::Bloom,
            std::make_shared<FilterAction::BloomParams>(bloom(0.2f, 1000000000)), false);
        row("glow of negative passes", FilterAction::Bloom,
            std::make_shared<FilterAction::BloomParams>(bloom(0.2f, -7)), false);
        // Within the limits a record is run as stored, beyond the dialog's range.
        row("blur of forty passes", FilterAction::GAUSSIAN_BLUR,
            std::make_shared<FilterAction::GaussianBlurParams>(blur(40, 3)), true);
        // A huge cell is allowed, because it simply covers the whole 64 by 48 picture and leaves a
        // single colour. Sizes of zero and below are expected to leave the picture as it was.
        row("mosaic of a billion pixels", FilterAction::MOSAIC,
            std::make_shared<FilterAction::MosaicParams>(mosaic(1000000000)), true);
        row("mosaic of negative size", FilterAction::MOSAIC, std::make_shared<FilterAction::MosaicParams>(mosaic(-40)),
            false);
        row("mosaic of size 0", FilterAction::MOSAIC, std::make_shared<FilterAction::MosaicParams>(mosaic(0)), false);
    }

    void recordedCountsAreBounded()
    {
        QFETCH(int, type);
        QFETCH(MessagePtr, params);
        QFETCH(bool, changes);
        ShownCanvas work(Canvas);
        Layer *layer = work->activeLayer(0);
        const QImage picture = noisePicture(Canvas.width(), Canvas.height(), 13);
        paint(work, layer, picture);

        // The action is built by hand and given to the executor, the way a stored record arrives,
        // so no preview or dialog limits its numbers first.
        FilterAction action;
        action.set_layerid(layer->id());
        action.set_type(FilterAction::FilterType(type));
        *action.mutable_params() = packMessage(*params);
        ActionExecutor executor(work.canvas(), work->draftFolder());
        {
            // The inner scope gives up the context as soon as the action has run, before
            // layerImage() takes a guard of its own.
            const ContextUseGuard context(work.canvas());
            executor.executeAction(packMessage(action), true);
        }
        const QImage result = layerImage(work, layer);
        QCOMPARE(!same(result, picture), changes);
        if (changes)
            QCOMPARE(largestDifference(result, runnerResult(work, picture, type, *params)), 0);
        if (type == FilterAction::MOSAIC && changes) {
            // One cell covers the whole picture.
            QVERIFY(isUniform(result));
        }
        // Whether run or passed over, the record stays in the history.
        QVERIFY(lastFilter(work) || work->history()->memberHistory(0).undoList.back()->skipped);
        work.drawFrame();
    }

    void flips_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("wholeCanvas");
        // Two sizes, four modes and both scopes make 16 rows. The square and the oblong canvas are
        // both tried because a mirror that confuses the axes could go unnoticed on one of them.
        for (const QSize size : {QSize(48, 48), Canvas}) {
            for (int mode = 0; mode < 4; ++mode) {
                for (const bool whole : {false, true}) {
                    QTest::addRow("%dx%d mode %d%s", size.width(), size.height(), mode, whole ? " all layers" : "")
                        << size << mode << whole;
                }
            }
        }
    }

    void flips()
    {
        QFETCH(QSize, size);
        QFETCH(int, mode);
        QFETCH(bool, wholeCanvas);
        ShownCanvas work(size);
        const QImage picture = noisePicture(size.width(), size.height(), 17);
        const QImage other = opaqueNoise(size);
        Layer *bottom = work->activeLayer(0);
        work->addLayer(work->userCommand(0));
        work->addLayer(work->userCommand(0));
        Layer *active = work->activeLayer(0);
        // Three layers take part. The active one gets a different picture from the other two, so a
        // flip that reaches the wrong layer shows up in the comparison.
        const std::vector<Layer *> layers = work->layerList(0);
        for (Layer *layer : layers)
            paint(work, layer, layer == active ? picture : other);
        const int sequence = work->history()->lastSequence();

        const auto changed = [mode](const QImage &image) {
            switch (mode) {
            case CoreFunctionWidget::MirrorTopBottom:
                // The arguments of mirrored() are horizontal and then vertical, so this swaps
                // rows: with a height of 48, row 0 and row 47 change places.
                return image.mirrored(false, true);
            default:
                // Recorded flips of other modes have always mirrored left to right.
                return image.mirrored(true, false);
            }
        };

        work->flip(0, wholeCanvas, mode);
        for (Layer *layer : layers) {
            const QImage before = layer == active ? picture : other;
            QVERIFY(same(layerImage(work, layer), layer == active || wholeCanvas ? changed(before) : before));
        }
        // Flipping the whole canvas is still one step, so the single undo below has to restore all
        // three layers.
        QCOMPARE(work->history()->lastSequence(), sequence + 1);
        const std::optional<FlipAction> recorded = unpackMessage<FlipAction>(work.lastAction());
        QVERIFY(recorded);
        QCOMPARE(recorded->layerid(), wholeCanvas ? std::string() : active->id());
        // The mode is recorded as it was given, even when it is one that the default case above
        // treats as a left to right mirror.
        QCOMPARE(recorded->type(), mode);
        work.settle();

        QVERIFY(work->undo(0, true, false));
        work.settle();
        for (Layer *layer : layers)
            QVERIFY(same(layerImage(work, layer), layer == active ? picture : other));
        QVERIFY(work->redo(0, true, false));
        work.settle();
        QVERIFY(same(layerImage(work, active), changed(picture)));
        QVERIFY(same(layerImage(work, bottom), wholeCanvas ? changed(other) : other));
        work.drawFrame();
    }

    void facadeCommandsPreviewOnTheActiveLayer()
    {
        const QTemporaryDir folder;
        // The data folder is set before drafts are loaded or a work is created, so that what the
        // test stores goes into the temporary folder, which is deleted with the local variable.
        appEngineRuntime()->setDataFolder(folder.filePath("data"));
        appEngineRuntime()->loadDrafts();
        EngineWork *engineWork = appEngineRuntime()->createWork("filters", Canvas.width(), Canvas.height(), 300);
        QVERIFY(engineWork);
        CanvasDriver work(engineWork->canvas());
        work.show(ShownCanvas::DefaultWidgetSize);
        Layer *layer = work->activeLayer(0);
        const QImage picture = noisePicture(Canvas.width(), Canvas.height(), 19);
        paint(work, layer, picture);

        // The glow's spread is taken in whole pixels; a new dispersion is centred. Renewing a preview with other
        // values or another filter records nothing until the last of them is applied.
        const int before = work->history()->lastSequence();
        engineWork->previewBloomFilter(0.5f, 7.9f);
        QVERIFY(work->isFilterPreviewed());
        // The strengths go up and then down, so the recorded 4 can be neither the first nor the
        // largest value, only the last.
        for (const float strength : {1.f, 9.f, 4.f})
            engineWork->previewDispersionFilter(strength);
        engineWork->applyFilter();
        QCOMPARE(work->history()->lastSequence(), before + 1);
        QCOMPARE(lastFilter(work)->type(), FilterAction::DISPERSION);
        FilterAction::DispersionParams dispersion;
        QVERIFY(lastFilter(work)->params().UnpackTo(&dispersion));
        QCOMPARE(dispersion.centerx(), 0.5f);
        QCOMPARE(dispersion.centery(), 0.5f);
        QCOMPARE(dispersion.strength(), 4.f);

        const int sequence = work->history()->lastSequence();
        engineWork->previewBloomFilter(0.5f, 7.9f);
        engineWork->cancelFilter();
        QCOMPARE(work->history()->lastSequence(), sequence);
        engineWork->previewBloomFilter(0.5f, 7.9f);
        engineWork->applyFilter();
        FilterAction::BloomParams glow;
        QVERIFY(lastFilter(work)->params().UnpackTo(&glow));
        // The spread of 7.9 is cut to 7; rounding would have given 8.
        QCOMPARE(glow.spreadten(), 7);

        const std::vector<std::function<void()>> previews{
            [&] { engineWork->previewColorElementsFilter(1, 0, 1, 1); },
            [&] { engineWork->previewGaussianBlurFilter(1, 2); },
            [&] { engineWork->previewGridFilter(true, 1, 10, false); },
            [&] { engineWork->previewGrainFilter(10); },
            [&] { engineWork->previewMosaicFilter(5); },
            [&] { engineWork->previewOppositionFilter(); },
            [&] { engineWork->previewSharpenFilter(1); },
            [&] { engineWork->previewBrightToTransFilter(); },
            [&] { engineWork->previewOilFilter(2); },
        };
        // Entry i is the type that previews[i] must record, so the two lists have to keep the same
        // order and length; the loop runs to the length of the first.
        const std::vector<int> types{
            FilterAction::ColorElements, FilterAction::GAUSSIAN_BLUR,   FilterAction::Grid,
            FilterAction::Grain,         FilterAction::MOSAIC,          FilterAction::OPPOSITION,
            FilterAction::SHARPEN,       FilterAction::BRIGHT_TO_TRANS, FilterAction::OIL};
        for (size_t i = 0; i < previews.size(); ++i) {
            previews[i]();
            // The filters pile up on the same layer from one round to the next, so only the
            // recorded type is checked here and not the pixels.
            engineWork->applyFilter();
            QCOMPARE(lastFilter(work)->type(), types[i]);
        }

        // The loop has left the layer filtered many times over, so the known picture is put back
        // before the flip is compared with it.
        paint(work, layer, picture);
        // The mode comes first here and the whole-canvas flag second, the reverse of their order
        // in the canvas's own flip().
        engineWork->flip(CoreFunctionWidget::MirrorLeftRight, false);
        QVERIFY(same(layerImage(work, layer), picture.mirrored(true, false)));

        // Pending saves are written out before the work is released and before the temporary
        // folder disappears at the end of the function.
        work->autoSaveManager()->flush();
        appEngineRuntime()->releaseWork(engineWork);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the code that moc generates for it has to
// be included here, after the class.
MORVATELLE_TEST_MAIN(CanvasFiltersTest)
#include "tst_canvasfilters.moc"
