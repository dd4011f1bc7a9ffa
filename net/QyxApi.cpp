#include "net/QyxApi.h"

#include "net/NetRequests.h"
#include "services/Setting.h"
#include "services/SmallServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString uid()
{
    return QString::number(appSetting()->user.id);
}

QString number(int value)
{
    return QString::number(value);
}

/// Hands a login reply on as the user object it carries, or fails with the whole reply.
void loginReplyAdapter(ApiCallback callback, void *context, bool ok, const QJsonObject &reply)
{
    if (ok && reply.contains("user"))
        callback(true, reply.value("user").toObject(), context);
    else
        callback(false, reply, context);
}

/// Hands an update reply on; without its version it is no answer.
void updateReplyAdapter(ApiCallback callback, void *context, bool ok, const QJsonObject &reply)
{
    callback(ok && reply.contains("update_ver_code"), reply, context);
}

/// The caller's callback behind an adapter. The delivery owns it, so it goes with the request whether or not a reply
/// ever reaches it.
net::Delivery adapted(void (*adapter)(ApiCallback, void *, bool, const QJsonObject &), ApiCallback callback,
                      void *context)
{
    if (!callback)
        return {};
    return [adapter, callback, context](bool ok, const QJsonObject &reply) { adapter(callback, context, ok, reply); };
}

} // namespace

QyxApi::QyxApi(QObject *owner)
    : QyxNetBase(owner)
    , m_apiBase(checkedBase(appSetting()->runTime.apiBaseInUse(), setting::RunTime::defaultApiBase()))
    , m_roomBase(checkedBase(appSetting()->runTime.roomBaseInUse(), setting::RunTime::defaultRoomBase()))
{
}

QString QyxApi::checkedBase(const QString &base, const QString &fallback)
{
    // The account's token and password hash go with the requests: in the clear only to this computer itself.
    const QUrl url = fetchable(QUrl(base, QUrl::TolerantMode));
    if (url.isEmpty())
        return fallback;
    QString text = url.toString();
    while (text.endsWith('/'))
        text.chop(1);
    return text;
}

QUrlQuery QyxApi::queryOf(Items items)
{
    QUrlQuery query;
    for (const auto &item : items)
        net::addItem(query, item.first, item.second);
    return query;
}

void QyxApi::send(bool isPost, const QString &base, const QString &path, QUrlQuery query, ApiCallback callback,
                  bool handleError, void *context)
{
    const QUrl url(base + path, QUrl::TolerantMode);
    if (isPost)
        post(url, query, callback, handleError, context);
    else
        get(url, query, callback, handleError, context);
}

void QyxApi::sendAdapted(bool isPost, const QString &base, const QString &path, QUrlQuery query, Delivery delivery)
{
    // These requests report a network failure only to the whole program, whatever their caller asked for.
    const QUrl url(base + path, QUrl::TolerantMode);
    if (isPost)
        postWith(url, query, std::move(delivery), false);
    else
        getWith(url, query, std::move(delivery), false);
}

QString QyxApi::roomPath(const QString &path, int roomId, int second) const
{
    QString text = path;
    text.replace("%1", QString::number(roomId));
    text.replace("%2", QString::number(second));
    return text;
}

namespace {
constexpr bool Get = false;
constexpr bool Post = true;
} // namespace

void QyxApi::getDictionary(ApiCallback callback, bool handleError, void *context)
{
    send(Get, m_apiBase, "/api/dictionary/all", queryOf({{"userId", uid()}}), callback, handleError, context);
}

void QyxApi::getDictionaryForIm(ApiCallback callback, bool handleError, void *context)
{
    getDictionary(callback, handleError, context);
}

void QyxApi::requestSmsCode(const QString &zone, const QString &phone, ApiCallback callback, bool handleError,
                            void *context)
{
    send(Post, m_apiBase, "/api/login/smsCode", queryOf({{"phone", phone}, {"zone", zone}}), callback, handleError,
         context);
}

void QyxApi::smsLogin(const QString &phone, const QString &code, ApiCallback callback, bool, void *context)
{
    sendAdapted(Post, m_apiBase, "/api/login/checkCodeAndLogin",
                queryOf({{"phone", phone}, {"code", code}, {"zone", "86"}, {"appVer", "1.0"}, {"device", "pc"}}),
                adapted(loginReplyAdapter, callback, context));
}

