/*
 * Turns frames from the room's socket into changes of the canvas's room data and into signals for
 * whoever shows the room. A frame is decoded into an envelope, the envelope's data goes to the
 * branch for its action, and answers about layer control take a path of their own. The canvas
 * holds the room data, so it is fetched from there for each message and a signal follows the
 * change. A slot may delete this object or the canvas, so code that goes on after a signal first
 * checks guarded pointers.
 */
#include "team/TeaPaintHelper.h"

#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/RoomRecords.h"
#include "services/Setting.h"
#include "team/PaintDataPacking.h"
#include "team/TeamMessageCodec.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>

#include <memory>

namespace {

/// Keeps the canvas's GL context current while one message is handled, as handlers may draw. When the canvas went
/// during the handling (the room was left from inside a modal box of a slot) there is nothing left to release.
class CanvasContextUse
{
public:
    explicit CanvasContextUse(CoreFunctionWidget *canvas)
        : m_canvas(canvas)
    {
        m_canvas->makeCurrentNested();
    }
    ~CanvasContextUse()
    {
        if (m_canvas)
            m_canvas->doneCurrentNested();
    }
    Q_DISABLE_COPY_MOVE(CanvasContextUse)

private:
    const QPointer<CoreFunctionWidget> m_canvas;
};

int userId()
{
    return appSetting()->user.id;
}

// A null user stays null; otherwise the caller owns the new object and has to delete it.
RoomUser *copyOf(const RoomUser *user)
{
    return user ? new RoomUser(*user) : nullptr;
}

/// The control takes copies of the answer's users, so that each record keeps owning its own.
void fillControl(LayerControl *control, const ControlRet &answer)
{
    control->layerId = answer.layerId;
    control->roomId = answer.roomId;
    // The old users are freed before their pointers are overwritten, which lets one function both
    // fill a new control and refill a kept one. Both pointers must therefore be null or owned by
    // this control.
    delete control->user;
    delete control->targetUser;
    control->user = copyOf(answer.applyUser);
    // A missing user gives id 0 beside the null pointer, so no id is left over from an earlier
    // answer.
    control->userId = answer.applyUser ? answer.applyUser->id : 0;
    control->targetUser = copyOf(answer.answerUser);
    control->targetUserId = answer.answerUser ? answer.answerUser->id : 0;
}

} // namespace

TeaPaintHelper::TeaPaintHelper(CoreFunctionWidget *canvas, QObject *parent)
    : QObject(parent)
    , canvas(canvas)
{
}

// The cast checks the type at run time, so a link of another class also gives null.
TeaPaintHelper *TeaPaintHelper::of(EngineWork *work)
{
    return work ? qobject_cast<TeaPaintHelper *>(work->teaPaint()) : nullptr;
}

void TeaPaintHelper::install(std::function<bool(const QByteArray &frame)> sendFrame)
{
    CoreFunctionWidget::setRoomLinkFactory([](CoreFunctionWidget *canvas) { return new TeaPaintHelper(canvas); });
    RoomOutbox outbox;
    outbox.userInfoFrames = buildUserInfoFrames;
    outbox.brushFrames = buildBrushFrames;
    outbox.paintFrames = buildPaintFrames;
    outbox.sendFrame = std::move(sendFrame);
    CoreFunctionWidget::setRoomOutbox(std::move(outbox));
}

void TeaPaintHelper::onSocketMessage(const QByteArray &message)
{
    // The block size is the message's length less four bytes, while the pointer still starts at
    // the first byte: a 20-byte message is passed on whole with a block size of 16.
    handleFrame(message.constData(), message.size() - 4);
}

void TeaPaintHelper::handleFrame(const char *frame, int blockSize)
{
    // A frame that decodes to null is dropped without a signal.
    if (WebSocketDataEntity *envelope = TeamMessageCodec::decode(frame, blockSize))
        dispatchMessage(envelope);
}

