/*
 * Drives the message handler of a shared drawing room through works created by the engine, and
 * checks what it signals, what it changes in the canvas's room data and how far the canvas's
 * history position moves. Most messages are encoded as server frames before the handler gets them;
 * a recorder connected to its signals turns them into short strings, and the room data is
 * flattened into one line, so that tests compare text. History is checked at three levels: the
 * walk over the entries, the unpacking of downloaded archives and the reading of binary records.
 * The engine is started once, before a room can be made, while the data folder, the user id and
 * the list of sent frames are renewed ahead of each test row.
 */
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/RoomRecords.h"
#include "engine/render/Layer.h"
#include "services/Setting.h"
#include "team/TeaPaintHelper.h"
#include "team/TeamMessageCodec.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestMain.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>

#include <memory>
#include <optional>

namespace {

// These ids appear as plain numbers in RoomText and in the JSON of the rows, so a change here has
// to be carried there too: 7 is the user, who also owns the room at first, and 8 sits on floor 2.
constexpr int Me = 7;
constexpr int Other = 8;
constexpr int RoomId = 42;

// Aborts the run on malformed text or on a top level that is not an object. Otherwise a typo in a
// row would arrive as an empty object, and rows that expect no effect would pass for the wrong
// reason.
QJsonObject parse(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad test JSON: %s", text.constData());
    return document.object();
}

/// Two seats, the user's on floor 1 and another member's on floor 2, and one control: the user holds floor 2.
const char RoomText[] = R"({"room": {"id": 42, "currOwnerId": 7, "lastSecond": 3600, "userLimit": 2},
    "members": [{"layerId": 1, "memberId": 7, "nick": "me", "tcpStatus": 1},
                {"layerId": 2, "memberId": 8, "nick": "other", "tcpStatus": 1}],
    "controls": [{"layerId": 2, "userId": 7, "targetUserId": 8, "user": {"id": 7, "nick": "me"},
                  "targetUser": {"id": 8, "nick": "other"}}]})";

// Builds the bytes of a message from the server to the client, so that a test goes through the
// codec and the handler's decoding and not straight to an action.
QByteArray frameOf(const QString &action, const QString &msgType, const QString &msg, const QJsonObject &data)
{
    WebSocketDataEntity envelope;
    envelope.action = action;
    envelope.msgType = msgType;
    envelope.msg = msg;
    envelope.direction = DIRECTION_S2C;
    envelope.data = data;
    // The caller owns the array that encode() returns; the unique_ptr frees it once the return
    // value has been copied from it.
    const std::unique_ptr<QByteArray> frame(TeamMessageCodec::encode(envelope));
    return *frame;
}

// A missing record prints as a dash, so it differs from a record whose id is 0.
QString describeUser(const RoomUser *user)
{
    return user ? QString::number(user->id) : QStringLiteral("-");
}

/// The room data in one line: owner, seconds left, each seat as floor:member:state, each control as
/// floor:holder(user record)>target(user record).
QString describeRoom(const RoomInitData *data)
{
    // No room data at all reads "none", while data without its room part still lists seats and
    // controls, with -1 for the owner and the seconds.
    if (!data)
        return QStringLiteral("none");
    QStringList seats;
    for (const RoomMember *member : data->members)
        seats << QStringLiteral("%1:%2:%3").arg(member->layerId).arg(member->memberId).arg(member->tcpStatus);
    QStringList controls;
    for (const LayerControl *control : data->controls) {
        // The ids kept in the control and the ids inside its user records are printed apart,
        // because a message can bring one without the other: 2:7(7)>8(8) has both, 1:8(-)>7(-) has
        // the ids alone.
        controls << QStringLiteral("%1:%2(%3)>%4(%5)")
                        .arg(control->layerId)
                        .arg(control->userId)
                        .arg(describeUser(control->user))
                        .arg(control->targetUserId)
                        .arg(describeUser(control->targetUser));
    }
    // RoomText comes out as owner=7 left=3600 seats=1:7:1,2:8:1 controls=2:7(7)>8(8). Seats and
    // controls keep the order of their lists, so a reordering also counts as a difference.
    return QStringLiteral("owner=%1 left=%2 seats=%3 controls=%4")
        .arg(data->room ? data->room->currOwnerId : -1)
        .arg(data->room ? data->room->lastSecond : -1)
        .arg(seats.join(','), controls.join(','));
}

/// Writes down every signal of a handler, in order, with what it carried.
class SignalLog : public QObject
{
public:
    // Recording starts with construction: a test that does not care about the first room data
    // builds the log after receiving it. The log is the context object of the connections, so they
    // end with it, and the canvas must live as long as they can fire.
    SignalLog(TeaPaintHelper *helper, CoreFunctionWidget *canvas)
    {
        connect(helper, &TeaPaintHelper::updateRoomInfo, this, [this, canvas](RoomInitData *data) {
            // The places read the canvas's own room data, never a copy.
            entries << (data == canvas->roomData() ? QStringLiteral("update") : QStringLiteral("update(foreign)"));
        });
        connect(helper, &TeaPaintHelper::setRoomLeftTimerTicker, this, [this](qlonglong ms) {
            ticks << ms;
            entries << QStringLiteral("tick");
        });
        connect(helper, &TeaPaintHelper::youAreKicked, this, [this] { entries << QStringLiteral("kicked"); });
        connect(helper, &TeaPaintHelper::youAreKickedOff, this, [this] { entries << QStringLiteral("kickedOff"); });
        // Relies on the notice carrying a user; the rows for a request without user or with an
        // empty nick expect no signal at all.
        connect(helper, &TeaPaintHelper::showRequestControlApplyDialog, this,
                [this](ReqControlNotice *notice) { entries << "apply:" + notice->user->nick; });
        // Both flags print as 1 or 0: answer:2:0:1 is floor 2, refused, and the applicant is the
        // user.
        connect(helper, &TeaPaintHelper::showApplyControlRet, this, [this](ControlRet *answer, bool agree, bool mine) {
            entries << QStringLiteral("answer:%1:%2:%3").arg(answer->layerId).arg(agree).arg(mine);
        });
        connect(helper, &TeaPaintHelper::recieveMsgFromServer, this,
                [this](const QString &msg) { entries << "msg:" + msg; });
        // The room data is compared by address, the layers by the content of the map.
        connect(helper, &TeaPaintHelper::controlsChanged, this,
                [this, canvas](RoomInitData *data, const QMap<int, Layer *> &layers) {
                    entries << (data == canvas->roomData() && layers == canvas->memberLayers()
                                    ? QStringLiteral("controls")
                                    : QStringLiteral("controls(foreign)"));
                });
        connect(helper, &TeaPaintHelper::checkShowControlView, this, [this](RoomInitData *data) {
            entries << (data ? QStringLiteral("check") : QStringLiteral("check(-)"));
        });
        // The index is the entry at which the walk goes on, one past the file: a file at index 1
        // is logged with @2.
        connect(helper, &TeaPaintHelper::notifyDownloadPaintFile, this,
                [this](const QString &url, HistoryPaintData *, int index) {
                    entries << QStringLiteral("download:%1@%2").arg(url).arg(index);
                });
        connect(helper, &TeaPaintHelper::notifySyncPaintDataFailed, this,
                [this] { entries << QStringLiteral("syncFailed"); });
    }

