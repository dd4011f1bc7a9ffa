#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/canvas/ReplayManager.h"
#include "engine/canvas/RoomRecords.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/BrushRecord.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/protobuf/RoomBatch.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"
#include "services/Setting.h"
#include "services/Toast.h"

#include <QDebug>
#include <QTimer>

#include <limits>

// The room side of the canvas: what it keeps of the room and its members, how it sends its own actions and how it
// applies what the room sends, strictly in the order the room server numbered it.

namespace {

/// Every room canvas has this size, with the frame of ratio type 7.
constexpr int kRoomCanvasWidth = 720;
constexpr int kRoomCanvasHeight = 1280;
constexpr int kRoomRatioType = 7;
/// The layers that all members of a room share between them.
constexpr int kRoomLayers = 80;
/// The wait after an own action before it goes to the room, so that quick actions go together.
constexpr int kSendDelayMs = 500;
/// Rooms of an older paint version send brushes on their own rather than with the batch.
constexpr int kBatchBrushVersion = 3;
/// Rooms of an older paint version cannot undo, and their drafts blend as the oldest works did.
constexpr int kUndoablePaintVersion = 2;
/// The pace of the replay after the room's history came.
constexpr int kCatchUpSpeed = 32;

const char kNoControlText[] = "您没有控制权，无法操作";
const char kOldRoomText[] = "旧版本创建的房间不支持此操作";

CoreFunctionWidget::RoomLinkFactory &roomLinkFactory()
{
    static CoreFunctionWidget::RoomLinkFactory factory;
    return factory;
}

RoomOutbox &roomOutbox()
{
    static RoomOutbox outbox;
    return outbox;
}

int paintVersionOf(const RoomInitData &room)
{
    return room.room ? room.room->paintVersion : 0;
}

/// The strokes of an own action, those that drew a selection included.
std::vector<DrawLine> strokesOf(const Any &filed)
{
    std::vector<DrawLine> strokes;
    const UnwrappedAction action = unwrapAction(filed);
    if (!action.author)
        return strokes;
    if (auto line = unpackMessage<DrawLine>(action.action)) {
        strokes.push_back(std::move(*line));
    } else if (const auto selection = unpackMessage<LayerSelectionDeformation>(action.action)) {
        for (const Any &stroke : selection->allactions()) {
            if (auto part = unpackMessage<DrawLine>(stroke))
                strokes.push_back(std::move(*part));
        }
    }
    return strokes;
}

} // namespace

bool sendRoomFrames(const RoomOutbox &outbox, QList<QByteArray *> frames)
{
    bool sent = true;
    for (QByteArray *frame : frames) {
        if (sent)
            sent = outbox.sendFrame && outbox.sendFrame(*frame);
        delete frame;
    }
    return sent;
}

void CoreFunctionWidget::setRoomLinkFactory(RoomLinkFactory factory)
{
    roomLinkFactory() = std::move(factory);
}

QObject *CoreFunctionWidget::makeRoomLink(CoreFunctionWidget *canvas)
{
    return roomLinkFactory() ? roomLinkFactory()(canvas) : nullptr;
}

const RoomOutbox &CoreFunctionWidget::outbox()
{
    return roomOutbox();
}

void CoreFunctionWidget::setRoomOutbox(RoomOutbox outbox)
{
    roomOutbox() = std::move(outbox);
}

int CoreFunctionWidget::syncPos() const
{
    return m_draftFolder ? m_draftFolder->info()->syncpos() : 0;
}

void CoreFunctionWidget::setSyncPos(int position)
{
    if (m_draftFolder)
        m_draftFolder->info()->set_syncpos(position);
}

// ---- The room and its members

