#pragma once

#include "AttemptLimit.h"
#include "HttpServer.h"
#include "ObjectStore.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

namespace webservice {

class Store;
struct Account;
class RoomServer;

/// What the update check offers; with a code of 0 it offers the version that asked, i.e. no update.
struct UpdateOffer
{
    int versionCode = 0;
    QString versionName;
    QString url;
    QString md5;
};

/// What the account and crash routes let one phone number or one client address do.
struct ServiceLimits
{
    /// The wrong passwords and codes of one phone number.
    AttemptRule phone;
    /// Those of one client address, over every phone it tries.
    AttemptRule address{20, 15 * 60 * 1000, 60 * 1000, 60 * 60 * 1000};
    /// How soon the same phone may have the next SMS code.
    qint64 codeIntervalSeconds = 60;
    /// The bytes of crash logs that one client address may store without a login within the window.
    qint64 anonymousCrashBytes = 32 * 1024 * 1024;
    qint64 crashWindowMs = 24 * 60 * 60 * 1000;
};

/// The answers of the web API and the room server: the journal of every request, the faults ordered on the
/// command line, the account endpoints over the store, and plain answers for the rest of the endpoints.
class Service : public QObject
{
public:
    Service(Store &store, UpdateOffer offer, QObject *parent = nullptr);

    /// The reply to a request, or none when a fault holds it back: it is answered through the responder on
    /// "release".
    std::optional<HttpReply> handle(const HttpRequest &request, const HttpServer::Responder &responder);
    /// Carries out one command line ("fault <mode> [count]", "release", "expire <phone>", "account <phone>
    /// <password>") and acknowledges it on the output.
    void command(const QString &line);
    /// The head check of the requests: storage uploads are refused before their bodies are read.
    std::optional<HttpReply> admit(const HttpRequest &head) const { return m_objects.admit(head); }

    /// The painting rooms, which answer the room routes and the "room ..." commands.
    void setRooms(RoomServer *rooms) { m_rooms = rooms; }
    void setLimits(const ServiceLimits &limits);

    /// Writes one line to the standard output at once.
    static void say(const QString &line);

private:
    using Items = QList<QPair<QString, QString>>;

    struct Call
    {
        const HttpRequest &request;
        /// The signed-in account of a request that needs one.
        qint64 viewer = 0;
        /// The first value of the key; an empty text when the request has none.
        QString item(const QString &key) const;
    };
    using Handler = HttpReply (Service::*)(const Call &);
    struct Route
    {
        const char *path;
        Handler handler;
        bool needsLogin;
    };

    static void journal(const HttpRequest &request);
    /// The mode of the fault due for the next request, if one is.
    std::optional<QString> takeFault();
    /// The reply of the endpoint of the request.
    HttpReply answer(const HttpRequest &request);
    /// The route of an API path, or null when the path is not one of the API's.
    const Route *apiRoute(const QString &path) const;
    static bool isRoomPath(const QString &path);
    /// Null when the request carries a live token of the account it names, else the refusal.
    std::optional<HttpReply> checkLogin(Call &call);
    /// A reply for an account: the login members of both login endpoints.
    HttpReply loggedIn(const Account &account);
    /// Null when the phone and the client's address may try a password or a code now, else the refusal that says
    /// how long they must wait.
    std::optional<HttpReply> attemptRefused(const Call &call, const QString &phone) const;
    /// Null when the password or code was right, which clears the phone's failures; else the refusal with the
    /// message for a wrong one, which counts for the phone and the client's address, or the fault of the store.
    std::optional<HttpReply> secretChecked(const Call &call, const QString &phone, std::optional<bool> right,
                                           const QString &wrong);
    /// Null when the code sent for the phone is right, which uses it up and counts as a right secret; else the
    /// refusal or the fault of the store, a wrong code counted as a failure.
    std::optional<HttpReply> useCode(const Call &call, const QString &phone);
    /// Null when the client's address may still store the bytes of a crash log without a login, which then count.
    std::optional<HttpReply> crashQuotaRefused(const Call &call, qint64 bytes);

    HttpReply smsCode(const Call &call);
    HttpReply codeLogin(const Call &call);
    HttpReply passwordLogin(const Call &call);
    HttpReply registerWithCode(const Call &call);
    HttpReply resetPassword(const Call &call);
    HttpReply getPerson(const Call &call);
    HttpReply userBalance(const Call &call);
    HttpReply checkUpdate(const Call &call);
    HttpReply uploadCrashLog(const Call &call);
    HttpReply accessId(const Call &call);
    HttpReply feedback(const Call &call);
    HttpReply dictionary(const Call &call);
    HttpReply draft(const Call &call);
    HttpReply publish(const Call &call);
    HttpReply plainList(const Call &call);
    HttpReply roomAnswer(const Call &call);
    // The publish form's pickers, in PickerEndpoints.cpp.
    HttpReply factionSearch(const Call &call);
    HttpReply ideaList(const Call &call);
    HttpReply albumList(const Call &call);
    HttpReply recommendTypes(const Call &call);

    static const Route Routes[];

    Store &m_store;
    UpdateOffer m_offer;
    ObjectStore m_objects;
    /// The faults still due, the next first: mode and how many requests it still answers.
    QList<QPair<QString, int>> m_faults;
    /// The requests held back by the fault "hold", oldest first.
    QList<QPair<HttpRequest, HttpServer::Responder>> m_held;
    RoomServer *m_rooms = nullptr;
    ServiceLimits m_limits;
    AttemptLimiter m_phoneAttempts;
    AttemptLimiter m_addressAttempts;
    /// The crash logs stored without a login from each address within the window: when, and how many bytes.
    QHash<QString, QList<QPair<qint64, qint64>>> m_anonymousCrashes;
};

} // namespace webservice
