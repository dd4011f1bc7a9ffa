#include "setup/InstanceMarker.h"

#include "app/SingleInstance.h"

InstanceMarker::InstanceMarker()
    : m_block(SingleInstance::BlockKey)
{
}

bool InstanceMarker::othersRunning()
{
    QSharedMemory probe(SingleInstance::BlockKey);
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
    SingleInstance::dropStaleBlock(m_block);
    return m_block.create(HeldSize);
}

void InstanceMarker::release()
{
    if (held())
        m_block.detach();
}
