#include "engine/canvas/RoomRecords.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

/// A JSON number that is a whole signed 32-bit value; anything else (missing, text, fraction, out of range) is 0.
int readInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number)
        return 0;
    if (number < double(std::numeric_limits<int>::min()) || number > double(std::numeric_limits<int>::max()))
        return 0;
    return int(number);
}

int readInt(const QJsonObject &json, const char *key)
{
    return readInt(json.value(QLatin1String(key)));
}

QString readText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

/// A nested user exists only when its key holds an object with members.
RoomUser *readUser(const QJsonObject &json, const char *key)
{
    const QJsonObject object = json.value(QLatin1String(key)).toObject();
    if (object.isEmpty())
        return nullptr;
    auto *user = new RoomUser;
    user->id = readInt(object, "id");
    user->nick = readText(object, "nick");
    user->avatar = readText(object, "avatar");
    user->sex = readInt(object, "sex");
    return user;
}

/// Empty objects in the array decode to no record and leave no place in the list.
QList<LayerControl *> readControls(const QJsonObject &json)
{
    QList<LayerControl *> controls;
    for (const QJsonValue element : json.value(QLatin1String("controls")).toArray()) {
        if (LayerControl *control = LayerControl::fromJson(element.toObject()))
            controls.append(control);
    }
    return controls;
}

} // namespace

RoomMember::~RoomMember()
{
    qDeleteAll(profiles);
}

RoomMember *RoomMember::fromJson(const QJsonObject &json)
{
    if (json.isEmpty())
        return nullptr;
    auto *member = new RoomMember;
    member->createTime = readText(json, "createTime");
    member->id = readInt(json, "id");
    member->layerId = readInt(json, "layerId");
    member->memberId = readInt(json, "memberId");
    member->nick = readText(json, "nick");
    member->roomId = readInt(json, "roomId");
    member->tcpStatus = readInt(json, "tcpStatus");
    member->avatar = readText(json, "avatar");
    member->fansCount = readInt(json, "fansCount");
    member->sex = readInt(json, "sex");
    for (const QJsonValue element : json.value(QLatin1String("profiles")).toArray()) {
        const QJsonObject object = element.toObject();
        auto *profile = new MemberProfile;
        profile->columnType = readInt(object, "columnType");
        profile->columnValue = readInt(object, "columnValue");
        member->profiles.append(profile);
    }
    return member;
}

LayerControl::~LayerControl()
{
    delete user;
    delete targetUser;
}

LayerControl *LayerControl::fromJson(const QJsonObject &json)
{
    if (json.isEmpty())
        return nullptr;
    auto *control = new LayerControl;
    control->id = readInt(json, "id");
    control->layerId = readInt(json, "layerId");
    control->roomId = readInt(json, "roomId");
    control->status = readInt(json, "status");
    control->targetUserId = readInt(json, "targetUserId");
    control->userId = readInt(json, "userId");
    control->user = readUser(json, "user");
    control->targetUser = readUser(json, "targetUser");
    return control;
}

RoomInitData::~RoomInitData()
{
    qDeleteAll(members);
    delete room;
    qDeleteAll(controls);
}

RoomInitData *RoomInitData::fromJson(const QJsonObject &json)
{
    if (json.isEmpty())
        return nullptr;
    auto *data = new RoomInitData;
    data->maxPaintCount = readInt(json, "maxPaintCount");
    if (json.contains(QLatin1String("room"))) {
        const QJsonObject object = json.value(QLatin1String("room")).toObject();
        auto *room = new RoomInfo;
        room->allowWatch = readInt(object, "allowWatch");
        room->createTime = readText(object, "createTime");
        room->currOwnerId = readInt(object, "currOwnerId");
        room->id = readInt(object, "id");
        room->name = readText(object, "name");
        room->joinedUserCount = readInt(object, "joinedUserCount");
        room->pwd = readText(object, "pwd");
        room->status = readInt(object, "status");
        room->type = readInt(object, "type");
        room->userId = readInt(object, "userId");
        room->userLimit = readInt(object, "userLimit");
        room->paintVersion = readInt(object, "paintVersion");
        room->lastSecond = readInt(object, "lastSecond");
        room->groupId = readText(object, "groupId");
        data->room = room;
    }
    // Empty member objects decode to no record and leave no place in the list.
    for (const QJsonValue element : json.value(QLatin1String("members")).toArray()) {
        if (RoomMember *member = RoomMember::fromJson(element.toObject()))
            data->members.append(member);
    }
    data->controls = readControls(json);
    return data;
}

