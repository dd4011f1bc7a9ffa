#include "engine/history/RoomHistoryMerge.h"

#include "engine/protobuf/DrawModel.pb.h"

bool isUncountedAction(const Any &)
{
    return false;
}

void mergeRoomHistory(DrawData &) { }
