#include "setup/InstanceMarker.h"

#include "app/SingleInstance.h"

InstanceMarker::InstanceMarker() = default;

bool InstanceMarker::othersRunning()
{
    QSharedMemory probe;
    SingleInstance::nameBlock(probe);
    SingleInstance::dropStaleBlock(probe);
    if (!probe.attach(QSharedMemory::ReadOnly))
        return false;
    probe.detach();
    return true;
}

bool InstanceMarker::hold()
{
    if (held())
        return true;
    m_block = std::make_unique<QSharedMemory>();
    SingleInstance::nameBlock(*m_block);
    SingleInstance::dropStaleBlock(*m_block);
    return m_block->create(HeldSize);
}

void InstanceMarker::release()
{
    if (held())
        m_block->detach();
}
