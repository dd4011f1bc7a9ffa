/*
 * Cross-multiplies to compare the canvas with the ratio, so that at most one pair of sides gets a
 * margin.
 */
#include "engine/canvas/AspectMargins.h"

#include <iterator>

QSizeF aspectMargins(int ratioType, QSize canvasSize)
{
    // From ratio type 1 on.
    constexpr QSize Ratios[] = {{1, 1}, {3, 4}, {9, 16}, {4, 3}, {16, 9}, {2, 3}};
    if (ratioType < 1 || ratioType > int(std::size(Ratios)) || canvasSize.isEmpty())
        return {0, 0};

    const QSize ratio = Ratios[ratioType - 1];
    const long double width = canvasSize.width(), height = canvasSize.height();
    // A 200x100 canvas with ratio 1:1 gives (200 - 100) / 2 / 200 = 0.25 left and right.
    if (width * ratio.height() > height * ratio.width())
        return {float((width - ratio.width() * height / ratio.height()) / 2 / width), 0};
    return {0, float((height - ratio.height() * width / ratio.width()) / 2 / height)};
}
