/*
 * Tests the web client against a local service: the exact items of each request, and what happens
 * on an invalid token, an unusable reply or an untrusted certificate. Each test starts its own
 * service, points the settings at it and at some point creates an account through signUp, which
 * uses the client's own calls. Outcomes show in a Heard filled by the callback, in signal spies on
 * the settings and in the service's record of requests. Throughout the run printed messages are
 * collected along with the tokens and password hashes used, and cleanupTestCase checks that none
 * of the latter appears in the former.
 */
#include "net/NetRequests.h"
#include "net/QyxApi.h"
#include "services/DeviceId.h"
#include "services/Setting.h"
#include "services/SmallServices.h"
#include "services/Upgrade.h"
#include "tests/net/ReplyTesting.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebService.h"

#include <QDir>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace replyTesting;

namespace {

using Items = QList<QPair<QString, QString>>;

/// Every message the program printed while the test ran.
QStringList &messages()
{
    // Created on first use, which C++ makes thread-safe; changing or reading the list is not, so
    // callers hold messagesMutex.
    static QStringList lines;
    return lines;
}
// Qt calls the message handler on whichever thread prints, so the list can be reached from several
// threads at once.
QMutex messagesMutex;
// What was installed before keepMessage: each message is passed on to it, and it is put back at
// the end. Null means there is nothing to pass on to.
QtMessageHandler formerHandler = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        // The inner block gives the lock back before the former handler runs, so other threads
        // need not wait for its output.
        const QMutexLocker lock(&messagesMutex);
        messages().append(text);
    }
    if (formerHandler)
        formerHandler(type, context, text);
}

/// The account as a comparable text.
QString accountText()
{
    // The five texts go into one arg() call, which replaces their markers in a single step. With
    // chained calls, a percent sign and digit inside a nick or token could be taken for the next
    // marker.
    const setting::User &user = appSetting()->user;
    return QString("%1|%2|%3|%4|%5|%6")
        .arg(user.id)
        .arg(user.token, user.phone, user.nick, user.avatar, user.overTime.toString(Qt::ISODate));
}

/// The texts that must never show in a log: the tokens handed out and the password hashes sent.
QStringList &secrets()
{
    // Grows over all tests and is not emptied between them, so the check at the very end covers
    // each account that was used.
    static QStringList texts;
    return texts;
}

/// Signs up the phone with the password over the service and logs in: the account then stands in the settings the
/// way the login dialog leaves it. False when the service did not play along.
bool signUp(WebService &service, QObject *owner, const QString &phone, const QString &password)
{
    // Runs the steps one after the other because each needs the one before: the code must have
    // been issued before registering, and the account must exist before logging in.
    QyxApi *client = apiFor(owner);
    // Noted before any call is made, so the hash is on the list even when a later step fails.
    secrets() << md5Hex(password);
    Heard sent;
    client->requestSmsCode("86", phone, hear, true, &sent);
    // Asks the service for the code it issued, in place of a text message to a phone.
    const QString code = service.smsCode(phone, 10000);
    if (code.isEmpty() || !allHandled(client))
        return false;
    // Passed to the callback as a raw context pointer, so it must stay in scope until allHandled
    // has returned.
    Heard registered;
    client->registerWithCode("86", phone, code, password, hear, true, &registered);
    // The order of the two conditions matters: the reply is filled in only once the call has been
    // handled, so it must not be read before.
    if (!allHandled(client) || registered.reply.value("status").toInt() != 1)
        return false;
    Heard login;
    client->phoneLogin(phone, password, hear, true, &login);
    if (!allHandled(client) || !login.ok)
        return false;
    setting::User &user = appSetting()->user;
    // The token and its expiry lie in a nested object, whereas id, phone and nick are at the top
    // level of the reply.
    const QJsonObject info = login.reply.value("tokeninfo").toObject();
    user.id = login.reply.value("id").toInt();
    user.phone = login.reply.value("phone").toString();
    user.nick = login.reply.value("nick").toString();
    user.token = info.value("token").toString();
    user.overTime = QDateTime::fromString(info.value("overtime").toString(), "yyyy-MM-dd hh:mm:ss");
    secrets() << user.token;
    // Catches a reply that lacks the fields: a missing id reads as 0 and a missing token as empty
    // text, and either makes the sign-up count as failed.
    return user.id > 0 && !user.token.isEmpty();
}

