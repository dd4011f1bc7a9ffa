/*
 * Turns the user's commands into calls on the canvas, which does the work; hardly any state is
 * kept here. Layer edits, paper changes, undo, redo and pasting frames first ask canvasToEdit()
 * and do nothing, or return false, when it gives null. View settings, onion skin, loop count and
 * the plain queries go straight to m_canvas, so they need a work that has its canvas; the replay
 * controls test for one themselves. Commands on a named layer run under that layer's member key,
 * the others under currentKey().
 */
#include "engine/EngineWork.h"

#include "engine/EngineLayer.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"

// Tools

bool EngineWork::switchTool(int tool, bool askFirst)
{
    // One of the two checks runs before anything is touched, so a refused switch leaves the
    // present tool as it was.
    if (askFirst ? !confirmLeaveOperation() : !mayLeaveUnasked(tool))
        return false;

    // Paint input is entered before the line type is set. Tools that paint differ here only in
    // that type.
    const auto paintWith = [this](DrawLine::LineType type) {
        m_canvas->enterPaintInput();
        m_canvas->setBrushType(type);
    };

    // Ends the view mode of the previous tool first; the view tools below then set their own,
    // while the painting tools need none.
    m_canvas->leaveViewMode(true);
    switch (tool) {
    case PanTool:
        m_canvas->setViewMode(CanvasViewMode::Pan);
        break;
    case SelectionTool:
    case TransformTool:
        // The one case that can still refuse after the checks above, so its result is passed on
        // instead of true.
        return takeUpTransformTool(tool);
    case BrushTool:
    // Brush and eraser take the same line type; this switch makes no difference between them.
    case EraserTool:
        paintWith(DrawLine::NORMAL);
        break;
    case LeafPenTool:
        paintWith(DrawLine::SALIXLEAF);
        break;
    case BucketTool:
        paintWith(DrawLine::PAINT_POT);
        break;
    case RectangleTool:
        paintWith(DrawLine::RECTANGLE);
        break;
    case LineTool:
        paintWith(DrawLine::LINE);
        break;
    case EllipseTool:
        paintWith(DrawLine::ELLIPSE);
        break;
    case ColorPickTool:
        m_canvas->enterColorPickTool();
        m_canvas->setViewMode(CanvasViewMode::ColorPick);
        break;
    case RotateTool:
    case SnapRotateTool:
        m_canvas->setViewMode(CanvasViewMode::Rotate);
        // Both rotate tools share one view mode; the flag is true for SnapRotateTool and false for
        // RotateTool.
        m_canvas->enterRotateMode(tool == SnapRotateTool);
        break;
    case ZoomInTool:
    case ZoomOutTool:
        m_canvas->setViewMode(CanvasViewMode::Magnifier);
        m_canvas->setMagnifierDirection(tool == ZoomInTool);
        break;
    case TextTool:
        m_canvas->setViewMode(CanvasViewMode::Text);
        break;
    }
    // NoTool and values without a case also end here: the old view mode has been left and no new
    // one is set.
    return true;
}

void EngineWork::holdPan(bool held)
{
    m_canvas->holdPan(held);
}

void EngineWork::setLeafPenSubtract(bool subtract)
{
    // The flag lives in the member's leaf pen brush, which CurrentBrushes holds, and not in this
    // work. Without such a brush the call does nothing, and isLeafPenSubtract() answers false.
    if (Brush *brush = CurrentBrushes::instance().leafPenBrush(currentKey()))
        brush->set_eraser(subtract);
}

bool EngineWork::isLeafPenSubtract() const
{
    const Brush *brush = CurrentBrushes::instance().leafPenBrush(currentKey());
    return brush && brush->eraser();
}

void EngineWork::setBucketSampleAllLayers(bool on)
{
    CoreFunctionWidget::setBucketSampleAllLayers(on);
}

void EngineWork::setStabilizerLevel(int level)
{
    CoreFunctionWidget::setStabilizerLevel(level);
}

// History

void EngineWork::undo()
{
    if (canvasToEdit())
        m_canvas->undo(currentKey(), true, false);
}

void EngineWork::redo()
{
    if (canvasToEdit())
        m_canvas->redo(currentKey(), true, false);
}

bool EngineWork::canUndo() const
{
    return m_canvas->canUndo();
}

// View and size

void EngineWork::scrollHorizontally(int value)
{
    // The first argument picks the axis: true for horizontal, false for vertical.
    m_canvas->scrollViewTo(true, value);
}

void EngineWork::scrollVertically(int value)
{
    m_canvas->scrollViewTo(false, value);
}

void EngineWork::setZoom(float scale)
{
    m_canvas->setZoom(scale);
}

void EngineWork::fitView(int mode)
{
    m_canvas->fitView(mode);
}

void EngineWork::setRotation(int degrees)
{
    m_canvas->setRotation(float(degrees));
}

QSize EngineWork::canvasSize() const
{
    return {m_canvas->canvasWidth(), m_canvas->canvasHeight()};
}

int EngineWork::ppi() const
{
    return m_canvas->ppi();
}

int EngineWork::pictureCount() const
{
    const DraftFolder *folder = m_canvas->draftFolder();
    // The count comes from the draft folder's info; 0 also stands for a canvas that has no folder.
    return folder ? folder->info()->piccount() : 0;
}

qint64 EngineWork::estimatedBytes() const
{
    // Uses the same formula as a proposed size, so that a dialog can compare the two figures
    // directly.
    return estimatedBytesFor(m_canvas->canvasWidth(), m_canvas->canvasHeight());
}

