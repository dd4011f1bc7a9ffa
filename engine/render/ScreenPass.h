#pragma once

#include "engine/render/PixelRect.h"

#include <QMatrix4x4>
#include <QRgb>

#include <optional>
#include <vector>

class CanvasView;
class QOpenGLVertexArrayObject;
struct CanvasScene;

/// Shows the scene's composite layer under the view, with the backdrop around it and the names and handles over it.
///
/// The widget's framebuffer keeps the last frame, so while the user paints or hovers only what changed is drawn.
class ScreenPass
{
public:
    ScreenPass(CanvasView *view, QRgb backdrop, QOpenGLVertexArrayObject *vao);

    /// `changed` are the regions of the picture that differ from the last frame.
    void draw(CanvasScene &scene, const std::vector<PixelRect> &changed);
    /// The next frame is drawn in full.
    void invalidate() { m_lastPlacement.reset(); }

    /// Whether the picture is shown from the scene's tiles at the view's zoom.
    static bool drawsFromTiles(const CanvasView &view);

private:
    /// Where the picture lies, and in which framebuffer: outside its paintGL a widget may have another one bound.
    struct Placement
    {
        int framebuffer;
        QMatrix4x4 matrix;
        QSize viewport;
        bool mirrored;

        bool operator==(const Placement &other) const
        {
            return framebuffer == other.framebuffer && matrix == other.matrix && viewport == other.viewport
                   && mirrored == other.mirrored;
        }
    };

    PixelRect damageOf(const CanvasScene &scene, const std::vector<PixelRect> &changed) const;
    void drawPicture(const CanvasScene &scene, bool fromTiles);

    CanvasView *m_view;
    QRgb m_backdrop;
    QOpenGLVertexArrayObject *m_vao;
    /// None when the framebuffer holds something that nobody keeps a rectangle of.
    std::optional<Placement> m_lastPlacement;
};