ControlRet::~ControlRet()
{
    delete applyUser;
    delete answerUser;
}

ControlRet *ControlRet::fromJson(const QJsonObject &json)
{
    if (json.isEmpty())
        return nullptr;
    auto *ret = new ControlRet;
    ret->layerId = readInt(json, "layerId");
    ret->roomId = readInt(json, "roomId");
    ret->applyUser = readUser(json, "applyUser");
    ret->answerUser = readUser(json, "answerUser");
    return ret;
}

ReqControlNotice::~ReqControlNotice()
{
    delete user;
}

ReqControlNotice *ReqControlNotice::fromJson(const QJsonObject &json)
{
    if (json.isEmpty())
        return nullptr;
    auto *notice = new ReqControlNotice;
    notice->applyId = readInt(json, "applyId");
    notice->layerId = readInt(json, "layerId");
    notice->roomId = readInt(json, "roomId");
    notice->user = readUser(json, "user");
    return notice;
}

RoomControls::~RoomControls()
{
    delete user;
    qDeleteAll(controls);
}

RoomControls *RoomControls::fromJson(const QJsonObject &json)
{
    if (json.isEmpty())
        return nullptr;
    auto *record = new RoomControls;
    record->roomId = readInt(json, "roomId");
    record->user = readUser(json, "user");
    record->controls = readControls(json);
    return record;
}

RoomUserRef *RoomUserRef::fromJson(const QJsonObject &json)
{
    if (json.isEmpty())
        return nullptr;
    auto *ref = new RoomUserRef;
    ref->userId = readInt(json, "userId");
    ref->roomId = readInt(json, "roomId");
    return ref;
}

RoomExtend *RoomExtend::fromJson(const QJsonObject &json)
{
    if (json.isEmpty())
        return nullptr;
    auto *extend = new RoomExtend;
    extend->userId = readInt(json, "userId");
    extend->roomId = readInt(json, "roomId");
    extend->extendSecond = readInt(json, "extendSecond");
    return extend;
}

OwnerChange *OwnerChange::fromJson(const QJsonObject &json)
{
    if (json.isEmpty())
        return nullptr;
    auto *change = new OwnerChange;
    change->orgOwner = readInt(json, "orgOwner");
    change->changeTo = readInt(json, "changeTo");
    return change;
}

SendPaintDataResponse *SendPaintDataResponse::fromJson(const QJsonObject &json)
{
    if (json.isEmpty())
        return nullptr;
    auto *response = new SendPaintDataResponse;
    response->startId = readInt(json, "startId");
    response->endId = readInt(json, "endId");
    response->paintSeq = readInt(json, "paintSeq");
    response->roomId = readInt(json, "roomId");
    response->type = readInt(json, "type");
    for (const QJsonValue element : json.value(QLatin1String("penIds")).toArray())
        response->penIds.append(readInt(element));
    return response;
}

HistoryPaintData::~HistoryPaintData()
{
    qDeleteAll(items);
}

HistoryPaintData *HistoryPaintData::fromJson(const QJsonObject &json)
{
    if (json.isEmpty())
        return nullptr;
    auto *data = new HistoryPaintData;
    data->status = readInt(json, "status");
    data->msg = readText(json, "msg");
    for (const QJsonValue element : json.value(QLatin1String("data")).toArray()) {
        const QJsonObject object = element.toObject();
        auto *item = new HistoryPaintItem;
        item->msg = readText(object, "msg");
        item->type = readInt(object, "type");
        item->userId = readInt(object, "userId");
        item->seq = readInt(object, "seq");
        data->items.append(item);
    }
    return data;
}

HisPData::HisPData(QByteArray *data, int senderId, int paintSeq)
    : data(data)
    , senderId(senderId)
    , paintSeq(paintSeq)
{
}

HisPData::~HisPData()
{
    delete data;
}
