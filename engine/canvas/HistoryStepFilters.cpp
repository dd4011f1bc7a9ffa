/*
 * Mirrors the recorded layer the same way for undo and redo.
 */
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/HistoryStep.h"

void HistoryStep::step(const FlipAction &action)
{
    // A mirror undoes itself.
    m_canvas->flipLayers(m_command, action.layerid(), action.type());
}
