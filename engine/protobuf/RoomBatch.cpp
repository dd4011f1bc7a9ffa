/*
 * Exchanges drawing actions and brushes between the members of a room. Outgoing,
 * takeRoomActionNumber() advances the record's counter and makeRoomBatch() packs queued actions
 * with the brushes not yet known to the room. Incoming, receiveRoomBatch() stores the brushes
 * first and then passes each action through a fixed chain: attribution to the sender, redirection
 * to the sender's pens, duplicate check, queueing. Both directions share the counter
 * transferMarkNumber, and the mpsend flag of a brush decides whether it is sent.
 */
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
    // Several strokes of a batch may use one pen; its brush is added once.
    const auto isSame = [&](const BrushMsg &message) { return message.certificate() == certificate; };
    if (std::any_of(batch.brushmsgs().begin(), batch.brushmsgs().end(), isSame))
        return;

    BrushMsg *message = batch.add_brushmsgs();
    message->set_certificate(certificate);
    *message->mutable_brush() = *brush;
    // Only the copy is marked; the sender's own record is const here and keeps its flag.
    message->mutable_brush()->set_mpsend(true);
}

/// A room's canvas has one size, every member has a view of their own, and picture files do not travel.
bool isAppliedInRoom(const Any &action)
{
    if (const auto warp = unpackMessage<DeformationAction>(action))
        return !isPictureSource(warp->type());
    return !action.Is<ChangeCanvasSize>() && !action.Is<ScaleAction>();
}

bool sameBrush(Brush first, Brush second)
{
    // mpsend tells whether the room knows a brush, not how it paints, so it must not make two
    // equal brushes differ. The arguments are copies, and clearing leaves the stored brushes
    // untouched.
    first.clear_mpsend();
    second.clear_mpsend();
    return first.SerializeAsString() == second.SerializeAsString();
}

const Brush *storedBrush(const BrushData &recent, const BrushData *saved, const std::string &penId)
{
    const Brush *brush = brushOfEntry(recent, penId);
    return brush || !saved ? brush : brushOfEntry(*saved, penId);
}

/// The stroke's pen as the sender's brush is kept here; false when it is kept under the sender's own pen id.
bool adoptSendersPen(DrawLine &line, int senderKey, const BrushData &recent, const BrushData *saved)
{
    const std::string own = sendersPenId(line.penid(), senderKey);
    // The stroke is redirected exactly when a brush exists under the sender's id, so the brushes
    // must be stored before.
    if (!storedBrush(recent, saved, own))
        return false;
    line.set_penid(own);
    return true;
}

void pointAtSendersPens(Any &filed, int senderKey, const BrushData &recent, const BrushData *saved)
{
    std::optional<PaintMsg> envelope = unpackMessage<PaintMsg>(filed);
    if (!envelope)
        return;
    bool changed = false;
    if (auto line = unpackMessage<DrawLine>(envelope->msg());
        line && adoptSendersPen(*line, senderKey, recent, saved)) {
        envelope->mutable_msg()->PackFrom(*line);
        changed = true;
    } else if (auto selection = unpackMessage<LayerSelectionDeformation>(envelope->msg())) {
        bool strokeChanged = false;
        for (Any &stroke : *selection->mutable_allactions()) {
            if (auto part = unpackMessage<DrawLine>(stroke); part && adoptSendersPen(*part, senderKey, recent, saved)) {
                stroke.PackFrom(*part);
                strokeChanged = true;
            }
        }
        if (strokeChanged) {
            envelope->mutable_msg()->PackFrom(*selection);
            changed = true;
        }
    }
    if (changed) {
        // typeUrl refers into filed, but substr() copies the prefix before PackFrom() overwrites
        // it.
        const std::string &typeUrl = filed.type_url();
        filed.PackFrom(*envelope, typeUrl.substr(0, typeUrl.rfind('/') + 1));
    }
}

