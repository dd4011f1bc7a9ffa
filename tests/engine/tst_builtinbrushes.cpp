// Leaves "brush-sheet.png" and a "preview-*.png" per brush among the artifacts.

#include "engine/BrushPkgManager.h"
#include "engine/EngineBrush.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/LayerStack.h"
#include "engine/render/StrokeBuilder.h"
#include "engine/storage/EncryptedFile.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/FreshBrushLibrary.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/TestMain.h"

#include <QPainter>

namespace {

constexpr QSize SampleSize(840, 140);
constexpr QSize PreviewSize(160, 50);
// In pixels. A wider brush is scaled down to this by preview(), so that its stroke fits the small
// picture.
constexpr float WidestPreviewTip = 26;
constexpr QRgb Ink = 0xFF1C2B4A;
/// The pickers offer this many shapes, and as many textures.
constexpr int BuiltInImageCount = 20;

using Gesture = std::function<void(StrokeBuilder &)>;

// The gesture captures its arguments by value, so it may outlive the call that made it.
Gesture waves(const QRectF &area, int count)
{
    return [=](StrokeBuilder &builder) { layWave(builder, 2024, area, count, 100 * count); };
}

// Start and only point coincide, in the middle of the 80 by 80 square at (740, 30) that the test
// later searches for a mark.
void tap(StrokeBuilder &builder)
{
    builder.setStartPoint(780, 70, StrokeBuilder::FullPressure);
    builder.addPoint(780, 70);
}

/// Paints the strokes, each whole, and commits each to a layer, as the canvas does. An eraser is given something to
/// erase.
QImage paint(CanvasFixture &fixture, QSize size, Brush brush, QRgb color, const std::vector<Gesture> &gestures)
{
    fixture.view.setup(size.width(), size.height(), size.width(), size.height(), 0, 0, true);
    LayerStack stack(
        &fixture.view, 0, [](int, Layer *, bool) {}, fixture.context.vao());
    stack.resize(size.width(), size.height());
    Layer *const layer = stack.appendLayer(0, DabBuffers::instance());
    if (brush.eraser())
        layer->canvas()->fill(color);
    brush.set_color(color);

    const auto antiAlias = fixture.makeCanvas();
    const auto scratch = fixture.makeCanvas();
    for (const Gesture &gesture : gestures) {
        StrokeBuilder builder;
        gesture(builder);
        builder.finish();
        // A new canvas for each gesture, so that the dabs of an earlier stroke are not merged a
        // second time. The other two canvases are shared by all strokes.
        const auto stroke = fixture.makeCanvas();
        stroke->drawDabs(builder, brush);
        stack.mergeStrokeIntoLayer(brush, layer, stroke.get(), antiAlias.get(), scratch.get(), stroke->rect(), 0);
    }
    return premultipliedImage(*layer->canvas());
}

QImage preview(CanvasFixture &fixture, Brush brush)
{
    // A width of 52 gives 26 / 52 = 0.5, and both widths are halved, which keeps their ratio; a
    // width of 10 stays as it is. The brush came by value, so the caller's keeps its size.
    const float shrink = std::min(1.f, WidestPreviewTip / brush.width());
    brush.set_width(brush.width() * shrink);
    brush.set_smallwidth(brush.smallwidth() * shrink);
    brush.set_eraser(false);
    return paint(fixture, PreviewSize, brush, qRgb(0, 0, 0), {waves({14, 14, 132, 22}, 1)});
}

/// 0 for the same coverage, 1 when the two have no paint in common.
double difference(const QImage &a, const QImage &b)
{
    qint64 apart = 0;
    // Starts at 1 so that two blank images give 0 and not a division by zero.
    qint64 together = 1;
    const uchar *const first = a.bits();
    const uchar *const second = b.bits();
    // Steps through byte 3, the alpha, of each four-byte pixel. The bound comes from the first
    // image alone, so both must have the same size and format. For one pixel with alphas 200 and
    // 50 the result is 150 / 201, about 0.75.
    for (qsizetype alpha = 3, end = a.sizeInBytes(); alpha < end; alpha += 4) {
        apart += std::abs(first[alpha] - second[alpha]);
        together += std::max(first[alpha], second[alpha]);
    }
    return double(apart) / together;
}

struct Sample
{
    QString name;
    QImage strokes;
};

QImage sheetOf(const std::vector<Sample> &samples)
{
    constexpr int LabelWidth = 100;
    // Rounded up: five samples take three rows.
    const int rows = (int(samples.size()) + 1) / 2;
    const int columnWidth = LabelWidth + SampleSize.width();
    QImage sheet(2 * columnWidth, rows * SampleSize.height(), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setFont(QFont("Noto Sans CJK SC", 16));
    for (int i = 0; i < int(samples.size()); ++i) {
        // Fills the left column first. With three rows, sample 3 goes to column 1, row 0.
        const QRect label(i / rows * columnWidth, i % rows * SampleSize.height(), LabelWidth, SampleSize.height());
        painter.drawText(label, Qt::AlignCenter, samples[i].name);
        painter.drawImage(label.x() + LabelWidth, label.y(), samples[i].strokes);
    }
    return sheet;
}

QImage builtInImage(const QString &path)
{
    return QImage::fromData(readEncryptedFile(path, false, true));
}

/// How much each column differs from the one before it; the first is compared with the last.
std::vector<int> columnSteps(const QImage &image)
{
    // Starts at zero for each column. In an image four wide, step 0 compares column 0 with column
    // 3, which is the seam seen when the image is tiled.
    std::vector<int> steps(image.width());
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y)
            steps[x] += std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel((x ? x : image.width()) - 1, y)));
    }
    return steps;
}

} // namespace