void CoreFunctionWidget::onRoomInit(RoomInitData *data)
{
    if (data) {
        if (m_roomData)
            m_oldRoomData.push_back(std::move(m_roomData));
        m_roomData.reset(data);
    }
    // Both the drawing surface and the room are needed, and the canvas is built once.
    if (!roomMode() || m_roomReady || !m_roomData || !m_layerStack || m_widgetSize.isEmpty())
        return;
    m_roomReady = true;
    const ContextUseGuard context(this);

    QString error;
    if (std::unique_ptr<DraftFolder> folder = DraftFolder::open(m_params.dataPath, error)) {
        m_draftFolder = std::move(folder);
        loadDraft();
        return;
    }

    const RoomInfo room = m_roomData->room ? *m_roomData->room : RoomInfo();
    m_draftFolder = DraftFolder::createForRoom({room.id, room.paintVersion});
    m_draftFolder->setRootPath(m_params.dataPath);
    if (room.paintVersion < kUndoablePaintVersion) {
        m_draftFolder->drawData()->set_createver(0);
        m_draftFolder->autoDrawData()->set_createver(0);
    }
    setUpDocument(kRoomCanvasWidth, kRoomCanvasHeight, kRoomRatioType, true);

    ExportDraftInfo *info = m_draftFolder->info();
    info->set_activename(m_params.activeName);
    info->set_activeid(m_params.activeId);
    m_draftFolder->setCanvasSize(kRoomCanvasWidth, kRoomCanvasHeight, m_frameSize.width(), m_frameSize.height(),
                                 kRoomRatioType, true);
    createReplay(1.0f, float(kRoomCanvasWidth), float(kRoomCanvasHeight), false, true);
    requestRoomHistory();
}

void CoreFunctionWidget::onRoomDataRenewed(RoomInitData *data)
{
    if (!data)
        return;
    if (m_roomData)
        m_oldRoomData.push_back(std::move(m_roomData));
    m_roomData.reset(data);
    if (!m_roomReady || !m_draftFolder)
        return;
    // Renewed room data means a new connection: what went out on the old one may have been lost with it. The history
    // tells which of it the room took; the rest goes again once the history is in.
    m_lastSentNumber = -1;
    applyRoomMembers(false);
    requestRoomHistory();
}

void CoreFunctionWidget::onMemberOnline(RoomMember *member)
{
    if (!member)
        return;
    if (!m_roomData) {
        delete member;
        return;
    }
    QList<RoomMember *> &members = m_roomData->members;
    const auto sameSeat = std::find_if(members.begin(), members.end(), [member](const RoomMember *seat) {
        return seat && seat->layerId == member->layerId;
    });
    if (sameSeat != members.end()) {
        m_oldMembers.emplace_back(*sameSeat);
        *sameSeat = member;
    } else {
        members.append(member);
    }
    if (m_roomReady && m_draftFolder)
        applyRoomMembers(false);
}

void CoreFunctionWidget::markMemberOffline(int userId)
{
    if (!m_roomData)
        return;
    for (RoomMember *member : m_roomData->members) {
        if (member && member->memberId == userId)
            member->tcpStatus = 2;
    }
}

void CoreFunctionWidget::vacateMemberSeat(int userId)
{
    if (!m_roomData)
        return;
    for (RoomMember *member : m_roomData->members) {
        if (member && member->memberId == userId) {
            member->memberId = 0;
            member->tcpStatus = 2;
        }
    }
}

QMap<int, Layer *> CoreFunctionWidget::memberLayers() const
{
    QMap<int, Layer *> layers;
    for (const auto &[key, member] : m_scene->memberStrokes)
        layers.insert(key, member.compositeLayer.get());
    return layers;
}

std::optional<int> CoreFunctionWidget::memberKeyOfUser(int userId) const
{
    // A vacated seat names user 0, which is nobody.
    if (userId <= 0)
        return std::nullopt;
    if (m_roomData) {
        for (const RoomMember *member : m_roomData->members) {
            if (member && member->memberId == userId)
                return member->layerId;
        }
    }
    // A member who has left keeps the floor under which it painted.
    if (m_draftFolder) {
        const auto &users = m_draftFolder->autoDrawData()->users();
        if (const auto user = users.find(userId); user != users.end())
            return user->second.key();
    }
    return std::nullopt;
}

void CoreFunctionWidget::storeMemberPosition(int userId, float x, float y)
{
    if (!m_draftFolder)
        return;
    auto &users = *m_draftFolder->autoDrawData()->mutable_users();
    const auto user = users.find(userId);
    if (user == users.end())
        return;
    user->second.set_posx(x);
    user->second.set_posy(y);
    if (const auto label = m_scene->memberLabels.find(userId); label != m_scene->memberLabels.end()) {
        label->second.posX = x;
        label->second.posY = y;
        label->second.visible = x != 0 || y != 0;
    }
}

