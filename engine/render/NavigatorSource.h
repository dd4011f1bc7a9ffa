#pragma once

#include <QRgb>

#include <functional>

class Layer;
class PictureTileCache;

/// What the navigator shows; published by the canvas of the open work.
struct NavigatorSource
{
    PictureTileCache *tiles = nullptr;
    /// The composite layer that the tiles are cut from.
    Layer *picture = nullptr;
    QRgb paperColor = 0xFFFFFFFF;
    /// Composites what the canvas left for later outside its view; true when that made another context current.
    std::function<bool()> completePicture = nullptr;
};

NavigatorSource &navigatorSource();

/// A canvas calls this before it destroys what it published.
void clearNavigatorSource();
