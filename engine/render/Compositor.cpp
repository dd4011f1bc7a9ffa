#include "engine/render/Compositor.h"

#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/DeformationPreview.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/render/LayerWalk.h"
#include "engine/render/PictureTileCache.h"

#include <array>
#include <cmath>

namespace {

/// How far from the view a change still shows: filtering reaches a few canvas pixels when magnifying, and the tiles'
/// mipmaps this many screen pixels when reducing.
constexpr int CanvasMargin = 2;
constexpr float ScreenMargin = 8;
/// Beyond this many waiting rectangles a member's are put together in their bounds.
constexpr size_t MostWaiting = 16;

bool isShown(const MemberStroke &member)
{
    return member.compositeLayer && member.compositeLayer->isVisible();
}

} // namespace

Compositor::Compositor(const LayerStack &stack, CanvasView *view, QRgb backdrop, QOpenGLVertexArrayObject *vao)
    : m_stack(stack)
    , m_view(view)
    , m_vao(vao)
    , m_screen(view, backdrop, vao)
    , m_belowStroke(view, vao)
    , m_soloScratch(view, vao, nullptr, nullptr)
    , m_soloReadback(view, vao, nullptr, nullptr)
    , m_soloStaging(view, vao, nullptr, nullptr)
    , m_soloMember(view, vao, nullptr, nullptr)
{
}

void Compositor::composite(CanvasScene &scene)
{
    renderTransformPreview(scene);
    if (scene.soloLayer) {
        renderSolo(scene);
        return;
    }

    const bool strokeRuns = std::any_of(scene.memberStrokes.begin(), scene.memberStrokes.end(),
                                        [](const auto &entry) { return entry.second.strokeRuns(); });
    if (!strokeRuns)
        m_belowStroke.release();

    const std::vector<PixelRect> regions = updateMembers(scene, visibleRegion());
    updatePicture(scene, regions);
    m_screen.draw(scene, regions);
}

void Compositor::completePicture(CanvasScene &scene)
{
    updatePicture(scene, updateMembers(scene, PixelRect::ofSize(m_stack.width(), m_stack.height())));
}

bool Compositor::isPictureIncomplete() const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(), [](const auto &entry) { return !entry.second.empty(); });
}

/// The canvas pixels that the view shows, or could show through filtering.
PixelRect Compositor::visibleRegion() const
{
    const PixelRect canvas = PixelRect::ofSize(m_stack.width(), m_stack.height());
    const float width = m_view->widgetWidth();
    const float height = m_view->widgetHeight();
    std::array<QPointF, 4> corners;
    const std::array<QPointF, 4> widget{QPointF(0, 0), QPointF(width, 0), QPointF(0, height), QPointF(width, height)};
    std::transform(widget.begin(), widget.end(), corners.begin(),
                   [this](QPointF point) { return m_view->mapToCanvas(float(point.x()), float(point.y())); });

    double left = corners[0].x(), top = corners[0].y(), right = left, bottom = top;
    for (const QPointF &corner : corners) {
        left = std::min(left, corner.x());
        top = std::min(top, corner.y());
        right = std::max(right, corner.x());
        bottom = std::max(bottom, corner.y());
    }
    // Widget pixels per canvas pixel, whatever the fit of the canvas in the widget.
    const QPointF across = corners[1] - corners[0];
    const double zoom = width / std::hypot(across.x(), across.y());
    const double margin = CanvasMargin + std::ceil(ScreenMargin / zoom);
    if (!std::isfinite(left + top + right + bottom + margin))
        return canvas;
    PixelRect visible = PixelRect::truncated(std::floor(left - margin), std::floor(top - margin),
                                             std::ceil(right + margin), std::ceil(bottom + margin));

    // A tile is copied and its mipmaps made as a whole, so the view takes in whole tiles: panning over the picture
    // then renews each tile once, not at every step.
    if (ScreenPass::drawsFromTiles(*m_view)) {
        constexpr int size = PictureTileCache::TileSize;
        const auto down = [](int value) {
            return value < 0 ? -((-value + size - 1) / size) * size : value / size * size;
        };
        visible = {down(visible.left), down(visible.top), down(visible.right + size - 1),
                   down(visible.bottom + size - 1)};
    }
    return visible.intersected(canvas);
}

void Compositor::updatePicture(CanvasScene &scene, const std::vector<PixelRect> &regions)
{
    if (scene.teamMode) {
        for (const PixelRect &region : mergedRegions(regions))
            stackMembers(scene, region);
    }
    // Whoever draws the tiles refreshes them first, so painting at a large zoom does not pay for them.
    scene.tilePool->markDirty(regions);
}

void Compositor::renderTransformPreview(CanvasScene &scene)
{
    MemberStroke *member = scene.memberStroke(scene.localKey);
    if (scene.toolKind != CanvasToolKind::Transform || !scene.deformation || !scene.transformSource || !member)
        return;

    LayerCanvas &preview = *member->strokeCanvas;
    scene.deformation->render(preview.width(), preview.height(), preview.target(), scene.transformSource);
    const PixelRect bounds = scene.deformation->currentBounds();
    member->dirtyRegion = member->dirtyRegion.united(scene.transformBounds).united(bounds);
    // A controller without bounds may still show the image where it was; those pixels must be redrawn once the image
    // is placed again, so the last bounds stay until there are new ones.
    if (!bounds.isEmpty())
        scene.transformBounds = bounds;
    preview.setDirty(member->dirtyRegion, false);
}

