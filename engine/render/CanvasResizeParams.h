#pragma once

class ChangeCanvasSize;

/// A change of the canvas size: which block of the old pixels goes where in the new canvas.
struct CanvasResizeParams
{
    /// Takes the action's sizes and positions times `factor`, truncated toward zero.
    void setFromAction(const ChangeCanvasSize &action, float factor);

    int oldWidth = 0;
    int oldHeight = 0;
    int newWidth = 0;
    int newHeight = 0;
    int srcStartX = 0;
    int srcStartY = 0;
    int imgWidth = 0;
    int imgHeight = 0;
    int dstStartX = 0;
    int dstStartY = 0;
    /// The picture is scaled to the new size instead of being cut or extended.
    bool image = false;
};
