#pragma once

#include <QImage>

/// Typographic points as logical pixels of the primary screen, whose resolution is read once.
double pointsToPixels(double points);

enum class ExtremeAspect {
    None = 0,
    Tall = 1,
    Wide = 2,
};

/// Whether one side is more than twice the other.
ExtremeAspect aspectOver2(int width, int height);

/// The picture in QImage::Format_RGBA8888, whatever the file's extension claims; null when it is no picture.
QImage loadImageRgba(const QString &path);

/// White text on a rounded translucent plate, in QImage::Format_RGBA8888; null for an empty text.
QImage makeTextLabelImage(const QString &text);

/// The form in which drafts keep placed pictures: a PNG with every bit flipped. Empty for a null image.
QByteArray encodePngInverted(const QImage &image);
QImage decodeInvertedImage(QByteArray bytes);
QImage loadInvertedImageFile(const QString &path);
