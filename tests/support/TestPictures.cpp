/*
 * Makes repeatable pictures for tests and compares results. The noise depends on nothing but its
 * size and seed, so a failing case can be produced again. Pictures use premultiplied alpha, and
 * writeImage() turns them into the byte and row order that the layer canvas is given.
 */
#include "tests/support/TestPictures.h"

#include "engine/render/LayerCanvas.h"

#include <QPainter>
#include <QRandomGenerator>

PixelBuffer noise(const PixelRect &rect, quint32 seed)
{
    QRandomGenerator random(seed);
    PixelBuffer pixels(int(rect.byteCount()), Qt::Uninitialized);
    for (int i = 0; i < pixels.size(); i += 4) {
        const quint32 value = random.generate();
        const int alpha = int(value >> 24);
        // A premultiplied channel may not exceed its alpha. The remainder keeps it within range:
        // with alpha 100, a random 250 becomes 250 % 101 = 48.
        for (int channel = 0; channel < 3; ++channel)
            pixels[i + channel] = char(alpha == 0 ? 0 : int((value >> (8 * channel)) & 0xFF) % (alpha + 1));
        pixels[i + 3] = char(alpha);
    }
    return pixels;
}

QImage noisePicture(int width, int height, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Rows of 32-bit pixels have no padding, so the whole image can be filled as one run.
    std::generate_n(reinterpret_cast<QRgb *>(image.bits()), width * height,
                    [&] { return qPremultiply(random.generate()); });
    return image;
}

QImage shapesPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shapes below are laid out on a 100 x 100 grid, whatever the size of the picture.
    painter.scale(width / 100.0, height / 100.0);

    QLinearGradient sky(0, 0, 0, 70);
    sky.setStops({{0, QColor(20, 40, 120)}, {1, QColor(250, 170, 110)}});
    painter.fillRect(0, 0, 100, 70, sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 250, 220));
    painter.drawEllipse(QPointF(70, 25), 10, 10);
    painter.setBrush(QColor(30, 130, 60));
    painter.drawPolygon(QPolygonF({{5, 70}, {30, 25}, {60, 70}}));
    painter.setBrush(QColor(220, 30, 50, 160));
    painter.drawEllipse(QPointF(70, 72), 18, 18);
    // Width 0 makes a cosmetic pen, which stays one pixel wide despite the scaling.
    painter.setPen(QPen(Qt::black, 0));
    // Draws a fan of five lines: the first runs straight down at x = 8, the last from 44 to 80.
    for (int x = 8; x < 45; x += 9)
        painter.drawLine(x, 55, 2 * x - 8, 95);
    return image;
}

void writeImage(LayerCanvas &canvas, const QImage &image)
{
    // The canvas gets its rows bottom first, as OpenGL orders them.
    const QImage rows = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied).mirrored();
    canvas.writePixels(PixelBuffer(reinterpret_cast<const char *>(rows.constBits()), int(rows.sizeInBytes())));
}

int largestDifference(const QImage &first, const QImage &second)
{
    // Two bytes differ by at most 255, so 256 cannot be mistaken for a real difference.
    if (first.size() != second.size())
        return 256;
    const QImage a = first.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (qsizetype i = 0; i < a.sizeInBytes(); ++i)
        largest = std::max(largest, std::abs(a.constBits()[i] - b.constBits()[i]));
    return largest;
}