/// One operation of the client and the request it has to make.
struct Endpoint
{
    // More than a label for failures: the test compares it with "getUserBalance" to find the row
    // with a special rule, so renaming that row changes what is expected.
    QString name;
    std::function<void(QyxApi *, Heard *)> call;
    QString method;
    // Without scheme, host or query. The room operations stand directly under /room, the others
    // under /index.php/api.
    QString path;
    /// The own items; "$uid" stands for the signed-in id.
    Items own;
};

// Each part would come out changed if encoding went wrong: & and = would split the item, # would
// cut off a URL, + could turn into a space, and %41 would become A if decoded once too often.
const QString Awkward = QString::fromUtf8("a b+c&d=e#f%41g 中文");

// The own items are listed in the order they must be sent, since the test compares order too.
// Passwords appear as *** because that is how the service records them; an empty room password
// stays empty, as in the createRoom row without one.
QList<Endpoint> endpoints()
{
    // The numbers run from 11 to 19, all different, so a field sent under the wrong key is
    // noticed.
    PublishParams params;
    params.width = 11;
    params.height = 12;
    params.totalLineCount = 13;
    params.animFrameCount = 14;
    params.paintVer = 15;
    params.hasPic = true;
    params.activeId = 16;
    params.coverWidth = 17;
    params.coverHeight = 18;
    params.targetType = 19;
    const QString api = "/index.php/api";
    const QString G = "GET";
    const QString P = "POST";
    return {
        {"getDictionary",
         [](QyxApi *c, Heard *h) { c->getDictionary(hear, true, h); },
         G,
         api + "/dictionary/all",
         {{"userId", "$uid"}}},
        {"getDictionaryForIm",
         [](QyxApi *c, Heard *h) { c->getDictionaryForIm(hear, true, h); },
         G,
         api + "/dictionary/all",
         {{"userId", "$uid"}}},
        {"a GET whose URL carried a query",
         [](QyxApi *c, Heard *h) {
             QUrlQuery query;
             query.addQueryItem("mine", "1");
             // The URL already has a query with a foreign userId. Neither stale nor userId=77 may
             // reach the service: the expected items hold only mine=1 before the common ones.
             c->get(QUrl(c->apiBase() + "/api/dictionary/all?stale=1&userId=77"), query, hear, true, h);
         },
         G,
         api + "/dictionary/all",
         {{"mine", "1"}}},
        {"requestSmsCode",
         [](QyxApi *c, Heard *h) { c->requestSmsCode("86", "13900000009", hear, true, h); },
         P,
         api + "/login/smsCode",
         {{"phone", "13900000009"}, {"zone", "86"}}},
        {"smsLogin",
         [](QyxApi *c, Heard *h) { c->smsLogin("13900000009", "000000", hear, true, h); },
         P,
         api + "/login/checkCodeAndLogin",
         {{"phone", "13900000009"}, {"code", "000000"}, {"zone", "86"}, {"appVer", "1.0"}, {"device", "pc"}}},
        {"phoneLogin sends two channels",
         [](QyxApi *c, Heard *h) { c->phoneLogin("13900000009", "wrong", hear, true, h); },
         P,
         api + "/user/phoneLogin",
         {{"phone", "13900000009"}, {"password", "***"}, {"appVer", "1.0"}, {"device", "pc"}, {"channel", "main"}}},
        {"registerWithCode",
         [](QyxApi *c, Heard *h) { c->registerWithCode("86", "13900000009", "000000", "pw", hear, true, h); },
         P,
         api + "/login/checkCodeAndRegistWithPwd",
         {{"zone", "86"}, {"phone", "13900000009"}, {"code", "000000"}, {"password", "***"}}},
        {"resetPassword",
         [](QyxApi *c, Heard *h) { c->resetPassword("86", "13900000009", "000000", "pw", hear, true, h); },
         P,
         api + "/login/resetPassword",
         {{"zone", "86"}, {"phone", "13900000009"}, {"code", "000000"}, {"password", "***"}}},
        {"getPerson",
         [](QyxApi *c, Heard *h) { c->getPerson(hear, true, h); },
         P,
         api + "/user/getPerson",
         {{"userId", "$uid"}, {"visitorId", "$uid"}, {"needLoginType", "1"}}},
        {"getUserBalance",
         [](QyxApi *c, Heard *h) { c->getUserBalance(hear, true, h); },
         G,
         api + "/wallet/getUserBalance",
         {{"userId", "$uid"}}},
        {"getFactions",
         [](QyxApi *c, Heard *h) { c->getFactions(hear, true, h); },
         P,
         api + "/publish/getFactions",
         {}},
        {"getRecommendTypes",
         [](QyxApi *c, Heard *h) { c->getRecommendTypes(hear, true, h); },
         P,
         api + "/work/getRecommendTypes",
         {}},
        {"getIdeaList with an awkward keyword",
         [](QyxApi *c, Heard *h) { c->getIdeaList(2, Awkward, hear, true, h); },
         P,
         api + "/idea/getList",
         {{"userId", "$uid"}, {"orderType", "2"}, {"keyword", Awkward}}},
        {"getAlbumList",
         [](QyxApi *c, Heard *h) { c->getAlbumList(hear, true, h); },
         P,
         api + "/album/getList",
         {{"userId", "$uid"}}},
        {"searchFactions",
         [](QyxApi *c, Heard *h) { c->searchFactions("k w", 3, 20, hear, true, h); },
         P,
         api + "/faction/search",
         {{"userId", "$uid"}, {"keyword", "k w"}, {"pageNo", "3"}, {"pageIndex", "20"}}},
        {"checkUpdate sends only the common items",
         [](QyxApi *c, Heard *h) { c->checkUpdate(99, hear, true, h); },
         G,
         api + "/update/checkUpdate",
         {}},
        {"uploadCrashLog",
         [](QyxApi *c, Heard *h) { c->uploadCrashLog("dumps/a.dmp", "abc", "trace\nline", hear, true, h); },
         P,
         api + "/log/uploadCrashLog",
         {{"userId", "$uid"}, {"path", "dumps/a.dmp"}, {"content", "trace\nline"}, {"traceMd5", "abc"}}},
        {"searchRooms of type 1 with an awkward keyword",
         [](QyxApi *c, Heard *h) { c->searchRooms(Awkward, true, 1, 10, hear, true, h); },
         G,
         "/room/search",
         {{"keyword", Awkward}, {"pageNo", "1"}, {"pageSize", "10"}, {"type", "1"}}},
        {"searchRooms of type 0",
         [](QyxApi *c, Heard *h) { c->searchRooms("", false, 2, 5, hear, true, h); },
         G,
         "/room/search",
         {{"keyword", ""}, {"pageNo", "2"}, {"pageSize", "5"}, {"type", "0"}}},
        {"getJoinedRooms",
         [](QyxApi *c, Heard *h) { c->getJoinedRooms(1, 20, 3, hear, true, h); },
         G,
         "/room/joinedRoom/list",
         {{"userId", "$uid"}, {"pageNo", "1"}, {"pageSize", "20"}, {"status", "3"}}},
        {"joinRoom",
         [](QyxApi *c, Heard *h) { c->joinRoom(12, "p+w", 3, hear, true, h); },
         P,
         "/room/12/join",
         {{"userId", "$uid"}, {"pwd", "***"}, {"paintVersion", "3"}}},
        {"createRoom without a password is of type 1",
         [](QyxApi *c, Heard *h) { c->createRoom("房间", 4, "", 3, "d", hear, true, h); },
         P,
         "/room/create",
         {{"name", QString::fromUtf8("房间")},
          {"userId", "$uid"},
          {"userLimit", "4"},
          {"pwd", ""},
          {"type", "1"},
          {"allowWatch", "1"},
          {"paintVersion", "3"},
          {"groupId", ""},
          {"desc", "d"}}},
        {"createRoom with a password is of type 2",
         [](QyxApi *c, Heard *h) { c->createRoom("r", 2, "secret", 1, "", hear, true, h); },
         P,
         "/room/create",
         {{"name", "r"},
          {"userId", "$uid"},
          {"userLimit", "2"},
          {"pwd", "***"},
          {"type", "2"},
          {"allowWatch", "1"},
          {"paintVersion", "1"},
          {"groupId", ""},
          {"desc", ""}}},
        {"extendRoom",
         [](QyxApi *c, Heard *h) { c->extendRoom(12, hear, true, h); },
         P,
         "/room/12/extendDate",
         {{"userId", "$uid"}}},
        {"getRoomMessages",
         [](QyxApi *c, Heard *h) { c->getRoomMessages(12, 40, 100, hear, true, h); },
         G,
         "/room/12/msg/list",
         {{"userId", "$uid"}, {"startSeq", "40"}, {"pageSize", "100"}}},
        {"quitRoom",
         [](QyxApi *c, Heard *h) { c->quitRoom(12, hear, true, h); },
         P,
         "/room/12/quit",
         {{"userId", "$uid"}}},
        {"destroyRoom",
         [](QyxApi *c, Heard *h) { c->destroyRoom(12, hear, true, h); },
         P,
         "/room/12/destroy",
         {{"userId", "$uid"}}},
        {"kickMember",
         [](QyxApi *c, Heard *h) { c->kickMember(12, 34, hear, true, h); },
         P,
         "/room/12/kick",
         {{"userId", "$uid"}, {"kickedUserId", "34"}}},
        {"applyControl",
         [](QyxApi *c, Heard *h) { c->applyControl(12, 3, hear, true, h); },
         P,
         "/room/12/control/apply/3",
         {{"userId", "$uid"}}},
        {"dealControl accepted",
         [](QyxApi *c, Heard *h) { c->dealControl(12, 56, true, hear, true, h); },
         P,
         "/room/12/control/deal/56",
         {{"userId", "$uid"}, {"action", "1"}}},
        {"dealControl refused",
         [](QyxApi *c, Heard *h) { c->dealControl(12, 56, false, hear, true, h); },
         P,
         "/room/12/control/deal/56",
         {{"userId", "$uid"}, {"action", "2"}}},
        {"releaseControl",
         [](QyxApi *c, Heard *h) { c->releaseControl(12, 4, hear, true, h); },
         P,
         "/room/12/control/release/4",
         {{"userId", "$uid"}}},
        {"changeOwner",
         [](QyxApi *c, Heard *h) { c->changeOwner(12, 78, hear, true, h); },
         P,
         "/room/12/changeOwner",
         {{"userId", "$uid"}, {"changeTo", "78"}}},
        {"getDrafts",
         [](QyxApi *c, Heard *h) { c->getDrafts(hear, true, h); },
         G,
         api + "/draft/getDraft",
         {{"userId", "$uid"}}},
        {"getDraftLog",
         [](QyxApi *c, Heard *h) { c->getDraftLog(5, hear, true, h); },
         G,
         api + "/draft/getLog",
         {{"userId", "$uid"}, {"draftId", "5"}}},
        {"deleteDrafts of two",
         [](QyxApi *c, Heard *h) {
             // Each id becomes an item of its own, all under the same key and in the order given.
             // The next row shows that an empty list sends no draftId[] item at all.
             c->deleteDrafts({5, 9}, hear, true, h);
         },
         P,
         api + "/draft/delDraft",
         {{"userId", "$uid"}, {"draftId[]", "5"}, {"draftId[]", "9"}}},
        {"deleteDrafts of none",
         [](QyxApi *c, Heard *h) { c->deleteDrafts({}, hear, true, h); },
         P,
         api + "/draft/delDraft",
         {{"userId", "$uid"}}},
        {"syncDraft",
         [](QyxApi *c, Heard *h) { c->syncDraft("u1", "名", "draft/f.zip", "draft/c.jpg", 30, 40, hear, true, h); },
         P,
         api + "/draft/syncDraft",
         {{"userId", "$uid"},
          {"uuid", "u1"},
          {"name", QString::fromUtf8("名")},
          {"fileUrl", "draft/f.zip"},
          {"coverUrl", "draft/c.jpg"},
          {"coverWidth", "30"},
          {"coverHeight", "40"}}},
        {"getAccessId",
         [](QyxApi *c, Heard *h) { c->getAccessId(hear, true, h); },
         G,
         api + "/sts/getAccessId",
         {{"userId", "$uid"}, {"useCache", "0"}}},
        {"publishImage with schedule, albums and a category",
         [params](QyxApi *c, Heard *h) {
             // The bare numbers 1, 2 and 3 arrive as status, recommendStyle and recommendType, and
             // 9 as ideaId. The category 8 is passed before the albums 6 and 7 but sent after
             // them. params is the lambda's own copy, because the local variable is gone by the
             // time the row is called.
             c->publishImage("t", "work/c.jpg", "work/f.zip", "", 1, 2, 3, {8}, {6, 7}, 9, "2027-01-01 10:00:00",
                             &params, hear, true, h);
         },
         P,
         api + "/publish/publishImage",
         {{"userId", "$uid"},       {"title", "t"},          {"imgPath", "work/c.jpg"},
          {"width", "11"},          {"height", "12"},        {"filePath", "work/f.zip"},
          {"totalLineCount", "13"}, {"videoPath", ""},       {"animFrameCount", "14"},
          {"paintVer", "15"},       {"status", "1"},         {"hasPic", "1"},
          {"activeId", "16"},       {"recommendStyle", "2"}, {"recommendType", "3"},
          {"coverWidth", "17"},     {"coverHeight", "18"},   {"scheduleTime", "2027-01-01 10:00:00"},
          {"albumIds[]", "6"},      {"albumIds[]", "7"},     {"factionId[]", "8"},
          {"targetType", "19"},     {"ideaId", "9"}}},
        {"publishImage without schedule",
         [](QyxApi *c, Heard *h) {
             // With a null pointer the values otherwise taken from the params are still sent, as
             // 0. An empty schedule and empty lists, in contrast, drop their items altogether.
             c->publishImage("t", "i", "f", "v", 0, 0, 0, {}, {}, 0, "", nullptr, hear, true, h);
         },
         P,
         api + "/publish/publishImage",
         {{"userId", "$uid"},
          {"title", "t"},
          {"imgPath", "i"},
          {"width", "0"},
          {"height", "0"},
          {"filePath", "f"},
          {"totalLineCount", "0"},
          {"videoPath", "v"},
          {"animFrameCount", "0"},
          {"paintVer", "0"},
          {"status", "0"},
          {"hasPic", "0"},
          {"activeId", "0"},
          {"recommendStyle", "0"},
          {"recommendType", "0"},
          {"coverWidth", "0"},
          {"coverHeight", "0"},
          {"targetType", "0"},
          {"ideaId", "0"}}},
        {"feedback without pictures",
         [](QyxApi *c, Heard *h) { c->feedback(1, "slow", {}, "13900000009", hear, true, h); },
         P,
         api + "/faq/feedback",
         {{"userId", "$uid"}, {"type", "1"}, {"img", ""}, {"desc", "slow"}, {"phone", "13900000009"}}},
        {"feedback with three pictures sends the first",
         [](QyxApi *c, Heard *h) {
             // Only pc/a.png is expected, as the request has a single img item; with no picture,
             // as in the row before, that item is still sent but empty.
             c->feedback(2, "d", {"pc/a.png", "pc/b.png", "pc/c.png"}, "", hear, true, h);
         },
         P,
         api + "/faq/feedback",
         {{"userId", "$uid"}, {"type", "2"}, {"img", "pc/a.png"}, {"desc", "d"}, {"phone", ""}}},
        {"report",
         [](QyxApi *c, Heard *h) {
             // Here each picture gets its own urls[] item, unlike feedback, which sends just the
             // first.
             c->report(1, 12, 3, "why", {"pc/1.png", "pc/2.png"}, hear, true, h);
         },
         P,
         api + "/report/report",
         {{"userId", "$uid"},
          {"targetType", "1"},
          {"targetValue", "12"},
          {"reasonType", "3"},
          {"reason", "why"},
          {"urls[]", "pc/1.png"},
          {"urls[]", "pc/2.png"}}},
    };
}

