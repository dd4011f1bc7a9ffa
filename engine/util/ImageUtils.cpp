/*
 * Loads, draws and encodes pictures, and converts points to pixels for the label drawing. The
 * inverted form goes through inverted() in both directions. Failures come back as null images or
 * empty arrays, which pass through the later steps unchanged.
 */
#include "engine/util/ImageUtils.h"

#include "engine/util/FileUtils.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>

namespace {

// Flipping all bits twice gives the original, so one function both hides and restores: 0x89
// becomes 0x76 and back.
QByteArray inverted(QByteArray bytes)
{
    for (char &byte : bytes)
        byte = char(~byte);
    return bytes;
}

} // namespace

double pointsToPixels(double points)
{
    // Runs at the first call, so the application object should exist by then; without a screen 96
    // is kept for good. At 96 dots per inch 6 points are 8 pixels.
    static const double dotsPerInch = [] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->logicalDotsPerInch() : 96.0;
    }();
    return points * dotsPerInch / 72;
}

ExtremeAspect aspectOver2(int width, int height)
{
    if (width <= 0 || height <= 0)
        return ExtremeAspect::None;
    // The 64-bit product cannot overflow for large sides. Exactly twice is not extreme: 200 by 100
    // gives None, 201 by 100 Wide.
    if (width > 2 * qint64(height))
        return ExtremeAspect::Wide;
    return height > 2 * qint64(width) ? ExtremeAspect::Tall : ExtremeAspect::None;
}

QImage loadImageRgba(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read().convertToFormat(QImage::Format_RGBA8888);
}

QImage makeTextLabelImage(const QString &text)
{
    if (text.isEmpty())
        return {};

    QFont font("宋体", 9);
    font.setStyleStrategy(QFont::PreferAntialias);
    const QSize padding(int(pointsToPixels(6)), int(pointsToPixels(3)));
    const int radius = int(pointsToPixels(3));

    // The padding is the total of both sides: at 96 dots per inch the centred text has 4 pixels
    // left and right and 2 above and below.
    QImage label(QFontMetrics(font).boundingRect(text).size() + padding, QImage::Format_RGBA8888);
    // A new QImage holds random memory, which would show around the rounded corners.
    label.fill(0);
    QPainter painter(&label);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 74));
    painter.drawRoundedRect(label.rect(), radius, radius);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(label.rect(), Qt::AlignCenter, text);
    painter.end();
    return label;
}

QByteArray encodePngInverted(const QImage &image)
{
    if (image.isNull())
        return {};
    // Drafts pad the encoding to the size of the raw picture; decoders stop at the end of the PNG.
    QByteArray bytes(int(image.sizeInBytes()), '\0');
    QBuffer buffer(&bytes);
    // ReadWrite does not truncate, so the zeros behind the PNG stay and become 0xFF when inverted.
    // A PNG larger than the raw picture makes the array grow.
    if (!buffer.open(QIODevice::ReadWrite) || !image.save(&buffer, "PNG"))
        return {};
    buffer.close();
    return inverted(std::move(bytes));
}

QImage decodeInvertedImage(QByteArray bytes)
{
    return QImage::fromData(inverted(std::move(bytes)));
}

QImage loadInvertedImageFile(const QString &path)
{
    return decodeInvertedImage(readBinaryFile(path).value_or(QByteArray()));
}
