#include "engine/EngineWork.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/protobuf/CanvasSizeRules.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/CanvasResizeParams.h"

#include <algorithm>

bool EngineWork::changeCanvasSize(int width, int height, bool scale, int anchor)
{
    // A transform or a selection being painted holds pixels that are in no layer of the new size. In a room the other
    // members' layers would lose their pixels, and their canvases would never hear of the change.
    if (!canvasToEdit() || m_canvas->pendingOperation() != PendingOperation::None || m_canvas->roomMode())
        return false;

    const QSize oldSize = canvasSize();
    const QSize newSize(width, height);
    const ChangeCanvasSize change =
        scale ? imageSizeChange(oldSize, newSize)
              : anchoredCanvasChange(oldSize, newSize, CanvasAnchor(std::clamp(anchor, 0, 8)));
    CanvasResizeParams record;
    record.setFromAction(change, 1);
    return m_canvas->changeCanvasSize(currentKey(), m_canvas->ownUserId(), record, true, true);
}