void CoreFunctionWidget::applyRoomMembers(bool createMemberLayers)
{
    if (!m_roomData || !m_draftFolder)
        return;
    const ContextUseGuard context(this);
    for (const RoomMember *member : std::as_const(m_roomData->members)) {
        if (!member)
            continue;
        const int key = member->layerId;
        m_history->memberHistory(key);
        if (createMemberLayers) {
            Layer *active = activeLayer(key);
            const CommandContext command{{key, m_ownUserId, selectedFrameId()}, true, false};
            addLayerAbove(command, std::to_string(key), {});
            if (active)
                m_layerStack->setActiveLayer(key, active);
        }
        if (member->memberId > 0 && member->memberId == m_ownUserId && m_ownKey == 0) {
            CurrentBrushes &brushes = CurrentBrushes::instance();
            brushes.setPenBrush(key, brushes.penBrush(0));
            if (Brush *leafPen = brushes.leafPenBrush(0))
                brushes.setLeafPenBrush(key, Brush(*leafPen));
            m_ownKey = key;
            brushes.localKey = key;
            m_history->localMemberKey = key;
        }
        setUpMember(key, member->nick, member->memberId);
    }
    emit memberChanged();
}

void CoreFunctionWidget::restoreUnsentActions()
{
    HistoryEntries &outbox = m_history->memberHistory(m_ownKey).outbox;
    if (!outbox.empty())
        return;
    const DrawData &record = *m_draftFolder->autoDrawData();
    for (int index = 0; index < record.transferactions_size(); ++index) {
        auto entry = std::make_shared<HistoryEntry>(PixelRect(), 0, record.transferactions(index));
        entry->sendNumber = record.transferbeginnumber() + index;
        outbox.push_back(std::move(entry));
    }
}

void CoreFunctionWidget::setUpRoomMembers(bool createMemberLayers)
{
    applyRoomMembers(createMemberLayers);
    restoreUnsentActions();
    // A room that names no seats still has one.
    const int seats = m_roomData->room ? m_roomData->room->userLimit : 1;
    setLayerLimit(kRoomLayers / std::max(1, seats));
}

bool CoreFunctionWidget::checkRoomControl()
{
    if (!roomMode() || !m_roomData)
        return true;
    bool controlled = false;
    for (const LayerControl *control : std::as_const(m_roomData->controls)) {
        if (!control || control->layerId != m_ownKey)
            continue;
        if (control->userId == m_ownUserId)
            return true;
        controlled = true;
    }
    if (!controlled) {
        for (const RoomMember *member : std::as_const(m_roomData->members)) {
            if (member && member->layerId == m_ownKey && member->memberId > 0 && member->memberId == m_ownUserId)
                return true;
        }
    }
    showToast(QString::fromUtf8(kNoControlText));
    return false;
}

bool CoreFunctionWidget::refuseInOldRoom()
{
    if (!roomMode() || !m_roomData || paintVersionOf(*m_roomData) >= kUndoablePaintVersion)
        return false;
    showToast(QString::fromUtf8(kOldRoomText));
    return true;
}

// ---- Sending own actions

bool CoreFunctionWidget::sendsToRoom(const CommandContext &command) const
{
    return roomMode() && m_roomData && command.send && command.key == m_ownKey && command.userId == m_ownUserId;
}

void CoreFunctionWidget::scheduleRoomSend()
{
    if (std::exchange(m_sendScheduled, true))
        return;
    QTimer::singleShot(kSendDelayMs, Qt::PreciseTimer, this, [this] { sendPendingActions(); });
}

