/*
 * Takes a canvas size change back or makes it again for all layers of a member at once. Loading
 * reads one part per layer, in layer order; the step passes the pixels on in that order and has
 * the whole canvas composited again.
 */
#include "engine/canvas/HistoryStep.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/render/CanvasResizeParams.h"

/// Every layer of the member has its part, so a size change is taken back whole or not at all.
bool HistoryStep::loadCanvasSizeParts()
{
    const int layerCount = int(m_canvas->layerList(m_command.key).size());
    const QStringList names = CoreFunctionWidget::canvasSizeCacheNames(*m_entry, layerCount, undoing());
    const std::vector<PixelRect> &rects = undoing() ? m_entry->undoRects() : m_entry->redoRects();
    // With three layers but two rectangles, no file is read and the entry is marked for the
    // current direction.
    if (rects.size() != size_t(layerCount)) {
        if (undoing())
            m_entry->cacheDropped = true;
        else
            m_entry->redoCacheFailed = true;
        return false;
    }
    for (int part = 0; part < layerCount; ++part) {
        if (!loadPart(names[part], rects[size_t(part)]))
            return false;
    }
    return true;
}

void HistoryStep::step(const ChangeCanvasSize &action)
{
    CanvasResizeParams record;
    record.setFromAction(action, 1);
    std::vector<PixelBuffer> kept;
    for (PixelPart &part : m_parts)
        kept.push_back(std::move(part.pixels));
    m_canvas->restoreCanvasSize(m_command.key, m_entry, record, undoing(), action.newratetype(), action.oldratetype(),
                                kept);
    m_region = m_canvas->canvasRect();
}