void QyxApi::phoneLogin(const QString &phone, const QString &password, ApiCallback callback, bool, void *context)
{
    sendAdapted(Post, m_apiBase, "/api/user/phoneLogin",
                queryOf({{"phone", phone},
                         {"password", md5Hex(password)},
                         {"appVer", "1.0"},
                         {"device", "pc"},
                         {"channel", "main"}}),
                adapted(loginReplyAdapter, callback, context));
}

void QyxApi::registerWithCode(const QString &zone, const QString &phone, const QString &code, const QString &password,
                              ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_apiBase, "/api/login/checkCodeAndRegistWithPwd",
         queryOf({{"zone", zone}, {"phone", phone}, {"code", code}, {"password", md5Hex(password)}}), callback,
         handleError, context);
}

void QyxApi::resetPassword(const QString &zone, const QString &phone, const QString &code, const QString &password,
                           ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_apiBase, "/api/login/resetPassword",
         queryOf({{"zone", zone}, {"phone", phone}, {"code", code}, {"password", md5Hex(password)}}), callback,
         handleError, context);
}

void QyxApi::getPerson(ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_apiBase, "/api/user/getPerson",
         queryOf({{"userId", uid()}, {"visitorId", uid()}, {"needLoginType", "1"}}), callback, handleError, context);
}

void QyxApi::getUserBalance(ApiCallback callback, bool handleError, void *context)
{
    QUrlQuery query;
    if (appSetting()->user.id > 0)
        net::addItem(query, "userId", uid());
    send(Get, m_apiBase, "/api/wallet/getUserBalance", query, callback, handleError, context);
}

void QyxApi::getFactions(ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_apiBase, "/api/publish/getFactions", QUrlQuery(), callback, handleError, context);
}

void QyxApi::getRecommendTypes(ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_apiBase, "/api/work/getRecommendTypes", QUrlQuery(), callback, handleError, context);
}

void QyxApi::getIdeaList(int orderType, const QString &keyword, ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_apiBase, "/api/idea/getList",
         queryOf({{"userId", uid()}, {"orderType", number(orderType)}, {"keyword", keyword}}), callback, handleError,
         context);
}

void QyxApi::getAlbumList(ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_apiBase, "/api/album/getList", queryOf({{"userId", uid()}}), callback, handleError, context);
}

void QyxApi::searchFactions(const QString &keyword, int pageNo, int pageIndex, ApiCallback callback, bool handleError,
                            void *context)
{
    send(Post, m_apiBase, "/api/faction/search",
         queryOf(
             {{"userId", uid()}, {"keyword", keyword}, {"pageNo", number(pageNo)}, {"pageIndex", number(pageIndex)}}),
         callback, handleError, context);
}

void QyxApi::checkUpdate(int, ApiCallback callback, bool, void *context)
{
    // The server reads the installed version from the common items.
    sendAdapted(Get, m_apiBase, "/api/update/checkUpdate", QUrlQuery(), adapted(updateReplyAdapter, callback, context));
}

void QyxApi::uploadCrashLog(const QString &path, const QString &traceMd5, const QString &content, ApiCallback callback,
                            bool handleError, void *context)
{
    send(Post, m_apiBase, "/api/log/uploadCrashLog",
         queryOf({{"userId", uid()}, {"path", path}, {"content", content}, {"traceMd5", traceMd5}}), callback,
         handleError, context);
}

void QyxApi::searchRooms(const QString &keyword, bool type, int pageNo, int pageSize, ApiCallback callback,
                         bool handleError, void *context)
{
    send(Get, m_roomBase, "/room/search",
         queryOf({{"keyword", keyword},
                  {"pageNo", number(pageNo)},
                  {"pageSize", number(pageSize)},
                  {"type", type ? "1" : "0"}}),
         callback, handleError, context);
}

void QyxApi::getJoinedRooms(int pageNo, int pageSize, int status, ApiCallback callback, bool handleError, void *context)
{
    send(Get, m_roomBase, "/room/joinedRoom/list",
         queryOf({{"userId", uid()},
                  {"pageNo", number(pageNo)},
                  {"pageSize", number(pageSize)},
                  {"status", number(status)}}),
         callback, handleError, context);
}

void QyxApi::joinRoom(int roomId, const QString &pwd, int paintVersion, ApiCallback callback, bool handleError,
                      void *context)
{
    send(Post, m_roomBase, roomPath("/room/%1/join", roomId),
         queryOf({{"userId", uid()}, {"pwd", pwd}, {"paintVersion", number(paintVersion)}}), callback, handleError,
         context);
}

