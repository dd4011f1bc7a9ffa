/*
 * Turns three buttons into selection commands for whichever work is current when a button is
 * pressed.
 */
#include "widgets/ToolbarSelection.h"

#include "engine/EngineWork.h"
#include "widgets/Tools.h"

namespace {

// Asks for the work at each call, so the buttons hold no pointer to a work that may close; without
// a work the command is dropped.
void onCurrentWork(const std::function<void(EngineWork &)> &command)
{
    if (EngineWork *work = appTools()->currentWork())
        command(*work);
}

} // namespace

ToolbarSelection::ToolbarSelection(QWidget *parent)
    : Toolbar(Tool::Selection, parent)
{
    addTitle();
    m_copy = addButton(QStringLiteral("复制"), [] { onCurrentWork([](EngineWork &work) { work.copySelection(); }); });
    m_cut = addButton(QStringLiteral("剪切"), [] { onCurrentWork([](EngineWork &work) { work.cutSelection(); }); });
    m_clear = addButton(QStringLiteral("重新选择"),
                        [] { onCurrentWork([](EngineWork &work) { work.clearSelectionMode(); }); });
    finish();
}
