/*
 * Compares the current context's state with the values expected between drawing steps and
 * describes each difference; an empty list means that all of them match.
 */
#include "tests/support/GlStateCheck.h"

#include "engine/render/GlScopes.h"

QStringList glStateFaults(std::initializer_list<GLuint> textures)
{
    QOpenGLExtraFunctions *gl = currentGl();
    QStringList faults;
    // Values appear in hex, as in "the program is 0x5 instead of 0".
    const auto expect = [&](const char *what, GLint actual, GLint expected) {
        if (actual != expected)
            faults << QString::asprintf("%s is %#x instead of %#x", what, actual, expected);
    };
    // A failed query leaves the -1 in place, which matches none of the values expected below.
    const auto integer = [&](GLenum name) {
        GLint value = -1;
        gl->glGetIntegerv(name, &value);
        return value;
    };

    // Asked first, so that it reports an error from the code under test and not one raised by the
    // queries below.
    expect("the error", gl->glGetError(), GL_NO_ERROR);
    expect("blending", gl->glIsEnabled(GL_BLEND), GL_FALSE);
    expect("the alpha blend equation", integer(GL_BLEND_EQUATION_ALPHA), GL_FUNC_ADD);
    expect("the scissor test", gl->glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
    // The context's default framebuffer need not be 0, so it is asked for.
    expect("the framebuffer", integer(GL_FRAMEBUFFER_BINDING),
           QOpenGLContext::currentContext()->defaultFramebufferObject());
    expect("the program", integer(GL_CURRENT_PROGRAM), 0);
    expect("the array buffer", integer(GL_ARRAY_BUFFER_BINDING), 0);
    expect("the pack row length", integer(GL_PACK_ROW_LENGTH), 0);
    expect("the unpack row length", integer(GL_UNPACK_ROW_LENGTH), 0);

    for (const GLuint texture : textures) {
        // Filters can only be queried through the bound texture, so each one is bound for its turn
        // of the loop.
        const BoundTexture bound(texture);
        for (const GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) {
            GLint value = 0;
            gl->glGetTexParameteriv(GL_TEXTURE_2D, filter, &value);
            expect("a texture filter", value, GL_LINEAR);
        }
    }
    return faults;
}
