/*
 * Reads the navigator's framebuffer back through OpenGL and counts the dark pixels of such a
 * picture.
 */
#include "tests/support/ShownNavigator.h"

#include "engine/render/NavigatorMap.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

QImage shownNavigatorPicture(NavigatorMap *map)
{
    map->makeCurrent();
    // The framebuffer is measured in device pixels: a map 100 wide at ratio 2 is read 200 wide.
    const QSize size = map->size() * map->devicePixelRatioF();
    QImage picture(size, QImage::Format_RGBA8888);
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, map->defaultFramebufferObject());
    gl->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, picture.bits());
    map->doneCurrent();
    // OpenGL delivers rows from the bottom up, QImage stores them from the top down, hence the
    // flip.
    return picture.mirrored().convertToFormat(QImage::Format_RGB32);
}

int paintedNavigatorPixels(const QImage &picture)
{
    constexpr int Border = 25;
    int count = 0;
    for (int y = Border; y < picture.height() - Border; ++y) {
        for (int x = Border; x < picture.width() - Border; ++x)
            count += qGray(picture.pixel(x, y)) < 128;
    }
    return count;
}
