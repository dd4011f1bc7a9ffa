// Actions from a stored painting record and from a room peer's batch, through the checks that stand before replay.

#include "engine/protobuf/BrushModel.pb.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/protobuf/RoomBatch.h"
#include "engine/protobuf/Validation.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <QSize>

namespace {

void check(const ActionList &actions, QSize canvas)
{
    for (const Any &filed : actions) {
        const UnwrappedAction unwrapped = unwrapAction(filed);
        isUndoableAction(unwrapped.action);
        isValidAction(unwrapped.action, canvas);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceProtobuf();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first three bytes: which reader, and the canvas size.
    if (size < 3)
        return 0;
    const QSize canvas(1 + data[1] * 16, 1 + data[2] * 16);
    const char *message = reinterpret_cast<const char *>(data + 3);
    const int length = int(size - 3);
    if (data[0] % 2 == 0) {
        DrawData record;
        if (!record.ParseFromArray(message, length))
            return 0;
        for (const ActionList *actions :
             {&record.allactions(), &record.redoundoactions(), &record.transferactions(), &record.otherreplayactions()})
            check(*actions, canvas);
    } else {
        MPSendMsg batch;
        if (!batch.ParseFromArray(message, length))
            return 0;
        DrawData record;
        BrushData brushes;
        // Batches are read with and without the key of the sender that the room names.
        const std::optional<int> sender = data[0] % 4 == 1 ? std::optional<int>(data[1]) : std::nullopt;
        receiveRoomBatch(record, brushes, batch, sender);
        check(record.otherreplayactions(), canvas);
        for (const auto &[key, info] : brushes.brushinfos()) {
            Brush copy = info.brush();
            clearUnsafeBrushImages(copy);
            hasFiniteFloats(copy);
        }
    }
    return 0;
}
