#pragma once

#include <QRgb>

#include <array>

// Colours are 0xAARRGGBB, as QColor::rgba() gives them.

/// Red, green, blue and alpha from 0 to 1, premultiplied, with the alpha scaled by `opacity`.
std::array<float, 4> premultipliedColorF(QRgb argb, float opacity = 1.0f);

/// Each colour channel times alpha / 255, truncated (qPremultiply rounds).
QRgb premultiplyArgb(QRgb argb);

/// 0xAABBGGRR from the colour channels of `rgb` and an alpha from 0 to 1.
quint32 rgbToAbgrWithAlpha(QRgb rgb, float alpha);

std::array<uchar, 4> argbToRgbaBytes(QRgb argb);
