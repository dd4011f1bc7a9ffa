#include "setup/InstanceMarker.h"

#include "app/SingleInstance.h"

InstanceMarker::InstanceMarker() = default;

bool InstanceMarker::othersRunning()
{
    QSharedMemory probe;
    SingleInstance::nameBlock(probe);
    SingleInstance::dropStaleBlock(probe);
    // A block that only shares the key was made for another session's key file.
    if (SingleInstance::blockIsForeign(probe.nativeKey()) || !probe.attach(QSharedMemory::ReadOnly))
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
    return SingleInstance::makeBlock(m_block, HeldSize);
}

void InstanceMarker::release()
{
    if (held())
        m_block->detach();
}