void QyxApi::createRoom(const QString &name, int userLimit, const QString &pwd, int paintVersion, const QString &desc,
                        ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_roomBase, "/room/create",
         queryOf({{"name", name},
                  {"userId", uid()},
                  {"userLimit", number(userLimit)},
                  {"pwd", pwd},
                  {"type", pwd.isEmpty() ? "1" : "2"},
                  {"allowWatch", "1"},
                  {"paintVersion", number(paintVersion)},
                  {"groupId", ""},
                  {"desc", desc}}),
         callback, handleError, context);
}

void QyxApi::extendRoom(int roomId, ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_roomBase, roomPath("/room/%1/extendDate", roomId), queryOf({{"userId", uid()}}), callback, handleError,
         context);
}

void QyxApi::getRoomMessages(int roomId, int startSeq, int pageSize, ApiCallback callback, bool handleError,
                             void *context)
{
    send(Get, m_roomBase, roomPath("/room/%1/msg/list", roomId),
         queryOf({{"userId", uid()}, {"startSeq", number(startSeq)}, {"pageSize", number(pageSize)}}), callback,
         handleError, context);
}

void QyxApi::quitRoom(int roomId, ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_roomBase, roomPath("/room/%1/quit", roomId), queryOf({{"userId", uid()}}), callback, handleError,
         context);
}

void QyxApi::destroyRoom(int roomId, ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_roomBase, roomPath("/room/%1/destroy", roomId), queryOf({{"userId", uid()}}), callback, handleError,
         context);
}

void QyxApi::kickMember(int roomId, int kickedUserId, ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_roomBase, roomPath("/room/%1/kick", roomId),
         queryOf({{"userId", uid()}, {"kickedUserId", number(kickedUserId)}}), callback, handleError, context);
}

void QyxApi::applyControl(int roomId, int layerId, ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_roomBase, roomPath("/room/%1/control/apply/%2", roomId, layerId), queryOf({{"userId", uid()}}),
         callback, handleError, context);
}

void QyxApi::dealControl(int roomId, int applyId, bool accept, ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_roomBase, roomPath("/room/%1/control/deal/%2", roomId, applyId),
         queryOf({{"userId", uid()}, {"action", accept ? "1" : "2"}}), callback, handleError, context);
}

void QyxApi::releaseControl(int roomId, int layerId, ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_roomBase, roomPath("/room/%1/control/release/%2", roomId, layerId), queryOf({{"userId", uid()}}),
         callback, handleError, context);
}

void QyxApi::changeOwner(int roomId, int changeTo, ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_roomBase, roomPath("/room/%1/changeOwner", roomId),
         queryOf({{"userId", uid()}, {"changeTo", number(changeTo)}}), callback, handleError, context);
}

void QyxApi::getDrafts(ApiCallback callback, bool handleError, void *context)
{
    send(Get, m_apiBase, "/api/draft/getDraft", queryOf({{"userId", uid()}}), callback, handleError, context);
}

void QyxApi::getDraftLog(int draftId, ApiCallback callback, bool handleError, void *context)
{
    send(Get, m_apiBase, "/api/draft/getLog", queryOf({{"userId", uid()}, {"draftId", number(draftId)}}), callback,
         handleError, context);
}

void QyxApi::deleteDrafts(const QList<int> &ids, ApiCallback callback, bool handleError, void *context)
{
    QUrlQuery query = queryOf({{"userId", uid()}});
    for (int id : ids)
        net::addItem(query, "draftId[]", number(id));
    send(Post, m_apiBase, "/api/draft/delDraft", query, callback, handleError, context);
}

void QyxApi::syncDraft(const QString &uuid, const QString &name, const QString &fileUrl, const QString &coverUrl,
                       int coverWidth, int coverHeight, ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_apiBase, "/api/draft/syncDraft",
         queryOf({{"userId", uid()},
                  {"uuid", uuid},
                  {"name", name},
                  {"fileUrl", fileUrl},
                  {"coverUrl", coverUrl},
                  {"coverWidth", number(coverWidth)},
                  {"coverHeight", number(coverHeight)}}),
         callback, handleError, context);
}

void QyxApi::getAccessId(ApiCallback callback, bool handleError, void *context)
{
    send(Get, m_apiBase, "/api/sts/getAccessId", queryOf({{"userId", uid()}, {"useCache", "0"}}), callback, handleError,
         context);
}

