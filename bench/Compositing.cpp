#include "bench/Benchmark.h"
#include "tests/support/SceneFixture.h"

namespace {

constexpr int CanvasSize = 2048;

void measure(SceneFixture &f, const QString &label)
{
    const auto frame = [&f](PixelRect region) {
        f.member().dirtyRegion = region;
        f.composite();
        f.context.gl()->glFinish();
    };
    f.scene.toolKind = CanvasToolKind::Paint;
    printFigure(label + ", whole canvas", 1000 * medianSeconds(3, [&] { frame(f.picture().rect()); }), "ms");
    f.scene.toolKind = CanvasToolKind::Stroke;
    printFigure(label + ", 64 x 64 changed", 1000 * medianSeconds(15, [&] { frame({992, 992, 1056, 1056}); }), "ms");
}

void run()
{
    SceneFixture f(CanvasSize, CanvasSize, {1280, 800});
    f.view.fitToView(CanvasView::ActualSize, false);
    for (const int count : {10, 50}) {
        while (f.stack.layerCount() < count)
            f.addLayer(qRgba(5 * f.stack.layerCount(), 200, 120, 100));

        for (const int mode : {LayerInfo::NORMAL, LayerInfo::MULTIPLY}) {
            for (const auto &layer : f.stack.layersOf(0))
                layer->setBlendMode(mode);
            measure(f, QString("%1 %2 layers").arg(count).arg(mode == LayerInfo::NORMAL ? "normal" : "read-back"));
        }
    }
}

const Benchmark benchmark("composite", Benchmark::Gl, run);

} // namespace