void TeaPaintHelper::dispatchMessage(WebSocketDataEntity *envelope)
{
    // Ownership is taken before the first check, so the early returns free the envelope too.
    const std::unique_ptr<WebSocketDataEntity> owned(envelope);
    if (!canvas || !envelope)
        return;
    // Handling may end with this object deleted. The guard and the envelope's strings are locals,
    // so they can still be used then, but members and signals cannot.
    const QPointer<TeaPaintHelper> alive(this);
    const CanvasContextUse use(canvas);

    const QString action = envelope->action;
    const QString msgType = envelope->msgType;
    const QString msg = envelope->msg;
    const QJsonObject data = envelope->data;

    // An envelope without data skips the action branches but can still carry a server text or the
    // notice of a duplicate login below.
    if (!data.isEmpty()) {
        handleAction(action, msgType, data);
        if (!alive)
            return;
    }

    if (action == ACTION_SOCK_DUPLICATE)
        emit youAreKickedOff();
    else if ((action == ACTION_ROOM_ERROR || action == ACTION_SYSTEM_BUSY || action == ACTION_SYSTEM_RESTART)
             && !msg.isEmpty())
        emit recieveMsgFromServer(msg);
}

void TeaPaintHelper::handleAction(const QString &action, const QString &msgType, const QJsonObject &data)
{
    if (action == ACTION_PAINT_BROADCAST) {
        if (msgType == MSG_TYPE_BROADCAST) {
            auto *paint = new PaintData;
            paint->paintSeq = data.value(QLatin1String("paintSeq")).toInt();
            paint->senderId = data.value(QLatin1String("senderId")).toInt();
            paint->paintContent = data.value(QLatin1String("paintContent")).toString();
            canvas->onPaintBroadcast(paint, true);
        } else if (msgType == MSG_TYPE_RESPONSE) {
            canvas->onPaintResponse(SendPaintDataResponse::fromJson(data));
        }
    } else if (action == ACTION_INIT_DATA) {
        std::unique_ptr<RoomInitData> record(RoomInitData::fromJson(data));
        // The record is checked before the canvas sees it, so a reply without members or with room
        // id 0 leaves the present room data as it was.
        if (!record || record->members.isEmpty() || !record->room || record->room->id <= 0) {
            qDebug("DataWrong:ACTION_INIT_DATA");
            return;
        }
        // Whether the canvas already has room data decides between starting the room and renewing
        // it. Either way the record is released to the canvas and must not be used here
        // afterwards.
        if (!canvas->roomData())
            canvas->onRoomInit(record.release());
        else
            canvas->onRoomDataRenewed(record.release());
        // The tick first: the member places count the room's remaining seconds from the latest tick, and a renewed
        // room's seconds must not be shortened by the age of the tick before it.
        const QPointer<TeaPaintHelper> alive(this);
        emit setRoomLeftTimerTicker(QDateTime::currentMSecsSinceEpoch());
        if (alive && canvas)
            emit updateRoomInfo(canvas->roomData());
    } else if (action == ACTION_NEW_JOIN) {
        canvas->onMemberOnline(RoomMember::fromJson(data));
        emit updateRoomInfo(canvas->roomData());
    } else if (action == ACTION_USER_OFFLINE) {
        canvas->markMemberOffline(data.value(QLatin1String("userId")).toInt());
        emit updateRoomInfo(canvas->roomData());
    } else if (action == ACTION_KICK) {
        const std::unique_ptr<RoomMember> member(RoomMember::fromJson(data));
        // When the kicked member is this user, the seat and the room data stay untouched and only
        // the signal goes out.
        if (member->memberId == userId()) {
            emit youAreKicked();
        } else {
            canvas->vacateMemberSeat(member->memberId);
            emit updateRoomInfo(canvas->roomData());
        }
    } else if (action == ACTION_MEMBER_EXPIRE) {
        const std::unique_ptr<RoomUserRef> ref(RoomUserRef::fromJson(data));
        // The expiry of this user's own membership is passed over here; only other members' seats
        // are vacated.
        if (ref->userId != userId()) {
            canvas->vacateMemberSeat(ref->userId);
            emit updateRoomInfo(canvas->roomData());
        }
    } else if (action == ACTION_EXTEND_DATE) {
        const std::unique_ptr<RoomExtend> extend(RoomExtend::fromJson(data));
        RoomInitData *room = canvas->roomData();
        if (!room || !room->room)
            return;
        // The extension is added to the stored seconds, not put in their place: 600 stored and
        // 3600 granted make 4200.
        room->room->lastSecond += extend->extendSecond;
        // Without the update a member's panel would still end the room at the old time and ask everyone to leave a
        // room the owner has just extended.
        emit updateRoomInfo(room);
    } else if (action == ACTION_CHANGE_OWNER) {
        const std::unique_ptr<OwnerChange> change(OwnerChange::fromJson(data));
        if (RoomInitData *room = canvas->roomData(); room && room->room)
            room->room->currOwnerId = change->changeTo;
        emit updateRoomInfo(canvas->roomData());
    } else if (action == ACTION_CONTROL_APPLY) {
        const std::unique_ptr<ReqControlNotice> notice(ReqControlNotice::fromJson(data));
        // The notice is freed at the end of this branch, so a receiver must copy what it wants to
        // keep.
        if (notice->user && !notice->user->nick.isEmpty())
            emit showRequestControlApplyDialog(notice.get());
    } else if (action == ACTION_CONTROL_SUCCESS || action == ACTION_CONTROL_KEEP || action == ACTION_CONTROL_REFUSE) {
        handleControlAnswer(action, data);
    } else if (action == ACTION_CONTROL_RELEASE) {
        const std::unique_ptr<RoomControls> released(RoomControls::fromJson(data));
        RoomInitData *room = canvas->roomData();
        if (!room)
            return;
        // The message's list replaces the whole old one. The exchange empties the message's own
        // list, so the controls have a single holder once the message is freed.
        qDeleteAll(room->controls);
        room->controls = std::exchange(released->controls, {});
        notifyControls();
    }
    // "room.expire", "system.info", "room.layerChange", "system.ping" and anything unknown change nothing.
}

