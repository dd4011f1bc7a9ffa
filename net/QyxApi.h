#pragma once

#include "engine/render/PublishParams.h"
#include "net/QyxNetBase.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

/// One operation per endpoint of the web API and the room server. Callers reach the client of the object that shows
/// the result through apiFor(owner), so that a reply for a closed dialog reaches nothing.
class QyxApi : public QyxNetBase
{
    Q_OBJECT

public:
    explicit QyxApi(QObject *owner);

    /// The bases in use, after the settings were checked (see checkedBase).
    QString apiBase() const { return m_apiBase; }
    QString roomBase() const { return m_roomBase; }

    /// The base to send the account to: https (wss for rooms is derived from it), or plain http to a loopback host.
    /// A plain base to any other host is raised to https; a base without host or of another scheme gives
    /// `fallback`.
    static QString checkedBase(const QString &base, const QString &fallback);

    void getDictionary(ApiCallback callback, bool handleError, void *context);
    void getDictionaryForIm(ApiCallback callback, bool handleError, void *context);
    void requestSmsCode(const QString &zone, const QString &phone, ApiCallback callback, bool handleError,
                        void *context);
    void smsLogin(const QString &phone, const QString &code, ApiCallback callback, bool handleError, void *context);
    void phoneLogin(const QString &phone, const QString &password, ApiCallback callback, bool handleError,
                    void *context);
    void registerWithCode(const QString &zone, const QString &phone, const QString &code, const QString &password,
                          ApiCallback callback, bool handleError, void *context);
    void resetPassword(const QString &zone, const QString &phone, const QString &code, const QString &password,
                       ApiCallback callback, bool handleError, void *context);
    void getPerson(ApiCallback callback, bool handleError, void *context);
    void getUserBalance(ApiCallback callback, bool handleError, void *context);
    void getFactions(ApiCallback callback, bool handleError, void *context);
    void getRecommendTypes(ApiCallback callback, bool handleError, void *context);
    void getIdeaList(int orderType, const QString &keyword, ApiCallback callback, bool handleError, void *context);
    void getAlbumList(ApiCallback callback, bool handleError, void *context);
    void searchFactions(const QString &keyword, int pageNo, int pageIndex, ApiCallback callback, bool handleError,
                        void *context);
    void checkUpdate(int versionCode, ApiCallback callback, bool handleError, void *context);
    void uploadCrashLog(const QString &path, const QString &traceMd5, const QString &content, ApiCallback callback,
                        bool handleError, void *context);
    void searchRooms(const QString &keyword, bool type, int pageNo, int pageSize, ApiCallback callback,
                     bool handleError, void *context);
    void getJoinedRooms(int pageNo, int pageSize, int status, ApiCallback callback, bool handleError, void *context);
    void joinRoom(int roomId, const QString &pwd, int paintVersion, ApiCallback callback, bool handleError,
                  void *context);
    void createRoom(const QString &name, int userLimit, const QString &pwd, int paintVersion, const QString &desc,
                    ApiCallback callback, bool handleError, void *context);
    void extendRoom(int roomId, ApiCallback callback, bool handleError, void *context);
    void getRoomMessages(int roomId, int startSeq, int pageSize, ApiCallback callback, bool handleError, void *context);
    void quitRoom(int roomId, ApiCallback callback, bool handleError, void *context);
    void destroyRoom(int roomId, ApiCallback callback, bool handleError, void *context);
    void kickMember(int roomId, int kickedUserId, ApiCallback callback, bool handleError, void *context);
    void applyControl(int roomId, int layerId, ApiCallback callback, bool handleError, void *context);
    void dealControl(int roomId, int applyId, bool accept, ApiCallback callback, bool handleError, void *context);
    void releaseControl(int roomId, int layerId, ApiCallback callback, bool handleError, void *context);
    void changeOwner(int roomId, int changeTo, ApiCallback callback, bool handleError, void *context);
    void getDrafts(ApiCallback callback, bool handleError, void *context);
    void getDraftLog(int draftId, ApiCallback callback, bool handleError, void *context);
    void deleteDrafts(const QList<int> &ids, ApiCallback callback, bool handleError, void *context);
    void syncDraft(const QString &uuid, const QString &name, const QString &fileUrl, const QString &coverUrl,
                   int coverWidth, int coverHeight, ApiCallback callback, bool handleError, void *context);
    void getAccessId(ApiCallback callback, bool handleError, void *context);
    void publishImage(const QString &title, const QString &imgPath, const QString &filePath, const QString &videoPath,
                      int status, int recommendStyle, int recommendType, const QList<int> &factionIds,
                      const QList<int> &albumIds, int ideaId, const QString &scheduleTime, const PublishParams *params,
                      ApiCallback callback, bool handleError, void *context);
    void feedback(int type, const QString &desc, const QStringList &imgs, const QString &phone, ApiCallback callback,
                  bool handleError, void *context);
    void report(int targetType, int targetValue, int reasonType, const QString &reason, const QStringList &urls,
                ApiCallback callback, bool handleError, void *context);

    /// Fetches the file into the private download cache; the callback gets {"local": path} and is called only on
    /// success, possibly before this returns.
    void downloadCached(const QString &url, ApiCallback callback, bool handleError, void *context);
    /// The cache file of a URL.
    static QString cachePathOf(const QString &url);
    /// The private folder of the download cache.
    static QString cacheFolder();

private:
    using Items = std::initializer_list<std::pair<QString, QString>>;
    /// Sends the items to the path under the base with a GET or a POST.
    void send(bool post, const QString &base, const QString &path, QUrlQuery query, ApiCallback callback,
              bool handleError, void *context);
    /// The same for the operations whose reply goes through an adapter.
    void sendAdapted(bool post, const QString &base, const QString &path, QUrlQuery query, Delivery delivery);
    static QUrlQuery queryOf(Items items);
    QString roomPath(const QString &path, int roomId, int second = 0) const;

    QString m_apiBase;
    QString m_roomBase;
};

/// The web client of the owner, made as its child on first use and forgotten when the owner goes. Never null.
QyxApi *apiFor(QObject *owner);
