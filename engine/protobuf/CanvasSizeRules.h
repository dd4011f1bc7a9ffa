#pragma once

#include <QSize>

class ChangeCanvasSize;

/// The edge or middle that stays in place while the canvas is cut or extended.
enum class CanvasAnchor { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

/// The action that cuts or extends the canvas around the anchor. The caller adds oldRateType.
ChangeCanvasSize anchoredCanvasChange(QSize oldSize, QSize newSize, CanvasAnchor anchor);

/// The action that scales the picture to the new size. The caller adds oldRateType.
ChangeCanvasSize imageSizeChange(QSize oldSize, QSize newSize);
