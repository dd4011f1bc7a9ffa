/*
 * Fills the bound framebuffer with a flat colour, or draws a checkerboard quad through the shared
 * background shader; both turn the colour into premultiplied floats first.
 */
#include "engine/render/Backgrounds.h"

#include "engine/render/GlScopes.h"
#include "engine/render/ProgramManager.h"
#include "engine/util/ColorUtils.h"

void clearFramebuffer(QRgb color)
{
    const auto [red, green, blue, alpha] = premultipliedColorF(color);
    currentGl()->glClearColor(red, green, blue, alpha);
    // Obeys the scissor box but not the viewport, so an enabled scissor test limits what is
    // cleared.
    currentGl()->glClear(GL_COLOR_BUFFER_BIT);
}

void drawCheckerboard(QOpenGLVertexArrayObject *vao, const QMatrix4x4 &matrix, const Quad &quad, QRgb paperColor,
                      float cellSize)
{
    BgShader &program = ProgramManager::instance()->background;
    program.bind(vao);
    program.setMvpMatrix(matrix)
        .setInPosition(quad)
        .setColor(premultipliedColorF(paperColor))
        .setBgVisible(false)
        .setUnitSize(cellSize);
    drawQuadAndRelease(program);
}
