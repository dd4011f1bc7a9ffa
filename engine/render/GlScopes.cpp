/*
 * Guards that set GL state when constructed and put it back when destroyed, all on the current
 * context. Target scopes nest by exchanging the texture on one framebuffer per context, so they
 * must end in reverse order with the same context current. The other guards return to fixed
 * defaults, not to the state they found.
 */
#include "engine/render/GlScopes.h"

#include "engine/render/CanvasView.h"
#include "engine/render/RenderTarget.h"

#include <unordered_map>

/// A context's framebuffer object and the texture of its innermost scope.
struct TargetScope::Framebuffer
{
    GLuint name = 0;
    GLuint texture = 0;

    static Framebuffer &ofCurrentContext()
    {
        // Never destroyed: contexts may outlive the static objects.
        static auto &framebuffers = *new std::unordered_map<const QOpenGLContext *, Framebuffer>;

        QOpenGLContext *context = QOpenGLContext::currentContext();
        // References into the map survive later insertions, so a scope can keep its own while
        // other contexts add theirs.
        Framebuffer &framebuffer = framebuffers[context];
        if (!framebuffer.name) {
            currentGl()->glGenFramebuffers(1, &framebuffer.name);
            // GL deletes the object together with its context.
            QObject::connect(context, &QObject::destroyed, [context] { framebuffers.erase(context); });
        }
        return framebuffer;
    }

    void attach(GLuint newTexture)
    {
        texture = newTexture;
        currentGl()->glBindFramebuffer(GL_FRAMEBUFFER, name);
        currentGl()->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
};

TargetScope::TargetScope(const RenderTarget &target)
    : TargetScope(target.texture(), target.width(), target.height())
{
}

TargetScope::TargetScope(GLuint texture, int width, int height)
    : m_framebuffer(Framebuffer::ofCurrentContext())
    , m_outerTexture(m_framebuffer.texture)
{
    currentGl()->glGetIntegerv(GL_VIEWPORT, m_outerViewport.data());
    m_framebuffer.attach(texture);
    currentGl()->glViewport(0, 0, width, height);
}

TargetScope::~TargetScope()
{
    // With texture 5 outside and 7 inside, the inner scope reattaches 5. The outer one detaches
    // its texture and returns to the context's default framebuffer, which under Qt need not be 0.
    m_framebuffer.attach(m_outerTexture);
    if (!m_outerTexture)
        currentGl()->glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
    currentGl()->glViewport(m_outerViewport[0], m_outerViewport[1], m_outerViewport[2], m_outerViewport[3]);
}

bool TargetScope::isComplete() const
{
    // Tests whatever is bound now, so the answer is about this scope only while it is the
    // innermost.
    return currentGl()->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void TargetScope::clear(const std::array<float, 4> &color) const
{
    currentGl()->glClearColor(color[0], color[1], color[2], color[3]);
    currentGl()->glClear(GL_COLOR_BUFFER_BIT);
}

NearestScope::NearestScope(std::initializer_list<GLuint> textures)
    : m_textures(textures)
{
    setFilter(GL_NEAREST);
}

NearestScope::~NearestScope()
{
    setFilter(GL_LINEAR);
}

void NearestScope::setFilter(GLint filter) const
{
    for (const GLuint texture : m_textures) {
        // Texture name 0 stands for no texture and is skipped.
        if (texture)
            CanvasView::setTextureFilter(texture, filter);
    }
}

BlendScope::BlendScope(GLenum source, GLenum destination)
{
    currentGl()->glEnable(GL_BLEND);
    currentGl()->glBlendFunc(source, destination);
}

BlendScope::~BlendScope()
{
    // The equation is reset as well, so code inside the scope may change it. Blending ends
    // switched off even inside another such scope.
    currentGl()->glBlendEquation(GL_FUNC_ADD);
    currentGl()->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    currentGl()->glDisable(GL_BLEND);
}

BoundTexture::BoundTexture(GLuint texture)
{
    currentGl()->glActiveTexture(GL_TEXTURE0);
    currentGl()->glBindTexture(GL_TEXTURE_2D, texture);
}

BoundTexture::~BoundTexture()
{
    // Unbinds from the active unit, so unit 0 must be active again by then.
    currentGl()->glBindTexture(GL_TEXTURE_2D, 0);
}
