#pragma once

class DrawData;

/// The record of a draft that is being loaded, with the size of its canvas.
struct DraftCanvasSize
{
    DrawData *drawData = nullptr;
    int width = 0;
    int height = 0;
};