    QStringList entries;
    // Kept apart from the entries because the values are clock times, which a fixed list of
    // strings cannot hold; they are checked against a range.
    QList<qlonglong> ticks;
};

/// A room's work on the screen with its handler.
struct RoomWork
{
    // Needs the engine that initTestCase() starts. The member shown has to stay declared ahead of
    // helper, since members are initialised in declaration order and the helper is looked up from
    // the shown work.
    RoomWork()
        : shown(appEngineRuntime()->createTeamWork(RoomId))
        , helper(TeaPaintHelper::of(shown.work()))
    {
        // Stops the run here, because the tests use the pointer without asking.
        if (!helper)
            qFatal("the room canvas has no message handler");
    }

    CoreFunctionWidget *canvas() const { return shown.canvas(); }
    void receive(const QString &action, const QJsonObject &data, const QString &msgType = MSG_TYPE_NOTICE,
                 const QString &msg = QString())
    {
        // Has to remain the last step of this method: a slot called by the handler may destroy the
        // RoomWork meanwhile, as aSlotThatLeavesTheRoomEndsTheHandling() does.
        helper->onSocketMessage(frameOf(action, msgType, msg, data));
    }

    ShownWork shown;
    // Not owned here: the handler goes when the work goes.
    TeaPaintHelper *helper;
};

// Little-endian whatever the machine's own order: u32(5) is 05 00 00 00.
QByteArray u32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

/// One record of a history paint file as the room server writes it: sequence, sender, length, chunk.
QByteArray record(quint32 seq, quint32 sender, const QByteArray &chunk)
{
    // The header takes 12 bytes, so a chunk of 2 bytes makes a record of 14. The rows that cut a
    // record short or fill an archive to the last byte count on these sizes.
    return u32(seq) + u32(sender) + u32(quint32(chunk.size())) + chunk;
}

// The chunk is printed in hex behind sequence and sender: 5/8/04aabb is sequence 5 from member 8
// with three bytes, and 5/8/ is the same with an empty chunk.
QString describeRecords(const QList<TeaPaintHelper::FileRecord> &records)
{
    QStringList lines;
    for (const TeaPaintHelper::FileRecord &r : records)
        lines << QStringLiteral("%1/%2/%3").arg(r.paintSeq).arg(r.senderId).arg(QString::fromLatin1(r.chunk.toHex()));
    return lines.join(' ');
}

/// A ZIP archive of the named files, in the order given.
void writeArchive(const QString &path, const QList<QPair<QString, QByteArray>> &files)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot create %s", qPrintable(path));
    for (const auto &file : files) {
        // QuaZip has one entry of an archive open at a time, hence the close before the next turn
        // of the loop.
        QuaZipFile entry(&zip);
        // Comparing the written size catches a short write too, which would otherwise leave a test
        // working on damaged input.
        if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(file.first))
            || entry.write(file.second) != file.second.size())
            qFatal("cannot write %s", qPrintable(file.first));
        entry.close();
    }
    // Closing writes the central directory, without which the file could not be opened as an
    // archive.
    zip.close();
}

// Type 2 makes an inline entry, the other types an entry kept in a file: {2, 0} yields an inline
// chunk with sequence 1 and then the address file2 with sequence 2. The caller takes over the
// returned object.
HistoryPaintData *historyOf(const QList<int> &types)
{
    auto *data = new HistoryPaintData;
    int seq = 0;
    for (int type : types) {
        auto *item = new HistoryPaintItem;
        item->type = type;
        // Counting from 1 makes the sequence number the index plus one, so a canvas position of 0
        // can mean that no entry was taken in.
        item->seq = ++seq;
        item->userId = Other;
        // An inline chunk marked single, or the address of a file.
        item->msg = type == 2 ? QStringLiteral("BAE=") : QStringLiteral("file%1").arg(seq);
        data->items.append(item);
    }
    return data;
}

/// The temporary folder of the process, pointed at a fresh one for as long as it lives.
class TemporaryFolderSwap
{
public:
    // m_root is declared first and is therefore created in the old temporary folder, before the
    // variable changes. QDir::tempPath() reads TMPDIR on Unix, so temporary files made from here
    // on land below m_root.
    TemporaryFolderSwap()
        : m_old(qgetenv("TMPDIR"))
    {
        QDir(m_root.path()).mkdir("tmp");
        qputenv("TMPDIR", QFile::encodeName(tmp()));
    }
    // Runs before m_root is destroyed and its folder removed, so the variable does not go on
    // naming a folder that is gone.
    ~TemporaryFolderSwap() { qputenv("TMPDIR", m_old); }

