#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/HistoryStep.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"

void HistoryStep::step(const FlipAction &action)
{
    const int mode = action.type();
    const bool turn = mode == CoreFunctionWidget::TurnClockwise || mode == CoreFunctionWidget::TurnCounterClockwise;
    if (!undoing() || !turn || m_entry->undoPartNames().isEmpty()) {
        // A mirror undoes itself; redo turns the layers as the command did.
        m_canvas->flipLayers(m_command, action.layerid(), undoing() ? CoreFunctionWidget::reverseFlipMode(mode) : mode);
        return;
    }

    // A turn lost what left the canvas, so its undo puts back the pixels kept before it.
    std::vector<Layer *> layers;
    if (action.layerid().empty())
        layers = m_canvas->layerList(m_command.key);
    else if (Layer *layer = findLayer(action.layerid()))
        layers.push_back(layer);
    for (size_t part = 0; part < layers.size(); ++part) {
        layers[part]->clear(true);
        writePart(part, layers[part]);
        if (part < m_entry->undoRects().size())
            layers[part]->setDirtyRect(m_entry->undoRects()[part], true);
        m_canvas->notifyLayerContentChanged(layers[part]);
    }
    m_canvas->refreshNavigator();
}
