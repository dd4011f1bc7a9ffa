#pragma once

#include <QPointF>

#include <vector>

/// The outline of the ellipse between two opposite corners, about one point per pixel, from the bottom by way of the
/// right, the top and the left. Old brushes draw it with its centre and radii cut to `wholePixels`.
std::vector<QPointF> ellipseOutline(QPointF corner, QPointF opposite, bool wholePixels);