// Meant for reading in a failure message only: nothing is escaped, so a value containing & or =
// looks like several items.
QString itemsText(const Items &items)
{
    QStringList parts;
    for (const auto &item : items)
        parts << item.first + "=" + item.second;
    return parts.join(" & ");
}

} // namespace

class TestQyxApi : public QObject
{
    Q_OBJECT

private slots:
    // Installed before the first test function so that its messages are collected too.
    void initTestCase() { formerHandler = qInstallMessageHandler(keepMessage); }

    void init()
    {
        // The settings are shared by the whole process, so an account or a certificate left by the
        // previous test or data row would otherwise leak into the next one.
        appSetting()->user.logout();
        appSetting()->runTime.trustedCertificates.clear();
    }

    void cleanupTestCase()
    {
        // Must come before the lock. With keepMessage still installed, a message printed on this
        // thread during the check would wait for the mutex this thread already holds, and QMutex
        // is not recursive by default.
        qInstallMessageHandler(formerHandler);
        const QMutexLocker lock(&messagesMutex);
        for (const QString &secret : secrets()) {
            for (const QString &line : messages())
                QVERIFY2(!line.contains(secret), qPrintable("A secret was printed: " + line));
        }
    }

    void everyOperationSendsItsItemsThenTheCommonOnes()
    {
        WebService service;
        QVERIFY(service.isRunning());
        service.useForSettings();
        // Declared after the service and so destroyed before it, which takes the client away while
        // the service still exists.
        auto owner = std::make_unique<QObject>();
        // The hashes of the passwords used in the endpoint rows; signUp adds only the one it is
        // given.
        secrets() << md5Hex("wrong") << md5Hex("pw");
        QVERIFY(signUp(service, owner.get(), "13900000001", "a+b c&d"));
        // Kept aside because the loop logs out before each row and has to restore the account for
        // the signed-in pass.
        const int id = appSetting()->user.id;
        const QString token = appSetting()->user.token;
        QyxApi *client = apiFor(owner.get());

        // The whole table runs twice: first without an account, when $uid becomes 0, then with
        // one, when it becomes the real id and two more common items are expected.
        for (bool signedIn : {false, true}) {
            for (const Endpoint &endpoint : endpoints()) {
                const QString row = QString("%1, %2").arg(endpoint.name, signedIn ? "signed in" : "signed out");
                // Resets the account for each row, so whatever the reply to the former call did to
                // it cannot affect this one.
                appSetting()->user.logout();
                if (signedIn) {
                    appSetting()->user.id = id;
                    appSetting()->user.token = token;
                }
                // Also the index of the coming request. Since the loop finishes one call before
                // starting the next, the entry at this position belongs to this row.
                const int before = service.requests().size();
                Heard heard;
                endpoint.call(client, &heard);
                // heard ends with this pass of the loop, so the call has to be finished with it
                // before the next one begins.
                QVERIFY2(allHandled(client), qPrintable(row));
                QVERIFY2(service.waitForRequests(before + 1), qPrintable(row));
                const WebService::Request request = service.requests().at(before);
                QVERIFY2(request.method == endpoint.method, qPrintable(row + ": " + request.method));
                QVERIFY2(request.path == endpoint.path, qPrintable(row + ": " + request.path));

                const QString uid = QString::number(signedIn ? id : 0);
                Items expected;
                for (const auto &item : endpoint.own) {
                    // Signed out, the balance leaves out the id that the others send as 0.
                    if (!signedIn && endpoint.name == "getUserBalance")
                        break;
                    expected.append({item.first, item.second == "$uid" ? uid : item.second});
                }
                // The common items follow the own ones in a fixed order. checkUpdate, which has
                // none of its own, sends exactly these five when signed out, and phoneLogin ends
                // up with two channel items: its own main and then this one.
                expected.append({QString("platform"), QString("PC")});
                expected.append({QString("os_version"), QString("windows")});
                expected.append({QString("version_code"), QString(QString::number(appUpgrade()->versionCode))});
                expected.append({QString("channel"), QString("Morva.dev")});
                expected.append({QString("deviceId"), QString(deviceId())});
                // The record masks the token, so this shows that one was sent, not which one.
                if (signedIn) {
                    expected.append({QString("cur_user_id"), QString(uid)});
                    expected.append({QString("token"), QString("***")});
                }
                // Compares lists rather than maps, so order, repeated keys and surplus items all
                // count.
                QVERIFY2(request.items == expected, qPrintable(row + "\n   sent: " + itemsText(request.items)
                                                               + "\n wanted: " + itemsText(expected)));
            }
        }
        const QString log = service.log();
        for (const QString &secret : secrets())
            QVERIFY2(!log.contains(secret), "The service's journal shows a secret");
    }

