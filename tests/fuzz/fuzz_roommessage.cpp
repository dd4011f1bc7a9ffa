// What a room peer and the room server send: the frames of the room socket, the records their envelopes carry, and
// the paint chunks that are put back together into payloads.

#include "engine/canvas/RoomChunks.h"
#include "engine/canvas/RoomRecords.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/protobuf/RoomBatch.h"
#include "team/PaintDataPacking.h"
#include "team/TeamMessageCodec.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <QJsonDocument>

#include <memory>

namespace {

/// A reassembled payload, read as the receiving canvas reads it.
void readPayload(const QByteArray &payload)
{
    if (payload.isEmpty())
        return;
    const Any any = parseAnyFromBytes(payload.constData(), payload.size());
    MPSendMsg batch;
    if (any.UnpackTo(&batch)) {
        DrawData record;
        BrushData brushes;
        receiveRoomBatch(record, brushes, batch, std::nullopt);
    }
}

/// Every record a message's data can be decoded into, whatever its action says.
void readRecords(const QJsonObject &data)
{
    std::unique_ptr<RoomInitData>(RoomInitData::fromJson(data));
    std::unique_ptr<RoomMember>(RoomMember::fromJson(data));
    std::unique_ptr<LayerControl>(LayerControl::fromJson(data));
    std::unique_ptr<ControlRet>(ControlRet::fromJson(data));
    std::unique_ptr<ReqControlNotice>(ReqControlNotice::fromJson(data));
    std::unique_ptr<RoomControls>(RoomControls::fromJson(data));
    std::unique_ptr<RoomUserRef>(RoomUserRef::fromJson(data));
    std::unique_ptr<RoomExtend>(RoomExtend::fromJson(data));
    std::unique_ptr<OwnerChange>(OwnerChange::fromJson(data));
    std::unique_ptr<SendPaintDataResponse>(SendPaintDataResponse::fromJson(data));
    const std::unique_ptr<HistoryPaintData> history(HistoryPaintData::fromJson(data));
    PaintChunkAssembler assembler;
    if (history) {
        for (const HistoryPaintItem *item : history->items) {
            if (item->type == 2)
                readPayload(assembler.addChunk(QByteArray::fromBase64(item->msg.toLatin1()), item->userId));
        }
    }
    // A peer's paint chunk, as the broadcast carries it.
    const QJsonValue content = data.value("paintContent");
    if (content.isString())
        readPayload(assembler.addChunk(QByteArray::fromBase64(content.toString().toLatin1()),
                                       data.value("senderId").toInt()));
}

bool sameEnvelope(const WebSocketDataEntity &a, const WebSocketDataEntity &b)
{
    return a.msg == b.msg && a.status == b.status && a.action == b.action && a.msgType == b.msgType
           && a.direction == b.direction && a.responseFor == b.responseFor && a.data == b.data;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzEnvironment(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte: which reader. 0: a frame of the room socket; 1: the JSON text of a message's data; 2: a run
    // of paint chunks, each a sender byte and a length byte before it.
    if (size < 1)
        return 0;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const int length = int(size - 1);
    switch (data[0] % 3) {
    case 0: {
        const std::unique_ptr<WebSocketDataEntity> envelope(TeamMessageCodec::decode(bytes, length - 4));
        if (!envelope)
            return 0;
        // What is decoded encodes again to a frame that decodes to the same envelope.
        const std::unique_ptr<QByteArray> frame(TeamMessageCodec::encode(*envelope));
        const std::unique_ptr<WebSocketDataEntity> again(
            TeamMessageCodec::decode(frame->constData(), frame->size() - 4));
        if (!again || !sameEnvelope(*envelope, *again))
            __builtin_trap();
        readRecords(envelope->data);
        break;
    }
    case 1: {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray(bytes, length));
        if (document.isObject())
            readRecords(document.object());
        break;
    }
    default: {
        PaintChunkAssembler assembler;
        for (int at = 0; at + 2 <= length;) {
            const int sender = quint8(bytes[at]) % 4;
            const int chunkLength = qMin(int(quint8(bytes[at + 1])) * 8, length - at - 2);
            readPayload(assembler.addChunk(QByteArray(bytes + at + 2, chunkLength), sender));
            at += 2 + chunkLength;
        }
        break;
    }
    }
    return 0;
}
