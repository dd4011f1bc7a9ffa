/*
 * Builds each cache file name from the sequence number and a suffix, so no name has to be stored
 * and a failed write can be traced from its name to undo or redo.
 */
#include "engine/history/HistoryEntry.h"

#include <QUuid>

namespace {

constexpr char kUndoSuffix[] = ".dat";
constexpr char kRedoSuffix[] = "_0.dat";

} // namespace

HistoryEntry::HistoryEntry(PixelRect dirtyRect, int sequence, Any action)
    : m_action(std::move(action))
    , m_dirtyRect(dirtyRect)
    , m_sequence(sequence)
{
}

QString HistoryEntry::key()
{
    if (m_key.isEmpty())
        m_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return m_key;
}

QString HistoryEntry::undoCacheName() const
{
    return QString::number(m_sequence) + kUndoSuffix;
}

QString HistoryEntry::redoCacheName() const
{
    return QString::number(m_sequence) + kRedoSuffix;
}

QStringList HistoryEntry::undoPartNames() const
{
    return partNames(m_undoPartCount, kUndoSuffix);
}

QStringList HistoryEntry::redoPartNames() const
{
    return partNames(m_redoPartCount, kRedoSuffix);
}

QStringList HistoryEntry::cacheNames() const
{
    return QStringList{undoCacheName(), redoCacheName()} + undoPartNames() + redoPartNames();
}

void HistoryEntry::markCacheFailed(const QString &name)
{
    (name.endsWith(kRedoSuffix) ? redoCacheFailed : undoCacheFailed) = true;
}

// Sequence 12 with two parts gives 12-0.dat and 12-1.dat for undo, 12-0_0.dat and 12-1_0.dat for
// redo. The hyphen matters: markCacheFailed() would take an undo part ending in _0.dat for a redo
// file.
QStringList HistoryEntry::partNames(int count, const char *suffix) const
{
    QStringList names;
    for (int part = 0; part < count; ++part)
        names << QString("%1-%2").arg(m_sequence).arg(part) + suffix;
    return names;
}