    void anInvalidTokenClearsTheAccountAndReachesNoCallback_data()
    {
        QTest::addColumn<QString>("command");
        // The number must be the one the test signs up with, or the command would not touch its
        // login.
        QTest::newRow("the logins ran out") << "expire 13900000002";
        QTest::newRow("the service says so") << "fault stale";
    }

    void anInvalidTokenClearsTheAccountAndReachesNoCallback()
    {
        QFETCH(QString, command);
        WebService service;
        QVERIFY(service.isRunning());
        service.useForSettings();
        auto owner = std::make_unique<QObject>();
        QVERIFY(signUp(service, owner.get(), "13900000002", "pw2"));
        // Attached after the sign-up and before the command, so the counts cover just the request
        // under test.
        QSignalSpy invalid(&appSetting()->user, &setting::User::tokenInvalid);
        QSignalSpy netError(&appSetting()->runTime, &setting::RunTime::netError);
        service.command(command);
        Heard heard;
        apiFor(owner.get())->getDrafts(hear, true, &heard);
        QVERIFY(allHandled(apiFor(owner.get())));
        // The caller asked for failures by passing true, yet an invalid token is reported only
        // through the tokenInvalid signal, once, and not as a network error.
        QCOMPARE(heard.calls, 0);
        QCOMPARE(invalid.count(), 1);
        QCOMPARE(netError.count(), 0);
        QCOMPARE(appSetting()->user.id, 0);
        QVERIFY(appSetting()->user.token.isEmpty());
        QVERIFY(appSetting()->user.phone.isEmpty());
    }

