#include "engine/canvas/ReplayManager.h"

#include "engine/canvas/ActionExecutor.h"

int ReplayManager::passedOver() const
{
    return m_executor->passedOver();
}
