/*
 * Times the GPU drawing of a 2048 x 2048 canvas at several zooms, then three filters over it, and
 * prints the figures in milliseconds. The benchmark object at the end hands run to the harness;
 * run paints one canvas, measures its blits, and then uses it as the source of each filter with a
 * second canvas as scratch.
 */
#include "bench/Benchmark.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/FilterRunner.h"
#include "engine/render/GlScopes.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/TestPictures.h"

namespace {

constexpr int Size = 2048;

void printTime(const QString &label, const std::function<void()> &work)
{
    const double seconds = medianSeconds(3, [&] {
        work();
        // OpenGL calls may return before the GPU has done them; glFinish keeps that pending work
        // inside the timed span.
        currentGl()->glFinish();
    });
    printFigure(label, seconds * 1000, "ms");
}

void measureBlits(CanvasFixture &fixture, const LayerCanvas &picture)
{
    const RenderTarget screen(1024, 1024);
    const TargetScope scope(screen);
    for (const float zoom : {0.6f, 1.0f, 4.0f}) {
        QMatrix4x4 matrix = CanvasView::projectionForSize(screen.width(), screen.height());
        matrix.scale(zoom);
        BlitOptions options;
        options.scal = zoom;
        const auto blit = [&] {
            picture.blit(matrix, fixture.view.quadVertices(), CanvasView::defaultTexCoords(), options);
        };
        // Must come before the two flags are set, so that the plain blit runs with their defaults.
        // Each zoom starts from fresh options.
        if (zoom == 1)
            printTime("plain blit, 1024 x 1024", blit);
        options.needAA = options.highQuality = true;
        printTime(QString("screen blit at zoom %1, 1024 x 1024").arg(zoom), blit);
    }
}

void run()
{
    CanvasFixture fixture(Size, Size);
    const auto target = fixture.makeCanvas();
    const auto scratch = fixture.makeCanvas();
    writeImage(*target, shapesPicture(Size, Size));
    measureBlits(fixture, *target);

    FilterRunner runner(&fixture.view, fixture.context.vao());
    FilterAction::GaussianBlurParams blur;
    blur.set_blurstep(15);
    blur.set_blursize(1);
    FilterAction::SimpleParams oil;
    oil.set_strength(10);
    printTime("invert, 2048 x 2048", [&] { runner.opposition(target.get(), scratch.get()); });
    printTime("strongest blur, 2048 x 2048", [&] { runner.gaussianBlur(target.get(), scratch.get(), blur); });
    printTime("strongest oil, 2048 x 2048", [&] { runner.oil(target.get(), scratch.get(), oil, Size, Size); });
}

const Benchmark benchmark("shaders", Benchmark::Gl, run);

} // namespace