    void badRepliesGiveOneClearOutcomeAndKeepTheAccount_data()
    {
        QTest::addColumn<QString>("fault");
        // Decides where a failed transfer is reported: with false the netError signal fires and
        // the callback is not called, with true the callback gets the code and the signal stays
        // silent. A reply that arrives but is no JSON object goes to the callback even with false.
        QTest::addColumn<bool>("handleError");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("netErrors");
        // Read only when a callback is expected, so the 0 in the other rows has no meaning.
        QTest::addColumn<int>("netErrorCode");
        // netErrorCode -1: the callback gets ok false and an empty object.
        QTest::newRow("empty body") << "empty" << false << 1 << 0 << -1;
        QTest::newRow("not JSON") << "nonjson" << false << 1 << 0 << -1;
        QTest::newRow("an array") << "wrongshape" << false << 1 << 0 << -1;
        QTest::newRow("huge") << "huge" << false << 0 << 1 << 0;
        QTest::newRow("huge, failures asked for")
            << "huge" << true << 1 << 0 << int(QNetworkReply::OperationCanceledError);
        QTest::newRow("HTTP 500") << "500" << false << 0 << 1 << 0;
        QTest::newRow("HTTP 500, failures asked for")
            << "500" << true << 1 << 0 << int(QNetworkReply::InternalServerError);
        QTest::newRow("dropped") << "drop" << false << 0 << 1 << 0;
        QTest::newRow("dropped, failures asked for")
            << "drop" << true << 1 << 0 << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("owner gone while the reply is held") << "hold" << false << 0 << 0 << 0;
        QTest::newRow("owner gone while the reply is held, failures asked for") << "hold" << true << 0 << 0 << 0;
    }

