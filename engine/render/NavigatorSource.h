#pragma once

#include <QRgb>

class Layer;
class PictureTileCache;

/// What the navigator shows; published by the canvas of the open work.
struct NavigatorSource
{
    PictureTileCache *tiles = nullptr;
    /// The composite layer that the tiles are cut from.
    Layer *picture = nullptr;
    QRgb paperColor = 0xFFFFFFFF;
};

NavigatorSource &navigatorSource();

/// A canvas calls this before it destroys what it published.
void clearNavigatorSource();
