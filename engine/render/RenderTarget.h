#pragma once

#include "engine/render/PixelRect.h"

#include <qopengl.h>

class QImage;

/// A premultiplied RGBA texture, with the bounds of what has been drawn into it. Draw into it through a TargetScope.
///
/// Canvas row y lies at GL row height - 1 - y, except in a target made from an image, whose top row is GL row 0.
/// Needs a current context, which may be any of the process: they all share their textures.
///
/// A transparent target takes its memory only when it is first used: many surfaces of a large work are never drawn
/// into, and a texture that is about to be filled whole is better made with its pixels than cleared first.
class RenderTarget
{
public:
    /// Transparent.
    RenderTarget(int width, int height);
    /// Wholly dirty and modified.
    explicit RenderTarget(const QImage &image);
    ~RenderTarget();
    Q_DISABLE_COPY_MOVE(RenderTarget)

    /// Makes the texture on first use, leaving the GL state as it was.
    GLuint texture() const { return m_texture ? m_texture : allocate(); }
    /// Whether the texture has been made; until then the target is transparent without taking any memory.
    bool hasStorage() const { return m_texture != 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    PixelRect rect() const { return PixelRect::ofSize(m_width, m_height); }

    /// Another size gives a new, transparent texture and cuts the dirty rectangle to it.
    void resize(int width, int height);
    /// Makes the whole texture transparent.
    void clear(bool resetDirty);
    /// Replaces every pixel with these, RGBA and bottom row first. Adds no dirty rectangle.
    void replacePixels(const void *pixels);
    /// Takes over a texture of this size, complete in every context, in place of its own. Adds no dirty rectangle.
    void adoptTexture(GLuint texture);
    /// Exchanges the textures, and so the pixels, of two targets of one size; the dirty rectangles stay.
    void swapTexture(RenderTarget &other);

    /// Inside the texture, unless it does not meet the texture at all.
    PixelRect dirty() const { return m_dirty; }
    void addDirty(const PixelRect &rect, bool markModified);
    void setDirty(const PixelRect &rect, bool markModified);
    /// Cuts `rect` to the dirty rectangle; false, leaving it as it is, when they do not meet.
    bool clipToDirty(PixelRect &rect) const;

    /// Set by drawing and cleared only by whoever saved the pixels.
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

private:
    GLuint allocate() const;

    mutable GLuint m_texture = 0;
    int m_width = 0;
    int m_height = 0;
    PixelRect m_dirty;
    bool m_modified = false;
};
