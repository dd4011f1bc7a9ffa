/*
 * Answers a web API over HTTP from the account store, the object store and an optional room
 * server, and takes text commands that prepare faults and accounts for a test. handle() journals a
 * request and may spend a queued fault on it; otherwise answer() picks the route by path, checks
 * the login where the route needs one and calls the handler. Handlers tell the outcome in the
 * body's own status field, mostly under HTTP 200. Password and code checks share two attempt
 * limiters, one by phone and one by address, which have to be asked before the secret is checked.
 */
#include "Service.h"

#include "DraftEndpoints.h"
#include "ImEndpoints.h"
#include "PublishEndpoints.h"
#include "RoomServer.h"
#include "Store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>
#include <utility>

namespace webservice {

namespace {

/// How long a login lasts.
constexpr int TokenDays = 30;
/// How long an SMS code may be used.
constexpr qint64 CodeSeconds = 5 * 60;
/// Wrong guesses after which a code is dropped, so that six digits cannot be tried through.
constexpr int CodeMisses = 5;

/// What a stored crash log counts against the quota at least.
constexpr qint64 CrashRowBytes = 1024;

// apiRoute() requires this prefix and strips it, and the draft and publish handlers pass on the
// path without it, so the route table starts at /api.
const QString ApiPrefix = "/index.php";

// `status` is the HTTP status; the field of the same name inside `object` is the API's own result
// code and is independent of it.
HttpReply json(const QJsonObject &object, int status = 200)
{
    HttpReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

HttpReply success(const QJsonValue &data = QJsonObject())
{
    return json({{"status", 1}, {"msg", "ok"}, {"data", data}});
}

// Here `status` goes into the body, and HTTP still says 200. registerWithCode() passes 14 to set a
// registered phone apart from the plain refusals with 0.
HttpReply refusal(const QString &message, int status = 0)
{
    return json({{"status", status}, {"msg", message}, {"data", QJsonObject()}});
}

/// The store failed: the client hears of a fault of the server, not of a wrong input.
HttpReply storeFault()
{
    // The HTTP status 500 also serves inside this service: uploadCrashLog() and dictionary()
    // compare it to tell a failing store from a login that is merely not live.
    return json({{"status", 0}, {"msg", QString::fromUtf8("服务器内部错误")}, {"data", QJsonObject()}}, 500);
}

// Body status 50 under HTTP 200, for a missing or malformed user id as well as for a token that is
// not live.
HttpReply staleLogin()
{
    return json({{"status", 50}, {"msg", QString::fromUtf8("登录已过期，请重新登录")}, {"data", QJsonObject()}});
}

// A 1 followed by ten digits, with no country code, spaces or dashes.
bool isPhone(const QString &phone)
{
    static const QRegularExpression pattern("^1[0-9]{10}$");
    return pattern.match(phone).hasMatch();
}

QString wrongPhone()
{
    return QString::fromUtf8("手机号码格式不正确");
}

QString wrongCode()
{
    return QString::fromUtf8("验证码错误");
}

QString noPassword()
{
    return QString::fromUtf8("请输入密码");
}

/// Null when the phone is well formed and a password was given, else the refusal.
std::optional<HttpReply> badPhoneOrPassword(const QString &phone, const QString &password)
{
    if (!isPhone(phone))
        return refusal(wrongPhone());
    if (password.isEmpty())
        return refusal(noPassword());
    return std::nullopt;
}

/// The wait as the user reads it: seconds under a minute, else whole minutes, rounded up.
QString waitText(qint64 ms)
{
    // Both steps round up, so the user is not sent back too early: 59001 ms become 60 seconds and
    // read as 1 minute, and 61 seconds read as 2 minutes.
    const qint64 seconds = (ms + 999) / 1000;
    if (seconds < 60)
        return QString::fromUtf8("%1秒").arg(seconds);
    return QString::fromUtf8("%1分钟").arg((seconds + 59) / 60);
}

// Written in the computer's local time, unlike the expiry in accessId(), which is in UTC.
QString dateTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd hh:mm:ss");
}

// Gives a broken reply without touching the store. The last branch serves "stale" and would also
// serve a mode without a branch of its own; "hold" does not get here, as handle() keeps such
// requests back.
HttpReply faultReply(const QString &mode)
{
    HttpReply reply;
    if (mode == "drop") {
        reply.body = "{\"status\":1,";
        reply.cut = true;
    } else if (mode == "500") {
        reply = refusal(QString::fromUtf8("服务器内部错误"));
        reply.status = 500;
    } else if (mode == "nonjson") {
        reply.contentType = "text/html; charset=utf-8";
        reply.body = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    } else if (mode == "empty") {
        reply.body.clear();
    } else if (mode == "wrongshape") {
        // Well-formed JSON with an array at the top, where the other replies have an object.
        reply.body = "[{\"status\":1,\"msg\":\"ok\",\"data\":[]}]";
    } else if (mode == "huge") {
        // Valid JSON around a string of 40 MiB, so that nothing but the size is unusual about it.
        const QByteArray head = "{\"status\":1,\"msg\":\"ok\",\"data\":\"";
        reply.body.reserve(head.size() + 40 * 1024 * 1024 + 2);
        reply.body = head + QByteArray(40 * 1024 * 1024, 'x') + "\"}";
    } else {
        reply = staleLogin();
    }
    return reply;
}

// command() accepts only these words. A new mode needs an entry here and a branch in faultReply(),
// or it answers as a stale login.
const QStringList FaultModes{"drop", "500", "nonjson", "empty", "wrongshape", "huge", "stale", "hold"};

} // namespace

// Path, handler and whether a live login is needed, compared in full by apiRoute(). Handlers
// without the login flag get a call whose viewer is not set by answer(). The entries that share
// `draft` or `publish` are told apart by the path those handlers pass on.
const Service::Route Service::Routes[] = {
    {"/api/login/smsCode", &Service::smsCode, false},
    {"/api/login/checkCodeAndLogin", &Service::codeLogin, false},
    {"/api/user/phoneLogin", &Service::passwordLogin, false},
    {"/api/login/checkCodeAndRegistWithPwd", &Service::registerWithCode, false},
    {"/api/login/resetPassword", &Service::resetPassword, false},
    {"/api/dictionary/all", &Service::dictionary, false},
    {"/api/update/checkUpdate", &Service::checkUpdate, false},
    {"/api/log/uploadCrashLog", &Service::uploadCrashLog, false},
    {"/api/user/getPerson", &Service::getPerson, true},
    {"/api/wallet/getUserBalance", &Service::userBalance, true},
    {"/api/sts/getAccessId", &Service::accessId, true},
    {"/api/faq/feedback", &Service::feedback, true},
    {"/api/publish/getFactions", &Service::publish, true},
    {"/api/work/getRecommendTypes", &Service::recommendTypes, true},
    {"/api/idea/getList", &Service::ideaList, true},
    {"/api/album/getList", &Service::albumList, true},
    {"/api/faction/search", &Service::factionSearch, true},
    {"/api/draft/getDraft", &Service::draft, true},
    {"/api/draft/getLog", &Service::draft, true},
    {"/api/draft/delDraft", &Service::draft, true},
    {"/api/draft/syncDraft", &Service::draft, true},
    {"/api/publish/publishImage", &Service::publish, true},
    {"/api/report/report", &Service::plainList, true},
};

// The first item of the name wins when it is sent twice. A missing item, a null one and an empty
// one all come out as an empty string that is not null, so handlers cannot tell them apart.
QString Service::Call::item(const QString &key) const
{
    for (const auto &item : request.items) {
        if (item.first == key)
            return item.second.isNull() ? QString("") : item.second;
    }
    return QString("");
}

// The limiters are built from m_limits, so the class has to declare m_limits before them: members
// are initialised in the order of declaration, not of this list.
Service::Service(Store &store, UpdateOffer offer, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_offer(std::move(offer))
    , m_objects(store.folder() + "/objects", store.database())
    , m_phoneAttempts(m_limits.phone)
    , m_addressAttempts(m_limits.address)
{
}

void Service::setLimits(const ServiceLimits &limits)
{
    m_limits = limits;
    // New limiters start empty, so the misses counted so far are forgotten; meant to be called
    // before requests come in or between trials.
    m_phoneAttempts = AttemptLimiter(limits.phone);
    m_addressAttempts = AttemptLimiter(limits.address);
}

void Service::say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Output to a pipe is buffered in blocks; without the flush a program that waits for a code or
    // an acknowledgement would not see the line in time.
    std::fflush(stdout);
}

void Service::journal(const HttpRequest &request)
{
    // The journal is read on this computer and may be kept: the login secrets stay out of it.
    QJsonArray items;
    for (const auto &item : request.items) {
        // A room's password too, when the room has one.
        const bool secret = item.first == "token" || item.first == "password"
                            || (item.first == "pwd" && !item.second.isEmpty());
        // A null value stays null in the journal and an empty one stays empty, although item()
        // treats them alike. An empty `pwd` is not masked, so the journal shows that a room was
        // made without a password.
        const QJsonValue value = item.second.isNull() ? QJsonValue() : QJsonValue(secret ? "***" : item.second);
        items.append(QJsonArray{item.first, value});
    }
    const QJsonObject line{{"method", request.method}, {"path", request.path}, {"items", items}};
    say("request " + QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
}

// Ends with one line on stdout, "done" or "refused" and the command, so that a caller can wait for
// it; a blank line gets no answer.
void Service::command(const QString &line)
{
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    bool done = false;
    if (words.at(0) == "fault" && (words.size() == 2 || words.size() == 3) && FaultModes.contains(words.at(1))) {
        bool ok = true;
        // The count may be left out and is then 1. "fault 500 3" spoils the next three requests
        // that reach takeFault(); a count that is no number or below 1 is refused.
        const int count = words.size() == 3 ? words.at(2).toInt(&ok) : 1;
        if (ok && count >= 1) {
            m_faults.append({words.at(1), count});
            done = true;
        }
    } else if (words.at(0) == "release" && words.size() == 1) {
        // The list is emptied before the loop, so that a request held meanwhile goes into a new
        // list instead of changing the one being walked. The held requests go to answer(), not
        // handle(): they are not journaled twice and use up no further fault.
        const auto held = std::exchange(m_held, {});
        for (const auto &request : held)
            request.second(answer(request.first));
        done = true;
    } else if (words.at(0) == "expire" && words.size() == 2) {
        done = bool(m_store.expireTokens(words.at(1)));
    } else if (words.at(0) == "account" && words.size() == 3 && isPhone(words.at(1))) {
        const auto existing = m_store.accountByPhone(words.at(1));
        // The plain word is turned into MD5 hex before it reaches the store, whereas
        // registerWithCode() and passwordLogin() hand on the client's password item as it came.
        const QString md5Hex =
            QString::fromLatin1(QCryptographicHash::hash(words.at(2).toUtf8(), QCryptographicHash::Md5).toHex());
        // Only a phone without an account gets one; an existing account is left as it is and the
        // command is refused.
        done = existing && existing->id == 0 && m_store.createAccount(words.at(1), md5Hex);
    } else if (words.at(0) == "room" && m_rooms) {
        done = m_rooms->command(words.mid(1));
    }
    // The acknowledgement repeats the command without a password.
    const QString echo = words.at(0) == "account" ? words.mid(0, 2).join(' ') : words.join(' ');
    if (!done)
        std::fprintf(stderr, "Unknown or failed command: %s\n", qPrintable(echo));
    say((done ? "done " : "refused ") + echo);
}

// Faults are spent in the order they were queued. After "fault drop 2" and "fault 500" the next
// replies are drop, drop and 500, then normal ones.
std::optional<QString> Service::takeFault()
{
    if (m_faults.isEmpty())
        return std::nullopt;
    const QString mode = m_faults.first().first;
    if (--m_faults.first().second == 0)
        m_faults.removeFirst();
    return mode;
}

// The whole endpoint has to match: /index.php/api/user/getPerson is looked up as
// /api/user/getPerson, and a trailing slash finds nothing.
const Service::Route *Service::apiRoute(const QString &path) const
{
    if (!path.startsWith(ApiPrefix + "/api/"))
        return nullptr;
    const QString endpoint = path.mid(ApiPrefix.size());
    for (const Route &route : Routes) {
        if (endpoint == QLatin1String(route.path))
            return &route;
    }
    return nullptr;
}

// Matches paths such as /room/12/join and /room/12/control/apply/3. Negative numbers pass as well,
// so that they reach the room handler instead of ending as an unknown path.
bool Service::isRoomPath(const QString &path)
{
    static const QRegularExpression pattern("^/room/(search|joinedRoom/list|create|-?[0-9]+/(join|extendDate|msg/list|"
                                            "quit|destroy|kick|changeOwner|control/(apply|deal|release)/-?[0-9]+))$");
    return pattern.match(path).hasMatch();
}

// A null result means that no reply is due yet and that the responder will be used later, as for a
// held request.
std::optional<HttpReply> Service::handle(const HttpRequest &request, const HttpServer::Responder &responder)
{
    // The chat relay's traffic takes no fault.
    if (imRelay::handles(request.path)) {
        // The relay is asked before takeFault(), so its requests do not use up a fault queued for
        // the web API.
        journal(request);
        return imRelay::answer(m_store, request, responder);
    }
    journal(request);
    if (const auto fault = takeFault()) {
        if (*fault != "hold")
            return faultReply(*fault);
        m_held.append({request, responder});
        return std::nullopt;
    }
    return answer(request);
}

// Stored objects and paint files come first, since they have no entry in the route table and pass
// neither the method check nor checkLogin() here.
HttpReply Service::answer(const HttpRequest &request)
{
    if (ObjectStore::handles(request.path))
        return m_objects.answer(request);
    if (m_rooms && RoomServer::servesFile(request.path))
        return m_rooms->paintFile(request.path);
    // Stands for the whole family of room paths, so that they take the same method and login
    // checks as the API; its path is not compared with anything.
    static const Route RoomRoute{"/room", &Service::roomAnswer, true};
    const Route *route = isRoomPath(request.path) ? &RoomRoute : apiRoute(request.path);
    if (!route)
        return json({{"status", 0}, {"msg", QString::fromUtf8("未知的请求")}}, 404);
    if (request.method != "GET" && request.method != "POST")
        return json({{"status", 0}, {"msg", QString::fromUtf8("不支持的请求方法")}}, 405);

    Call call{request};
    if (route->needsLogin) {
        if (auto refused = checkLogin(call))
            return *refused;
    }
    return (this->*route->handler)(call);
}

// Null when the login is live, and only then is call.viewer set. Handlers should take the account
// from there, not from cur_user_id.
std::optional<HttpReply> Service::checkLogin(Call &call)
{
    bool ok = false;
    const qint64 id = call.item("cur_user_id").toLongLong(&ok);
    if (!ok || id <= 0)
        return staleLogin();
    const auto live = m_store.tokenIsLive(id, call.item("token"));
    // No value means that the store could not tell. Calling that a stale login would make the
    // client log out over a fault of the server.
    if (!live)
        return storeFault();
    if (!*live)
        return staleLogin();
    call.viewer = id;
    return std::nullopt;
}

// Each login gets a new token. The account goes under "user" rather than "data", so success() does
// not fit here.
HttpReply Service::loggedIn(const Account &account)
{
    const auto token = m_store.issueToken(account.id, "pc", TokenDays);
    if (!token)
        return storeFault();
    const QJsonObject tokenInfo{{"token", token->token},
                                {"time", token->time},
                                {"device", token->device},
                                {"overtime", dateTime(token->overtime)}};
    const QJsonObject user{{"id", account.id},
                           {"nick", account.nick},
                           {"avatar", account.avatar},
                           {"phone", account.phone},
                           {"tokeninfo", tokenInfo}};
    return json({{"status", 1}, {"msg", "ok"}, {"user", user}});
}

// To be asked before the secret is looked at, so that a blocked caller learns nothing about it.
// The longer of the two waits counts: 20 seconds for the phone and 90 for the address are told as
// 2 minutes.
std::optional<HttpReply> Service::attemptRefused(const Call &call, const QString &phone) const
{
    const qint64 now = AttemptLimiter::clock();
    const qint64 wait = qMax(m_phoneAttempts.waitFor(phone, now), m_addressAttempts.waitFor(call.request.peer, now));
    if (wait <= 0)
        return std::nullopt;
    return refusal(QString::fromUtf8("密码或验证码错误次数过多，请%1后再试").arg(waitText(wait)));
}

// Turns the result of a check into a reply and keeps the limiters up to date. A store failure is
// not counted as a miss, as the user may have been right.
std::optional<HttpReply> Service::secretChecked(const Call &call, const QString &phone, std::optional<bool> right,
                                               const QString &wrong)
{
    if (!right)
        return storeFault();
    if (!*right) {
        const qint64 now = AttemptLimiter::clock();
        m_phoneAttempts.failed(phone, now);
        m_addressAttempts.failed(call.request.peer, now);
        return refusal(wrong);
    }
    // Only the phone's limiter hears of the success. The misses of the address stay, since they
    // may belong to other phones.
    m_phoneAttempts.succeeded(phone);
    return std::nullopt;
}

// Takes the code, so it comes after the checks that can still refuse for other reasons; otherwise
// a correctable mistake would cost the user a code.
std::optional<HttpReply> Service::useCode(const Call &call, const QString &phone)
{
    if (auto refused = attemptRefused(call, phone))
        return refused;
    // A code that was guessed wrong too often is dropped as well; the misses of the phone count on over new codes.
    return secretChecked(call, phone, m_store.takeCode(phone, call.item("code"), CodeSeconds, CodeMisses),
                         wrongCode());
}

HttpReply Service::smsCode(const Call &call)
{
    const QString phone = call.item("phone");
    QString zone = call.item("zone");
    if (zone.isEmpty())
        zone = "86";
    if (!isPhone(phone))
        return refusal(wrongPhone());
    // The zone goes into the line that hands the code over, so it may hold nothing but digits.
    static const QRegularExpression zonePattern("^[0-9]{1,4}$");
    if (!zonePattern.match(zone).hasMatch())
        return refusal(QString::fromUtf8("区号格式不正确"));
    const auto last = m_store.lastCodeSent(phone);
    if (!last)
        return storeFault();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A time of 0 means that no code was sent yet. With an interval of 60 and a code sent at 1000,
    // a request at 1059 is refused and one at 1060 passes.
    if (*last > 0 && now - *last < m_limits.codeIntervalSeconds)
        return refusal(QString::fromUtf8("请求过于频繁，请稍后再试"));
    // Drawn from 0 to 999999 and padded to six digits, so 42 becomes 000042.
    const QString code = QString("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QChar('0'));
    // Saved before it is announced, so a code that appears on stdout can be found by takeCode().
    if (!m_store.saveCode(phone, zone, code, now))
        return storeFault();
    say(QString("sms %1 %2 %3").arg(zone, phone, code));
    return success();
}

// Login and registration in one: a phone without an account gets one, with a null password, once
// its code has proved right.
HttpReply Service::codeLogin(const Call &call)
{
    const QString phone = call.item("phone");
    if (!isPhone(phone))
        return refusal(wrongPhone());
    if (auto refused = useCode(call, phone))
        return *refused;
    auto account = m_store.accountByPhone(phone);
    if (account && account->id == 0)
        account = m_store.createAccount(phone, QString());
    if (!account || account->id == 0)
        return storeFault();
    return loggedIn(*account);
}

HttpReply Service::passwordLogin(const Call &call)
{
    const QString phone = call.item("phone");
    if (!isPhone(phone))
        return refusal(wrongPhone());
    // Comes before the account lookup, so a blocked phone gets the same refusal whether or not it
    // has an account.
    if (auto refused = attemptRefused(call, phone))
        return *refused;
    const auto account = m_store.accountByPhone(phone);
    if (!account)
        return storeFault();
    // A phone without an account counts as a wrong password, so that the limits tell nothing of who has one.
    const auto right = account->id == 0 ? std::optional<bool>(false)
                                        : m_store.checkPassword(account->id, call.item("password"));
    if (auto refused = secretChecked(call, phone, right, QString::fromUtf8("手机号或密码错误")))
        return *refused;
    return loggedIn(*account);
}

// Does not log the user in: the reply carries no token, and a login has to follow.
HttpReply Service::registerWithCode(const Call &call)
{
    const QString phone = call.item("phone");
    const QString password = call.item("password");
    if (auto refused = badPhoneOrPassword(phone, password))
        return *refused;
    const auto existing = m_store.accountByPhone(phone);
    if (!existing)
        return storeFault();
    // Asked before the code, which stays usable: a second try of a finished registration learns that it is done.
    if (existing->id != 0)
        return refusal(QString::fromUtf8("该手机号已注册"), 14);
    if (auto refused = useCode(call, phone))
        return *refused;
    const auto account = m_store.createAccount(phone, password);
    if (!account || account->id == 0)
        return storeFault();
    return success();
}

HttpReply Service::resetPassword(const Call &call)
{
    const QString phone = call.item("phone");
    const QString password = call.item("password");
    if (auto refused = badPhoneOrPassword(phone, password))
        return *refused;
    const auto account = m_store.accountByPhone(phone);
    if (!account)
        return storeFault();
    // Refused before useCode(), so the code is neither used up nor counted as a miss.
    if (account->id == 0)
        return refusal(QString::fromUtf8("该手机号未注册"));
    if (auto refused = useCode(call, phone))
        return *refused;
    if (!m_store.setPassword(account->id, password))
        return storeFault();
    return success();
}

HttpReply Service::getPerson(const Call &call)
{
    bool ok = false;
    qint64 id = call.item("userId").toLongLong(&ok);
    // A missing, malformed or non-positive userId means the caller's own account.
    if (!ok || id <= 0)
        id = call.viewer;
    const auto account = m_store.accountById(id);
    if (!account)
        return storeFault();
    if (account->id == 0)
        return refusal(QString::fromUtf8("用户不存在"));
    QJsonObject reply{{"status", 1},
                      {"msg", "ok"},
                      {"id", account->id},
                      {"nick", account->nick},
                      {"avatar", account->avatar},
                      {"isPhoneSeted", account->isPhoneSeted}};
    // Only the account itself sees its phone number.
    if (account->id == call.viewer)
        reply.insert("phone", account->phone);
    return json(reply);
}

// The balance is a fixed 0; only isPhoneSeted is read from the account.
HttpReply Service::userBalance(const Call &call)
{
    const auto account = m_store.accountById(call.viewer);
    if (!account)
        return storeFault();
    const QJsonObject wallet{{"isPhoneSeted", account->isPhoneSeted}, {"balance", 0}};
    return json({{"status", 1}, {"msg", "ok"}, {"wallet", wallet}});
}

HttpReply Service::checkUpdate(const Call &call)
{
    QJsonObject reply{{"status", 1}, {"msg", "ok"}};
    if (m_offer.versionCode > 0) {
        reply.insert("update_ver_code", m_offer.versionCode);
        reply.insert("update_ver_name", m_offer.versionName);
        reply.insert("update_url", m_offer.url);
        reply.insert("update_md5", m_offer.md5);
        reply.insert("update_desc", QString::fromUtf8("新版本 %1").arg(m_offer.versionName));
    } else {
        // Without an offer the client gets its own version code back, so it sees nothing newer.
        // The other fields are still sent, which keeps the reply's shape the same; a code that is
        // no number comes back as 0.
        reply.insert("update_ver_code", call.item("version_code").toInt());
        reply.insert("update_ver_name", "");
        reply.insert("update_url", "");
        reply.insert("update_md5", "");
        reply.insert("update_desc", "");
    }
    return json(reply);
}

// Null when the log fits, and then it is already entered in the account of the address; call it
// once per log.
std::optional<HttpReply> Service::crashQuotaRefused(const Call &call, qint64 bytes)
{
    const qint64 now = AttemptLimiter::clock();
    // Goes over the entries of every address, not just the caller's, so that addresses which never
    // return do not stay in memory. Logs are appended in order of time, so dropping from the front
    // until a fresh one is enough.
    for (auto it = m_anonymousCrashes.begin(); it != m_anonymousCrashes.end();) {
        auto &logs = it.value();
        while (!logs.isEmpty() && now - logs.first().first >= m_limits.crashWindowMs)
            logs.removeFirst();
        // erase() gives the next entry; stepping on from an erased iterator would be invalid.
        it = logs.isEmpty() ? m_anonymousCrashes.erase(it) : std::next(it);
    }
    qint64 stored = 0;
    for (const auto &log : m_anonymousCrashes.value(call.request.peer))
        stored += log.second;
    // Reaching the quota exactly is allowed. With a quota of 10000 and 9000 stored, a log of 1000
    // passes and one of 1024 is refused; a refused log is not counted.
    if (stored + bytes > m_limits.anonymousCrashBytes)
        return refusal(QString::fromUtf8("崩溃日志上传过多，请登录后再试"));
    m_anonymousCrashes[call.request.peer].append({now, bytes});
    return std::nullopt;
}

HttpReply Service::uploadCrashLog(const Call &call)
{
    // A crash log needs no login, but without one it fills the disk only up to the quota of its address.
    Call signedIn{call.request};
    if (const auto refused = checkLogin(signedIn)) {
        // A stale login has HTTP status 200 and merely puts the log under the quota; only a store
        // fault ends the call here.
        if (refused->status == storeFault().status)
            return *refused;
        // Every log takes a row, however short: an empty one counts as the least a row costs.
        const qint64 bytes = qMax<qint64>(CrashRowBytes, call.item("path").toUtf8().size()
                                                             + call.item("traceMd5").toUtf8().size()
                                                             + call.item("content").toUtf8().size());
        if (auto over = crashQuotaRefused(call, bytes))
            return *over;
    }
    if (!m_store.addCrashLog(call.item("userId").toLongLong(), call.item("path"), call.item("traceMd5"),
                             call.item("content")))
        return storeFault();
    return success();
}

HttpReply Service::accessId(const Call &call)
{
    // The object store checks each upload against the credentials handed out here, which write only the keys of
    // this account.
    const auto issued = m_objects.issue(call.viewer, 3600);
    if (!issued)
        return storeFault();
    const StorageCredentials &credentials = *issued;
    // The Z in the format is plain text that claims UTC, so the time has to be converted with
    // Qt::UTC; second 0 gives 1970-01-01T00:00:00Z.
    const QString expiration =
        QDateTime::fromSecsSinceEpoch(credentials.expires, Qt::UTC).toString("yyyy-MM-ddThh:mm:ssZ");
    return success(QJsonObject{{"AccessKeyId", credentials.accessKeyId},
                               {"AccessKeySecret", credentials.accessKeySecret},
                               {"SecurityToken", credentials.securityToken},
                               {"Expiration", expiration}});
}

HttpReply Service::feedback(const Call &call)
{
    if (!m_store.addFeedback(call.viewer, call.item("type"), call.item("img"), call.item("desc"), call.item("phone")))
        return storeFault();
    return success();
}

HttpReply Service::dictionary(const Call &call)
{
    // A signed-in account finds its chat signature among the entries.
    // Without a live login there is nothing to find, but a failing store is told as what it is.
    Call signedIn{call.request};
    // checkLogin() writes the viewer, so it works on a copy of the const call. Without a live
    // login the reply is an empty object under success, not a refusal.
    if (const auto refused = checkLogin(signedIn))
        return refused->status == storeFault().status ? *refused : success(QJsonObject());
    const auto entries = imRelay::dictionaryEntries(m_store, call.request, signedIn.viewer);
    return entries ? success(*entries) : storeFault();
}

// Serves four routes; the endpoint path handed on tells them apart. Drafts use the service's
// database and the object store together.
HttpReply Service::draft(const Call &call)
{
    return draftEndpoints::answer(m_store.database(), m_objects, call.request.path.mid(ApiPrefix.size()),
                                  call.request, call.viewer);
}

HttpReply Service::publish(const Call &call)
{
    return publishEndpoints::answer(m_store.database(), call.request.path.mid(ApiPrefix.size()), call.request,
                                    call.viewer);
}

// Accepts the request and keeps nothing of it apart from its line in the journal.
HttpReply Service::plainList(const Call &)
{
    return success(QJsonArray());
}

HttpReply Service::roomAnswer(const Call &call)
{
    // The room server is optional. Without it a room path still needs a live login and then gets
    // an empty list, not an unknown path.
    if (m_rooms)
        return m_rooms->answer(call.request, call.viewer);
    // The room server says success with 0, where the web API says 1.
    return json({{"status", 0}, {"msg", "ok"}, {"data", QJsonArray()}});
}

} // namespace webservice