// A refusal is only shown. A success is shown first and then appended as a new control, while a
// keep refills the control already listed for that layer.
void TeaPaintHelper::handleControlAnswer(const QString &action, const QJsonObject &data)
{
    const std::unique_ptr<ControlRet> answer(ControlRet::fromJson(data));
    // An answer names the member who applied; without one it cannot be told whom it concerns.
    if (!answer->applyUser) {
        qDebug().noquote() << "DataWrong:" + action;
        return;
    }
    const bool imController = answer->applyUser->id == userId();
    const QPointer<TeaPaintHelper> alive(this);

    if (action == ACTION_CONTROL_REFUSE) {
        emit showApplyControlRet(answer.get(), false, imController);
        return;
    }
    if (action == ACTION_CONTROL_SUCCESS) {
        emit showApplyControlRet(answer.get(), true, imController);
        if (!alive || !canvas)
            return;
    }
    // Controls live in the room data, which a room message before the first room data does not have.
    RoomInitData *room = canvas->roomData();
    if (!room)
        return;
    if (action == ACTION_CONTROL_SUCCESS) {
        auto *control = new LayerControl;
        fillControl(control, *answer);
        room->controls.append(control);
    } else {
        // Only the first control of the layer is refilled. When none matches, the list stays as it
        // is, yet the listeners are still notified.
        for (LayerControl *control : qAsConst(room->controls)) {
            if (control->layerId == answer->layerId) {
                fillControl(control, *answer);
                break;
            }
        }
    }
    notifyControls();
}

// The canvas must still exist on entry, as it is read for the first signal; it is checked again
// before the second.
void TeaPaintHelper::notifyControls()
{
    const QPointer<TeaPaintHelper> alive(this);
    emit controlsChanged(canvas->roomData(), canvas->memberLayers());
    if (alive && canvas)
        emit checkShowControlView(canvas->roomData());
}
