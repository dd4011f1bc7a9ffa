#include "ImSdk.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

/// The largest relay reply taken.
constexpr size_t MaxReply = 8 * 1024 * 1024;
/// How long a relay request may take, and how long the worker rests between two looks for new messages.
constexpr long RequestMs = 10000;
constexpr long ConnectMs = 3000;
constexpr auto PollPause = std::chrono::milliseconds(100);

struct Client
{
    std::string relay;
    std::string session;
    qint64 cursor = 0;
};

struct Registration
{
    ImReceiveCallback callback;
    const void *userData;
};

struct RelayReply
{
    /// The relay answered with a JSON object.
    bool ok = false;
    QJsonObject json;
    int code() const { return json.value("code").toInt(ImOutcomeBadReply); }
    std::string description() const { return json.value("desc").toString().toStdString(); }
};

size_t collect(char *data, size_t size, size_t count, void *target)
{
    auto *reply = static_cast<std::string *>(target);
    const size_t length = size * count;
    if (reply->size() + length > MaxReply)
        return 0;
    reply->append(data, length);
    return length;
}

/// One POST of a JSON object to the relay, the session key in a header of its own so that it stays out of any log
/// of query items.
RelayReply relayPost(const std::string &relay, const char *path, const QJsonObject &body,
                     const std::string &session = {})
{
    RelayReply result;
    CURL *curl = curl_easy_init();
    if (!curl)
        return result;
    const std::string url = relay + path;
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!session.empty())
        headers = curl_slist_append(headers, ("X-Im-Session: " + session).c_str());
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(payload.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, payload.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, RequestMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ConnectMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The relay is on this computer: a proxy of the environment must not see the traffic.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    const CURLcode done = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (done != CURLE_OK || status != 200)
        return result;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(reply));
    result.ok = document.isObject();
    result.json = document.object();
    return result;
}

/// The relay named in a signature ("<payload>.<mac>", the payload base64url JSON with "relay"), when it is a plain
/// HTTP address on this computer; else empty.
std::string relayOf(const std::string &signature)
{
    const QByteArray text = QByteArray::fromStdString(signature);
    const int dot = text.indexOf('.');
    if (dot <= 0)
        return {};
    const QByteArray payload = QByteArray::fromBase64(text.left(dot), QByteArray::Base64UrlEncoding);
    const QUrl relay(QJsonDocument::fromJson(payload).object().value("relay").toString());
    if (!relay.isValid() || relay.scheme() != "http" || relay.port() <= 0 || !relay.path().isEmpty())
        return {};
    const QString host = relay.host();
    if (host != "localhost" && host != "::1" && !host.startsWith("127."))
        return {};
    return relay.toString(QUrl::FullyEncoded).toStdString();
}

class Worker
{
public:
    ~Worker() { stop(); }

    void initialise(uint64_t applicationId)
    {
        static std::once_flag curlReady;
        std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        std::lock_guard<std::mutex> lock(m_mutex);
        m_applicationId = applicationId;
        m_initialised = true;
        if (!m_thread.joinable()) {
            m_stopping = false;
            m_thread = std::thread([this] { run(); });
        }
    }

