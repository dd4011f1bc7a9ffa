/*
 * Draws the name labels of canvas members, either over the view or into a picture of the canvas.
 * Both entry points filter through isShown and place each label with drawLabel. On screen the
 * anchor goes through the view's mapping and the label turns with it; in the picture, canvas
 * coordinates are used unrotated.
 */
#include "engine/render/MemberLabels.h"

#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/GlScopes.h"
#include "engine/render/Layer.h"
#include "services/Setting.h"

namespace {

bool isShown(const MemberLabel &label, const CanvasScene &scene)
{
    // A label whose key finds no stroke, or whose composite layer is hidden, is skipped.
    const MemberStroke *member = scene.memberStroke(label.memberKey);
    return label.visible && label.labelCanvas && member && member->compositeLayer
           && member->compositeLayer->isVisible();
}

void drawLabel(const LayerCanvas &label, QMatrix4x4 matrix, QPointF anchor, float angle)
{
    // Translating before rotating makes the label turn about its anchor. An 80 by 20 label covers
    // x 0..80, y -20..0 there.
    matrix.translate(float(anchor.x()), float(anchor.y()));
    matrix.rotate(angle, 0, 0, 1);
    label.blit(matrix, CanvasView::quadFor({0, -label.height(), label.width(), 0}), CanvasView::mirroredTexCoordsY());
}

} // namespace

bool drawLabelsOnScreen(const CanvasView &view, const CanvasScene &scene)
{
    bool drawn = false;
    for (const auto &[userId, label] : scene.memberLabels) {
        if (!isShown(label, scene) || (label.userId == currentUserId() && !scene.replaying))
            continue;
        drawLabel(*label.labelCanvas, view.overlayMatrix(), view.mapFromCanvas(label.posX, label.posY),
                  view.rotation());
        drawn = true;
    }
    return drawn;
}

void drawLabelsIntoPicture(LayerCanvas &picture, const CanvasScene &scene)
{
    const TargetScope target(*picture.target());
    const QMatrix4x4 matrix = CanvasView::projectionForSize(picture.width(), picture.height());
    for (const auto &[userId, label] : scene.memberLabels) {
        if (isShown(label, scene))
            drawLabel(*label.labelCanvas, matrix, {label.posX, label.posY}, 0);
    }
}
