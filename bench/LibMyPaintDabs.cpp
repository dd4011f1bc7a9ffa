#include "bench/LibMyPaintDabs.h"

#include "bench/Benchmark.h"

#include <thread>

#ifdef MORVATELLE_HAS_LIBMYPAINT
extern "C" {
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
}
#include <omp.h>
#endif

int allCores()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

#ifdef MORVATELLE_HAS_LIBMYPAINT

bool hasLibMyPaint()
{
    return true;
}

bool libMyPaintRunsInParallel()
{
    // The library parallelises its tile queue with OpenMP; the setting below is what its parallel regions obey.
    int threads = 0;
    omp_set_num_threads(allCores());
#pragma omp parallel
    {
#pragma omp single
        threads = omp_get_num_threads();
    }
    return threads > 1;
}

double libMyPaintSeconds(const std::vector<ForeignDab> &dabs, float hardness, int side, int threads, int runs)
{
    omp_set_num_threads(threads);
    MyPaintFixedTiledSurface *fixed = nullptr;
    const auto newSurface = [&] {
        if (fixed)
            mypaint_surface_unref(mypaint_fixed_tiled_surface_interface(fixed));
        fixed = mypaint_fixed_tiled_surface_new(side, side);
    };
    newSurface();
    const double seconds = medianSeconds(runs, [&] {
        MyPaintSurface *surface = mypaint_fixed_tiled_surface_interface(fixed);
        mypaint_surface_begin_atomic(surface);
        for (const ForeignDab &dab : dabs) {
            mypaint_surface_draw_dab(surface, dab.x, dab.y, dab.radius, 0, 0, 0, dab.opacity, hardness, 1, 1, 0, 0, 0);
        }
        MyPaintRectangle changed{0, 0, 0, 0};
        mypaint_surface_end_atomic(surface, &changed);
    });
    mypaint_surface_unref(mypaint_fixed_tiled_surface_interface(fixed));
    omp_set_num_threads(allCores());
    return seconds;
}

#else

bool hasLibMyPaint()
{
    return false;
}

bool libMyPaintRunsInParallel()
{
    return false;
}

double libMyPaintSeconds(const std::vector<ForeignDab> &, float, int, int, int)
{
    return 0;
}

#endif
