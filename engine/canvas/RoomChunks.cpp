#include "engine/canvas/RoomChunks.h"

#include <QDebug>

QByteArray PaintChunkAssembler::addChunk(const QByteArray &chunk, int senderId)
{
    if (chunk.size() < 2)
        return {};
    const QByteArray body = chunk.mid(1);
    switch (chunk.at(0)) {
    case MARK_SINGLE:
        if (body.size() > kMaxPayloadBytes)
            break;
        return body;
    case MARK_FIRST:
        // A new first chunk replaces whatever the sender left unfinished.
        m_pending.remove(senderId);
        if (body.size() <= kMaxPayloadBytes)
            m_pending.insert(senderId, body);
        break;
    case MARK_MIDDLE:
    case MARK_LAST: {
        const auto pending = m_pending.find(senderId);
        if (pending == m_pending.end())
            break;
        if (body.size() > kMaxPayloadBytes - pending->size()) {
            qDebug() << "Paint data of member" << senderId << "goes past" << kMaxPayloadBytes << "bytes; dropped";
            m_pending.erase(pending);
            break;
        }
        pending->append(body);
        if (chunk.at(0) == MARK_LAST)
            return m_pending.take(senderId);
        break;
    }
    default:
        break;
    }
    return {};
}