void CoreFunctionWidget::sendPendingActions()
{
    m_sendScheduled = false;
    // Until the history is in, it is not known which own actions the room has already; the end of the history
    // starts the send again.
    if (!m_roomData || !m_draftFolder || !isRoomLive())
        return;
    const HistoryEntries &list = m_history->memberHistory(m_ownKey).outbox;
    if (list.empty())
        return;
    DrawData &record = *m_draftFolder->autoDrawData();
    // What was received meanwhile may have raised the counter above the own actions; it never goes back.
    record.set_transfermarknumber(std::max(record.transfermarknumber(), list.back()->sendNumber));

    QList<HistoryEntry *> batch;
    bool more = false;
    for (const HistoryEntryPtr &entry : list) {
        if (entry->sendNumber <= m_lastSentNumber)
            continue;
        if (batch.size() == kMaxBatchActions) {
            more = true;
            break;
        }
        batch.append(entry.get());
    }
    if (batch.isEmpty())
        return;

    const RoomOutbox &box = outbox();
    // Without the introduction the room would not know whose the batch is; a connection that refused it takes
    // nothing else now.
    if (!record.users().contains(m_ownUserId) && box.userInfoFrames
        && !sendRoomFrames(box, box.userInfoFrames(m_ownKey, m_ownUserId, appSetting()->user.nick, m_ownUserId)))
        return;

    const bool brushesWithBatch = paintVersionOf(*m_roomData) >= kBatchBrushVersion;
    QList<PendingBrush> brushes;
    QList<int> penIds;
    for (const HistoryEntry *entry : std::as_const(batch)) {
        for (const DrawLine &line : strokesOf(entry->action())) {
            const Brush *brush = brushOfEntry(*m_draftFolder->autoBrushData(), line.penid());
            bool numeric = false;
            const int penId = QByteArray::fromStdString(line.penid()).toInt(&numeric);
            if (!brush || brush->mpsend() || !numeric || penIds.contains(penId))
                continue;
            penIds.append(penId);
            Brush sent = *brush;
            sent.set_mpsend(true);
            if (!brushesWithBatch) {
                if (box.brushFrames)
                    sendRoomFrames(box, box.brushFrames(sent, penId));
            } else {
                brushes.append({std::move(sent), penId});
            }
        }
    }

    if (!box.paintFrames || !sendRoomFrames(box, box.paintFrames(brushes, batch)))
        return;
    m_lastSentNumber = batch.last()->sendNumber;
    queueAutoSave();
    // Actions beyond one batch go with the next tick rather than wait for the user's next action.
    if (more)
        scheduleRoomSend();
}

// ---- Receiving

void CoreFunctionWidget::requestRoomHistory()
{
    m_historyReady = false;
    if (m_roomData && m_roomData->room)
        emit notifyGetMPHistoryData(syncPos(), m_roomData->room->id);
}

void CoreFunctionWidget::holdRoomMessage(QObject *message)
{
    if (!m_pendingRoomMessages.contains(message))
        m_pendingRoomMessages.append(message);
}

void CoreFunctionWidget::dropRoomMessage(QObject *message)
{
    m_pendingRoomMessages.removeAll(message);
    delete message;
}

void CoreFunctionWidget::drainRoomMessages(bool applyNow)
{
    while (!m_pendingRoomMessages.isEmpty()) {
        QObject *message = m_pendingRoomMessages.first();
        bool consumed = false;
        if (auto *paint = qobject_cast<PaintData *>(message))
            consumed = onPaintBroadcast(paint, applyNow);
        else if (auto *response = qobject_cast<SendPaintDataResponse *>(message))
            consumed = onPaintResponse(response);
        else
            dropRoomMessage(message), consumed = true;
        if (!consumed)
            break;
    }
}

bool CoreFunctionWidget::isRoomLive() const
{
    return m_historyReady && m_roomReady && m_draftFolder;
}

bool CoreFunctionWidget::onPaintResponse(SendPaintDataResponse *response)
{
    if (!response)
        return true;
    if (!isRoomLive()) {
        holdRoomMessage(response);
        return false;
    }
    const int next = syncPos() + 1;
    if (response->paintSeq > next) {
        holdRoomMessage(response);
        requestRoomHistory();
        return false;
    }
    if (response->paintSeq < next) {
        dropRoomMessage(response);
        return true;
    }

    setSyncPos(next);
    if (response->endId != 0) {
        DrawData &record = *m_draftFolder->autoDrawData();
        switch (response->type) {
        case PAINT_DATA_PAINT: {
            // Only the actions of the acknowledged request: an earlier batch lost with a connection stays to go again.
            acknowledgeOwnActions(response->startId, response->endId);
            record.set_transfernumber(response->endId);
            markPensSent(response->penIds);
            queueAutoSave();
            break;
        }
        case PAINT_DATA_USER:
            storeOwnUserInfo();
            markPensSent(response->penIds);
            queueAutoSave();
            break;
        default:
            if (markPensSent(response->penIds))
                queueAutoSave();
            break;
        }
    }
    dropRoomMessage(response);
    return true;
}

bool CoreFunctionWidget::onPaintBroadcast(PaintData *data, bool applyNow)
{
    if (!data)
        return true;
    if (!isRoomLive()) {
        holdRoomMessage(data);
        return false;
    }
    const int next = syncPos() + 1;
    if (data->paintSeq > next) {
        holdRoomMessage(data);
        requestRoomHistory();
        return false;
    }
    if (data->paintSeq < next) {
        dropRoomMessage(data);
        return true;
    }

    if (!data->paintContent.isEmpty()) {
        const QByteArray payload =
            m_chunkAssembly.addChunk(QByteArray::fromBase64(data->paintContent.toLatin1()), data->senderId);
        if (!payload.isEmpty())
            applyReceivedPayload(payload, data->senderId, applyNow, true);
    }
    setSyncPos(data->paintSeq);
    dropRoomMessage(data);
    return true;
}

