#include "engine/protobuf/RoomBatch.h"

#include "engine/protobuf/BrushRecord.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/protobuf/Validation.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace {

void addUnsentBrush(MPSendMsg &batch, const Any &action, const BrushData &brushes)
{
    const auto line = unpackMessage<DrawLine>(action);
    const Brush *brush = line ? brushOfEntry(brushes, line->penid()) : nullptr;
    if (!brush || brush->mpsend())
        return;
    const int certificate = QByteArray::fromStdString(line->penid()).toInt();
    const auto isSame = [&](const BrushMsg &message) { return message.certificate() == certificate; };
    if (std::any_of(batch.brushmsgs().begin(), batch.brushmsgs().end(), isSame))
        return;

    BrushMsg *message = batch.add_brushmsgs();
    message->set_certificate(certificate);
    *message->mutable_brush() = *brush;
    message->mutable_brush()->set_mpsend(true);
}

/// A room's canvas has one size, every member has a view of their own, and picture files do not travel.
bool isAppliedInRoom(const Any &action)
{
    if (const auto warp = unpackMessage<DeformationAction>(action))
        return !isPictureSource(warp->type());
    return !action.Is<ChangeCanvasSize>() && !action.Is<ScaleAction>();
}

void receiveAction(DrawData &record, Any filed, int number, std::optional<int> senderKey)
{
    if (senderKey && !attributeToSender(filed, *senderKey))
        return;
    const UnwrappedAction received = unwrapAction(filed);
    if (!received.author)
        return;
    auto &newest = *record.mutable_receivenumbers();
    const int key = received.author->key;
    if (number != 0 && newest.contains(key) && newest[key] >= number)
        return;
    newest[key] = number;
    if (isAppliedInRoom(received.action))
        *record.add_otherreplayactions() = filed;
}

} // namespace

int takeRoomActionNumber(DrawData &autoRecord)
{
    if (autoRecord.transfermarknumber() < std::numeric_limits<int>::max())
        autoRecord.set_transfermarknumber(autoRecord.transfermarknumber() + 1);
    return autoRecord.transfermarknumber();
}

MPSendMsg makeRoomBatch(const ActionList &queued, int startNumber, const BrushData &brushes)
{
    MPSendMsg batch;
    batch.set_startnumber(startNumber);
    for (int index = 0; index < std::min(queued.size(), kMaxBatchActions); ++index) {
        *batch.add_actions() = queued[index];
        const Any action = unwrapAction(queued[index]).action;
        addUnsentBrush(batch, action, brushes);
        if (const auto selection = unpackMessage<LayerSelectionDeformation>(action)) {
            for (const Any &stroke : selection->allactions())
                addUnsentBrush(batch, stroke, brushes);
        }
    }
    return batch;
}

void receiveRoomBatch(DrawData &autoRecord, BrushData &brushes, const MPSendMsg &batch, std::optional<int> senderKey)
{
    if (!isRangeInside(batch.startnumber(), batch.actions_size(), std::numeric_limits<int>::max())) {
        qDebug() << "Dropping a room batch with the start number" << batch.startnumber();
        return;
    }
    int number = batch.startnumber();
    for (const Any &filed : batch.actions()) {
        receiveAction(autoRecord, filed, number++, senderKey);
        autoRecord.set_transfermarknumber(std::max(autoRecord.transfermarknumber(), number));
    }
    for (const BrushMsg &message : batch.brushmsgs()) {
        Brush brush = message.brush();
        brush.set_mpsend(true);
        clearUnsafeBrushImages(brush);
        storeBrush(brushes, std::to_string(message.certificate()), brush);
    }
}

bool attributeToSender(Any &filed, int senderKey)
{
    if (!filed.Is<PaintMsg>())
        return false;
    std::optional<PaintMsg> envelope = unpackMessage<PaintMsg>(filed);
    if (!envelope)
        return false;
    envelope->set_key(senderKey);
    const std::string &typeUrl = filed.type_url();
    filed.PackFrom(*envelope, typeUrl.substr(0, typeUrl.rfind('/') + 1));
    return true;
}
