/*
 * Times each filter on a 4096 x 4096 layer and, where there is an equivalent and convert is
 * installed, ImageMagick on the same picture. filterCases builds the table of packed parameters
 * and convert arguments, and run applies each entry to the layer and then starts convert as a
 * process on raw files. A convert run also has to start up and to read and write 64 MiB, so a run
 * without any operation is measured first and taken off the others.
 */
#include "bench/Benchmark.h"
#include "engine/protobuf/ActionPacking.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/Layer.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestPictures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int Side = 4096;
constexpr int Runs = 3;
const QString Convert = QStringLiteral("/usr/bin/convert");

/// A filter as the dialog sets it, with ImageMagick's nearest equivalent when it has one.
struct FilterCase
{
    QString name;
    int type;
    // Has to hold the packed message that belongs to the type.
    Any params;
    // Left empty when there is no equivalent, which skips the comparison.
    QStringList convertArguments;
    /// How often convert repeats the operation in one run, so that an operation much cheaper than its reading and
    /// writing still stands out of their spread.
    int repeats = 1;
};

Any blurParams(int blurStep)
{
    FilterAction::GaussianBlurParams params;
    params.set_blurstep(blurStep);
    params.set_blursize(1);
    return packMessage(params);
}

/// The standard deviation that the blur's passes add up to: pass i spreads its outer taps 2i pixels.
double blurSigma(int blurStep)
{
    // The centre tap and one outer tap; with the outer one counted twice they add up to 1.
    const std::vector<float> weights{0.348959f, 0.325521f};
    double variance = 0;
    // Variances of successive blurs add up. For a blurStep of 2 the passes give 2.60 and 10.42,
    // together 13.02, and so a deviation of 3.61. A pass 0 would spread its taps by 0 pixels and
    // add nothing.
    for (int pass = 1; pass <= blurStep; ++pass)
        variance += 2 * weights[1] * (2.0 * pass) * (2.0 * pass);
    return std::sqrt(variance);
}

std::vector<FilterCase> filterCases()
{
    std::vector<FilterCase> cases;
    const int blurStep = 2;
    // The 0 before the x lets ImageMagick choose the kernel's radius to suit the deviation.
    cases.push_back({"Gaussian blur, 3 passes",
                     FilterAction::GAUSSIAN_BLUR,
                     blurParams(blurStep),
                     {"-gaussian-blur", QString("0x%1").arg(blurSigma(blurStep), 0, 'f', 2)}});

    FilterAction::SharpenParams sharpen;
    sharpen.set_sharpness(1.5f);
    cases.push_back({"sharpen", FilterAction::SHARPEN, packMessage(sharpen), {"-sharpen", "0x1"}});

    FilterAction::SimpleParams emboss;
    emboss.set_strength(1);
    cases.push_back({"emboss", FilterAction::EMBOSS, packMessage(emboss), {"-emboss", "1"}});

    // Twenty negations go into one convert run, and the time is divided by 20 afterwards.
    cases.push_back({"invert", FilterAction::OPPOSITION, packMessage(FilterAction::NoneParams()), {"-negate"}, 20});

    constexpr int Cell = 8;
    FilterAction::MosaicParams mosaic;
    mosaic.set_size(Cell);
    // Scaling down to 512 x 512 averages each cell of 8 x 8 pixels, and scaling back up repeats
    // that average over the cell. The exclamation mark makes convert take the size exactly as
    // given.
    const QString small = QString("%1x%1!").arg(Side / Cell);
    const QString whole = QString("%1x%1!").arg(Side);
    cases.push_back(
        {"mosaic of 8 pixels", FilterAction::MOSAIC, packMessage(mosaic), {"-scale", small, "-scale", whole}});

    FilterAction::ColorElementsParams color;
    color.set_hue(1);
    color.set_brightness(0.1f);
    color.set_saturation(1.3f);
    color.set_contrast(1.1f);
    cases.push_back({"hue, saturation, brightness, contrast", FilterAction::ColorElements, packMessage(color), {}});

    FilterAction::GridParams grid;
    grid.set_edgew(1);
    grid.set_griddist(10);
    cases.push_back({"grid", FilterAction::Grid, packMessage(grid), {}});

    FilterAction::GrainParams grain;
    grain.set_strength(15);
    cases.push_back({"grain", FilterAction::Grain, packMessage(grain), {}});

    FilterAction::BloomParams bloom;
    bloom.set_lighten(0.6f);
    bloom.set_spreadten(5);
    cases.push_back({"glow, 6 passes", FilterAction::Bloom, packMessage(bloom), {}});

    cases.push_back(
        {"brightness to transparency", FilterAction::BRIGHT_TO_TRANS, packMessage(FilterAction::NoneParams()), {}});

    FilterAction::DispersionParams dispersion;
    dispersion.set_strength(15);
    dispersion.set_centerx(0.5f);
    dispersion.set_centery(0.5f);
    cases.push_back({"dispersion", FilterAction::DISPERSION, packMessage(dispersion), {}});

    FilterAction::SimpleParams oil;
    oil.set_strength(2.5f);
    cases.push_back({"oil", FilterAction::OIL, packMessage(oil), {}});
    return cases;
}

