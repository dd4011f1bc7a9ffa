/*
 * Offers a ready mouse cursor for each listed canvas tool.
 */
#pragma once

#include <QCursor>

enum class ToolCursor { ColorPick, Rotate, Bucket, ZoomIn, ZoomOut };

QCursor toolCursor(ToolCursor tool);
