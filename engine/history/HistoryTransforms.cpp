// The builders of the placements and selection moves that reach the history from a replay or a room.

#include "engine/history/HistoryRecorder.h"

// The rectangle is stored twice: in the entry, and as the fallback that recordAction() uses when
// it is called without one.
HistoryEntryPtr HistoryRecorder::recordPlacePhoto(const ActionAuthor &author, DraftFolder *draft,
                                                  const PlacePhotoAction &action, PixelRect rect, bool send)
{
    m_lastDirtyRect = rect;
    return record(author, draft, action, send, rect);
}

// Same steps as for the older action type; the overload only decides which message is packed.
HistoryEntryPtr HistoryRecorder::recordPlacePhoto(const ActionAuthor &author, DraftFolder *draft,
                                                  const PlacePhotoActionV2 &action, PixelRect rect, bool send)
{
    m_lastDirtyRect = rect;
    return record(author, draft, action, send, rect);
}

// The rectangle must be passed on explicitly, since record() defaults to an empty one and does not
// receive the remembered one.
HistoryEntryPtr HistoryRecorder::recordSelectionMove(const ActionAuthor &author, DraftFolder *draft,
                                                     const LayerSelectionMoveV2 &move, PixelRect rect, bool send)
{
    m_lastDirtyRect = rect;
    return record(author, draft, move, send, rect);
}