/// Redraws what lies in `reach` of the members' dirty regions in their composites and returns the regions.
std::vector<PixelRect> Compositor::updateMembers(CanvasScene &scene, const PixelRect &reach)
{
    const PixelRect canvas = PixelRect::ofSize(m_stack.width(), m_stack.height());
    // A member who left has nothing on the picture to wait for.
    for (auto entry = m_waiting.begin(); entry != m_waiting.end();)
        entry = scene.memberStrokes.count(entry->first) ? std::next(entry) : m_waiting.erase(entry);

    std::vector<PixelRect> regions;
    for (auto &[key, member] : scene.memberStrokes) {
        std::vector<PixelRect> &waiting = m_waiting[key];
        const PixelRect dirty = std::exchange(member.dirtyRegion, {}).intersected(canvas);
        if (!member.compositeLayer) {
            waiting.clear();
            continue;
        }
        if (!dirty.isEmpty())
            waiting.push_back(dirty);
        if (waiting.size() > MostWaiting) {
            PixelRect bounds;
            for (const PixelRect &rect : waiting)
                bounds = bounds.united(rect);
            waiting = {bounds};
        }
        const PixelRect changed = takeWithin(waiting, reach).intersected(canvas);
        if (changed.isEmpty())
            continue;

        // A hidden member's region still counts: it may be what takes that member off the picture.
        PixelRect &postponed = m_postponed[key];
        postponed = postponed.united(changed).intersected(canvas);
        if (scene.teamMode && !isShown(member)) {
            regions.push_back(changed);
            continue;
        }

        const PixelRect region = std::exchange(postponed, {});
        redrawMember(scene, key, member, region);
        regions.push_back(region);
    }
    return regions;
}

void Compositor::redrawMember(const CanvasScene &scene, int key, MemberStroke &member, const PixelRect &region)
{
    LayerCanvas &surface = *member.compositeLayer->canvas();
    if (m_mergesBelowStroke && LayersBelowStroke::applies(scene, m_stack, key)) {
        m_belowStroke.draw(scene, m_stack, key, surface, region);
        return;
    }
    RegionPainter painter(scene, m_vao, RegionPainter::surfacesOf(scene), surface.size(), region);
    painter.fill(surface, scene.teamMode ? Transparent : scene.paper());
    LayerWalk(scene, m_stack, key, painter, surface, region).run();
}

void Compositor::stackMembers(const CanvasScene &scene, const PixelRect &region)
{
    LayerCanvas &picture = *scene.compositeLayer->canvas();
    RegionPainter painter(scene, m_vao, {}, picture.size(), region);
    painter.fill(picture, scene.paper());
    for (const auto &[key, member] : scene.memberStrokes) {
        if (isShown(member))
            painter.draw(picture, *member.compositeLayer->canvas(), {});
    }
}

/// Works at the solo layer's size throughout and leaves the composites that the screen relies on alone.
void Compositor::renderSolo(const CanvasScene &scene)
{
    LayerCanvas &picture = *scene.soloLayer->canvas();
    const auto sized = [&picture](LayerCanvas &surface) {
        surface.resize(picture.width(), picture.height());
        return &surface;
    };
    const PixelRect canvas = PixelRect::ofSize(m_stack.width(), m_stack.height());
    RegionPainter::Surfaces surfaces = RegionPainter::surfacesOf(scene);
    if (picture.rect() != canvas)
        surfaces = {sized(m_soloScratch), scene.blendReadback ? sized(m_soloReadback) : nullptr, sized(m_soloStaging)};

    RegionPainter painter(scene, m_vao, surfaces, picture.size(), picture.rect());
    painter.fill(picture, scene.paper());
    for (const auto &[key, member] : scene.memberStrokes) {
        if (!scene.teamMode && member.compositeLayer == scene.compositeLayer) {
            LayerWalk(scene, m_stack, key, painter, picture, canvas).run();
        } else if (scene.teamMode && isShown(member)) {
            painter.fill(*sized(m_soloMember), Transparent);
            LayerWalk(scene, m_stack, key, painter, m_soloMember, canvas).run();
            painter.draw(picture, m_soloMember, {});
        }
    }
    if (scene.flipY)
        picture.flip(*surfaces.groupScratch, LayerCanvas::FlipVertical);
}

std::vector<PixelRect> mergedRegions(std::vector<PixelRect> regions)
{
    PixelRect bounds;
    qint64 total = 0;
    for (const PixelRect &region : regions) {
        bounds = bounds.united(region);
        total += region.byteCount();
    }
    if (regions.size() > 1 && total >= bounds.byteCount())
        return {bounds};
    return regions;
}

PixelRect takeWithin(std::vector<PixelRect> &waiting, const PixelRect &reach)
{
    PixelRect taken;
    std::vector<PixelRect> rest;
    for (const PixelRect &rect : waiting) {
        taken = taken.united(rect.intersected(reach));
        for (const PixelRect &part : partsOutside(rect, reach))
            rest.push_back(part);
    }
    waiting = std::move(rest);
    return taken;
}
