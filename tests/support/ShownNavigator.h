#pragma once

#include <QImage>

class NavigatorMap;

/// What the navigator last painted, as it is on the screen, without painting it again.
QImage shownNavigatorPicture(NavigatorMap *map);

/// Pixels darker than the paper and the map's grey surround: painting. The frame of the visible area runs along the
/// map's border, around the whole picture, and is left out.
int paintedNavigatorPixels(const QImage &picture);
