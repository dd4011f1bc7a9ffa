#include "bench/Benchmark.h"
#include "engine/render/Layer.h"
#include "tests/support/ShownCanvas.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace {

constexpr int Runs = 3;
constexpr int LayerCount = 10;
constexpr int Size = 4096;

/// Straight RGBA, rows from the bottom: a gradient with noise in its low bits, over a share of the width that grows
/// with the layer, transparent beyond, so that the encoder meets long literal stretches and long runs.
PixelBuffer layerContent(int index)
{
    PixelBuffer pixels(Size * Size * 4, Qt::Uninitialized);
    uchar *pixel = reinterpret_cast<uchar *>(pixels.data());
    quint32 noise = 0x9E3779B9u * quint32(index + 1);
    const int paintedWidth = Size * (index + 1) / (LayerCount + 1);
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x, pixel += 4) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            if (x >= paintedWidth) {
                std::fill_n(pixel, 4, uchar(0));
                continue;
            }
            pixel[0] = uchar((x / 16 + index * 40) ^ (noise & 7));
            pixel[1] = uchar(y / 16);
            pixel[2] = uchar(index * 25 + (noise >> 29));
            pixel[3] = 255;
        }
    }
    return pixels;
}

QImage toImage(const PixelBuffer &pixels)
{
    const QImage bottomUp(reinterpret_cast<const uchar *>(pixels.constData()), Size, Size, Size * 4,
                          QImage::Format_RGBA8888);
    return bottomUp.mirrored();
}

/// Raw RGBA bytes, rows from the top, which ImageMagick reads at next to no cost, so that its time is its writing.
QString writeRaw(const QString &path, const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("%s cannot be written", qPrintable(path));
    for (int y = 0; y < rgba.height(); ++y)
        if (file.write(reinterpret_cast<const char *>(rgba.constScanLine(y)), rgba.width() * 4) != rgba.width() * 4)
            qFatal("%s cannot be written", qPrintable(path));
    return "rgba:" + path;
}

void run()
{
    const QTemporaryDir folder;
    ShownCanvas canvas(QSize(Size, Size));
    QStringList pictures;
    for (int i = 0; i < LayerCount; ++i) {
        if (i > 0)
            canvas->addLayer(canvas->userCommand(0));
        const PixelBuffer pixels = layerContent(i);
        {
            const ContextUseGuard context(canvas.canvas());
            canvas->activeLayer(0)->writePixels(pixels);
        }
        canvas->notifyLayerContentChanged(canvas->activeLayer(0));
        pictures << writeRaw(folder.filePath(QString("layer%1.rgba").arg(i)), toImage(pixels));
    }
    // The pixels were written behind the canvas's back: its composite, which the merged picture is, is made anew.
    canvas->invalidateAllLayers();
    canvas.drawFrame();

    const QString ours = folder.filePath("ours.psd");
    const double exportSeconds = medianSeconds(Runs, [&] {
        if (!canvas->exportPsd(ours))
            qFatal("The export failed");
    });
    const qint64 pixelBytes = qint64(LayerCount) * Size * Size * 4;
    printFigure("PSD export, 10 layers of 4096 x 4096", 1000 * exportSeconds, "ms");
    printFigure("PSD export, layer pixels", pixelBytes / Megabyte / exportSeconds, "MB/s");
    printFigure("PSD export, file size", QFileInfo(ours).size() / Megabyte, "MB");

    // ImageMagick takes its first picture as the merged image and the rest as the layers.
    const QString merged = writeRaw(folder.filePath("merged.rgba"), canvas->snapshotImage(1, true));
    const QString theirs = folder.filePath("theirs.psd");
    // The system's resource policy leaves ImageMagick too little pixel cache for eleven pictures of this size.
    QFile policy(folder.filePath("policy.xml"));
    if (!policy.open(QIODevice::WriteOnly)
        || policy.write("<policymap>\n"
                        "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
                        "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
                        "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
                        "  <policy domain=\"resource\" name=\"area\" value=\"4GP\"/>\n"
                        "</policymap>\n")
               < 0)
        qFatal("The ImageMagick policy cannot be written");
    policy.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MAGICK_CONFIGURE_PATH", folder.path());
    const double convertSeconds = medianSeconds(1, [&] {
        QProcess convert;
        convert.setProcessEnvironment(environment);
        convert.start("/usr/bin/convert", QStringList{"-size", QString("%1x%1").arg(Size), "-depth", "8", merged}
                                              + pictures + QStringList{"-compress", "RLE", theirs});
        if (!convert.waitForFinished(600000) || convert.exitCode() != 0)
            qFatal("convert failed: %s", convert.readAllStandardError().constData());
    });
    printFigure("ImageMagick convert, the same pictures from raw RGBA to PSD with RLE", 1000 * convertSeconds, "ms");
    printFigure("ImageMagick convert, file size", QFileInfo(theirs).size() / Megabyte, "MB");
    printRatio("PSD export speed / ImageMagick's", convertSeconds, exportSeconds);
}

const Benchmark benchmark("psd", Benchmark::Gl, run);

} // namespace
