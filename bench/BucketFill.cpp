#include "bench/Benchmark.h"
#include "engine/render/FloodFill.h"

#include <QRandomGenerator>

namespace {

constexpr int Size = 4096;

void measure(const QString &label, const std::function<quint32(int x, int y)> &pixel)
{
    PixelBuffer sample(Size * Size * 4, 0);
    auto *pixels = reinterpret_cast<quint32 *>(sample.data());
    for (int i = 0; i < Size * Size; ++i)
        pixels[i] = pixel(i % Size, i / Size);

    PixelBuffer layer(sample.size(), 0);
    const double seconds = medianSeconds(5, [&] {
        FloodFill fill(pixels[0], 0xFF2040C8, Size, Size, 0, 0, Size, Size, 3);
        fill.setTolerance(10);
        fill.fill(sample, layer, 0, 0, true);
    });
    printFigure(label, Size * Size / 1e6 / seconds, "megapixels/s");
}

void run()
{
    QRandomGenerator random(1);
    measure("4096 x 4096, empty", [](int, int) { return 0u; });
    measure("4096 x 4096, grainy paper", [&](int, int) { return 0xFFF0F0F0 + (random.generate() & 0x070707); });
    measure("4096 x 4096, hatching", [](int x, int y) { return x % 16 == 8 && y % 512 ? 0xFF000000 : 0u; });
}

const Benchmark benchmark("flood-fill", Benchmark::Cpu, run);

} // namespace
