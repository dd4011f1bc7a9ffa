/*
 * Times the compositing of layer stacks: 10 and 50 layers in two blend modes on a 2048 pixel
 * canvas, then 20 layers on a 4096 pixel canvas behind a smaller view. Each timed run marks a
 * region dirty, composites and waits for the GPU. The tool kind in the scene is set before the
 * timing and holds for all its runs.
 */
#include "bench/Benchmark.h"
#include "engine/render/CurrentBrushes.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/SceneFixture.h"

#include <QScopeGuard>

#include <cstdio>

namespace {

constexpr int CanvasSize = 2048;

constexpr int LargeCanvasSize = 4096;
constexpr QSize LargeView(1600, 1000);
constexpr int LargeLayerCount = 20;

void measure(SceneFixture &f, const QString &label)
{
    // The region is set again for each run, so that no run depends on what the composite before it
    // left there.
    const auto frame = [&f](PixelRect region) {
        f.member().dirtyRegion = region;
        f.composite();
        f.context.gl()->glFinish();
    };
    f.scene.toolKind = CanvasToolKind::Paint;
    printFigure(label + ", whole canvas", 1000 * medianSeconds(3, [&] { frame(f.picture().rect()); }), "ms");
    f.scene.toolKind = CanvasToolKind::Stroke;
    // The four numbers are edges, not a position and a size: 1056 - 992 = 64, around the canvas
    // centre at 1024.
    printFigure(label + ", 64 x 64 changed", 1000 * medianSeconds(15, [&] { frame({992, 992, 1056, 1056}); }), "ms");
}

void measureStack()
{
    SceneFixture f(CanvasSize, CanvasSize, {1280, 800});
    f.view.fitToView(CanvasView::ActualSize, false);
    for (const int count : {10, 50}) {
        // The stack is kept between the rounds, so the second one adds 40 layers to the 10 of the
        // first.
        while (f.stack.layerCount() < count)
            f.addLayer(qRgba(5 * f.stack.layerCount(), 200, 120, 100));

        for (const int mode : {LayerInfo::NORMAL, LayerInfo::MULTIPLY}) {
            // Every layer is set each time, because the round before left its layers on MULTIPLY
            // while newly added ones have not been set at all.
            for (const auto &layer : f.stack.layersOf(0))
                layer->setBlendMode(mode);
            measure(f, QString("%1 %2 layers").arg(count).arg(mode == LayerInfo::NORMAL ? "normal" : "read-back"));
        }
    }
}

/// A large work in a window that shows a part of it at actual size: what a frame costs when everything changed, next
/// to what the whole canvas costs, and what a stroke frame on a layer in the middle costs.
void measureLargeWork()
{
    SceneFixture f(LargeCanvasSize, LargeCanvasSize, LargeView);
    f.view.fitToView(CanvasView::ActualSize, false);
    for (int i = 0; i < LargeLayerCount; ++i)
        f.addLayer(qRgba(12 * i, 255 - 12 * i, 128, 60));
    std::printf("  %d layers of %d x %d in a %d x %d view at zoom 1\n", LargeLayerCount, LargeCanvasSize,
                LargeCanvasSize, LargeView.width(), LargeView.height());
    const PixelRect canvas = f.picture().rect();

    const double view = medianSeconds(7, [&] {
        f.member().dirtyRegion = canvas;
        f.composite();
        f.context.gl()->glFinish();
    });
    const double whole = medianSeconds(5, [&] {
        f.member().dirtyRegion = canvas;
        f.stack.completePicture(f.scene);
        f.context.gl()->glFinish();
    });
    printFigure("full redraw of the view", 1000 * view, "ms");
    printFigure("whole-canvas composite", 1000 * whole, "ms");
    // At zoom 1 the view shows 1600 x 1000 of 4096 x 4096 pixels, so a cost that followed the
    // visible pixels alone would give about 0.095.
    printFigure("full redraw of the view / whole-canvas composite", view / whole, "");

    Brush brush = plainBrush(20);
    brush.set_color(int(0xFF20A0E0));
    CurrentBrushes::instance().setPenBrush(0, &brush);
    // The shared instance was handed the address of a local brush. The guard is declared after the
    // brush and so runs before the brush is destroyed.
    const auto forget = qScopeGuard([] { CurrentBrushes::instance().setPenBrush(0, nullptr); });
    f.stack.setActiveLayer(0, f.stack.layerAt(0, LargeLayerCount / 2));
    const int middle = LargeCanvasSize / 2;
    paintRect(*f.member().strokeCanvas, {middle - 200, middle - 200, middle + 200, middle + 200}, 0xC0000000);
    f.member().toolKind = CanvasToolKind::Stroke;
    f.scene.toolKind = CanvasToolKind::Stroke;
    for (const bool merges : {false, true}) {
        f.stack.setMergesBelowStroke(merges);
        int step = 0;
        const double seconds = medianSeconds(15, [&] {
            // The region moves 4 pixels per run and starts at most at middle + 86, so its right
            // edge ends at middle + 150, inside the 400 pixel square painted above.
            const int x = middle - 150 + 4 * (++step % 60);
            f.member().dirtyRegion = {x, middle - 32, x + 64, middle + 32};
            f.composite();
            f.context.gl()->glFinish();
        });
        printFigure(QStringLiteral("stroke frame on layer %1, 64 x 64 changed, %2")
                        .arg(LargeLayerCount / 2 + 1)
                        .arg(merges ? "layers below merged" : "layer by layer"),
                    1000 * seconds, "ms");
    }
    f.member().toolKind = CanvasToolKind::Paint;
    f.scene.toolKind = CanvasToolKind::Paint;
    f.composite();
}

void run()
{
    measureStack();
    measureLargeWork();
}

const Benchmark benchmark("composite", Benchmark::Gl, run);

} // namespace