    bool initialised()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_initialised;
    }

    bool onWorkerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            m_initialised = false;
            m_tasks.clear();
            m_clients.clear();
            m_registrations.clear();
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_all();
    }

    void addRegistration(ImReceiveCallback callback, const void *userData)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Registration &registration : m_registrations) {
            if (registration.callback == callback && registration.userData == userData)
                return;
        }
        m_registrations.push_back({callback, userData});
    }

    void removeRegistrations(ImReceiveCallback callback)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Registration> kept;
        for (const Registration &registration : m_registrations) {
            if (registration.callback != callback)
                kept.push_back(registration);
        }
        m_registrations.swap(kept);
    }

    uint64_t applicationId()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_applicationId;
    }

    void setClient(const void *userData, Client client)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clients[userData] = std::move(client);
    }

    bool client(const void *userData, Client *client)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_clients.find(userData);
        if (found == m_clients.end())
            return false;
        *client = found->second;
        return true;
    }

    /// Forgets the clients that no receive callback listens to any more: their owner is gone.
    void forgetUnheardClients()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto client = m_clients.begin(); client != m_clients.end();) {
            bool heard = false;
            for (const Registration &registration : m_registrations)
                heard = heard || registration.userData == client->first;
            client = heard ? std::next(client) : m_clients.erase(client);
        }
    }

    std::vector<Client> clients()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Client> all;
        for (const auto &client : m_clients)
            all.push_back(client.second);
        return all;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping) {
            if (!m_tasks.empty()) {
                std::function<void()> task = std::move(m_tasks.front());
                m_tasks.pop_front();
                lock.unlock();
                task();
                lock.lock();
                continue;
            }
            if (!m_clients.empty()) {
                lock.unlock();
                pollAll();
                lock.lock();
            }
            m_wake.wait_for(lock, PollPause, [this] { return m_stopping || !m_tasks.empty(); });
        }
    }

    /// Asks the relay for each client's new messages and hands them to the client's receive callbacks, outside the
    /// lock, so that a callback may call the library again.
    void pollAll()
    {
        std::vector<std::pair<const void *, Client>> all;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            all.assign(m_clients.begin(), m_clients.end());
        }
        for (const auto &entry : all) {
            const RelayReply reply =
                relayPost(entry.second.relay, "/im/poll", {{"cursor", QString::number(entry.second.cursor)}},
                          entry.second.session);
            if (!reply.ok || reply.code() != 0)
                continue;
            const QJsonArray messages = reply.json.value("messages").toArray();
            std::vector<Registration> receivers;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                const auto found = m_clients.find(entry.first);
                if (m_stopping || found == m_clients.end() || found->second.session != entry.second.session)
                    continue;
                found->second.cursor = reply.json.value("cursor").toString().toLongLong();
                for (const Registration &registration : m_registrations) {
                    if (registration.userData == entry.first)
                        receivers.push_back(registration);
                }
            }
            if (messages.isEmpty())
                continue;
            const QByteArray text = QJsonDocument(messages).toJson(QJsonDocument::Compact);
            for (const Registration &receiver : receivers)
                receiver.callback(text.constData(), receiver.userData);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::deque<std::function<void()>> m_tasks;
    std::map<const void *, Client> m_clients;
    std::vector<Registration> m_registrations;
    uint64_t m_applicationId = 0;
    bool m_initialised = false;
    bool m_stopping = false;
};

Worker &worker()
{
    static Worker instance;
    return instance;
}

void report(ImResultCallback callback, int code, const std::string &description, const void *userData,
            const std::string &json = {})
{
    if (callback)
        callback(code, description.c_str(), json.c_str(), userData);
}

/// The outcome of a relay request as the callback hears it.
void reportReply(ImResultCallback callback, const RelayReply &reply, const void *userData)
{
    if (!reply.ok)
        report(callback, ImOutcomeNetwork, "the relay did not answer", userData);
    else
        report(callback, reply.code(), reply.description(), userData);
}

} // namespace