bool CoreFunctionWidget::acknowledgeOwnActions(int first, int last)
{
    HistoryEntries &outbox = m_history->memberHistory(m_ownKey).outbox;
    const auto taken = std::remove_if(outbox.begin(), outbox.end(), [first, last](const HistoryEntryPtr &entry) {
        return entry->sendNumber >= first && entry->sendNumber <= last;
    });
    const bool any = taken != outbox.end();
    outbox.erase(taken, outbox.end());
    return any;
}

bool CoreFunctionWidget::hasUnsentActions() const
{
    const HistoryEntries &outbox = m_history->memberHistory(m_ownKey).outbox;
    return std::any_of(outbox.begin(), outbox.end(),
                       [this](const HistoryEntryPtr &entry) { return entry->sendNumber > m_lastSentNumber; });
}

bool CoreFunctionWidget::markPensSent(const QList<int> &penIds)
{
    bool marked = false;
    BrushData &brushes = *m_draftFolder->autoBrushData();
    for (const int penId : penIds) {
        const std::string id = std::to_string(penId);
        if (const Brush *brush = brushOfEntry(brushes, id)) {
            Brush sent = *brush;
            sent.set_mpsend(true);
            storeBrush(brushes, id, sent);
            marked = true;
        }
    }
    return marked;
}

void CoreFunctionWidget::storeOwnUserInfo()
{
    UserInfo own;
    own.set_key(m_ownKey);
    own.set_userid(m_ownUserId);
    own.set_nick(appSetting()->user.nick.toStdString());
    (*m_draftFolder->autoDrawData()->mutable_users())[m_ownUserId] = own;
}

ReplayManager *CoreFunctionWidget::roomReplay()
{
    if (!m_replay)
        createReplay(1.0f, float(canvasWidth()), float(canvasHeight()), false, true);
    return m_replay.get();
}

void CoreFunctionWidget::applyReceivedPayload(const QByteArray &payload, int senderId, bool applyNow, bool saveSnapshot)
{
    Any received;
    if (!received.ParseFromArray(payload.constData(), payload.size()))
        return;
    DrawData &record = *m_draftFolder->autoDrawData();
    BrushData &brushes = *m_draftFolder->autoBrushData();
    // The room server names the sender; what an envelope says of its member is never taken.
    const std::optional<int> senderKey = memberKeyOfUser(senderId);

    if (received.Is<MPSendMsg>()) {
        MPSendMsg batch;
        if (!received.UnpackTo(&batch))
            return;
        if (!senderKey) {
            qDebug() << "Dropping a room batch of user" << senderId << ", who has no floor in the room";
            return;
        }
        // An own batch that comes back (in the history after a broken connection) is the room's word that it took
        // those actions: they are on this canvas already and go no second time. An own batch that the outbox does
        // not know is from an earlier visit and is applied as anyone's.
        const qint64 last = qint64(batch.startnumber()) + batch.actions_size() - 1;
        if (m_ownUserId > 0 && senderId == m_ownUserId && batch.actions_size() > 0 && batch.startnumber() >= 0
            && last < std::numeric_limits<int>::max() && acknowledgeOwnActions(batch.startnumber(), int(last))) {
            record.set_transfernumber(std::max(record.transfernumber(), int(last)));
            QList<int> penIds;
            for (const BrushMsg &brush : batch.brushmsgs())
                penIds.append(brush.certificate());
            markPensSent(penIds);
            if (saveSnapshot)
                queueAutoSave();
            return;
        }
        const int queuedBefore = record.otherreplayactions_size();
        receiveRoomBatch(record, brushes, batch, senderKey, m_draftFolder->brushData());
        const bool work = record.otherreplayactions_size() > queuedBefore;
        const bool withBrushes = batch.brushmsgs_size() > 0;
        if (saveSnapshot && (work || withBrushes))
            queueAutoSave();
        if (applyNow && (work || withBrushes)) {
            ReplayManager *replay = roomReplay();
            // A recovery or catch-up that still plays takes the queue over when it ends.
            if (replay->isLiveRoom() && !replay->catchUp())
                replay->start();
        }
    } else if (received.Is<PaintMsg>()) {
        Any action = received;
        if (!senderKey || !attributeToSender(action, *senderKey))
            return;
        adoptSendersPens(action, *senderKey, brushes, m_draftFolder->brushData());
        *record.add_otherreplayactions() = std::move(action);
        if (saveSnapshot)
            queueAutoSave();
    } else if (received.Is<BrushMsg>()) {
        BrushMsg message;
        if (!received.UnpackTo(&message))
            return;
        storeReceivedBrush(brushes, m_draftFolder->brushData(), message, senderKey);
        if (saveSnapshot)
            queueAutoSave();
    } else if (received.Is<UserInfo>()) {
        UserInfo user;
        if (!received.UnpackTo(&user))
            return;
        // A member introduces itself only; its floor is the one the room gave it.
        if (senderId > 0)
            user.set_userid(senderId);
        if (senderKey)
            user.set_key(*senderKey);
        (*record.mutable_users())[user.userid()] = user;
        if (saveSnapshot)
            queueAutoSave();
    }
}