    void badRepliesGiveOneClearOutcomeAndKeepTheAccount()
    {
        QFETCH(QString, fault);
        QFETCH(bool, handleError);
        QFETCH(int, calls);
        QFETCH(int, netErrors);
        QFETCH(int, netErrorCode);
        WebService service;
        QVERIFY(service.isRunning());
        service.useForSettings();
        auto owner = std::make_unique<QObject>();
        QVERIFY(signUp(service, owner.get(), "13900000003", "pw3"));
        // Taken after the sign-up, so it describes a complete account that the bad reply must
        // leave as it is.
        const QString before = accountText();
        QSignalSpy invalid(&appSetting()->user, &setting::User::tokenInvalid);
        QSignalSpy netError(&appSetting()->runTime, &setting::RunTime::netError);
        // Set only after signUp, whose own requests need regular replies.
        service.fault(fault);
        const int asked = service.requests().size();
        Heard heard;
        // Becomes null by itself when the client is destroyed, which lets the hold case prove that
        // the client goes with its owner.
        QPointer<QyxApi> client = apiFor(owner.get());
        client->getPerson(hear, handleError, &heard);
        // Makes sure the request has arrived before the owner is destroyed; otherwise the hold
        // case might test a request that was never sent.
        QVERIFY(service.waitForRequests(asked + 1));
        if (fault == "hold") {
            // Destroys the client while its reply is still outstanding. heard is still in scope,
            // so a callback that came regardless would show in its count.
            owner.reset();
            QVERIFY(client.isNull());
            service.command("release");
            // Once a later request is answered the held one has been answered too, or dropped: it reached nobody.
            owner = std::make_unique<QObject>();
        } else {
            QVERIFY(allHandled(client));
        }
        QCOMPARE(heard.calls, calls);
        QCOMPARE(netError.count(), netErrors);
        QCOMPARE(invalid.count(), 0);
        if (calls) {
            QCOMPARE(heard.ok, false);
            // -1 marks a reply that arrived but could not be used, which yields an empty object.
            // Other values are the network error code, which the callback finds under netError.
            if (netErrorCode < 0)
                QCOMPARE(heard.reply, QJsonObject());
            else
                QCOMPARE(heard.reply, (QJsonObject{{"netError", netErrorCode}}));
        }
        QCOMPARE(accountText(), before);
        // The service is still there for the next request.
        Heard next;
        // The good answer also shows that the fault applied to one request and did not last.
        apiFor(owner.get())->getPerson(hear, true, &next);
        QVERIFY(allHandled(apiFor(owner.get())));
        QCOMPARE(next.calls, 1);
        QVERIFY(next.ok);
        // Counted again after a further round trip, so a second outcome arriving late would be
        // caught.
        QCOMPARE(heard.calls, calls);
        QCOMPARE(netError.count(), netErrors);
    }