/// Seconds of one convert run over the raw pixels, the median of `runs`.
double convertSeconds(const QString &input, const QString &output, const QStringList &operation, int runs)
{
    const QString size = QString("%1x%1").arg(Side);
    // Raw pixels carry no header, so size and depth have to be stated, and before the input that
    // they describe.
    const QStringList arguments =
        QStringList{"-size", size, "-depth", "8", "rgba:" + input} + operation + QStringList{"rgba:" + output};
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        QProcess process;
        QElapsedTimer timer;
        // Started before the process, so the launch is included here as it is in the run without
        // operations, and cancels out when that is subtracted.
        timer.start();
        process.start(Convert, arguments);
        // Waits without a time limit; a convert that cannot be started fails here too.
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            qFatal("convert failed: %s", process.readAllStandardError().constData());
        seconds.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

void run()
{
    ShownCanvas canvas(QSize(Side, Side));
    Layer *layer = canvas->activeLayer(0);
    const QImage picture = shapesPicture(Side, Side);
    {
        // The upload to the layer needs the canvas's GL context, and the block gives it up again
        // before the files are written.
        const ContextUseGuard context(canvas.canvas());
        writeImage(*layer->canvas(), picture);
    }

    // The same pixels for ImageMagick, as raw RGBA that it neither has to decode nor to encode.
    const QTemporaryDir folder;
    const QString input = folder.filePath("in.rgba");
    const QString output = folder.filePath("out.rgba");
    {
        // Puts the bytes in the order R, G, B, A that convert is told to expect. At 4 bytes a
        // pixel the rows have no padding, so the image can be written in one piece.
        const QImage rows = picture.convertToFormat(QImage::Format_RGBA8888);
        // Closed at the end of this block, which puts the last buffered bytes into the file before
        // convert reads it.
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char *>(rows.constBits()), rows.sizeInBytes()) != rows.sizeInBytes())
            qFatal("The pixels could not be written");
    }
    const bool haveConvert = QFileInfo(Convert).isExecutable();
    // Stays 0 without convert, when nothing is subtracted from it or compared.
    double convertReadWrite = 0;
    if (haveConvert) {
        // Its own reading and writing is most of what it does, so its spread is measured with more runs.
        convertReadWrite = convertSeconds(input, output, {}, 3 * Runs);
        printFigure("ImageMagick reads and writes 4096 x 4096 raw RGBA", 1000 * convertReadWrite, "ms");
    }

    const CommandContext replay = canvas->userCommand(0).unrecorded();
    for (const FilterCase &filter : filterCases()) {
        const double ours = medianSeconds(2 * Runs, [&] {
            canvas->applyFilter(replay, layer, filter.type, filter.params);
            finishGl(canvas.canvas());
        });
        printFigure(filter.name + ", 4096 x 4096 layer", 1000 * ours, "ms");
        if (!haveConvert || filter.convertArguments.isEmpty())
            continue;
        QStringList operations;
        for (int repeat = 0; repeat < filter.repeats; ++repeat)
            operations += filter.convertArguments;
        // With 200 ms for reading and writing, a run of 20 negations that takes 500 ms gives (500
        // - 200) / 20 = 15 ms each. The lower bound of a microsecond keeps the result positive
        // when the spread of the runs makes the difference zero or negative.
        const double theirs =
            std::max(convertSeconds(input, output, operations, Runs) - convertReadWrite, 1e-6) / filter.repeats;
        printFigure("  ImageMagick " + filter.convertArguments.join(' ')
                        + (filter.repeats > 1 ? QString(", one of %1 in a row").arg(filter.repeats) : QString()),
                    1000 * theirs, "ms");
        // Above 1, our filter is the faster one.
        printRatio("  ImageMagick's time / ours", theirs, ours);
    }
}

const Benchmark benchmark("filters", Benchmark::Gl, run);

} // namespace
