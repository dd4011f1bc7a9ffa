#include "bench/LibMyPaintDabs.h"

#include "bench/Benchmark.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <thread>
#include <vector>

#ifdef MORVATELLE_HAS_LIBMYPAINT
extern "C" {
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
#include <mypaint-tiled-surface.h>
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

namespace {

/// A fixed surface whose tile requests may come from several threads at once, which is what lets libmypaint spread
/// its tile queue over OpenMP threads: the tiles lie side by side in one buffer, each thread gets a spare tile of its
/// own for dabs beyond the edges, and every thread that renders a tile is noted.
class ThreadSafeSurface
{
public:
    ThreadSafeSurface(int side, int threads)
        : m_tilesWide((side + MYPAINT_TILE_SIZE - 1) / MYPAINT_TILE_SIZE)
        , m_tiles(size_t(m_tilesWide) * size_t(m_tilesWide) * TileValues)
        , m_spares(size_t(std::max(threads, 1)) * TileValues)
    {
        mypaint_tiled_surface_init(&m_tiled.parent, &ThreadSafeSurface::startRequest, &ThreadSafeSurface::endRequest);
        m_tiled.parent.parent.destroy = [](MyPaintSurface *) {};
        m_tiled.parent.threadsafe_tile_requests = TRUE;
        m_tiled.owner = this;
    }
    ~ThreadSafeSurface() { mypaint_tiled_surface_destroy(&m_tiled.parent); }
    ThreadSafeSurface(const ThreadSafeSurface &) = delete;
    ThreadSafeSurface &operator=(const ThreadSafeSurface &) = delete;

    MyPaintSurface *surface() { return &m_tiled.parent.parent; }

    /// How many threads have rendered tiles since the surface was made.
    int renderingThreads() const { return int(std::bitset<64>(m_renderers.load()).count()); }

private:
    static constexpr size_t TileValues = size_t(MYPAINT_TILE_SIZE) * MYPAINT_TILE_SIZE * 4;

    /// What libmypaint hands to the callbacks, with the way back to this object.
    struct Tiled
    {
        MyPaintTiledSurface parent;
        ThreadSafeSurface *owner;
    };

    static void startRequest(MyPaintTiledSurface *tiled, MyPaintTileRequest *request)
    {
        ThreadSafeSurface &self = *reinterpret_cast<Tiled *>(tiled)->owner;
        const int thread = std::max(request->thread_id, 0);
        self.m_renderers.fetch_or(quint64(1) << (thread % 64), std::memory_order_relaxed);
        const bool inside = request->tx >= 0 && request->ty >= 0 && request->tx < self.m_tilesWide
                            && request->ty < self.m_tilesWide;
        request->buffer = inside ? self.m_tiles.data() + (size_t(request->ty) * size_t(self.m_tilesWide)
                                                          + size_t(request->tx)) * TileValues
                                 : self.m_spares.data() + size_t(thread) % (self.m_spares.size() / TileValues)
                                                              * TileValues;
    }
    static void endRequest(MyPaintTiledSurface *, MyPaintTileRequest *) {}

    Tiled m_tiled{};
    int m_tilesWide;
    std::vector<uint16_t> m_tiles;
    std::vector<uint16_t> m_spares;
    std::atomic<quint64> m_renderers{0};
};

void drawDabs(MyPaintSurface *surface, const std::vector<ForeignDab> &dabs, float hardness)
{
    mypaint_surface_begin_atomic(surface);
    for (const ForeignDab &dab : dabs)
        mypaint_surface_draw_dab(surface, dab.x, dab.y, dab.radius, 0, 0, 0, dab.opacity, hardness, 1, 1, 0, 0, 0);
    MyPaintRectangle changed{0, 0, 0, 0};
    mypaint_surface_end_atomic(surface, &changed);
}

} // namespace

bool libMyPaintRunsInParallel()
{
    // Dabs over a few dozen tiles, on a surface that lets the library render them on several threads.
    omp_set_num_threads(allCores());
    ThreadSafeSurface tiles(1024, allCores());
    std::vector<ForeignDab> dabs;
    for (int i = 0; i < 64; ++i)
        dabs.push_back({float(64 + i * 14), float(64 + (i % 8) * 112), 40, 0.5f});
    drawDabs(tiles.surface(), dabs, 0.5f);
    return tiles.renderingThreads() > 1;
}

double libMyPaintSeconds(const std::vector<ForeignDab> &dabs, float hardness, int side, int threads, int runs)
{
    omp_set_num_threads(threads);
    double seconds = 0;
    if (threads == 1) {
        // The library's own fixed surface, which takes tile requests from one thread only.
        MyPaintFixedTiledSurface *fixed = mypaint_fixed_tiled_surface_new(side, side);
        MyPaintSurface *surface = mypaint_fixed_tiled_surface_interface(fixed);
        seconds = medianSeconds(runs, [&] { drawDabs(surface, dabs, hardness); });
        mypaint_surface_unref(surface);
    } else {
        ThreadSafeSurface tiles(side, threads);
        seconds = medianSeconds(runs, [&] { drawDabs(tiles.surface(), dabs, hardness); });
        printFigure(QString("libmypaint asked for %1 threads; threads that rendered tiles").arg(threads),
                    tiles.renderingThreads(), "");
    }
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
