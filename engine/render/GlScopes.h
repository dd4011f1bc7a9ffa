#pragma once

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QVarLengthArray>

#include <array>
#include <initializer_list>

class RenderTarget;

// Between two operations of the engine blending is off, the context's default framebuffer is bound and every texture
// filters linearly. The scopes below depart from that for one draw and see to it that it holds again afterwards.

inline QOpenGLExtraFunctions *currentGl()
{
    return QOpenGLContext::currentContext()->extraFunctions();
}

/// Directs drawing and reading into a texture, with the viewport covering it.
///
/// Scopes nest: an inner one hands back to the outer one's texture, the outermost to the default framebuffer, each
/// with the viewport it found. Contexts do not share framebuffer objects, so every context has one of its own for this
/// and a texture can be drawn into from any of them.
class TargetScope
{
public:
    explicit TargetScope(const RenderTarget &target);
    TargetScope(GLuint texture, int width, int height);
    ~TargetScope();
    Q_DISABLE_COPY_MOVE(TargetScope)

    bool isComplete() const;
    /// Sets every pixel to a premultiplied colour.
    void clear(const std::array<float, 4> &color = {}) const;

private:
    struct Framebuffer;

    Framebuffer &m_framebuffer;
    GLuint m_outerTexture;
    std::array<GLint, 4> m_outerViewport{};
};

/// Switches textures to nearest filtering for a one-to-one copy. Make it before binding a program's textures and let it
/// end after the draw: it binds to unit 0.
class NearestScope
{
public:
    /// Texture 0 is passed over.
    NearestScope(std::initializer_list<GLuint> textures);
    ~NearestScope();
    Q_DISABLE_COPY_MOVE(NearestScope)

private:
    void setFilter(GLint filter) const;

    QVarLengthArray<GLuint, 4> m_textures;
};

/// Switches blending on, by default as "premultiplied over"; function and equation may be changed inside the scope.
class BlendScope
{
public:
    explicit BlendScope(GLenum source = GL_ONE, GLenum destination = GL_ONE_MINUS_SRC_ALPHA);
    ~BlendScope();
    Q_DISABLE_COPY_MOVE(BlendScope)
};

/// Binds a texture to unit 0 for changing it.
class BoundTexture
{
public:
    explicit BoundTexture(GLuint texture);
    ~BoundTexture();
    Q_DISABLE_COPY_MOVE(BoundTexture)
};
