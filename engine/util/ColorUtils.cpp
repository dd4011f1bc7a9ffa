/*
 * Converts packed colours between channel orders and premultiplied forms.
 */
#include "engine/util/ColorUtils.h"

std::array<float, 4> premultipliedColorF(QRgb argb, float opacity)
{
    const float alpha = float(qAlpha(argb)) / 255.0f * opacity;
    const auto scaled = [alpha](int channel) { return alpha * float(channel) / 255.0f; };
    return {scaled(qRed(argb)), scaled(qGreen(argb)), scaled(qBlue(argb)), alpha};
}

QRgb premultiplyArgb(QRgb argb)
{
    const int alpha = qAlpha(argb);
    // Multiplying before dividing keeps the precision: 200 at alpha 128 is 25600 / 255, cut to
    // 100.
    return qRgba(qRed(argb) * alpha / 255, qGreen(argb) * alpha / 255, qBlue(argb) * alpha / 255, alpha);
}

quint32 rgbToAbgrWithAlpha(QRgb rgb, float alpha)
{
    // qRgba() puts its first argument where red belongs, so passing blue there swaps the two. An
    // alpha of 0.5 becomes 127.
    return qRgba(qBlue(rgb), qGreen(rgb), qRed(rgb), int(qBound(0.0f, alpha * 255.0f, 255.0f)));
}

std::array<uchar, 4> argbToRgbaBytes(QRgb argb)
{
    return {uchar(qRed(argb)), uchar(qGreen(argb)), uchar(qBlue(argb)), uchar(qAlpha(argb))};
}
