// Writes the built-in brush images: <folder>/shape/N.png and <folder>/texture/N.jpg.

#include "tools/brushimages/Patterns.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int ShapeSize = 200;
constexpr int TextureSize = 512;
constexpr int JpegQuality = 90;

int toByte(double level)
{
    return qRound(255 * std::clamp(level, 0.0, 1.0));
}

/// Black, with the coverage as its alpha.
QImage shapeImage(Pattern pattern)
{
    const auto coordinate = [](int pixel) { return (2.0 * pixel + 1) / ShapeSize - 1; };
    QImage image(ShapeSize, ShapeSize, QImage::Format_ARGB32);
    for (int y = 0; y < ShapeSize; ++y) {
        for (int x = 0; x < ShapeSize; ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, toByte(pattern(coordinate(x), coordinate(y)))));
    }
    return image;
}

/// Grey, stretched from black to white so that a brush's depth and contrast do about the same on every texture.
QImage textureImage(Pattern pattern)
{
    std::vector<double> heights;
    for (int y = 0; y < TextureSize; ++y) {
        for (int x = 0; x < TextureSize; ++x)
            heights.push_back(pattern((x + 0.5) / TextureSize, (y + 0.5) / TextureSize));
    }

    auto percentile = [ranked = heights](int percent) mutable {
        const auto place = ranked.begin() + ranked.size() * percent / 100;
        std::nth_element(ranked.begin(), place, ranked.end());
        return *place;
    };
    const double low = percentile(1);
    const double high = percentile(99);

    QImage image(TextureSize, TextureSize, QImage::Format_Grayscale8);
    std::transform(heights.begin(), heights.end(), image.bits(),
                   [&](double height) { return uchar(toByte((height - low) / (high - low))); });
    return image;
}

bool writeAll(const std::vector<Pattern> &patterns, QImage (*render)(Pattern), const QDir &folder,
              const QString &extension, int quality)
{
    folder.mkpath(".");
    int number = 0;
    for (const Pattern pattern : patterns) {
        const QString path = folder.filePath(QString::number(++number) + extension);
        if (!render(pattern).save(path, nullptr, quality)) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QDir().absoluteFilePath(QFile::decodeName(argv[1])));
    const bool written = writeAll(shapePatterns(), shapeImage, folder.filePath("shape"), ".png", -1)
                         && writeAll(texturePatterns(), textureImage, folder.filePath("texture"), ".jpg", JpegQuality);
    return written ? 0 : 1;
}