void receiveAction(DrawData &record, Any filed, int number, std::optional<int> senderKey, const BrushData &brushes,
                   const BrushData *savedBrushes)
{
    // Attribution comes first because the duplicate check below counts by the envelope's key,
    // which must be the sender's by then.
    if (senderKey && !attributeToSender(filed, *senderKey))
        return;
    if (senderKey)
        pointAtSendersPens(filed, *senderKey, brushes, savedBrushes);
    const UnwrappedAction received = unwrapAction(filed);
    if (!received.author)
        return;
    auto &newest = *record.mutable_receivenumbers();
    const int key = received.author->key;
    // With 7 as the newest number of a member, 7 is dropped and 8 taken. Number 0 skips the
    // comparison.
    if (number != 0 && newest.contains(key) && newest[key] >= number)
        return;
    // Recorded even for an action that is not applied, so a repeat of it is recognised.
    newest[key] = number;
    if (isAppliedInRoom(received.action))
        *record.add_otherreplayactions() = filed;
}

} // namespace

int takeRoomActionNumber(DrawData &autoRecord)
{
    // At the largest int the counter stays put instead of overflowing.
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
        // The batch carries the action as it was queued; the brush search needs the bare one
        // inside the envelope.
        const Any action = unwrapAction(queued[index]).action;
        addUnsentBrush(batch, action, brushes);
        if (const auto selection = unpackMessage<LayerSelectionDeformation>(action)) {
            for (const Any &stroke : selection->allactions())
                addUnsentBrush(batch, stroke, brushes);
        }
    }
    return batch;
}

void receiveRoomBatch(DrawData &autoRecord, BrushData &brushes, const MPSendMsg &batch, std::optional<int> senderKey,
                      const BrushData *savedBrushes)
{
    // Refused as a whole when the numbers would leave the int range, since number++ below must not
    // overflow.
    if (!isRangeInside(batch.startnumber(), batch.actions_size(), std::numeric_limits<int>::max())) {
        qDebug() << "Dropping a room batch with the start number" << batch.startnumber();
        return;
    }
    // The brushes first, so that the batch's strokes find where a brush of the sender had to be kept apart.
    for (const BrushMsg &message : batch.brushmsgs())
        storeReceivedBrush(brushes, savedBrushes, message, senderKey);
    int number = batch.startnumber();
    for (const Any &filed : batch.actions()) {
        receiveAction(autoRecord, filed, number++, senderKey, brushes, savedBrushes);
        // Dropped actions advance it too: a batch of 3 from number 5 leaves the counter at 8 or
        // more.
        autoRecord.set_transfermarknumber(std::max(autoRecord.transfermarknumber(), number));
    }
}

std::string sendersPenId(const std::string &penId, int senderKey)
{
    return penId + "@" + std::to_string(senderKey);
}

std::string storeReceivedBrush(BrushData &brushes, const BrushData *savedBrushes, const BrushMsg &message,
                               std::optional<int> senderKey)
{
    Brush brush = message.brush();
    brush.set_mpsend(true);
    // Done before the comparison below, so that a brush received again is compared in the form in
    // which it was stored.
    clearUnsafeBrushImages(brush);
    std::string penId = std::to_string(message.certificate());
    if (senderKey) {
        // Pen ids are made by each member's own work, so two members may give different brushes the same one. The
        // brush that holds the id keeps it; the sender's goes under an id of the sender's own.
        const std::string own = sendersPenId(penId, *senderKey);
        const Brush *held = storedBrush(brushes, savedBrushes, penId);
        // Once the sender has an id of their own, later brushes must go there as well: strokes are
        // redirected to it and would miss a brush stored under the plain id.
        if (storedBrush(brushes, savedBrushes, own) || (held && !sameBrush(*held, brush)))
            penId = own;
    }
    storeBrush(brushes, penId, brush);
    return penId;
}

void adoptSendersPens(Any &filed, int senderKey, const BrushData &brushes, const BrushData *savedBrushes)
{
    pointAtSendersPens(filed, senderKey, brushes, savedBrushes);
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
