#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

// Room vocabulary: every name is compared exactly, case included.
extern const QString ACTION_PAINT_BROADCAST;
extern const QString ACTION_SYSTEM_INFO;
extern const QString ACTION_SYSTEM_RESTART;
extern const QString ACTION_INIT_DATA;
extern const QString ACTION_CHANGE_OWNER;
extern const QString ACTION_LAYER_CHANGE;
extern const QString ACTION_NEW_JOIN;
extern const QString ACTION_USER_OFFLINE;
extern const QString ACTION_ROOM_EXPIRE;
extern const QString ACTION_ROOM_ERROR;
extern const QString ACTION_SYSTEM_BUSY;
extern const QString ACTION_EXTEND_DATE;
extern const QString ACTION_SOCK_DUPLICATE;
extern const QString ACTION_MEMBER_EXPIRE;
extern const QString ACTION_PING;
extern const QString ACTION_KICK;
extern const QString ACTION_CONTROL_APPLY;
extern const QString ACTION_CONTROL_SUCCESS;
extern const QString ACTION_CONTROL_REFUSE;
extern const QString ACTION_CONTROL_RELEASE;
extern const QString ACTION_CONTROL_KEEP;

extern const QString MSG_TYPE_REQUEST;
extern const QString MSG_TYPE_BROADCAST;
extern const QString MSG_TYPE_RESPONSE;
extern const QString MSG_TYPE_NOTICE;

extern const QString DIRECTION_C2S;
extern const QString DIRECTION_S2C;

/// One message of the room socket: what it is, which way it travels, and the record it carries.
class WebSocketDataEntity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString msg MEMBER msg)
    Q_PROPERTY(int status MEMBER status)
    Q_PROPERTY(QString action MEMBER action)
    Q_PROPERTY(QString msgType MEMBER msgType)
    Q_PROPERTY(QString direction MEMBER direction)
    Q_PROPERTY(QString responseFor MEMBER responseFor)
    Q_PROPERTY(QJsonObject data MEMBER data)

public:
    explicit WebSocketDataEntity(QObject *parent = nullptr);

    /// A text from the server, such as an error or a notice.
    QString msg;
    /// The client sends 0 and reads no meaning into a received one.
    int status = 0;
    QString action;
    QString msgType;
    QString direction;
    QJsonObject data;
    /// Carried through; the client sends it empty.
    QString responseFor;
};

namespace TeamMessageCodec {

/// The longest envelope text a frame may announce. Real envelopes stay far below it (a paint chunk's is under 8 KB);
/// the bound keeps a damaged or hostile length from making the decoder allocate gigabytes.
constexpr int kMaxEnvelopeBytes = 16 * 1024 * 1024;

/// The frame of the envelope: its text's length as 4 bytes, least significant first, then one LZ4 block of the
/// compact JSON text. The caller owns the result.
QByteArray *encode(const WebSocketDataEntity &envelope);

/// The envelope of a received message. `message` points at its first byte and `blockSize` is its length less 4.
/// Null when the message is too short to hold a length, announces more than kMaxEnvelopeBytes, its block does not
/// decompress to exactly the announced length, or the text is not a JSON object. The caller owns the result.
WebSocketDataEntity *decode(const char *message, int blockSize);

} // namespace TeamMessageCodec
