#pragma once

#include "engine/render/DrawingPrograms.h"

/// The drawing programs, shared by every context of the process.
class ProgramManager
{
public:
    /// Builds all programs on the first call, which needs a current context. They live until the process ends.
    static ProgramManager *instance();

    BrushProgram brush;
    BgShader background;
    BlitProgram blit;
    MergeCanvasProgram mergeCanvas;
    ControllerProgram controller;
    DotLineProgram dotLine;
    BlitWithCanvasProgram blitWithCanvas;
    BlitWithEraserCanvasProgram blitWithEraserCanvas;
    ColorProgram color;
    MergeEraserCanvasProgram mergeEraserCanvas;
    StencilProgram stencil;
    SelectionProgram selection;
    BrushCircleProgram brushCircle;
    PickColorProgram pickColor;
    BrushCrossProgram brushCross;

private:
    ProgramManager() = default;
};
