#include "bench/Benchmark.h"
#include "engine/render/DabPlacer.h"
#include "engine/render/StrokeBuilder.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/SampleStroke.h"

namespace {

constexpr int Side = 2048;
constexpr int Seed = 1;
constexpr int Waves = 4;
constexpr int Moves = 600;
const QRectF Area(300, 300, Side - 600, Side - 600);

/// Its dabs fall four pixels apart whatever its size, so that every diameter draws the same stroke.
Brush benchmarkBrush(float diameter)
{
    Brush brush = plainBrush(diameter);
    brush.set_spacing(4 / diameter);
    brush.set_hardness(0.5f);
    brush.set_brushflow(0.5f);
    brush.set_dynamicbrushflow(0.2f);
    brush.set_dynamicrot(180);
    return brush;
}

int layAndCountDabs(StrokeBuilder &builder, const Brush &brush)
{
    layWave(builder, Seed, Area, Waves, Moves);
    int dabs = 0;
    for (DabPlacer placer(builder, brush); placer.next();)
        ++dabs;
    return dabs;
}

void drawDabs()
{
    CanvasFixture fixture(Side, Side);
    const auto canvas = fixture.makeCanvas();
    StrokeBuilder builder;
    const auto finish = [&] { fixture.context.gl()->glFinish(); };

    const Brush smallest = benchmarkBrush(8);
    const int dabs = layAndCountDabs(builder, smallest);
    printFigure("dabs in the stroke", dabs, "");
    printFigure("laying and placing alone", dabs / medianSeconds(9, [&] { layAndCountDabs(builder, smallest); }),
                "dabs/s");

    for (const int diameter : {8, 32, 128, 512}) {
        const Brush brush = benchmarkBrush(diameter);
        const double seconds = medianSeconds(diameter < 512 ? 5 : 1, [&] {
            layWave(builder, Seed, Area, Waves, Moves);
            canvas->drawDabs(builder, brush);
            finish();
        });
        printFigure(QString("diameter %1").arg(diameter), dabs / seconds, "dabs/s");
    }

    const double live = medianSeconds(5, [&] {
        layWave(builder, Seed, Area, Waves, Moves, [&] { canvas->drawDabs(builder, smallest); });
        finish();
    });
    printFigure("diameter 8, drawn move by move", live / Moves * 1e6, "us/move");
}

void transferPixels()
{
    CanvasFixture fixture(Side, Side);
    const auto layer = fixture.makeLayer();
    const PixelBuffer pixels(layer->canvas()->rect().byteCount(), 0x40);
    const double megabytes = pixels.size() / 1e6;

    const double upload = medianSeconds(9, [&] {
        layer->writePixels(pixels);
        fixture.context.gl()->glFinish();
    });
    printFigure("layer upload, 2048 x 2048", megabytes / upload, "MB/s");
    printFigure("layer read-back, 2048 x 2048", megabytes / medianSeconds(9, [&] { layer->readPixels(); }), "MB/s");
}

const Benchmark dabBenchmark("dabs", Benchmark::Gl, drawDabs);
const Benchmark transferBenchmark("transfer", Benchmark::Gl, transferPixels);

} // namespace
