#pragma once

#include "engine/render/PixelRect.h"

#include <QList>
#include <QStringList>

class CanvasDriver;
class DraftFolder;

// The state of a work as lines of text, so that QCOMPARE names the layer or frame that differs.

/// The paper, and every own layer's properties and a hash of its pixels, bottom first.
QStringList describeLayers(const CanvasDriver &work);

/// Every frame's id and paper flag, and how it shows each own layer.
QStringList describeFrames(const CanvasDriver &work);

/// Every own layer's pixels, bottom first.
QList<PixelBuffer> ownLayerPixels(const CanvasDriver &work);

/// Whether the picture, as kept up to date region by region, equals one that is composited from scratch.
bool isPictureCurrent(const CanvasDriver &work);

/// The strokes that a draft holds: those of its last save, those committed since and those that can be undone.
int strokeCount(const DraftFolder &draft);
