/*
 * Times the mesh warp of a 4096 x 4096 picture and, for comparison, a plain render of the same
 * picture under the standard deformation. A controller takes simulated pen moves and renders the
 * source canvas into the target, while a separate grid built from the same parameters serves to
 * time the mesh update alone. Both parts share one fixture, with its view, GL context and
 * canvases. run() is handed to a static Benchmark object.
 */
#include "bench/Benchmark.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/AllImgDeformation.h"
#include "engine/render/DeformationController.h"
#include "engine/render/LayerCanvas.h"
#include "tests/support/SceneFixture.h"

#include <cstdio>

namespace {

constexpr int Side = 4096;
constexpr int Runs = 15;

/// A placed picture that covers the whole canvas.
DeformationParams pictureParams(int kind)
{
    DeformationParams params;
    params.set_right(Side);
    params.set_bottom(Side);
    params.set_canvasw(Side);
    params.set_canvash(Side);
    params.set_bmw(Side);
    params.set_bmh(Side);
    params.set_reversev(true);
    params.set_type(PhotoDeformationType(kind));
    return params;
}

/// Drags the inner control point at the top left back and forth by `step` widget pixels.
struct Drag
{
    // The start is converted from canvas to widget coordinates once, so later moves are measured
    // from this fixed place and not from the point as dragged.
    Drag(DeformationController &controller, const CanvasView &view)
        : controller(controller)
        , start(view.mapFromCanvas(float(controller.points()[12].x), float(controller.points()[12].y)))
    {
        controller.press(float(start.x()), float(start.y()));
    }
    // The controller is held by reference and must outlive the drag. In run() the drag is declared
    // after it and so destroyed first.
    ~Drag() { controller.release(); }

    void step()
    {
        // The offset goes 0, 40, -40, 40 and so on, which puts the pen at start + (40, 20), then
        // start + (-40, -20). Successive positions therefore differ, and the point does not drift
        // however many runs are timed.
        offset = offset > 0 ? -40 : 40;
        controller.move(float(start.x() + offset), float(start.y() + offset / 2));
    }

    DeformationController &controller;
    QPointF start;
    float offset = 0;
};

void run()
{
    CanvasFixture f(Side, Side);
    f.view.fitToView(CanvasView::FitWithMargin, false);
    std::unique_ptr<LayerCanvas> source = f.makeCanvas(), target = f.makeCanvas();
    paintRect(*source, source->rect(), 0xC080A040);

    {
        const DeformationParams params = pictureParams(DeformationController::Warp);
        DeformationController controller(&f.view, f.context.vao(), &params, true);
        AllImgDeformation grid(&f.view, f.context.vao());
        grid.prepare(nullptr, 0, params, nullptr);
        std::printf("  warp of a %d x %d picture: %d x %d cells\n", Side, Side, grid.gridColumns(), grid.gridRows());

        Drag drag(controller, f.view);
        printFigure("warp, one move of a control point", 1e6 * medianSeconds(Runs, [&] { drag.step(); }), "us");
        // The grid still has the points it was prepared with; it gets the dragged ones here so
        // that the update below works on a deformed mesh.
        grid.setPoints([&] {
            google::protobuf::RepeatedPtrField<MsgPoint> points;
            for (const DeformPoint &point : controller.points()) {
                MsgPoint *message = points.Add();
                message->set_x(float(point.x));
                message->set_y(float(point.y));
            }
            return points;
        }());
        printFigure("warp, mesh update after a move", 1e3 * medianSeconds(Runs, [&] { grid.updateMesh(); }), "ms");
        printFigure("warp, drag step: move and render through the mesh",
                    1e3
                        * medianSeconds(Runs,
                                        [&] {
                                            drag.step();
                                            controller.render(Side, Side, target->target(), source->target());
                                            // GL calls may return before the GPU has done the
                                            // work. Without this wait the figure would cover
                                            // little more than issuing the commands.
                                            f.context.gl()->glFinish();
                                        }),
                    "ms");
    }

    const DeformationParams params = pictureParams(DeformationController::Standard);
    DeformationController controller(&f.view, f.context.vao(), &params, true);
    printFigure("standard, render of the picture",
                1e3
                    * medianSeconds(Runs,
                                    [&] {
                                        controller.render(Side, Side, target->target(), source->target());
                                        f.context.gl()->glFinish();
                                    }),
                "ms");
}

const Benchmark benchmark("warp", Benchmark::Gl, run);

} // namespace