    void anAccountTravelsOnlyToATrustedCertificate()
    {
        QTemporaryDir folder;
        QString certificate;
        QString key;
        QVERIFY(WebService::makeCertificate(folder.path(), &certificate, &key));
        WebService service(certificate, key);
        QVERIFY(service.isRunning());
        QVERIFY(service.base().startsWith("https://127.0.0.1:"));
        service.useForSettings();

        // Not trusted: the login fails like a broken connection and leaves no account.
        {
            // This owner and its client end with the block; the trusted part below begins with new
            // ones, after the certificate has been set.
            auto owner = std::make_unique<QObject>();
            QSignalSpy netError(&appSetting()->runTime, &setting::RunTime::netError);
            Heard heard;
            apiFor(owner.get())->phoneLogin("13900000004", "pw4", hear, true, &heard);
            QVERIFY(allHandled(apiFor(owner.get())));
            QCOMPARE(heard.calls, 0);
            QCOMPARE(netError.count(), 1);
            QCOMPARE(appSetting()->user.id, 0);
            // The connection broke off before a request was sent, so neither phone nor password
            // reached the service.
            QVERIFY(service.requests().isEmpty());
        }

        // Trusted besides the system's authorities, which stay in place for the real hosts.
        appSetting()->runTime.trustedCertificates = certificate;
        const QList<QSslCertificate> authorities = net::trustedAuthorities();
        // value(0) gives a null certificate when nothing could be read from the file, where at(0)
        // would go out of range.
        QVERIFY(authorities.contains(QSslCertificate::fromPath(certificate).value(0)));
        for (const QSslCertificate &system : QSslConfiguration::systemCaCertificates())
            QVERIFY(authorities.contains(system));
        auto owner = std::make_unique<QObject>();
        // The same phone as in the refused login: that attempt never got through, so the number is
        // still free to register.
        QVERIFY(signUp(service, owner.get(), "13900000004", "pw4"));
        Heard person;
        apiFor(owner.get())->getPerson(hear, true, &person);
        QVERIFY(allHandled(apiFor(owner.get())));
        QCOMPARE(person.calls, 1);
        QVERIFY(person.ok);

        // The list of secrets now includes the token and hash from this sign-up, so the journal is
        // checked for both.
        const QString log = service.log();
        for (const QString &secret : secrets())
            QVERIFY2(!log.contains(secret), "The service's journal shows a secret");
    }
};

MORVATELLE_TEST_MAIN(TestQyxApi)
#include "tst_qyxapi.moc"