class TestBuiltInBrushes : public QObject
{
    Q_OBJECT

private slots:
    void everyBrushPaintsInItsOwnWay()
    {
        CanvasFixture fixture(SampleSize.width(), SampleSize.height());
        const std::vector<Gesture> gestures{waves({40, 45, 390, 50}, 1), waves({500, 35, 190, 70}, 6), tap};
        std::vector<Sample> samples;
        for (EngineBrush *pen : pens()) {
            // Only the default eraser is asked for its eraser variant; the other brushes are drawn
            // as paint.
            const Brush &brush = *pen->useEraserVariant(pen->id() == DefaultEraserBrushId);
            samples.push_back({pen->getS("name"), paint(fixture, SampleSize, brush, Ink, gestures)});
            const QString previewName = QString::fromStdString("preview-" + brush.previewimg() + ".png");
            QVERIFY(preview(fixture, brush).save(TestEnvironment::artifactPath(previewName)));
        }
        // Saved before the comparisons, so that the sheet is there to look at when one of them
        // fails.
        QVERIFY(sheetOf(samples).save(TestEnvironment::artifactPath("brush-sheet.png")));

        for (auto a = samples.begin(); a != samples.end(); ++a) {
            // A mere tap leaves a mark.
            QVERIFY2(a->strokes.copy(740, 30, 80, 80) != a->strokes.copy(0, 0, 1, 1).scaled(80, 80),
                     qPrintable(a->name));
            // Stops short of a itself, so each pair is compared once: four brushes make six
            // comparisons.
            for (auto b = samples.begin(); b != a; ++b)
                QVERIFY2(difference(a->strokes, b->strokes) > 0.25, qPrintable(a->name + " is like " + b->name));
        }
    }

    void everyBrushFindsItsImages()
    {
        for (const EngineBrush *pen : pens()) {
            const QString name = pen->getS("name");
            // A preview that is missing or unreadable loads as a null image, whose size cannot
            // match.
            QVERIFY2(QImage(pen->previewImagePath()).size() == PreviewSize, qPrintable(name));
            QVERIFY2(!pen->getI("useshape") || QFile::exists(m_library->shapeFilePath(pen->getS("maskTexPath"))),
                     qPrintable(name));
            QVERIFY2(!pen->getI("useTex") || QFile::exists(m_library->textureFilePath(pen->getS("texPath"))),
                     qPrintable(name));
        }
    }

    void shapesAreInstalledEnciphered()
    {
        for (int number = 1; number <= BuiltInImageCount; ++number) {
            const QString path = m_library->shapeFilePath("ps" + QString::number(number));
            // Qt must fail to read the file as it lies on disk, while the deciphered bytes must be
            // a picture with an alpha channel.
            QVERIFY2(QImage(path).isNull() && builtInImage(path).hasAlphaChannel(), qPrintable(path));
        }
    }

    void texturesTileWithoutASeam()
    {
        for (int number = 1; number <= BuiltInImageCount; ++number) {
            const QString path = m_library->textureFilePath("pt" + QString::number(number));
            const QImage texture = builtInImage(path);
            QCOMPARE(texture.size(), QSize(512, 512));
            // The quarter turn makes rows into columns, so the same measurement covers the seam
            // between top and bottom too.
            for (const QImage &turned : {texture, texture.transformed(QTransform().rotate(90))}) {
                const std::vector<int> steps = columnSteps(turned);
                // The seam may be at most a little rougher than the roughest step inside: with
                // 1000 there, it must stay below 1100. A flat texture fails, since 0 is not less
                // than 0.
                QVERIFY2(steps.front() < 1.1 * *std::max_element(steps.begin() + 1, steps.end()), qPrintable(path));
            }
        }
    }

private:
    QList<EngineBrush *> pens()
    {
        QList<EngineBrush *> all;
        for (const PenBoxInfo &box : m_library.runtime().penBoxes())
            all += box.brushes;
        return all;
    }

    FreshBrushLibrary m_library;
};

MORVATELLE_TEST_MAIN(TestBuiltInBrushes)
#include "tst_builtinbrushes.moc"
