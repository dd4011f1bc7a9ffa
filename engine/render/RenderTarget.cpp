/*
 * Holds a GL texture with its size, dirty rectangle and modified flag, and puts off making the
 * texture until it is needed. Handle 0 stands for a transparent target: allocate, replacePixels or
 * adoptTexture gives it storage, and a change of size drops it back to 0. The dirty rectangle is
 * kept apart from the pixels, so whoever draws has to report the area through addDirty or
 * setDirty.
 */
#include "engine/render/RenderTarget.h"

#include "engine/render/GlScopes.h"
#include "engine/render/GlTexture.h"

#include <QImage>

#include <utility>

RenderTarget::RenderTarget(int width, int height)
    : m_width(width)
    , m_height(height)
{
}

// The initialiser calls rect(), which works only because the width and height are declared before
// m_dirty.
RenderTarget::RenderTarget(const QImage &image)
    : m_texture(createTexture(image))
    , m_width(image.width())
    , m_height(image.height())
    , m_dirty(rect())
    , m_modified(true)
{
}

RenderTarget::~RenderTarget()
{
    if (m_texture)
        deleteTexture(m_texture);
}

GLuint RenderTarget::allocate() const
{
    // Whoever asks may be in the middle of binding a program's textures, or drawing under a scissor box.
    QOpenGLExtraFunctions *gl = currentGl();
    GLint activeUnit = 0, boundTexture = 0, framebuffer = 0;
    gl->glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    // The 2D binding is queried for the active unit, so unit 0 is selected first; at the end its
    // texture is rebound before the caller's unit is made active again.
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    // A scissor box also limits glClear, and would leave the rest of the new texture uncleared.
    const bool scissored = gl->glIsEnabled(GL_SCISSOR_TEST);
    if (scissored)
        gl->glDisable(GL_SCISSOR_TEST);

    m_texture = createTexture(m_width, m_height);
    TargetScope(m_texture, m_width, m_height).clear();

    if (scissored)
        gl->glEnable(GL_SCISSOR_TEST);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    gl->glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
    gl->glActiveTexture(GLenum(activeUnit));
    return m_texture;
}

void RenderTarget::resize(int width, int height)
{
    if (width == m_width && height == m_height)
        return;

    // Zeroing the handle makes the next texture() call allocate at the new size.
    if (m_texture)
        deleteTexture(std::exchange(m_texture, 0));
    m_width = width;
    m_height = height;
    m_dirty = m_dirty.intersected(rect());
}

void RenderTarget::clear(bool resetDirty)
{
    // One without a texture is transparent already.
    if (m_texture)
        TargetScope(*this).clear();
    if (resetDirty)
        m_dirty = {};
}

void RenderTarget::adoptTexture(GLuint texture)
{
    if (m_texture)
        deleteTexture(m_texture);
    m_texture = texture;
}

void RenderTarget::swapTexture(RenderTarget &other)
{
    Q_ASSERT(other.m_width == m_width && other.m_height == m_height);
    std::swap(m_texture, other.m_texture);
}

void RenderTarget::replacePixels(const void *pixels)
{
    // Making the texture from the pixels saves a clear that would be overwritten at once.
    if (!m_texture) {
        m_texture = createTexture(m_width, m_height, pixels);
        return;
    }
    QOpenGLExtraFunctions *gl = currentGl();
    const BoundTexture bound(m_texture);
    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void RenderTarget::addDirty(const PixelRect &rect, bool markModified)
{
    setDirty(m_dirty.united(rect), markModified);
}

void RenderTarget::setDirty(const PixelRect &rect, bool markModified)
{
    m_dirty = rect;
    // A rectangle that meets the texture is cut to it: with a width of 100, -10 to 120 becomes 0
    // to 100. One wholly outside is kept as given, since cutting 120 to 150 the same way would
    // give 120 to 100, with its edges reversed.
    if (rect.left < m_width && rect.right > 0 && rect.top < m_height && rect.bottom > 0) {
        m_dirty = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, m_width),
                   std::min(rect.bottom, m_height)};
    }
    // Only ever raises the flag, so passing false keeps an earlier unsaved change on record.
    m_modified |= markModified;
}

bool RenderTarget::clipToDirty(PixelRect &rect) const
{
    if (!rect.intersects(m_dirty))
        return false;
    rect = rect.intersected(m_dirty);
    return true;
}
