#include "engine/render/Compositor.h"

#include "engine/render/CanvasScene.h"
#include "engine/render/DeformationPreview.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/render/LayerWalk.h"
#include "engine/render/PictureTileCache.h"

namespace {

QRgb paperOf(const CanvasScene &scene)
{
    return scene.backgroundVisible ? scene.backgroundColor : Transparent;
}

RegionPainter::Surfaces surfacesOf(const CanvasScene &scene)
{
    return {scene.groupScratch.get(), scene.blendReadback.get()};
}

bool isShown(const MemberStroke &member)
{
    return member.compositeLayer && member.compositeLayer->isVisible();
}

} // namespace

Compositor::Compositor(const LayerStack &stack, CanvasView *view, QRgb backdrop, QOpenGLVertexArrayObject *vao)
    : m_stack(stack)
    , m_vao(vao)
    , m_screen(view, backdrop, vao)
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

    const std::vector<PixelRect> regions = updateMembers(scene);
    if (scene.teamMode) {
        for (const PixelRect &region : mergedRegions(regions))
            stackMembers(scene, region);
    }
    // Whoever draws the tiles refreshes them first, so painting at a large zoom does not pay for them.
    scene.tilePool->markDirty(regions);
    m_screen.draw(scene, regions);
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

/// Redraws the members' dirty regions in their composites and returns the regions.
std::vector<PixelRect> Compositor::updateMembers(CanvasScene &scene)
{
    const PixelRect canvas = PixelRect::ofSize(m_stack.width(), m_stack.height());
    std::vector<PixelRect> regions;
    for (auto &[key, member] : scene.memberStrokes) {
        const PixelRect changed = std::exchange(member.dirtyRegion, {}).intersected(canvas);
        if (changed.isEmpty() || !member.compositeLayer)
            continue;

        // A hidden member's region still counts: it may be what takes that member off the picture.
        PixelRect &postponed = m_postponed[key];
        postponed = postponed.united(changed).intersected(canvas);
        if (scene.teamMode && !isShown(member)) {
            regions.push_back(changed);
            continue;
        }

        const PixelRect region = std::exchange(postponed, {});
        LayerCanvas &surface = *member.compositeLayer->canvas();
        RegionPainter painter(scene, m_vao, surfacesOf(scene), surface.size(), region);
        painter.fill(surface, scene.teamMode ? Transparent : paperOf(scene));
        LayerWalk(scene, m_stack, key, painter, surface, region).run();
        regions.push_back(region);
    }
    return regions;
}

void Compositor::stackMembers(const CanvasScene &scene, const PixelRect &region)
{
    LayerCanvas &picture = *scene.compositeLayer->canvas();
    RegionPainter painter(scene, m_vao, {}, picture.size(), region);
    painter.fill(picture, paperOf(scene));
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
    RegionPainter::Surfaces surfaces = surfacesOf(scene);
    if (picture.rect() != canvas)
        surfaces = {sized(m_soloScratch), scene.blendReadback ? sized(m_soloReadback) : nullptr, sized(m_soloStaging)};

    RegionPainter painter(scene, m_vao, surfaces, picture.size(), picture.rect());
    painter.fill(picture, paperOf(scene));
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
