/*
 * Runs the transform of a placed picture, a text picture, a layer or a selection, from taking its
 * pixels to merging the result. beginTransform() draws the source into the own member's stroke
 * canvas, builds the deformation controller around its bounds and sets toolKind to Transform.
 * Pointer events, flips, modes and steps then change only the controller. commitTransform()
 * renders, records and merges the result if it is to be applied, and in either case hands over to
 * endTransform(), which clears the canvases and pointers that the steps share.
 */
#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/history/HistoryRecorder.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/DeformationController.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerCanvas.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/FileHelpers.h"
#include "engine/util/FileUtils.h"
#include "engine/util/ImageUtils.h"

#include <QImage>

#include <cmath>

namespace {

/// A placed picture larger than this is scaled down before it is placed.
constexpr double LargestPicturePixels = 6250000;

/// The merge rules with which committed transforms are recorded. A picture's record names the version from which
/// its file is kept in the draft's photo form and its layer's opacity goes into the layer's pixels.
constexpr int PictureMergeVersion = 3;
// recordTransform() and mergeTransform() each choose between the two versions by isPicture(). Both
// choices have to stay alike, or a record would name other rules than those its pixels were merged
// by.
constexpr int ContentMergeVersion = 1;

bool fuzzyIsOne(double factor)
{
    // A relative test to about one part in 100000: 0.999995 passes and 0.99 does not.
    return std::abs(1 - factor) * 100000 <= std::min(std::abs(factor), 1.0);
}

/// The factor that brings a placed picture within the pixel budget and within the canvas.
double pictureFactor(QSize picture, QSize canvas)
{
    // Area grows with the square of the side, hence the root. A picture of 5000 by 5000 on a
    // canvas of 2000 by 1000 gets 0.5 from the budget, 0.4 from the width and 0.2 from the height,
    // so the factor is 0.2. The leading 1.0 keeps small pictures from being enlarged. Neither side
    // of the picture may be 0.
    const double area = double(picture.width()) * picture.height();
    return std::min({1.0, std::sqrt(LargestPicturePixels / area), double(canvas.width()) / picture.width(),
                     double(canvas.height()) / picture.height()});
}

} // namespace