void QyxApi::publishImage(const QString &title, const QString &imgPath, const QString &filePath,
                          const QString &videoPath, int status, int recommendStyle, int recommendType,
                          const QList<int> &factionIds, const QList<int> &albumIds, int ideaId,
                          const QString &scheduleTime, const PublishParams *params, ApiCallback callback,
                          bool handleError, void *context)
{
    const PublishParams none;
    const PublishParams &p = params ? *params : none;
    QUrlQuery query = queryOf({{"userId", uid()},
                               {"title", title},
                               {"imgPath", imgPath},
                               {"width", number(p.width)},
                               {"height", number(p.height)},
                               {"filePath", filePath},
                               {"totalLineCount", number(p.totalLineCount)},
                               {"videoPath", videoPath},
                               {"animFrameCount", number(p.animFrameCount)},
                               {"paintVer", number(p.paintVer)},
                               {"status", number(status)},
                               {"hasPic", p.hasPic ? "1" : "0"},
                               {"activeId", number(p.activeId)},
                               {"recommendStyle", number(recommendStyle)},
                               {"recommendType", number(recommendType)},
                               {"coverWidth", number(p.coverWidth)},
                               {"coverHeight", number(p.coverHeight)}});
    if (!scheduleTime.isEmpty())
        net::addItem(query, "scheduleTime", scheduleTime);
    for (int id : albumIds)
        net::addItem(query, "albumIds[]", number(id));
    for (int id : factionIds)
        net::addItem(query, "factionId[]", number(id));
    net::addItem(query, "targetType", number(p.targetType));
    net::addItem(query, "ideaId", number(ideaId));
    send(Post, m_apiBase, "/api/publish/publishImage", query, callback, handleError, context);
}

void QyxApi::feedback(int type, const QString &desc, const QStringList &imgs, const QString &phone,
                      ApiCallback callback, bool handleError, void *context)
{
    send(Post, m_apiBase, "/api/faq/feedback",
         queryOf({{"userId", uid()},
                  {"type", number(type)},
                  {"img", imgs.isEmpty() ? QString("") : imgs.first()},
                  {"desc", desc},
                  {"phone", phone}}),
         callback, handleError, context);
}

void QyxApi::report(int targetType, int targetValue, int reasonType, const QString &reason, const QStringList &urls,
                    ApiCallback callback, bool handleError, void *context)
{
    QUrlQuery query = queryOf({{"userId", uid()},
                               {"targetType", number(targetType)},
                               {"targetValue", number(targetValue)},
                               {"reasonType", number(reasonType)},
                               {"reason", reason}});
    for (const QString &url : urls)
        net::addItem(query, "urls[]", url);
    send(Post, m_apiBase, "/api/report/report", query, callback, handleError, context);
}

// --- The download cache ---

QString QyxApi::cacheFolder()
{
    // Downloads are opened as paint files and pictures: only the user may put files where they are looked for.
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath("downloads");
    static QString made;
    if (made != folder) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        made = folder;
    }
    return folder;
}

QString QyxApi::cachePathOf(const QString &url)
{
    return QDir(cacheFolder()).filePath(md5Hex(url.toLower()));
}

void QyxApi::downloadCached(const QString &url, ApiCallback callback, bool, void *context)
{
    const QString path = cachePathOf(url);
    if (QFile::exists(path)) {
        if (callback)
            callback(true, QJsonObject{{"local", path}}, context);
        return;
    }
    // An address of a reply that may not be fetched, and a file that cannot be kept, are failures of this program's
    // own: the caller hears of them, so that it does not wait for a file that never comes. A failure of the network
    // is the network's, told program-wide.
    const QUrl address = fetchable(QUrl(url));
    if (address.isEmpty()) {
        if (callback)
            callback(false, QJsonObject(), context);
        return;
    }
    QNetworkReply *reply = manager()->get(net::requestFor(address));
    connect(reply, &QNetworkReply::finished, this, [reply, url, callback, context] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return;
        // A redirection comes without a failure but without the file too: it would stand in the cache for good.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
            return;
        // Written beside and renamed at the end, so that a cut download never stands in the cache as a whole one.
        const QString target = cachePathOf(url);
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(reply->readAll()) < 0 || !file.commit()) {
            if (callback)
                callback(false, QJsonObject(), context);
            return;
        }
        if (callback)
            callback(true, QJsonObject{{"local", target}}, context);
    });
}

// --- The clients of the owners ---

QyxApi *apiFor(QObject *owner)
{
    static QHash<QObject *, QyxApi *> clients;
    if (!owner)
        owner = QCoreApplication::instance();
    if (QyxApi *client = clients.value(owner))
        return client;
    auto *client = new QyxApi(owner);
    clients.insert(owner, client);
    // Direct: the client goes with the owner's children right after, and a new owner may take the same address.
    QObject::connect(
        owner, &QObject::destroyed, owner, [owner] { clients.remove(owner); }, Qt::DirectConnection);
    return client;
}