    /// Above the temporary folder: where an escaping entry would land.
    QString root() const { return m_root.path(); }
    // A child of the root and not the root itself, which leaves a watched level above it.
    QString tmp() const { return QDir(m_root.path()).filePath("tmp"); }
    // Takes in hidden files and sub-folders, so a result of "tmp" alone means that nothing was
    // left behind in the temporary folder or beside it.
    QStringList everything() const
    {
        QStringList found;
        QDirIterator it(m_root.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(m_root.path()).relativeFilePath(it.next());
        // QDirIterator promises no order; sorting makes the list comparable.
        found.sort();
        return found;
    }

private:
    QTemporaryDir m_root;
    QByteArray m_old;
};

} // namespace

// Qt Test runs the private slots as tests and takes their rows from the slot of the same name with
// _data. initTestCase() runs once; init() runs ahead of each test and, where there are rows, of
// each row.
class TestTeaPaintHelper : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;
    // Frames the handler gives to the sender installed in initTestCase(); tests check that it
    // stays empty.
    QList<QByteArray> m_sent;

private slots:
    void initTestCase()
    {
        startEngine(1);
        // The sender takes the place of a connection: it keeps the frame and reports success.
        TeaPaintHelper::install([this](const QByteArray &frame) {
            m_sent << frame;
            return true;
        });
    }

    void init()
    {
        useFreshDataFolder(m_folder);
        // Makes 7 the current user, by which the rows tell the user's own kick, expiry or control
        // answer from another member's.
        appSetting()->user.id = Me;
        m_sent.clear();
    }

    void theFirstRoomDataSetsTheRoomUpAndALaterOneRenewsIt()
    {
        RoomWork room;
        SignalLog log(room.helper, room.canvas());
        // Read before the first message, as its counterpart is read after the second, so the ticks
        // can be bounded without knowing their exact moment.
        const qlonglong before = QDateTime::currentMSecsSinceEpoch();
        room.receive(ACTION_INIT_DATA, parse(RoomText));
        RoomInitData *first = room.canvas()->roomData();
        QVERIFY(first);
        QCOMPARE(first->room->id, RoomId);
        // The tick comes first, so the places count the seconds left from this room data.
        QCOMPARE(log.entries, QStringList({"tick", "update"}));

        QJsonObject renewed = parse(RoomText);
        // toObject() returns a copy, so the changed part has to be put back into renewed to reach
        // the message.
        QJsonObject roomPart = renewed.value("room").toObject();
        roomPart.insert("lastSecond", 1800);
        renewed.insert("room", roomPart);
        room.receive(ACTION_INIT_DATA, renewed);
        const qlonglong after = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(log.entries, QStringList({"tick", "update", "tick", "update"}));
        // The second message replaces the seconds and does not add to them: 3600 becomes 1800.
        QCOMPARE(room.canvas()->roomData()->room->lastSecond, 1800);
        for (qlonglong tick : qAsConst(log.ticks))
            QVERIFY(tick >= before && tick <= after);
        // The room is answered, never written to.
        QVERIFY(m_sent.isEmpty());
    }

    void roomDataWithoutMembersOrRoomIsRefused_data()
    {
        // Each row lacks one thing that room data needs: a member, the room part, or a room id
        // other than 0.
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("no members, complete room") << QByteArray(R"({"room": {"id": 42}, "members": []})");
        QTest::newRow("no room") << QByteArray(R"({"members": [{"layerId": 1, "memberId": 7}]})");
        QTest::newRow("room id 0") << QByteArray(R"({"room": {"id": 0}, "members": [{"layerId": 1, "memberId": 7}]})");
    }

    void roomDataWithoutMembersOrRoomIsRefused()
    {
        QFETCH(QByteArray, text);
        RoomWork room;
        // A complete room comes first and the log after it, so the test can show that a refused
        // message neither signals nor overwrites what is there.
        room.receive(ACTION_INIT_DATA, parse(RoomText));
        const QString before = describeRoom(room.canvas()->roomData());
        SignalLog log(room.helper, room.canvas());
        // Qt Test fails a test when an announced message does not come, so this line also checks
        // that the refusal is logged.
        QTest::ignoreMessage(QtDebugMsg, "DataWrong:ACTION_INIT_DATA");
        room.receive(ACTION_INIT_DATA, parse(text));
        QVERIFY(log.entries.isEmpty());
        QCOMPARE(describeRoom(room.canvas()->roomData()), before);
    }

    void eachMessageHasItsEffect_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("msgType");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("expected");
        // The room data after the message; empty for "as before".
        QTest::addColumn<QString>("room");

        // The description of RoomText. Rows that leave the room alone give it as their expected
        // room, so a change to RoomText must be followed here and in the first comparison of
        // eachMessageHasItsEffect().
        const QString before = "owner=7 left=3600 seats=1:7:1,2:8:1 controls=2:7(7)>8(8)";
        const QString notice = MSG_TYPE_NOTICE;
        const QByteArray empty = "{}";

        // The newcomer replaces member 8 on floor 2 in place, while the control there still names
        // 8 as its target: joining leaves the controls alone.
        QTest::newRow("a member comes online on a taken floor")
            << ACTION_NEW_JOIN << notice << QString()
            << QByteArray(R"({"layerId": 2, "memberId": 9, "nick": "new", "tcpStatus": 1})") << QStringList{"update"}
            << "owner=7 left=3600 seats=1:7:1,2:9:1 controls=2:7(7)>8(8)";
        // The state goes from 1 to 2 and the member keeps the seat. In the next two rows the seat
        // itself is emptied, which shows as member 0.
        QTest::newRow("a member goes offline")
            << ACTION_USER_OFFLINE << notice << QString() << QByteArray(R"({"userId": 8, "roomId": 42})")
            << QStringList{"update"} << "owner=7 left=3600 seats=1:7:1,2:8:2 controls=2:7(7)>8(8)";
        QTest::newRow("another member kicked")
            << ACTION_KICK << notice << QString() << QByteArray(R"({"layerId": 2, "memberId": 8})")
            << QStringList{"update"} << "owner=7 left=3600 seats=1:7:1,2:0:2 controls=2:7(7)>8(8)";
        // This message gives a user id and no floor, where the kick gives both; the same seat has
        // to be emptied.
        QTest::newRow("another member's time is over")
            << ACTION_MEMBER_EXPIRE << notice << QString() << QByteArray(R"({"userId": 8, "roomId": 42})")
            << QStringList{"update"} << "owner=7 left=3600 seats=1:7:1,2:0:2 controls=2:7(7)>8(8)";
        // The user's own kick leaves the seat as it is and raises no update, unlike the kick of
        // member 8.
        QTest::newRow("kicked: only the user hears")
            << ACTION_KICK << notice << QString() << QByteArray(R"({"layerId": 1, "memberId": 7})")
            << QStringList{"kicked"} << before;
        QTest::newRow("expired: the user's own time changes nothing")
            << ACTION_MEMBER_EXPIRE << notice << QString() << QByteArray(R"({"userId": 7, "roomId": 42})")
            << QStringList{} << before;
        // The 600 seconds are added to the 3600 that are left, which gives 4200.
        QTest::newRow("more time reaches the members' end time")
            << ACTION_EXTEND_DATE << notice << QString() << QByteArray(R"({"userId": 7, "extendSecond": 600})")
            << QStringList{"update"} << "owner=7 left=4200 seats=1:7:1,2:8:1 controls=2:7(7)>8(8)";
        QTest::newRow("another owner") << ACTION_CHANGE_OWNER << notice << QString()
                                       << QByteArray(R"({"orgOwner": 7, "changeTo": 8})") << QStringList{"update"}
                                       << "owner=8 left=3600 seats=1:7:1,2:8:1 controls=2:7(7)>8(8)";
        QTest::newRow("a control request with a nick")
            << ACTION_CONTROL_APPLY << notice << QString()
            << QByteArray(R"({"applyId": 5, "layerId": 1, "user": {"id": 8, "nick": "other"}})")
            << QStringList{"apply:other"} << before;
        // An empty nick silences the request just as a missing user does in the next row.
        QTest::newRow("a control request with an empty nick")
            << ACTION_CONTROL_APPLY << notice << QString()
            << QByteArray(R"({"applyId": 5, "layerId": 1, "user": {"id": 8, "nick": ""}})") << QStringList{} << before;
        QTest::newRow("a control request without user")
            << ACTION_CONTROL_APPLY << notice << QString() << QByteArray(R"({"applyId": 5, "layerId": 1})")
            << QStringList{} << before;
        // The applicant becomes the holder and the answering user the target, and the new control
        // is added behind the one on floor 2. The answer is signalled ahead of the changed
        // controls.
        QTest::newRow("control granted to the user")
            << ACTION_CONTROL_SUCCESS << notice << QString()
            << QByteArray(R"({"layerId": 1, "roomId": 42, "applyUser": {"id": 7}, "answerUser": {"id": 8}})")
            << QStringList{"answer:1:1:1", "controls", "check"}
            << "owner=7 left=3600 seats=1:7:1,2:8:1 controls=2:7(7)>8(8),1:7(7)>8(8)";
        // Without an answering user the target is id 0 with no record, printed as 0(-). The last 0
        // of the answer says that the applicant is not the user.
        QTest::newRow("control granted to another, without answering user")
            << ACTION_CONTROL_SUCCESS << notice << QString() << QByteArray(R"({"layerId": 1, "applyUser": {"id": 8}})")
            << QStringList{"answer:1:1:0", "controls", "check"}
            << "owner=7 left=3600 seats=1:7:1,2:8:1 controls=2:7(7)>8(8),1:8(8)>0(-)";
        // The control of floor 2 is rewritten in place: holder 7 becomes 9 and no second control
        // appears. Unlike a grant, a keep signals no answer.
        QTest::newRow("control kept: the floor's control takes the answer")
            << ACTION_CONTROL_KEEP << notice << QString()
            << QByteArray(R"({"layerId": 2, "applyUser": {"id": 9}, "answerUser": {"id": 8}})")
            << QStringList{"controls", "check"} << "owner=7 left=3600 seats=1:7:1,2:8:1 controls=2:9(9)>8(8)";
        // Nothing is added for floor 3, yet both signals still go out.
        QTest::newRow("control kept for a floor without control")
            << ACTION_CONTROL_KEEP << notice << QString() << QByteArray(R"({"layerId": 3, "applyUser": {"id": 9}})")
            << QStringList{"controls", "check"} << before;
        QTest::newRow("control refused to the user")
            << ACTION_CONTROL_REFUSE << notice << QString()
            << QByteArray(R"({"layerId": 2, "applyUser": {"id": 7}, "answerUser": {"id": 8}})")
            << QStringList{"answer:2:0:1"} << before;
        // The list in the message replaces the room's controls as a whole, so the control of floor
        // 2 is gone. It brings ids without user records, hence the dashes.
        QTest::newRow("controls released")
            << ACTION_CONTROL_RELEASE << notice << QString()
            << QByteArray(R"({"roomId": 42, "controls": [{"layerId": 1, "userId": 8, "targetUserId": 7}]})")
            << QStringList{"controls", "check"} << "owner=7 left=3600 seats=1:7:1,2:8:1 controls=1:8(-)>7(-)";
        // A missing list counts as an empty one.
        QTest::newRow("every control released")
            << ACTION_CONTROL_RELEASE << notice << QString() << QByteArray(R"({"roomId": 42})")
            << QStringList{"controls", "check"} << "owner=7 left=3600 seats=1:7:1,2:8:1 controls=";
        // Empty data must not make the handler drop this message. Its text is not passed on: the
        // signal alone is expected, with no msg entry.
        QTest::newRow("a duplicate login, with empty data")
            << ACTION_SOCK_DUPLICATE << notice << QString("other device") << empty << QStringList{"kickedOff"}
            << before;
        QTest::newRow("a room error with text")
            << ACTION_ROOM_ERROR << notice << QString("错误") << empty << QStringList{"msg:错误"} << before;
        QTest::newRow("a busy server with text and data")
            << ACTION_SYSTEM_BUSY << notice << QString("忙") << QByteArray(R"({"x": 1})") << QStringList{"msg:忙"}
            << before;
        QTest::newRow("a restart with text")
            << ACTION_SYSTEM_RESTART << notice << QString("重启") << empty << QStringList{"msg:重启"} << before;
        // The counterpart of the rows with a text: with nothing to show, no signal is raised.
        QTest::newRow("a room error without text")
            << ACTION_ROOM_ERROR << notice << QString() << empty << QStringList{} << before;
        // From here on the rows expect silence although they carry data or a text, which shows
        // that the action decides and not the content.
        QTest::newRow("a paint notice is ignored")
            << ACTION_PAINT_BROADCAST << notice << QString() << QByteArray(R"({"paintSeq": 1, "paintContent": "BAE="})")
            << QStringList{} << before;
        QTest::newRow("the room's end is ignored")
            << ACTION_ROOM_EXPIRE << notice << QString() << QByteArray(R"({"roomId": 42})") << QStringList{} << before;
        QTest::newRow("a ping is ignored")
            << ACTION_PING << notice << QString("ping") << QByteArray(R"({"t": 1})") << QStringList{} << before;
        QTest::newRow("an unknown action") << QString("room.unknown") << notice << QString("text")
                                           << QByteArray(R"({"t": 1})") << QStringList{} << before;
        QTest::newRow("a text only counts for its actions")
            << ACTION_SYSTEM_INFO << notice << QString("info") << empty << QStringList{} << before;
    }

    void eachMessageHasItsEffect()
    {
        QFETCH(QString, action);
        QFETCH(QString, msgType);
        QFETCH(QString, msg);
        QFETCH(QByteArray, data);
        QFETCH(QStringList, expected);
        QFETCH(QString, room);

        RoomWork work;
        work.receive(ACTION_INIT_DATA, parse(RoomText));
        // Confirms the starting point, so that a difference further down comes from the message
        // under test.
        QCOMPARE(describeRoom(work.canvas()->roomData()), "owner=7 left=3600 seats=1:7:1,2:8:1 controls=2:7(7)>8(8)");
        SignalLog log(work.helper, work.canvas());
        work.receive(action, parse(data), msgType, msg);
        QCOMPARE(log.entries, expected);
        QCOMPARE(describeRoom(work.canvas()->roomData()), room);
        // The handler answers none of these messages with a frame of its own.
        QVERIFY(m_sent.isEmpty());
    }

    void messagesThatDoNotDecodeAreDropped_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("four bytes") << QByteArray(4, '\0');
        // The first four bytes, read in either byte order, make a number far above the four bytes
        // that follow them.
        QTest::newRow("a length beyond the block") << QByteArray::fromHex("ff00000001020304");
        QTest::newRow("plain JSON text") << QByteArray(R"({"action": "system.sockduplicate"})");
    }

    void messagesThatDoNotDecodeAreDropped()
    {
        QFETCH(QByteArray, message);
        RoomWork room;
        SignalLog log(room.helper, room.canvas());
        // Goes to the handler directly, because receive() would wrap the bytes in a proper frame.
        room.helper->onSocketMessage(message);
        QVERIFY(log.entries.isEmpty());
        QVERIFY(!room.canvas()->roomData());
    }

    void controlAnswersWithoutApplicantChangeNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("success") << ACTION_CONTROL_SUCCESS;
        QTest::newRow("keep") << ACTION_CONTROL_KEEP;
        QTest::newRow("refuse") << ACTION_CONTROL_REFUSE;
    }

    void controlAnswersWithoutApplicantChangeNothing()
    {
        QFETCH(QString, action);
        RoomWork room;
        room.receive(ACTION_INIT_DATA, parse(RoomText));
        const QString before = describeRoom(room.canvas()->roomData());
        SignalLog log(room.helper, room.canvas());
        QTest::ignoreMessage(QtDebugMsg, qPrintable("DataWrong:" + action));
        // Floor 2 has a control in RoomText, so an answer applied without its applicant would show
        // in the description.
        room.receive(action, parse(R"({"layerId": 2, "answerUser": {"id": 8}})"));
        QVERIFY(log.entries.isEmpty());
        QCOMPARE(describeRoom(room.canvas()->roomData()), before);
    }

    void messagesBeforeTheRoomDataChangeNoRoom_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("more time") << ACTION_EXTEND_DATE << QByteArray(R"({"extendSecond": 5})") << QStringList{};
        // The answer is signalled even without a room. The two signals that follow it when there
        // is one, "controls" and "check", stay away because there are no controls to change.
        QTest::newRow("control granted") << ACTION_CONTROL_SUCCESS
                                         << QByteArray(R"({"layerId": 1, "applyUser": {"id": 7}})")
                                         << QStringList{"answer:1:1:1"};
        QTest::newRow("controls released")
            << ACTION_CONTROL_RELEASE << QByteArray(R"({"roomId": 42})") << QStringList{};
    }

    void messagesBeforeTheRoomDataChangeNoRoom()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, data);
        QFETCH(QStringList, expected);
        RoomWork room;
        SignalLog log(room.helper, room.canvas());
        room.receive(action, parse(data));
        QCOMPARE(log.entries, expected);
        QVERIFY(!room.canvas()->roomData());
    }

    void theWalkStopsForEachPaintFileAndGoesOnAfterIt()
    {
        RoomWork room;
        room.receive(ACTION_INIT_DATA, parse(RoomText));
        SignalLog log(room.helper, room.canvas());
        // Entry n has the sequence number n.
        const std::unique_ptr<HistoryPaintData> data(historyOf({2, 0, 2, 1, 1, 2, 2}));
        // Index 0 is inline and is taken at once, which puts the canvas at 1. Index 1 is a file:
        // the walk asks for file2, hands on position 2 and returns until
        // paintFileDownloadSuccess() takes it up again.
        room.helper->loadHistoryFrom(data.get(), 0);
        // The inline entry before the file is in; the position handed on is the entry after the file.
        QCOMPARE(log.entries, QStringList{"download:file2@2"});
        QCOMPARE(room.canvas()->syncPos(), 1);
        // A file that cannot be read is reported and passed over: the walk goes on with the inline
        // entry of sequence 3 and stops at the file at index 3, which is logged as file4@4.
        QTest::ignoreMessage(QtDebugMsg, "茶绘下载文件读取错误");
        room.helper->paintFileDownloadSuccess("missing", data.get(), 2);
        QCOMPARE(log.entries, QStringList({"download:file2@2", "download:file4@4"}));
        QCOMPARE(room.canvas()->syncPos(), 3);
        QTest::ignoreMessage(QtDebugMsg, "茶绘下载文件读取错误");
        room.helper->paintFileDownloadSuccess("missing", data.get(), 4);
        QCOMPARE(log.entries.last(), "download:file5@5");
        // The third file is still awaited and two inline entries lie behind it, so the canvas may
        // not be ready yet.
        QVERIFY(!room.canvas()->historyReady());
        QTest::ignoreMessage(QtDebugMsg, "茶绘下载文件读取错误");
        // Indices 5 and 6 are inline, so this step runs to the end of the list, reaches position 7
        // and asks for no further file.
        room.helper->paintFileDownloadSuccess("missing", data.get(), 5);
        QCOMPARE(log.entries.size(), 3);
        QCOMPARE(room.canvas()->syncPos(), 7);
        // The end of the list lets the canvas take live messages.
        QTRY_VERIFY(room.canvas()->historyReady());
    }

    void aFailedDownloadEndsTheWalk()
    {
        RoomWork room;
        room.receive(ACTION_INIT_DATA, parse(RoomText));
        SignalLog log(room.helper, room.canvas());
        // The inline entry lies behind the file, so a position of 0 shows that it was not taken in
        // after the failure.
        const std::unique_ptr<HistoryPaintData> data(historyOf({0, 2}));
        room.helper->loadHistoryFrom(data.get(), 0);
        room.helper->paintFileDownloadFailed();
        QCOMPARE(log.entries, QStringList({"download:file1@1", "syncFailed"}));
        QCOMPARE(room.canvas()->syncPos(), 0);
        // Gives queued events their turn first; a canvas that became ready through one of them
        // would otherwise go unnoticed.
        QCoreApplication::processEvents();
        QVERIFY(!room.canvas()->historyReady());
    }

    void aWalkWithoutFilesEndsAtOnce_data()
    {
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("position");
        QTest::newRow("an empty list") << QList<int>{} << 0 << 0;
        QTest::newRow("only inline entries") << QList<int>{2, 2, 2} << 0 << 3;
        // Starting at index 1 passes over the file at index 0, so nothing is requested and the two
        // inline entries lead to position 3.
        QTest::newRow("inline entries after the start") << QList<int>{0, 2, 2} << 1 << 3;
        // Index 2 is just past a list of two: neither file is requested, and the walk still counts
        // as finished.
        QTest::newRow("from past the end") << QList<int>{0, 0} << 2 << 0;
    }

    void aWalkWithoutFilesEndsAtOnce()
    {
        QFETCH(QList<int>, types);
        QFETCH(int, from);
        QFETCH(int, position);
        RoomWork room;
        room.receive(ACTION_INIT_DATA, parse(RoomText));
        SignalLog log(room.helper, room.canvas());
        const std::unique_ptr<HistoryPaintData> data(historyOf(types));
        room.helper->loadHistoryFrom(data.get(), from);
        QVERIFY(log.entries.isEmpty());
        QCOMPARE(room.canvas()->syncPos(), position);
        // QTRY_VERIFY runs the event loop while it waits, so the canvas need not be ready at the
        // moment loadHistoryFrom() returns.
        QTRY_VERIFY(room.canvas()->historyReady());
    }

    void paintFileRecordsReachTheCanvas_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("position");
        const QByteArray chunk = QByteArray::fromHex("0401");
        // Sequence numbers 5 and 6 from the member 8: a reader that took the sender for the sequence would stand
        // at 8.
        QTest::newRow("two records") << (record(5, Other, chunk) + record(6, Other, chunk)) << 6;
        QTest::newRow("a record that ends the file exactly") << record(5, Other, chunk) << 5;
        // 13 of the second record's 14 bytes are there, so sequence 6 does not count and the
        // position stays at 5.
        QTest::newRow("a second record cut short") << (record(5, Other, chunk) + record(6, Other, chunk).left(13)) << 5;
        // Too short for the 12 bytes of a header, so no record is read and the position stays at
        // 0.
        QTest::newRow("a file of four bytes") << u32(5) << 0;
    }

    void paintFileRecordsReachTheCanvas()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, position);
        RoomWork room;
        room.receive(ACTION_INIT_DATA, parse(RoomText));
        QTemporaryDir source;
        const QString archive = source.filePath("history.zip");
        writeArchive(archive, {{"1.bin", file}});
        // Unpacks without a walk, so the position comes from the records in the archive alone.
        room.helper->applyPaintFile(archive);
        QCOMPARE(room.canvas()->syncPos(), position);
    }

    void cachedFilesDoNotDeepenTheStack()
    {
        // A cached paint file answers inside the request; a long history of them must run in a loop.
        RoomWork room;
        QTemporaryDir folder;
        const QString archive = folder.filePath("cached.zip");
        writeArchive(archive, {{"a.bin", record(1, Other, QByteArray::fromHex("0401"))}});
        QList<int> types;
        // Makes 5000 entries with the files at the even indices 0 to 4998 and an inline entry
        // behind each, so the positions handed on are 1, 3, 5 and so on.
        for (int i = 0; i < 2500; ++i)
            types << 0 << 2;
        const std::unique_ptr<HistoryPaintData> data(historyOf(types));

        // Both start at the opposite extreme, so that the first marker sets them.
        quintptr lowest = ~quintptr(0), highest = 0;
        int downloads = 0, expectedIndex = 1;
        bool inOrder = true;
        // Sender and receiver live in one thread, so the slot runs inside the emission and answers
        // the request before loadHistoryFrom() gets control back.
        connect(room.helper, &TeaPaintHelper::notifyDownloadPaintFile, this,
                [&](const QString &, HistoryPaintData *walked, int index) {
                    // The address of a local variable shows how deep the stack is at this moment.
                    const int marker = 0;
                    lowest = qMin(lowest, quintptr(&marker));
                    highest = qMax(highest, quintptr(&marker));
                    inOrder = inOrder && index == expectedIndex;
                    expectedIndex += 2;
                    ++downloads;
                    room.helper->paintFileDownloadSuccess(archive, walked, index);
                });
        room.helper->loadHistoryFrom(data.get(), 0);
        QCOMPARE(downloads, 2500);
        QVERIFY(inOrder);
        // A walk that called itself for each answer would end up 2500 levels deep, and 16 KiB
        // would leave it less than 7 bytes per level. A loop keeps the marker at nearly the same
        // address.
        QVERIFY2(highest - lowest < 16 * 1024, qPrintable(QString::number(highest - lowest)));
    }

    void fileRecordsAreTakenWhileComplete_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("records");
        const QByteArray chunk = QByteArray::fromHex("04aabb");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("four bytes") << u32(5) << QString();
        // Eleven bytes, one short of a header.
        QTest::newRow("a header cut short") << (u32(5) + u32(8) + QByteArray(3, '\0')) << QString();
        // The sequence comes first, the sender second.
        QTest::newRow("one record up to the last byte") << record(5, 8, chunk) << "5/8/04aabb";
        QTest::newRow("two records") << (record(5, 8, chunk) + record(6, 9, QByteArray::fromHex("01ff")))
                                     << "5/8/04aabb 6/9/01ff";
        // The second record has 15 bytes and loses its last one; the first is still delivered.
        QTest::newRow("a second record cut short")
            << (record(5, 8, chunk) + record(6, 9, chunk).left(14)) << "5/8/04aabb";
        QTest::newRow("trailing bytes") << (record(5, 8, chunk) + QByteArray(3, '\x7f')) << "5/8/04aabb";
        // With length 0 the record is complete as soon as its header is, so it is delivered and
        // not taken for the end of the file.
        QTest::newRow("an empty chunk") << record(5, 8, QByteArray()) << "5/8/";
        // Read as a signed number this length would be -1, and added to an offset in 32 bits it
        // would wrap around; it has to count as more than the file holds.
        QTest::newRow("a length beyond any file") << (u32(5) + u32(8) + u32(0xFFFFFFFFu) + chunk) << QString();
        // The 32 bits are kept and read as signed: 0x80000001 becomes -2147483647 and 0xFFFFFFFE
        // becomes -2.
        QTest::newRow("numbers above the signed range")
            << record(0x80000001u, 0xFFFFFFFEu, chunk) << "-2147483647/-2/04aabb";
    }

    void fileRecordsAreTakenWhileComplete()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, records);
        // QBuffer works on the array itself, so the array has to outlive the device.
        QBuffer device(&file);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QList<TeaPaintHelper::FileRecord> read;
        TeaPaintHelper::readFileRecords(device, [&read](TeaPaintHelper::FileRecord &&record) {
            read.append(std::move(record));
            return true;
        });
        QCOMPARE(describeRecords(read), records);
    }

    void aPaintFileBeyondTheBoundIsDamaged_data()
    {
        QTest::addColumn<QList<int>>("entries");
        QTest::addColumn<bool>("taken");
        // Zeros: every 12 of them would make one record of an empty chunk.
        QTest::newRow("one entry past the bound") << QList<int>{2 * 1024 * 1024} << false;
        // Each entry stays below the bound of 1024 KiB, but together they unpack to 1200 KiB, so
        // the sum over the archive has to count.
        QTest::newRow("entries past the bound together") << QList<int>{600 * 1024, 600 * 1024} << false;
        // The 14 bytes left out are the record in last.bin: 1048562 + 14 is exactly the bound of
        // 1048576, which is still allowed.
        QTest::newRow("entries up to the bound") << QList<int>{1024 * 1024 - 14} << true;
    }

    void aPaintFileBeyondTheBoundIsDamaged()
    {
        QFETCH(QList<int>, entries);
        QFETCH(bool, taken);
        RoomWork room;
        room.receive(ACTION_INIT_DATA, parse(RoomText));
        // Created before the temporary folder is swapped, so the archive lies outside the tree
        // that everything() lists.
        QTemporaryDir source;
        const TemporaryFolderSwap temporary;
        const qint64 bound = appSetting()->runTime.roomPaintFileLimit;
        appSetting()->runTime.roomPaintFileLimit = 1024 * 1024;
        // QCOMPARE and QVERIFY return from the function when they fail; the guard puts the old
        // bound back then too, so later tests do not run with 1 MiB.
        const auto restore = qScopeGuard([bound] { appSetting()->runTime.roomPaintFileLimit = bound; });
        // The records that the zeros make would take the canvas to 0: the record after them shows whether any was
        // read.
        QList<QPair<QString, QByteArray>> files;
        for (int i = 0; i < entries.size(); ++i)
            files.append({QString("%1.bin").arg(i), QByteArray(entries.at(i), '\0')});
        // Sequence 9 can come from this entry alone, since the zeros before it would give sequence
        // 0.
        files.append({"last.bin", record(9, Other, "\x04\x01")});
        const QString archive = source.filePath("zeros.zip");
        writeArchive(archive, files);
        // Zeros compress so well that the archive on disk stays far below the bound. The check
        // therefore depends on the unpacked amount and not on the size of the download.
        QVERIFY(QFileInfo(archive).size() < 16 * 1024);

        SignalLog log(room.helper, room.canvas());
        const std::unique_ptr<HistoryPaintData> data(historyOf({0}));
        // Answers the request on the spot, the way a cached file would, so the walk's outcome is
        // known when loadHistoryFrom() returns.
        connect(room.helper, &TeaPaintHelper::notifyDownloadPaintFile, this,
                [&](const QString &, HistoryPaintData *walked, int index) {
                    room.helper->paintFileDownloadSuccess(archive, walked, index);
                });
        // Announced for the refused rows alone, since the accepted row logs no such message and
        // would fail for its absence.
        if (!taken)
            QTest::ignoreMessage(QtDebugMsg, "茶绘解压文件过大");
        room.helper->loadHistoryFrom(data.get(), 0);
        // A damaged file is taken not at all, and the walk ends in its failure instead of waiting.
        QCOMPARE(room.canvas()->syncPos(), taken ? 9 : 0);
        QCOMPARE(log.entries.contains("syncFailed"), !taken);
        if (taken)
            QTRY_VERIFY(room.canvas()->historyReady());
        // Lets pending events run before a refused row requires that the canvas is still not
        // ready.
        QCoreApplication::processEvents();
        QCOMPARE(room.canvas()->historyReady(), taken);
        QCOMPARE(temporary.everything(), QStringList{"tmp"});
    }

    void entryNamesAreCheckedBeforeUnpacking_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("a plain name") << "1.bin" << true;
        QTest::newRow("in a sub-folder") << "part/1.bin" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("up a level") << "../x" << false;
        // One step down and two up end above the folder, although the name starts inside it.
        QTest::newRow("up from a sub-folder") << "part/../../x" << false;
        QTest::newRow("absolute") << "/tmp/x" << false;
        // A drive letter and a backslash are ordinary characters in a Unix file name, but the
        // expected answer is a refusal on whatever platform runs the test.
        QTest::newRow("a drive") << "C:/x" << false;
        QTest::newRow("a backslash") << "..\\x" << false;
        // Refused although it would resolve to a place inside the folder; the name with an empty
        // part is treated alike.
        QTest::newRow("the folder itself") << "./x" << false;
        QTest::newRow("an empty part") << "part//x" << false;
    }

    void entryNamesAreCheckedBeforeUnpacking()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(TeaPaintHelper::isSafeEntryName(name), safe);
    }

    void unsafeEntriesStayInside()
    {
        RoomWork room;
        QTemporaryDir source;
        const TemporaryFolderSwap temporary;
        const QString archive = source.filePath("history.zip");
        // Points into the watched root, so a file written to this absolute path would show up in
        // everything().
        const QString absolute = QDir(temporary.root()).filePath("absolute.bin");
        writeArchive(archive, {{"../escaped.bin", record(1, Other, "\x04\x01")},
                               {absolute, record(2, Other, "\x04\x01")},
                               {"good.bin", record(3, Other, "\x04\x01")}});
        QTest::ignoreMessage(QtDebugMsg, "茶绘解压文件名不安全 ../escaped.bin");
        // The root's path differs from run to run, so this message is matched by a pattern.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^茶绘解压文件名不安全 .*absolute.bin"));
        room.helper->applyPaintFile(archive);
        // Nothing landed beside the temporary folder, and the private folder went with what was unpacked into it.
        QCOMPARE(temporary.everything(), QStringList{"tmp"});
    }

    void unpackedFilesGoAlsoAfterAnError_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QString>("message");
        // An entry without content counts as a reading error. The second entry lies in a
        // sub-folder, so the clean-up has to remove a tree and not just single files.
        QTest::newRow("an empty file stops the reading") << QByteArray() << "茶绘解压文件读取错误";
        QTest::newRow("a complete file goes on") << record(1, Other, "\x04\x01") << QString();
    }

    void unpackedFilesGoAlsoAfterAnError()
    {
        QFETCH(QByteArray, first);
        QFETCH(QString, message);
        RoomWork room;
        QTemporaryDir source;
        const TemporaryFolderSwap temporary;
        const QString archive = source.filePath("history.zip");
        writeArchive(archive, {{"a.bin", first}, {"part/b.bin", record(2, Other, "\x04\x01")}});
        // An empty text marks the row that expects no message.
        if (!message.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        room.helper->applyPaintFile(archive);
        QCOMPARE(temporary.everything(), QStringList{"tmp"});
        // The downloaded archive itself stays in the download cache.
        QVERIFY(QFile::exists(archive));
    }

    void filesThatAreNoArchiveAreReported_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("message");
        // A file that cannot be opened and one that is no archive are reported with different
        // messages; an existing file of zero bytes belongs to the second kind.
        QTest::newRow("missing") << QByteArray() << false << "茶绘下载文件读取错误";
        QTest::newRow("not an archive") << QByteArray("plain text") << true << "茶绘解压文件错误";
        QTest::newRow("an empty file") << QByteArray() << true << "茶绘解压文件错误";
    }

    void filesThatAreNoArchiveAreReported()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QFETCH(QString, message);
        RoomWork room;
        QTemporaryDir source;
        const QString path = source.filePath("download");
        // The file is closed at the end of this block, so its content is on disk before
        // applyPaintFile() reads it. In the missing row the path is never created.
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        room.helper->applyPaintFile(path);
    }

    void aSlotThatLeavesTheRoomEndsTheHandling()
    {
        // The room panel's box for a server text runs its own event loop, in which the room can be left and the
        // work go; the handler must not touch what went.
        auto room = std::make_unique<RoomWork>();
        room->receive(ACTION_INIT_DATA, parse(RoomText));
        // QPointer becomes null when its object is destroyed, so it tells whether the handler
        // really went with the work.
        const QPointer<TeaPaintHelper> helper(room->helper);
        bool later = false;
        // Destroys the work and its handler in the middle of the handler's own signal, while
        // onSocketMessage() is still running further up the stack.
        connect(room->helper, &TeaPaintHelper::showApplyControlRet, this, [&room] { room.reset(); });
        // With the room still there this signal would follow the answer, as the row for control
        // granted to the user shows; after the reset it must not come.
        connect(room->helper, &TeaPaintHelper::controlsChanged, this, [&later] { later = true; });
        room->receive(ACTION_CONTROL_SUCCESS, parse(R"({"layerId": 1, "applyUser": {"id": 7}})"));
        // An empty pointer proves that the slot ran; without that, the silence checked through
        // later would say nothing.
        QVERIFY(!room);
        QVERIFY(!helper);
        QVERIFY(!later);
    }
};

// The test class is declared in a source file and not in a header, so its moc output has to be
// included at the end of this file.
MORVATELLE_TEST_MAIN(TestTeaPaintHelper)
#include "tst_teapainthelper.moc"