bool CoreFunctionWidget::applyHistoryRecord(HisPData *record)
{
    if (!record)
        return true;
    std::unique_ptr<HisPData> owned(record);
    if (!m_draftFolder)
        return true;
    // Not applied while a save runs, and the position stays before it, so that the next live message asks for the
    // history again.
    if (m_saving)
        return false;
    if (record->paintSeq > syncPos() && record->data) {
        const QByteArray payload = m_chunkAssembly.addChunk(*record->data, record->senderId);
        if (!payload.isEmpty())
            applyReceivedPayload(payload, record->senderId, false, false);
    }
    setSyncPos(record->paintSeq);
    return true;
}

bool CoreFunctionWidget::applyHistoryItem(HistoryPaintItem *item)
{
    if (!item || !m_draftFolder)
        return true;
    if (m_saving)
        return false;
    QByteArray payload;
    if (item->seq > syncPos() && !item->msg.isEmpty())
        payload = m_chunkAssembly.addChunk(QByteArray::fromBase64(item->msg.toLatin1()), item->userId);
    if (!payload.isEmpty())
        applyReceivedPayload(payload, item->userId, false, false);
    // The walk's end saves the record and the position together (onHistoryLoaded); a snapshot per item would copy the
    // whole growing record each time.
    setSyncPos(item->seq);
    return true;
}

void CoreFunctionWidget::onHistoryLoaded()
{
    drainRoomMessages(true);
    if (!m_draftFolder)
        return;
    ReplayManager *replay = roomReplay();
    if (!replay->isLiveRoom()) {
        // The draft's own recovery still plays; the history follows it once it has become the room's replay.
        replay->addCompletionCallback([this] { QTimer::singleShot(0, this, [this] { onHistoryLoaded(); }); });
        return;
    }
    const bool merge =
        std::exchange(m_firstHistoryLoad, false) && !m_draftFolder->autoDrawData()->otherreplayactions().empty();
    if (merge) {
        // A catch-up from the start plays the whole record, and the record's undo tail would be played and recorded
        // a second time: on a canvas that nothing was replayed on, the tail is what this canvas did itself (the
        // members' first layers), which is in effect and in its history already. Only the history merges then; the
        // next save takes the tail from the history again.
        if (replay->position() == 0)
            m_draftFolder->autoDrawData()->clear_redoundoactions();
        replay->mergeQueuedEntries();
    }
    replay->setCatchUp(merge);
    replay->addCompletionCallback([this, replay] {
        replay->setCatchUp(false);
        invalidateAllLayers();
        // The catch-up held back the navigator's repaints; it would keep the picture of the first strokes.
        refreshNavigator();
        m_historyReady = true;
        // Applied by the replay from the next event on, outside the step that ends here.
        drainRoomMessages(false);
        emit notifyReloadAllLayersThumb();
        if (!m_draftFolder->autoDrawData()->otherreplayactions().empty())
            QTimer::singleShot(0, replay, &ReplayManager::start);
        // What the room did not take goes (again) now.
        if (hasUnsentActions())
            scheduleRoomSend();
    });
    replay->addCompletionCallback([this] { queueAutoSave(); });
    QTimer::singleShot(1, Qt::PreciseTimer, replay, [replay] {
        replay->start();
        replay->setSpeed(kCatchUpSpeed);
    });
}