qint64 EngineWork::estimatedBytesFor(int width, int height) const
{
    // Every layer of every member holds a full canvas of pixels.
    return PixelRect::ofSize(width, height).byteCount() * qint64(m_canvas->totalLayerCount());
}

// Layers and the paper

void EngineWork::addLayer()
{
    // There is no layer to take a key from, so the command runs for the local painter.
    if (canvasToEdit())
        m_canvas->addLayer(m_canvas->userCommand(currentKey()));
}

void EngineWork::deleteLayer(EngineLayer *layer)
{
    // The check has to come before layer->key() and layer->layer(), since the handle may name a
    // layer that no longer exists.
    if (canvasToEdit(layer))
        m_canvas->deleteLayer(m_canvas->userCommand(layer->key()), layer->layer());
}

void EngineWork::copyLayer(EngineLayer *layer)
{
    if (canvasToEdit(layer))
        m_canvas->copyLayer(m_canvas->userCommand(layer->key()), layer->layer());
}

bool EngineWork::mergeLayerDown(EngineLayer *layer)
{
    // The && stops at a null canvas, so false means either that the work could not be changed or
    // that the canvas did not merge.
    return canvasToEdit(layer) && m_canvas->mergeLayerDown(m_canvas->userCommand(layer->key()), layer->layer());
}

void EngineWork::moveLayer(EngineLayer *layer, int from, int belowGap, int aboveGap)
{
    // The target is the index that the layer has after the move. Going down from 3 into the gap
    // between 1 and 2, aboveGap 2 is less than 3, so it lands at 2 and the old 2 moves up. Going
    // up from 1 into the gap between 3 and 4, its own removal shifts the others down, so it lands
    // at belowGap 3.
    if (canvasToEdit(layer))
        m_canvas->reorderLayer(m_canvas->userCommand(layer->key()), from, aboveGap < from ? aboveGap : belowGap);
}

void EngineWork::renameLayer(EngineLayer *layer, const QString &name)
{
    if (canvasToEdit(layer))
        m_canvas->renameLayer(m_canvas->userCommand(layer->key()), layer->layer()->id(), name.toStdString());
}

void EngineWork::setBackgroundVisible(bool visible)
{
    // The canvas keeps the opposite flag, hidden, so the value is inverted here and again in
    // isBackgroundVisible().
    if (canvasToEdit())
        m_canvas->setBackgroundHidden(m_canvas->userCommand(currentKey()), !visible);
}

bool EngineWork::isBackgroundVisible() const
{
    return !m_canvas->isBackgroundHidden();
}

void EngineWork::setBackgroundColor(const QColor &color)
{
    if (canvasToEdit())
        m_canvas->setBackgroundColor(m_canvas->userCommand(currentKey()), color.rgba());
}

QColor EngineWork::backgroundColor() const
{
    // fromRgba() keeps the alpha that setBackgroundColor() passed in with rgba(); the QColor
    // constructor that takes a QRgb would drop it.
    return QColor::fromRgba(m_canvas->backgroundColor());
}

bool EngineWork::isMemberLayerVisible(int key) const
{
    return m_canvas->memberLayerVisible(key);
}

void EngineWork::setMemberLayerVisible(int key, bool visible)
{
    // Not held back by canvasToEdit(), so it also works while the painting cannot be changed.
    m_canvas->setMemberLayerVisible(key, visible);
}

// Animation frames

AnimationFrames *EngineWork::animationFrames() const
{
    return m_canvas->animationFrames();
}

const AnimationFrameCallbacks *EngineWork::animationCallbacks() const
{
    return animationFrames() ? &animationFrames()->listener() : nullptr;
}

const AnimationFrames::FrameList &EngineWork::frameList() const
{
    // The list is returned by reference and needs an owner that outlives the call, so without
    // frames the empty list of protobuf's static default instance is used.
    return animationFrames() ? animationFrames()->frameList() : GifAllFrameData::default_instance().datas();
}

int EngineWork::selectedFrameId() const
{
    return m_canvas->selectedFrameId();
}

int EngineWork::coverFrameIndex() const
{
    // 0 is both the first frame and the answer when there are no animation frames yet.
    return animationFrames() ? animationFrames()->frames().coverpos() : 0;
}

QImage EngineWork::frameThumbnail(int index)
{
    // Rendering needs a document that is set up; before that the caller gets a null image.
    return m_canvas->isDocumentSetUp() ? m_canvas->renderFrameImage(index) : QImage();
}

void EngineWork::setOnionSkin(bool on)
{
    m_canvas->setOnionSkin(on);
}

void EngineWork::setOnionSkinOpacity(float opacity)
{
    m_canvas->setOnionSkinOpacity(opacity);
}

void EngineWork::copyFrames(const QList<int> &frameIds)
{
    // Only notes the ids for a later pasteFrames(). The painting does not change, so
    // canvasToEdit() is not asked.
    m_canvas->setFrameClipboard(frameIds);
}

void EngineWork::pasteFrames(int afterId)
{
    if (canvasToEdit())
        m_canvas->copyFrames(currentKey(), afterId, nullptr, isBackgroundVisible(), true);
}

void EngineWork::setGifLoopCount(int count)
{
    m_canvas->setGifLoopCount(count);
}

// Replay: a work without a canvas has nothing to play.

void EngineWork::resumeReplay()
{
    // m_canvas is a QPointer and turns null by itself when the widget is destroyed, so this test
    // also covers a canvas that is already gone.
    if (m_canvas)
        m_canvas->resumeReplay();
}

void EngineWork::pauseReplay()
{
    if (m_canvas)
        m_canvas->pauseReplay();
}

void EngineWork::setReplaySpeed(int speed)
{
    if (m_canvas)
        m_canvas->setReplaySpeed(speed);
}
