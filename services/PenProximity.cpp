/*
 * Holds one never-deleted object; setNear stores the flag before emitting changed, even for an
 * unchanged value.
 */
#include "services/PenProximity.h"

PenProximity *PenProximity::instance()
{
    static auto *const proximity = new PenProximity;
    return proximity;
}

bool PenProximity::isNear()
{
    return instance()->m_near;
}

void PenProximity::setNear(bool near)
{
    m_near = near;
    emit changed(near);
}