bool CoreFunctionWidget::beginTransform(const QImage *image, TransformSource source, bool cancelWhenEmpty)
{
    MemberStroke *own = memberStroke(m_ownKey);
    // Only one transform can run, because the source texture, the controller and the member's
    // canvases exist once.
    if (m_scene->toolKind == CanvasToolKind::Transform || transformRuns() || !own || !m_layerStack)
        return false;
    const bool picture = isPicture(source);
    // A picture needs its image. The other sources need an active layer, whose canvas or blend
    // mode drawTransformSource() uses without a further check.
    if (picture ? !image || image->isNull() : !activeLayer(m_ownKey))
        return false;

    // Sent only once nothing can refuse the start any more. From here on, commitTransform() has to
    // run to send the matching false.
    emit notifyLockLayerOpt(true);
    setCursor(Qt::ArrowCursor);
    const ContextUseGuard context(this);

    // Set before drawTransformSource() and transformContentBounds(), which both choose their way
    // by it.
    m_transformSource = source;
    own->transformSource = source;
    if (picture) {
        m_transformImage = std::make_unique<QImage>(*image);
        const double factor = pictureFactor(image->size(), m_canvasSize);
        if (!fuzzyIsOne(factor)) {
            // A sliver of a picture keeps at least one row and column.
            const QSize scaled(std::max(1, int(image->width() * factor)), std::max(1, int(image->height() * factor)));
            *m_transformImage = image->scaled(scaled, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }

    m_scene->toolKind = CanvasToolKind::Transform;
    m_sourceRect = {};
    m_scene->previewOnTop = false;
    m_scene->transformBounds = {};

    // Also sets m_sourceTexture and m_sourceRect and fills the stroke canvas, all of which the
    // following lines read.
    const float scale = drawTransformSource(*own);
    const std::optional<PixelRect> content = transformContentBounds(*own);
    // A source that shows nothing gets a box around the whole canvas, so that there is still
    // something to take hold of.
    const PixelRect box = content.value_or(canvasRect());

    DeformationParams params;
    params.set_left(float(box.left));
    params.set_top(float(box.top));
    params.set_right(float(box.right));
    params.set_bottom(float(box.bottom));
    params.set_canvasw(float(canvasWidth()));
    params.set_canvash(float(canvasHeight()));
    // The size the source has on the canvas, not in its texture: a texture 200 wide drawn at scale
    // 2.5 counts as 500.
    params.set_bmw(float(m_sourceTexture->width()) * scale);
    params.set_bmh(float(m_sourceTexture->height()) * scale);
    params.set_reversev(picture);
    params.set_type(Standard);
    m_deformation = std::make_unique<DeformationController>(m_view, m_vao.get(), &params, true);
    // The scene only borrows the controller. endTransform() clears this pointer before it destroys
    // the object.
    m_scene->deformation = m_deformation.get();
    markDirty(m_sourceRect, m_ownKey);
    requestUpdate();
    m_scene->transformSource = m_sourceTexture;

    // The transform has been set up in full by now, so cancelling it the normal way takes back the
    // lock signal, the canvases and the tool together.
    if (cancelWhenEmpty && !content) {
        commitTransform(false, false);
        return false;
    }
    // A mirrored view shows the picture the right way round.
    if (m_view->isMirrored() && picture)
        m_deformation->flip(true);

    emit notifyLayerOperateEnable(false);
    refreshNavigator();
    return true;
}

// Returns the factor from the source's pixels to the canvas, which is 1 for a layer and a
// selection.
float CoreFunctionWidget::drawTransformSource(MemberStroke &own)
{
    LayerCanvas &canvas = *own.strokeCanvas;
    const Layer *layer = activeLayer(m_ownKey);
    switch (m_transformSource) {
    case TransformSource::Picture:
    case TransformSource::Text: {
        // Only pictures have a texture of their own. For a layer or a selection, m_sourceTexture
        // points into a canvas that belongs to someone else and must outlive the transform.
        m_ownedSourceTexture = std::make_unique<RenderTarget>(*m_transformImage);
        m_sourceTexture = m_ownedSourceTexture.get();
        const float imageWidth = float(m_transformImage->width());
        const float imageHeight = float(m_transformImage->height());
        // The picture is fitted by the side that runs out first. For 200 by 200 on a canvas of
        // 1000 by 500 that is the height, with a scale of 2.5, or 1 if it is a text.
        const bool widerCanvas = float(canvasWidth()) / float(canvasHeight()) > imageWidth / imageHeight;
        float scale = widerCanvas ? float(canvasHeight()) / imageHeight : float(canvasWidth()) / imageWidth;
        // A text picture is never enlarged.
        if (m_transformSource == TransformSource::Text)
            scale = std::min(scale, 1.0f);
        m_view->setImageFit(imageWidth, imageHeight, scale != 1);
        m_sourceRect = clampToCanvas(canvas.drawTexture(*m_sourceTexture, 1, false, 0, true));
        return scale;
    }
    case TransformSource::Layer:
        m_sourceTexture = layer->canvas()->target();
        // The stroke canvas takes on the layer's blend mode while the transform runs.
        // commitTransform() sets it back to normal.
        canvas.setBlendMode(layer->blendMode());
        break;
    case TransformSource::Selection:
        m_sourceTexture = own.antiAliasCanvas->target();
        canvas.setBlendMode(layer->blendMode());
        break;
    }
    // One to one: the copy is the exact pixels, and what was drawn into the source is all that can show.
    canvas.copyFrom(*m_sourceTexture);
    m_sourceRect = canvasRect();
    canvas.setDirty(m_sourceTexture->dirty(), true);
    return 1;
}

std::optional<PixelRect> CoreFunctionWidget::transformContentBounds(MemberStroke &own)
{
    PixelRect bounds;
    if (m_transformSource == TransformSource::Selection) {
        // This is the area that the selection's strokes touched, so it can be larger than the
        // visible pixels. Strokes that were undone do not count.
        for (const HistoryEntryPtr &entry : m_history->selectionUndo())
            bounds = bounds.united(entry->dirtyRect());
        bounds = bounds.intersected(canvasRect());
    } else {
        // Only a picture lands elsewhere than its own dirty rectangle says; drawTransformSource() marked that.
        bounds = own.strokeCanvas->dirtyRect().isEmpty() ? PixelRect() : opaqueBounds(*own.strokeCanvas, false);
    }
    if (bounds.isEmpty())
        return std::nullopt;
    return bounds;
}

bool CoreFunctionWidget::transformLayer()
{
    // An empty layer has nothing to transform, so the start is cancelled and the caller gets
    // false.
    return beginTransform(nullptr, TransformSource::Layer, true);
}

bool CoreFunctionWidget::transformSelection(bool cut)
{
    MemberStroke *own = memberStroke(m_ownKey);
    Layer *layer = activeLayer(m_ownKey);
    // Repeats checks of beginTransform(), because taking the selection and leaving its mode
    // already change the canvas before that method could refuse.
    if (!own || !layer || transformRuns() || m_scene->toolKind == CanvasToolKind::Transform)
        return false;

    const ContextUseGuard context(this);
    m_selectionCut = cut;
    // The layer is drawn with the hole while a cut runs.
    own->transformCut = cut;
    // Comes before selection mode is left. beginTransform() then expects the selected pixels in
    // the anti-alias canvas.
    takeSelection(*own, *layer, cut);
    leaveSelectionMode(false, false, m_ownKey);
    return beginTransform(nullptr, TransformSource::Selection, false);
}

void CoreFunctionWidget::splitBySelection(MemberStroke &own, const Layer &layer, bool cut)
{
    // The veil is opaque where nothing is selected.
    const Layer &veil = *own.selectionLayer;
    // The anti-alias canvas gets the selected part, which is the source of the transform. For a
    // cut, the stroke canvas gets the layer without that part; otherwise it is not touched.
    own.antiAliasCanvas->clear(true);
    own.antiAliasCanvas->drawSelection(layer, veil, false);
    if (cut) {
        own.strokeCanvas->clear(true);
        own.strokeCanvas->drawSelection(layer, veil, true);
    }
}

// The same rectangle goes into the record and the merge, so it has to cover every pixel the merge
// may change. With the result going to a new layer, the old layer's opacity does not matter.
PixelRect CoreFunctionWidget::transformCommitRect(const Layer *layer) const
{
    // The layer's opacity goes into its pixels, everywhere.
    if (isPicture(m_transformSource) && layer && !m_scene->previewOnTop && layer->opacity() != 1)
        return canvasRect();
    return clampToCanvas(m_deformation->dirtyBounds());
}

// With apply false the transform is dropped: no layer changes and nothing is recorded, but the
// clean-up and the closing signals are the same.
void CoreFunctionWidget::commitTransform(bool apply, bool backToSelection)
{
    MemberStroke *own = memberStroke(m_ownKey);
    if (!transformRuns() || !own)
        return;
    const ContextUseGuard context(this);
    Layer *layer = activeLayer(m_ownKey);
    const PixelRect rect = transformCommitRect(layer);

    m_scene->toolKind = CanvasToolKind::Paint;
    own->strokeCanvas->setBlendMode(LayerInfo::NORMAL);

    if (apply && layer) {
        // Whatever the screen showed last, the canvas holds the image as it is now.
        LayerCanvas &transformed = *own->strokeCanvas;
        // Rendered before the merge, which works from the member's canvases.
        m_deformation->render(transformed.width(), transformed.height(), transformed.target(), m_sourceTexture);
        transformed.setDirty(rect, true);
        Layer *target = layer;
        if (m_scene->previewOnTop) {
            // The new layer gets no entry of its own, because the transform's record carries its
            // id. One action thus stands for both.
            CommandContext placement = userCommand(m_ownKey).unrecorded();
            placement.frameId = 0;
            target = addLayerAbove(placement, {}, layer->id());
        }
        // If the layer could not be added, nothing is merged, and the transform still ends below.
        if (target) {
            const bool newLayer = target != layer;
            // Recorded before the merge, which is handed the entry. Without a draft the entry is
            // null and the merge goes ahead all the same.
            const HistoryEntryPtr entry =
                recordTransform(layer, newLayer, newLayer ? target->id() : std::string(), rect);
            mergeTransform(*own, layer, target, entry, rect);
            if (m_transformSource == TransformSource::Picture)
                adjustPhotoCount(true);
            if (entry)
                onActionRecorded(entry, userCommand(m_ownKey));
            // With a new layer, both layers are brought up to date. Otherwise target and layer are
            // the same, and the loop stops after the first round.
            for (Layer *changed : {target, layer}) {
                // Whatever shows lies within the dirty rectangle, which is quicker to search than the layer.
                changed->setDirtyRect(opaqueBounds(*changed->canvas(), false), true);
                notifyLayerContentChanged(changed);
                if (!newLayer)
                    break;
            }
        }
    }

    // Only now, since it clears the canvases and releases the texture that the merge draws on.
    endTransform();
    if (backToSelection)
        enterSelectionMode(m_ownKey);
    emit notifyLayerOperateEnable(true);
    refreshNavigator();
    emit notifyGifMakeViewDataSetChanged(false, true, false);
    emit notifyLockLayerOpt(false);
}

HistoryEntryPtr CoreFunctionWidget::recordTransform(Layer *layer, bool newLayer, const std::string &newLayerId,
                                                    const PixelRect &rect)
{
    if (!m_draftFolder)
        return nullptr;
    DeformationRecord warp;
    warp.type = int(m_transformSource);
    for (const DeformPoint &point : m_deformation->points())
        warp.points.emplace_back(point.x, point.y);
    warp.params = *m_deformation->params();
    warp.newLayer = newLayer;
    warp.newLayerId = newLayerId;
    const bool picture = isPicture(m_transformSource);
    warp.version = picture ? PictureMergeVersion : ContentMergeVersion;

    // Pictures stay out of a room; moved layers and selections go to it.
    const CommandContext command = userCommand(m_ownKey);
    const bool send = command.send && !picture;
    if (m_transformSource == TransformSource::Selection) {
        // Selections have a record type of their own, which is told whether the original pixels
        // stay in place.
        return m_history->recordSelectionDeformation(command, draftFolder(), !m_selectionCut, layer->info(), warp, rect,
                                                     send);
    }
    const HistoryEntryPtr entry = m_history->recordDeformation(command, draftFolder(), layer->info(), warp, rect, send);
    if (!entry || !picture)
        return entry;

    // The file is named after the entry's key, so the entry has to exist first, and the checksum
    // is added to its action afterwards. If the file cannot be written, the entry stays without
    // one.
    const QString md5 = savePhotoFile(entry);
    if (md5.isEmpty())
        return entry;
    // The recorded action is wrapped, so it has to be unwrapped, changed and packed again with the
    // same command.
    const UnwrappedAction filed = unwrapAction(entry->action());
    if (std::optional<DeformationAction> action = unpackMessage<DeformationAction>(filed.action)) {
        action->set_md5(md5.toStdString());
        entry->setAction(packHistoryAction(*action, command, m_history->inRoom));
    }
    return entry;
}

void CoreFunctionWidget::mergeTransform(MemberStroke &own, Layer *layer, Layer *target, const HistoryEntryPtr &entry,
                                        const PixelRect &rect)
{
    const int version = isPicture(m_transformSource) ? PictureMergeVersion : ContentMergeVersion;
    mergeTransformed(m_ownKey, own, m_transformSource, m_selectionCut, version, layer, target, entry, rect);
}

void CoreFunctionWidget::endTransform()
{
    MemberStroke *own = memberStroke(m_ownKey);
    if (!own)
        return;
    const ContextUseGuard context(this);
    own->strokeCanvas->clear(true);
    own->antiAliasCanvas->clear(true);
    own->selectionLayer->clear(true);
    own->transformCut = false;
    // The pointers that the scene borrowed are cleared before the objects behind them go: this one
    // before the controller, and the transform source before the owned texture.
    m_scene->deformation = nullptr;
    m_deformation.reset();
    // After a commit the tool is Paint already. The test matters when the transform is ended
    // directly.
    if (m_scene->toolKind == CanvasToolKind::Transform)
        m_scene->toolKind = CanvasToolKind::Paint;
    m_scene->previewOnTop = false;
    m_scene->transformSource = nullptr;
    m_scene->transformBounds = {};
    markDirtyAndUpdate(std::nullopt, m_ownKey);

    m_transformImage.reset();
    m_ownedSourceTexture.reset();
    m_sourceTexture = nullptr;
    if (m_transformSource == TransformSource::Selection && m_draftFolder)
        m_history->clear(m_draftFolder->photosPath());
}

QString CoreFunctionWidget::savePhotoFile(const HistoryEntryPtr &entry)
{
    if (!m_transformImage || !entry || !m_draftFolder)
        return {};
    const QString path = m_draftFolder->ensurePhotosDir() + '/' + entry->key();
    QImage picture = *m_transformImage;
    if (!m_ownedSourceTexture) {
        picture = QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
    }
    // An empty result tells the caller that there is no file. The checksum is taken from the file
    // as written, not from the picture in memory.
    if (!writeBinaryFile(path, encodePngInverted(picture)))
        return {};
    return fileMd5Hex(path);
}

void CoreFunctionWidget::moveSelectionToQuad(Layer *layer, const Quad &quad, int cut)
{
    // Uses the replay path with an unrecorded command, so the move leaves no history entry of its
    // own.
    replayMoveSelection(userCommand(m_ownKey).unrecorded(), nullptr, nullptr, layer, quad, cut);
}

void CoreFunctionWidget::flipTransform(bool horizontal)
{
    if (!m_deformation)
        return;
    const ContextUseGuard context(this);
    m_deformation->flip(horizontal);
    requestUpdate();
}

void CoreFunctionWidget::setTransformMode(int mode)
{
    // Modes outside Standard to Warp are ignored, and the current one stays.
    if (!m_deformation || mode < DeformationController::Standard || mode > DeformationController::Warp)
        return;
    const ContextUseGuard context(this);
    m_deformation->setKind(mode);
    requestUpdate();
}

void CoreFunctionWidget::resetTransform()
{
    if (!m_deformation)
        return;
    const ContextUseGuard context(this);
    m_deformation->reset();
    requestUpdate();
}

void CoreFunctionWidget::stepTransform(HistoryDirection direction)
{
    if (!m_deformation)
        return;
    const ContextUseGuard context(this);
    // Walks through the controller's own steps. stepHistory() sends undo and redo here while a
    // transform runs, so the draft's history is not touched.
    direction == HistoryDirection::Backward ? m_deformation->undoStep() : m_deformation->redoStep();
    requestUpdate();
}

void CoreFunctionWidget::setTransformToNewLayer(bool newLayer, int key, const std::function<void()> &refused)
{
    if (!transformRuns())
        return;
    // The limit matters only when a new layer is asked for. A refusal leaves the earlier choice in
    // place.
    if (newLayer && refuseAtLayerLimit(key)) {
        if (refused)
            refused();
        return;
    }
    // No layer is added yet. The flag decides what the preview shows now, and where
    // commitTransform() puts the result later.
    m_scene->previewOnTop = newLayer;
    markDirtyAndUpdate(std::nullopt, m_ownKey);
}

void CoreFunctionWidget::pressTransform(const QPointF &position)
{
    if (!m_deformation)
        return;
    setCursor(Qt::ArrowCursor);
    // The controller gets the pointer position as it is, while strokes map theirs to the canvas
    // first.
    m_deformation->press(float(position.x()), float(position.y()));
}

void CoreFunctionWidget::moveTransform(const QPointF &position)
{
    if (!m_deformation)
        return;
    m_deformation->move(float(position.x()), float(position.y()));
    requestUpdate();
}

void CoreFunctionWidget::releaseTransform()
{
    if (!m_deformation)
        return;
    m_deformation->release();
    requestUpdate();
    // The navigator follows at the end of a drag and not with each move.
    refreshNavigator();
}
