#include "engine/render/RenderTarget.h"

#include "engine/render/GlScopes.h"
#include "engine/render/GlTexture.h"

#include <QImage>

RenderTarget::RenderTarget(int width, int height)
    : m_texture(createTexture(width, height))
    , m_width(width)
    , m_height(height)
{
    clear(false);
}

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
    deleteTexture(m_texture);
}

void RenderTarget::resize(int width, int height)
{
    if (width == m_width && height == m_height)
        return;

    deleteTexture(m_texture);
    m_texture = createTexture(width, height);
    m_width = width;
    m_height = height;
    m_dirty = m_dirty.intersected(rect());
    clear(false);
}

void RenderTarget::clear(bool resetDirty)
{
    TargetScope(*this).clear();
    if (resetDirty)
        m_dirty = {};
}

void RenderTarget::addDirty(const PixelRect &rect, bool markModified)
{
    setDirty(m_dirty.united(rect), markModified);
}

void RenderTarget::setDirty(const PixelRect &rect, bool markModified)
{
    m_dirty = rect;
    if (rect.left < m_width && rect.right > 0 && rect.top < m_height && rect.bottom > 0) {
        m_dirty = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, m_width),
                   std::min(rect.bottom, m_height)};
    }
    m_modified |= markModified;
}

bool RenderTarget::clipToDirty(PixelRect &rect) const
{
    if (!rect.intersects(m_dirty))
        return false;
    rect = rect.intersected(m_dirty);
    return true;
}
