#include "engine/canvas/RoomRecords.h"
#include "tests/support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QStringList>

#include <memory>

Q_DECLARE_METATYPE(const QMetaObject *)

namespace {

QJsonObject parse(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad test JSON: %s", text);
    return document.object();
}

// Each record is written as one line of its fields in declaration order, so a table row names every field at once.

QString describe(const RoomUser *user)
{
    if (!user)
        return QStringLiteral("-");
    return QStringLiteral("{%1,%2,%3,%4}").arg(user->id).arg(user->nick, user->avatar).arg(user->sex);
}

QString describe(const RoomInfo *room)
{
    if (!room)
        return QStringLiteral("-");
    return QStringList{QString::number(room->allowWatch),
                       room->createTime,
                       QString::number(room->currOwnerId),
                       QString::number(room->id),
                       room->name,
                       QString::number(room->joinedUserCount),
                       room->pwd,
                       QString::number(room->status),
                       QString::number(room->type),
                       QString::number(room->userId),
                       QString::number(room->userLimit),
                       QString::number(room->paintVersion),
                       QString::number(room->lastSecond),
                       room->groupId}
        .join('|');
}

QString describe(const RoomMember *member)
{
    if (!member)
        return QStringLiteral("null");
    QStringList profiles;
    for (const MemberProfile *profile : member->profiles)
        profiles << QStringLiteral("%1:%2").arg(profile->columnType).arg(profile->columnValue);
    return QStringList{member->createTime,
                       QString::number(member->id),
                       QString::number(member->layerId),
                       QString::number(member->memberId),
                       member->nick,
                       QString::number(member->roomId),
                       QString::number(member->tcpStatus),
                       member->avatar,
                       QString::number(member->fansCount),
                       QString::number(member->sex),
                       '[' + profiles.join(',') + ']'}
        .join('|');
}

QString describe(const LayerControl *control)
{
    if (!control)
        return QStringLiteral("null");
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(control->id)
        .arg(control->layerId)
        .arg(control->roomId)
        .arg(control->status)
        .arg(control->targetUserId)
        .arg(control->userId)
        .arg(describe(control->user), describe(control->targetUser));
}

QString describe(const HistoryPaintItem *item);

template <typename Record>
QString describeList(const QList<Record *> &list)
{
    QStringList parts;
    for (const Record *record : list)
        parts << describe(record);
    return '[' + parts.join(';') + ']';
}

QString describe(const RoomInitData *data)
{
    if (!data)
        return QStringLiteral("null");
    return QStringLiteral("members=%1 room=%2 max=%3 controls=%4")
        .arg(describeList(data->members), describe(data->room))
        .arg(data->maxPaintCount)
        .arg(describeList(data->controls));
}

QString describe(const ControlRet *ret)
{
    if (!ret)
        return QStringLiteral("null");
    return QStringLiteral("%1|%2|%3|%4")
        .arg(ret->layerId)
        .arg(ret->roomId)
        .arg(describe(ret->applyUser), describe(ret->answerUser));
}

QString describe(const ReqControlNotice *notice)
{
    if (!notice)
        return QStringLiteral("null");
    return QStringLiteral("%1|%2|%3|%4")
        .arg(notice->applyId)
        .arg(notice->layerId)
        .arg(describe(notice->user))
        .arg(notice->roomId);
}

QString describe(const RoomControls *record)
{
    if (!record)
        return QStringLiteral("null");
    return QStringLiteral("%1|%2|%3").arg(record->roomId).arg(describe(record->user), describeList(record->controls));
}

QString describe(const RoomUserRef *ref)
{
    return ref ? QStringLiteral("%1|%2").arg(ref->userId).arg(ref->roomId) : QStringLiteral("null");
}

QString describe(const RoomExtend *extend)
{
    return extend ? QStringLiteral("%1|%2|%3").arg(extend->userId).arg(extend->roomId).arg(extend->extendSecond)
                  : QStringLiteral("null");
}

QString describe(const OwnerChange *change)
{
    return change ? QStringLiteral("%1|%2").arg(change->orgOwner).arg(change->changeTo) : QStringLiteral("null");
}

QString describe(const SendPaintDataResponse *response)
{
    if (!response)
        return QStringLiteral("null");
    QStringList pens;
    for (int pen : response->penIds)
        pens << QString::number(pen);
    return QStringLiteral("%1|%2|%3|%4|%5|[%6]")
        .arg(response->startId)
        .arg(response->endId)
        .arg(response->paintSeq)
        .arg(response->roomId)
        .arg(response->type)
        .arg(pens.join(','));
}

QString describe(const HistoryPaintItem *item)
{
    return QStringLiteral("%1|%2|%3|%4").arg(item->msg).arg(item->type).arg(item->userId).arg(item->seq);
}

QString describe(const HistoryPaintData *data)
{
    if (!data)
        return QStringLiteral("null");
    return QStringLiteral("%1|%2|%3").arg(data->status).arg(data->msg, describeList(data->items));
}

/// Decodes the row's JSON with the record's decoder, describes the result and releases it.
template <typename Record>
QString decode(const char *json)
{
    std::unique_ptr<Record> record(Record::fromJson(parse(json)));
    return describe(record.get());
}

void addRow(const char *name, const char *json, const char *expected)
{
    QTest::newRow(name) << QByteArray(json) << QString::fromUtf8(expected);
}

void columns()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
}

} // namespace

