#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

// The records the room server's messages and the room history reply are decoded into. Every fromJson gives null
// for an empty object and otherwise a new record owned by the caller, with defaults for what is missing or of
// another JSON type. A record owns the records and lists it holds and releases them with itself; a holder that
// keeps a nested record longer takes it out of its field (and sets the field to null or clears the list) first.

/// A user as the control records name one.
struct RoomUser
{
    int id = 0;
    QString nick;
    QString avatar;
    int sex = 0;
};

/// One profile column of a member.
struct MemberProfile
{
    int columnType = 0;
    int columnValue = 0;
};

/// One room.
struct RoomInfo
{
    int allowWatch = 0;
    QString createTime;
    int currOwnerId = 0;
    /// A room is valid only with an id above 0.
    int id = 0;
    QString name;
    int joinedUserCount = 0;
    QString pwd;
    int status = 0;
    int type = 0;
    int userId = 0;
    /// Number of seats (floors).
    int userLimit = 0;
    /// Rooms of version 2 or lower send brushes as payloads of their own.
    int paintVersion = 0;
    /// Seconds the room has left.
    int lastSecond = 0;
    QString groupId;
};

/// One seat of the room and the member on it.
struct RoomMember
{
    RoomMember() = default;
    RoomMember(const RoomMember &) = delete;
    RoomMember &operator=(const RoomMember &) = delete;
    ~RoomMember();

    static RoomMember *fromJson(const QJsonObject &json);

    QString createTime;
    int id = 0;
    /// The seat's floor: the key of the floor's layers on the canvas.
    int layerId = 0;
    /// User id of the member on the seat; below 1 the seat is empty.
    int memberId = 0;
    QString nick;
    int roomId = 0;
    /// Connection state; 2 when the member went offline or left.
    int tcpStatus = 0;
    QString avatar;
    int fansCount = 0;
    int sex = 0;
    QList<MemberProfile *> profiles;
};

/// One control of a floor by another member.
struct LayerControl
{
    LayerControl() = default;
    LayerControl(const LayerControl &) = delete;
    LayerControl &operator=(const LayerControl &) = delete;
    ~LayerControl();

    static LayerControl *fromJson(const QJsonObject &json);

    /// 0 when the client made the record itself.
    int id = 0;
    int layerId = 0;
    int roomId = 0;
    int status = 0;
    /// The floor's member, who granted control.
    int targetUserId = 0;
    /// The member who holds the control.
    int userId = 0;
    RoomUser *user = nullptr;
    RoomUser *targetUser = nullptr;
};

/// The whole state of a room.
struct RoomInitData
{
    RoomInitData() = default;
    RoomInitData(const RoomInitData &) = delete;
    RoomInitData &operator=(const RoomInitData &) = delete;
    ~RoomInitData();

    static RoomInitData *fromJson(const QJsonObject &json);

    QList<RoomMember *> members;
    /// Present whenever the reply names a room, even an empty one.
    RoomInfo *room = nullptr;
    int maxPaintCount = 0;
    QList<LayerControl *> controls;
};

/// The answer to a control request.
struct ControlRet
{
    ControlRet() = default;
    ControlRet(const ControlRet &) = delete;
    ControlRet &operator=(const ControlRet &) = delete;
    ~ControlRet();

    static ControlRet *fromJson(const QJsonObject &json);

    int layerId = 0;
    int roomId = 0;
    RoomUser *applyUser = nullptr;
    RoomUser *answerUser = nullptr;
};

/// Another member asks to control the user's floor.
struct ReqControlNotice
{
    ReqControlNotice() = default;
    ReqControlNotice(const ReqControlNotice &) = delete;
    ReqControlNotice &operator=(const ReqControlNotice &) = delete;
    ~ReqControlNotice();

    static ReqControlNotice *fromJson(const QJsonObject &json);

    /// Needed to answer the request.
    int applyId = 0;
    int layerId = 0;
    RoomUser *user = nullptr;
    int roomId = 0;
};

/// The room's controls after one was released.
struct RoomControls
{
    RoomControls() = default;
    RoomControls(const RoomControls &) = delete;
    RoomControls &operator=(const RoomControls &) = delete;
    ~RoomControls();

    static RoomControls *fromJson(const QJsonObject &json);

    int roomId = 0;
    /// Who released.
    RoomUser *user = nullptr;
    QList<LayerControl *> controls;
};

/// A member named by user id.
struct RoomUserRef
{
    static RoomUserRef *fromJson(const QJsonObject &json);

    int userId = 0;
    int roomId = 0;
};

/// More time for the room.
struct RoomExtend
{
    static RoomExtend *fromJson(const QJsonObject &json);

    int userId = 0;
    int roomId = 0;
    /// Seconds added to the room's time.
    int extendSecond = 0;
};

/// The room got another owner.
struct OwnerChange
{
    static OwnerChange *fromJson(const QJsonObject &json);

    int orgOwner = 0;
    int changeTo = 0;
};

/// The server's acknowledgement of one own paint request.
class SendPaintDataResponse : public QObject
{
    Q_OBJECT

public:
    static SendPaintDataResponse *fromJson(const QJsonObject &json);

    int startId = 0;
    int endId = 0;
    /// The room-wide sequence number the server gave the request.
    int paintSeq = 0;
    int roomId = 0;
    /// The request's PaintDataType.
    int type = 0;
    /// Pen ids whose brushes the request carried.
    QList<int> penIds;
};

/// Another member's paint chunk.
class PaintData : public QObject
{
    Q_OBJECT

public:
    /// Base64 text of one chunk, mark byte first.
    QString paintContent;
    int paintSeq = 0;
    int senderId = 0;
};

/// One entry of the room history.
class HistoryPaintItem : public QObject
{
    Q_OBJECT

public:
    /// For type 2 the Base64 text of one chunk, otherwise the address of a paint file.
    QString msg;
    int type = 0;
    /// The sender.
    int userId = 0;
    int seq = 0;
};

/// One reply of the room history request.
struct HistoryPaintData
{
    HistoryPaintData() = default;
    HistoryPaintData(const HistoryPaintData &) = delete;
    HistoryPaintData &operator=(const HistoryPaintData &) = delete;
    ~HistoryPaintData();

    static HistoryPaintData *fromJson(const QJsonObject &json);

    int status = 0;
    QString msg;
    QList<HistoryPaintItem *> items;
};

/// One record of a history paint file.
class HisPData : public QObject
{
    Q_OBJECT

public:
    /// Takes the chunk bytes; they go with the record unless its holder takes them out of `data` first.
    HisPData(QByteArray *data, int senderId, int paintSeq);
    ~HisPData() override;

    /// The raw chunk bytes, mark byte first.
    QByteArray *data = nullptr;
    int senderId = 0;
    int paintSeq = 0;
};
