/*
 * Builds the ChangeCanvasSize action for cutting, extending or scaling a canvas. Both public
 * functions start from sizeChange; the anchored one adds the rectangle of old pixels that survives
 * and where it lands, the scaling one just sets the image flag.
 */
#include "engine/protobuf/CanvasSizeRules.h"

#include "engine/protobuf/LayerAction.pb.h"

#include <algorithm>

namespace {

ChangeCanvasSize sizeChange(QSize oldSize, QSize newSize)
{
    ChangeCanvasSize change;
    change.set_oldwidth(oldSize.width());
    change.set_oldheight(oldSize.height());
    change.set_newwidth(newSize.width());
    change.set_newheight(newSize.height());
    change.set_newratetype(DrawData::SELF_DEFINE);
    return change;
}

/// What is cut off the near edge of one axis (added to it when negative) for the anchor's place 0, 1 or 2 on it.
int nearEdgeCut(int oldExtent, int newExtent, int place)
{
    // Going from 1000 to 600 cuts 0, 200 or 400 for places 0, 1 and 2. An odd difference rounds
    // towards zero: 5 to 2 at place 1 cuts 1 here and leaves 2 for the far edge.
    return int((qint64(oldExtent) - newExtent) * place / 2);
}

} // namespace

ChangeCanvasSize anchoredCanvasChange(QSize oldSize, QSize newSize, CanvasAnchor anchor)
{
    // Relies on CanvasAnchor listing its values row by row: Right is 5, so column 2 and row 1.
    const int cutX = nearEdgeCut(oldSize.width(), newSize.width(), int(anchor) % 3);
    const int cutY = nearEdgeCut(oldSize.height(), newSize.height(), int(anchor) / 3);
    const QSize kept = oldSize.boundedTo(newSize);

    ChangeCanvasSize change = sizeChange(oldSize, newSize);
    // A cut moves the source start, an extension the destination start, so at most one is non-zero
    // per axis. Right, from 1000x800 to 600x1000: source (400, 0), destination (0, 100), kept
    // 600x800.
    change.set_srcstartx(std::max(cutX, 0));
    change.set_srcstarty(std::max(cutY, 0));
    change.set_dststartx(std::max(-cutX, 0));
    change.set_dststarty(std::max(-cutY, 0));
    change.set_imgwidth(kept.width());
    change.set_imgheight(kept.height());
    return change;
}

ChangeCanvasSize imageSizeChange(QSize oldSize, QSize newSize)
{
    ChangeCanvasSize change = sizeChange(oldSize, newSize);
    change.set_image(true);
    return change;
}