class TestRoomRecords : public QObject
{
    Q_OBJECT

private slots:
    void roomMember_data()
    {
        columns();
        addRow("empty object", "{}", "null");
        addRow("unknown key only", R"({"x":1})", "|0|0|0||0|0||0|0|[]");
        addRow("all keys", R"({"createTime":"2026-01-02","id":7,"layerId":3,"memberId":42,"nick":"小雨","roomId":9,
                "tcpStatus":1,"avatar":"a.png","fansCount":12,"sex":2,
                "profiles":[{"columnType":1,"columnValue":5},{"columnType":2,"columnValue":-6}]})",
               "2026-01-02|7|3|42|小雨|9|1|a.png|12|2|[1:5,2:-6]");
        addRow("mistyped keys", R"({"createTime":5,"id":"7","layerId":true,"memberId":null,"nick":[],"roomId":{},
                "tcpStatus":"1","avatar":false,"fansCount":"12","sex":[2],"profiles":"none"})",
               "|0|0|0||0|0||0|0|[]");
        addRow("fractions", R"({"id":7.5,"layerId":-0.25,"memberId":1e10,"roomId":2.0})", "|0|0|0||2|0||0|0|[]");
        addRow("integer limits", R"({"id":2147483647,"layerId":-2147483648,"memberId":2147483648})",
               "|2147483647|-2147483648|0||0|0||0|0|[]");
        addRow("profiles with odd elements", R"({"id":1,"profiles":[{},3,{"columnType":"1","columnValue":4}]})",
               "|1|0|0||0|0||0|0|[0:0,0:0,0:4]");
    }
    void roomMember()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(decode<RoomMember>(json.constData()), expected);
    }

    void layerControl_data()
    {
        columns();
        addRow("empty object", "{}", "null");
        addRow("unknown key only", R"({"x":1})", "0|0|0|0|0|0|-|-");
        addRow("all keys", R"({"id":1,"layerId":2,"roomId":3,"status":4,"targetUserId":5,"userId":6,
                "user":{"id":6,"nick":"甲","avatar":"u.png","sex":1},"targetUser":{"id":5,"nick":"乙"}})",
               "1|2|3|4|5|6|{6,甲,u.png,1}|{5,乙,,0}");
        addRow("mistyped keys", R"({"id":"1","layerId":2.5,"roomId":null,"status":[],"targetUserId":{},"userId":true,
                "user":"someone","targetUser":[{"id":5}]})",
               "0|0|0|0|0|0|-|-");
        addRow("empty users", R"({"id":1,"user":{},"targetUser":{}})", "1|0|0|0|0|0|-|-");
        addRow("mistyped user members", R"({"user":{"id":"6","nick":6,"avatar":null,"sex":1.5}})",
               "0|0|0|0|0|0|{0,,,0}|-");
    }
    void layerControl()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(decode<LayerControl>(json.constData()), expected);
    }

    void roomInitData_data()
    {
        columns();
        addRow("empty object", "{}", "null");
        addRow("unknown key only", R"({"x":1})", "members=[] room=- max=0 controls=[]");
        addRow("room alone and empty", R"({"room":{}})", "members=[] room=0||0|0||0||0|0|0|0|0|0| max=0 controls=[]");
        addRow("room that is not an object", R"({"room":5})",
               "members=[] room=0||0|0||0||0|0|0|0|0|0| max=0 controls=[]");
        addRow("whole room", R"({"maxPaintCount":100,
                "room":{"allowWatch":1,"createTime":"t","currOwnerId":42,"id":9,"name":"晚课","joinedUserCount":2,
                        "pwd":"1234","status":1,"type":3,"userId":42,"userLimit":4,"paintVersion":3,
                        "lastSecond":3600,"groupId":"g9"},
                "members":[{"id":1,"layerId":1,"memberId":42,"profiles":[{"columnType":1,"columnValue":2}]},
                           {"id":2,"layerId":2,"memberId":43,"profiles":[{"columnType":3,"columnValue":4},
                                                                         {"columnType":5,"columnValue":6}]}],
                "controls":[{"id":8,"layerId":2,"userId":42,"targetUserId":43,"user":{"id":42}}]})",
               "members=[|1|1|42||0|0||0|0|[1:2];|2|2|43||0|0||0|0|[3:4,5:6]] "
               "room=1|t|42|9|晚课|2|1234|1|3|42|4|3|3600|g9 max=100 "
               "controls=[8|2|0|0|43|42|{42,,,0}|-]");
        addRow("mistyped room keys",
               R"({"room":{"allowWatch":"1","createTime":1,"currOwnerId":4.2,"id":"9","name":null,"pwd":1234,
                   "userLimit":[4],"paintVersion":true,"lastSecond":{},"groupId":9}})",
               "members=[] room=0||0|0||0||0|0|0|0|0|0| max=0 controls=[]");
        addRow("lists of other types", R"({"maxPaintCount":"100","members":{"id":1},"controls":"none"})",
               "members=[] room=- max=0 controls=[]");
        addRow("empty elements leave no place", R"({"members":[{},{"id":3},5],"controls":[{},{"id":4},"x"]})",
               "members=[|3|0|0||0|0||0|0|[]] room=- max=0 controls=[4|0|0|0|0|0|-|-]");
    }
    void roomInitData()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(decode<RoomInitData>(json.constData()), expected);
    }

    void controlRet_data()
    {
        columns();
        addRow("empty object", "{}", "null");
        addRow("unknown key only", R"({"x":1})", "0|0|-|-");
        addRow("all keys", R"({"layerId":2,"roomId":9,"applyUser":{"id":43,"nick":"乙","avatar":"b","sex":2},
                "answerUser":{"id":42,"nick":"甲"}})",
               "2|9|{43,乙,b,2}|{42,甲,,0}");
        addRow("empty apply user", R"({"layerId":2,"applyUser":{},"answerUser":{"id":42}})", "2|0|-|{42,,,0}");
        addRow("mistyped keys", R"({"layerId":"2","roomId":9.1,"applyUser":"乙","answerUser":42})", "0|0|-|-");
    }
    void controlRet()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(decode<ControlRet>(json.constData()), expected);
    }

    void reqControlNotice_data()
    {
        columns();
        addRow("empty object", "{}", "null");
        addRow("unknown key only", R"({"x":1})", "0|0|-|0");
        addRow("all keys", R"({"applyId":77,"layerId":1,"user":{"id":43,"nick":"乙"},"roomId":9})",
               "77|1|{43,乙,,0}|9");
        addRow("mistyped keys", R"({"applyId":"77","layerId":1.5,"user":[],"roomId":null})", "0|0|-|0");
        addRow("empty user", R"({"applyId":77,"user":{}})", "77|0|-|0");
    }
    void reqControlNotice()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(decode<ReqControlNotice>(json.constData()), expected);
    }

    void roomControls_data()
    {
        columns();
        addRow("empty object", "{}", "null");
        addRow("unknown key only", R"({"x":1})", "0|-|[]");
        addRow("all keys", R"({"roomId":9,"user":{"id":42,"nick":"甲"},
                "controls":[{"id":1,"layerId":2,"targetUser":{"id":43}},{"id":2,"layerId":3}]})",
               "9|{42,甲,,0}|[1|2|0|0|0|0|-|{43,,,0};2|3|0|0|0|0|-|-]");
        addRow("mistyped keys", R"({"roomId":"9","user":{},"controls":{"id":1}})", "0|-|[]");
        addRow("empty elements leave no place", R"({"controls":[{},{"status":1},[]]})", "0|-|[0|0|0|1|0|0|-|-]");
    }
    void roomControls()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(decode<RoomControls>(json.constData()), expected);
    }

    void smallRecords_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *record, const char *json, const char *expected) {
            QTest::newRow(name) << QByteArray(record) << QByteArray(json) << QString::fromUtf8(expected);
        };
        row("user ref empty", "RoomUserRef", "{}", "null");
        row("user ref unknown key", "RoomUserRef", R"({"x":1})", "0|0");
        row("user ref all", "RoomUserRef", R"({"userId":42,"roomId":9})", "42|9");
        row("user ref mistyped", "RoomUserRef", R"({"userId":"42","roomId":9.5})", "0|0");
        row("extend empty", "RoomExtend", "{}", "null");
        row("extend unknown key", "RoomExtend", R"({"x":1})", "0|0|0");
        row("extend all", "RoomExtend", R"({"userId":42,"roomId":9,"extendSecond":1800})", "42|9|1800");
        row("extend mistyped", "RoomExtend", R"({"userId":[42],"roomId":null,"extendSecond":"1800"})", "0|0|0");
        row("owner change empty", "OwnerChange", "{}", "null");
        row("owner change unknown key", "OwnerChange", R"({"x":1})", "0|0");
        row("owner change all", "OwnerChange", R"({"orgOwner":42,"changeTo":43})", "42|43");
        row("owner change mistyped", "OwnerChange", R"({"orgOwner":true,"changeTo":43.01})", "0|0");
    }
    void smallRecords()
    {
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        if (record == "RoomUserRef")
            QCOMPARE(decode<RoomUserRef>(json.constData()), expected);
        else if (record == "RoomExtend")
            QCOMPARE(decode<RoomExtend>(json.constData()), expected);
        else
            QCOMPARE(decode<OwnerChange>(json.constData()), expected);
    }

    void sendPaintDataResponse_data()
    {
        columns();
        addRow("empty object", "{}", "null");
        addRow("unknown key only", R"({"x":1})", "0|0|0|0|0|[]");
        addRow("all keys", R"({"startId":3,"endId":7,"paintSeq":120,"roomId":9,"type":1,"penIds":[11,12]})",
               "3|7|120|9|1|[11,12]");
        addRow("pen ids of other types", R"({"penIds":[3,"x",5,2.5,null,{}]})", "0|0|0|0|0|[3,0,5,0,0,0]");
        addRow("mistyped keys", R"({"startId":"3","endId":7.5,"paintSeq":[],"roomId":true,"type":null,"penIds":4})",
               "0|0|0|0|0|[]");
        addRow("empty pen ids", R"({"paintSeq":1,"penIds":[]})", "0|0|1|0|0|[]");
    }
    void sendPaintDataResponse()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(decode<SendPaintDataResponse>(json.constData()), expected);
    }

    void historyPaintData_data()
    {
        columns();
        addRow("empty object", "{}", "null");
        addRow("unknown key only", R"({"x":1})", "0||[]");
        addRow("without data", R"({"status":0,"msg":"ok"})", "0|ok|[]");
        addRow("entries in order", R"({"status":0,"msg":"ok","data":[
                {"msg":"BAAA","type":2,"userId":42,"seq":1},{"msg":"http://h/p.bin","type":1,"userId":43,"seq":9}]})",
               "0|ok|[BAAA|2|42|1;http://h/p.bin|1|43|9]");
        addRow("odd entries stay in their place", R"({"status":1,"data":[5,{},{"msg":3,"type":"2","seq":4}]})",
               "1||[|0|0|0;|0|0|0;|0|0|4]");
        addRow("mistyped keys", R"({"status":"0","msg":0,"data":{"msg":"x"}})", "0||[]");
    }
    void historyPaintData()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(decode<HistoryPaintData>(json.constData()), expected);
    }

    // The records that travel through signals and slots carry their own meta-object.
    void qobjectRecords_data()
    {
        QTest::addColumn<const QMetaObject *>("meta");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("response") << &SendPaintDataResponse::staticMetaObject << QByteArray("SendPaintDataResponse");
        QTest::newRow("paint data") << &PaintData::staticMetaObject << QByteArray("PaintData");
        QTest::newRow("history item") << &HistoryPaintItem::staticMetaObject << QByteArray("HistoryPaintItem");
        QTest::newRow("file record") << &HisPData::staticMetaObject << QByteArray("HisPData");
    }
    void qobjectRecords()
    {
        QFETCH(const QMetaObject *, meta);
        QFETCH(QByteArray, name);
        QCOMPARE(QByteArray(meta->className()), name);
        QCOMPARE(meta->superClass(), &QObject::staticMetaObject);
        QCOMPARE(meta->methodCount(), QObject::staticMetaObject.methodCount());
    }

    void fileRecordTakesItsArguments()
    {
        auto *bytes = new QByteArray("\x04payload", 8);
        const std::unique_ptr<HisPData> record(new HisPData(bytes, 42, 120));
        QCOMPARE(record->data, bytes);
        QCOMPARE(*record->data, QByteArray("\x04payload", 8));
        QCOMPARE(record->senderId, 42);
        QCOMPARE(record->paintSeq, 120);
        QVERIFY(!record->parent());
    }

    // A holder that keeps a nested record takes it out first; the rest still goes with the record.
    void takingNestedRecordsOut()
    {
        std::unique_ptr<RoomInitData> data(RoomInitData::fromJson(
            parse(R"({"room":{"id":9},"members":[{"id":1},{"id":2}],"controls":[{"id":3,"user":{"id":42}}]})")));
        QVERIFY(data);
        std::unique_ptr<RoomInfo> room(data->room);
        data->room = nullptr;
        std::unique_ptr<RoomMember> first(data->members.takeFirst());
        QList<LayerControl *> controls;
        controls.swap(data->controls);
        data.reset();
        QCOMPARE(room->id, 9);
        QCOMPARE(first->id, 1);
        QCOMPARE(controls.size(), 1);
        QCOMPARE(controls.first()->user->id, 42);
        qDeleteAll(controls);

        auto *bytes = new QByteArray("\x04x", 2);
        auto *record = new HisPData(bytes, 1, 2);
        std::unique_ptr<QByteArray> kept(record->data);
        record->data = nullptr;
        delete record;
        QCOMPARE(*kept, QByteArray("\x04x", 2));
    }
};

MORVATELLE_TEST_MAIN(TestRoomRecords)
#include "tst_roomrecords.moc"
