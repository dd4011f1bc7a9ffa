/*
 * Copies a recorded canvas resize into plain integers, scaled so that it can be applied at another
 * resolution.
 */
#include "engine/render/CanvasResizeParams.h"

#include "engine/protobuf/LayerAction.pb.h"

#include <algorithm>
#include <limits>

void CanvasResizeParams::setFromAction(const ChangeCanvasSize &action, float factor)
{
    const auto scaled = [factor](int value) {
        using Limits = std::numeric_limits<int>;
        // Clamps in double, which holds both int limits exactly, because converting an
        // out-of-range value to int is undefined. With factor 0.5, 101 becomes 50 and -101 becomes
        // -50.
        return int(std::clamp<double>(float(value) * factor, Limits::min(), Limits::max()));
    };
    oldWidth = scaled(action.oldwidth());
    oldHeight = scaled(action.oldheight());
    newWidth = scaled(action.newwidth());
    newHeight = scaled(action.newheight());
    srcStartX = scaled(action.srcstartx());
    srcStartY = scaled(action.srcstarty());
    imgWidth = scaled(action.imgwidth());
    imgHeight = scaled(action.imgheight());
    dstStartX = scaled(action.dststartx());
    dstStartY = scaled(action.dststarty());
    image = action.image();
}