extern "C" {

int TIMInit(uint64_t applicationId, const char *)
{
    worker().initialise(applicationId);
    return ImCallTaken;
}

int TIMSetConfig(const char *configJson, ImResultCallback callback, const void *userData)
{
    if (!worker().initialised())
        return ImCallNotInitialised;
    if (!configJson || !QJsonDocument::fromJson(configJson).isObject())
        return ImCallBadArgument;
    if (callback)
        worker().post([callback, userData] { report(callback, 0, "", userData); });
    return ImCallTaken;
}

int TIMAddRecvNewMsgCallback(ImReceiveCallback callback, const void *userData)
{
    if (!callback)
        return ImCallBadArgument;
    worker().addRegistration(callback, userData);
    return ImCallTaken;
}

int TIMRemoveRecvNewMsgCallback(ImReceiveCallback callback)
{
    if (!callback)
        return ImCallBadArgument;
    worker().removeRegistrations(callback);
    return ImCallTaken;
}

int TIMLogin(const char *userId, const char *userSignature, ImResultCallback callback, const void *userData)
{
    if (!worker().initialised())
        return ImCallNotInitialised;
    if (!userId || !*userId || !userSignature || !*userSignature)
        return ImCallBadArgument;
    const std::string user = userId;
    const std::string signature = userSignature;
    worker().post([user, signature, callback, userData] {
        const std::string relay = relayOf(signature);
        if (relay.empty()) {
            report(callback, ImOutcomeRelayRefused, "the signature names no relay on this computer", userData);
            return;
        }
        const QJsonObject body{{"app_id", QString::number(worker().applicationId())},
                               {"user_id", QString::fromStdString(user)},
                               {"user_sig", QString::fromStdString(signature)}};
        const RelayReply reply = relayPost(relay, "/im/login", body);
        if (reply.ok && reply.code() == 0) {
            const std::string session = reply.json.value("session").toString().toStdString();
            if (session.empty()) {
                report(callback, ImOutcomeBadReply, "the relay gave no session", userData);
                return;
            }
            worker().setClient(userData, {relay, session, reply.json.value("cursor").toString().toLongLong()});
        }
        reportReply(callback, reply, userData);
    });
    return ImCallTaken;
}

int TIMGroupJoin(const char *groupId, const char *helloText, ImResultCallback callback, const void *userData)
{
    if (!worker().initialised())
        return ImCallNotInitialised;
    if (!groupId || !*groupId)
        return ImCallBadArgument;
    const QJsonObject body{{"group_id", QString::fromUtf8(groupId)},
                           {"hello", QString::fromUtf8(helloText ? helloText : "")}};
    worker().post([body, callback, userData] {
        Client client;
        if (!worker().client(userData, &client)) {
            report(callback, ImOutcomeNotLoggedIn, "not logged in", userData);
            return;
        }
        reportReply(callback, relayPost(client.relay, "/im/join", body, client.session), userData);
    });
    return ImCallTaken;
}

int TIMGroupQuit(const char *groupId, ImResultCallback callback, const void *userData)
{
    if (!worker().initialised())
        return ImCallNotInitialised;
    if (!groupId || !*groupId)
        return ImCallBadArgument;
    const QJsonObject body{{"group_id", QString::fromUtf8(groupId)}};
    worker().post([body, callback, userData] {
        RelayReply last;
        last.ok = true;
        last.json = QJsonObject{{"code", ImOutcomeNotLoggedIn}, {"desc", "not logged in"}};
        for (const Client &client : worker().clients())
            last = relayPost(client.relay, "/im/quit", body, client.session);
        worker().forgetUnheardClients();
        reportReply(callback, last, userData);
    });
    return ImCallTaken;
}

int TIMMsgSendNewMsg(const char *conversationId, int conversationType, const char *messageJson,
                     ImResultCallback callback, const void *userData)
{
    if (!worker().initialised())
        return ImCallNotInitialised;
    if (!conversationId || !*conversationId || conversationType != ImConversationGroup || !messageJson)
        return ImCallBadArgument;
    const QJsonDocument message = QJsonDocument::fromJson(messageJson);
    if (!message.isObject())
        return ImCallBadArgument;
    const QJsonObject body{{"group_id", QString::fromUtf8(conversationId)}, {"message", message.object()}};
    worker().post([body, callback, userData] {
        Client client;
        if (!worker().client(userData, &client)) {
            report(callback, ImOutcomeNotLoggedIn, "not logged in", userData);
            return;
        }
        reportReply(callback, relayPost(client.relay, "/im/send", body, client.session), userData);
    });
    return ImCallTaken;
}

int TIMUninit()
{
    // The worker cannot wait for itself.
    if (worker().onWorkerThread())
        return ImCallBadArgument;
    worker().stop();
    return ImCallTaken;
}
}
