/*
 * Allocates, fills and deletes textures in the current context. The overloads bring their input to
 * packed RGBA bytes and end in one helper, which binds the new texture while it sets it up.
 */
#include "engine/render/GlTexture.h"

#include "engine/render/GlScopes.h"

#include <QImage>

namespace {

GLuint createTexture(int width, int height, const uchar *pixels, bool mipmap)
{
    QOpenGLExtraFunctions *gl = currentGl();
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);

    const BoundTexture bound(texture);
    // This has to be set even without mipmaps: GL's initial minifying filter reads mip levels, and
    // a texture with only level 0 would be incomplete.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmap ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Null pixels only allocate storage. With four bytes a pixel, packed rows meet GL's default
    // row alignment of 4 at every width.
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (mipmap)
        gl->glGenerateMipmap(GL_TEXTURE_2D);
    return texture;
}

} // namespace

GLuint createTexture(int width, int height)
{
    return createTexture(width, height, nullptr, false);
}

GLuint createTexture(int width, int height, const void *pixels)
{
    return createTexture(width, height, static_cast<const uchar *>(pixels), false);
}

GLuint createTexture(const QImage &image, bool mipmap)
{
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // A view into a larger image has gaps between its rows.
    if (rgba.bytesPerLine() != rgba.width() * 4)
        rgba = rgba.copy();
    return createTexture(rgba.width(), rgba.height(), rgba.constBits(), mipmap);
}

void deleteTexture(GLuint texture)
{
    // While the process ends there may be no context left; the texture then goes with the share group.
    if (QOpenGLContext::currentContext())
        currentGl()->glDeleteTextures(1, &texture);
}
