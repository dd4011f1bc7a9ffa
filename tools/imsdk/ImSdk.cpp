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
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

/// The largest relay reply taken.
constexpr size_t MaxReply = 8 * 1024 * 1024;
/// How long a relay request may take.
constexpr long RequestMs = 10000;
constexpr long ConnectMs = 3000;
/// How long a wait for new messages may take: the relay answers one after 25 s without news, so this is only reached
/// when the relay is stuck.
constexpr long PollMs = 40000;
/// How long a client rests before it waits again after a wait failed: on the network (the relay is restarting, say),
/// or because the relay refused it.
constexpr auto RetryAfterFailure = std::chrono::seconds(1);
constexpr auto RetryAfterRefusal = std::chrono::seconds(5);
/// How long a request of the worker waits on the network at most before it looks whether the library stops (a stop
/// also wakes it).
constexpr int PollerRestMs = 1000;
/// How long the poller sleeps at most when nothing happens. Its waits at the relay, a due retry and every change of
/// the clients wake it earlier (and curl shortens the sleep for its own timeouts), so an idle chat does not wake the
/// poller every second for nothing.
constexpr int IdlePollerRestMs = 30000;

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

/// Sets up a request to the relay: the address, the headers, where the reply goes and how long it may take.
void prepare(CURL *curl, const std::string &url, curl_slist *headers, std::string *reply, long timeoutMs)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ConnectMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The relay is on this computer: a proxy of the environment must not see the traffic.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
}

/// The relay's answer to a finished request.
RelayReply replyOf(CURL *curl, CURLcode done, const std::string &reply)
{
    RelayReply result;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (done != CURLE_OK || status != 200)
        return result;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(reply));
    result.ok = document.isObject();
    result.json = document.object();
    return result;
}

/// Runs a request on the worker thread; a stop of the library ends it at once.
CURLcode perform(CURL *curl);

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
    prepare(curl, url, headers, &reply, RequestMs);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(payload.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, payload.constData());
    const CURLcode done = perform(curl);
    result = replyOf(curl, done, reply);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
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

/// The library's two threads: the worker, which runs the requests one after the other and calls every callback, and
/// the poller, which keeps one wait for new messages open at the relay per client, all on one handle, so that an idle
/// client costs one request every half minute and a message arrives the moment it is sent.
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
            m_multi = curl_multi_init();
            m_requests = curl_multi_init();
            m_thread = std::thread([this] { run(); });
            m_poller = std::thread([this] { pollLoop(); });
        }
    }

    bool initialised()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_initialised;
    }

    bool stopping()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopping;
    }

    bool onWorkerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    /// Ends both threads at once: a wait at the relay is given up, a request under way ends within its time limit.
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
        wakePoller();
        if (m_thread.joinable())
            m_thread.join();
        if (m_poller.joinable())
            m_poller.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (CURLM **multi : {&m_multi, &m_requests}) {
            if (*multi)
                curl_multi_cleanup(*multi);
            *multi = nullptr;
        }
    }

    /// Runs one request of the worker thread to its end, or until the library stops.
    CURLcode perform(CURL *curl)
    {
        CURLM *multi = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping || !m_requests)
                return CURLE_ABORTED_BY_CALLBACK;
            multi = m_requests;
        }
        curl_multi_add_handle(multi, curl);
        CURLcode result = CURLE_ABORTED_BY_CALLBACK;
        for (bool done = false; !done;) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                    result = message->data.result;
                    done = true;
                }
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stopping)
                    break;
            }
            if (!done)
                curl_multi_poll(multi, nullptr, 0, PollerRestMs, nullptr);
        }
        curl_multi_remove_handle(multi, curl);
        return result;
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
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_clients[userData] = std::move(client);
        }
        wakePoller();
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
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto client = m_clients.begin(); client != m_clients.end();) {
                bool heard = false;
                for (const Registration &registration : m_registrations)
                    heard = heard || registration.userData == client->first;
                client = heard ? std::next(client) : m_clients.erase(client);
            }
        }
        wakePoller();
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
    /// One client's wait at the relay.
    struct Wait
    {
        CURL *curl = nullptr;
        curl_slist *headers = nullptr;
        std::string session;
        std::string reply;
    };
    using Clock = std::chrono::steady_clock;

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
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        }
    }

    /// Calls the threads out of their waits on the network.
    void wakePoller()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (CURLM *multi : {m_multi, m_requests}) {
            if (multi)
                curl_multi_wakeup(multi);
        }
    }

    void endWait(std::unique_ptr<Wait> &wait)
    {
        curl_multi_remove_handle(m_multi, wait->curl);
        curl_easy_cleanup(wait->curl);
        curl_slist_free_all(wait->headers);
        wait.reset();
    }

    std::unique_ptr<Wait> startWait(const Client &client)
    {
        auto wait = std::make_unique<Wait>();
        wait->curl = curl_easy_init();
        if (!wait->curl)
            return nullptr;
        wait->session = client.session;
        wait->headers = curl_slist_append(nullptr, ("X-Im-Session: " + client.session).c_str());
        prepare(wait->curl, client.relay + "/im/poll?cursor=" + std::to_string(client.cursor), wait->headers,
                &wait->reply, PollMs);
        curl_easy_setopt(wait->curl, CURLOPT_HTTPGET, 1L);
        curl_multi_add_handle(m_multi, wait->curl);
        return wait;
    }

    /// A client's wait ended: its messages go to the client's receive callbacks, on the worker thread, and the
    /// cursor moves past them; the next wait starts at once, or after a rest when this one failed.
    void finishWait(const void *userData, const Wait &wait, CURLcode done, Clock::time_point *retryAt)
    {
        const RelayReply reply = replyOf(wait.curl, done, wait.reply);
        if (!reply.ok || reply.code() != 0) {
            *retryAt = Clock::now() + (reply.ok ? RetryAfterRefusal : RetryAfterFailure);
            return;
        }
        const QJsonArray messages = reply.json.value("messages").toArray();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_clients.find(userData);
            if (m_stopping || found == m_clients.end() || found->second.session != wait.session)
                return;
            found->second.cursor = reply.json.value("cursor").toString().toLongLong();
        }
        if (messages.isEmpty())
            return;
        const QByteArray text = QJsonDocument(messages).toJson(QJsonDocument::Compact);
        post([this, userData, text] {
            std::vector<Registration> receivers;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (const Registration &registration : m_registrations) {
                    if (registration.userData == userData)
                        receivers.push_back(registration);
                }
            }
            for (const Registration &receiver : receivers)
                receiver.callback(text.constData(), receiver.userData);
        });
    }

    void pollLoop()
    {
        std::map<const void *, std::unique_ptr<Wait>> waits;
        std::map<const void *, Clock::time_point> retryAt;
        for (;;) {
            std::map<const void *, Client> clients;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stopping)
                    break;
                clients = m_clients;
            }
            // A client that is gone, or logged in anew, waits no more with its old session.
            for (auto wait = waits.begin(); wait != waits.end();) {
                const auto client = clients.find(wait->first);
                if (client != clients.end() && client->second.session == wait->second->session) {
                    ++wait;
                    continue;
                }
                endWait(wait->second);
                retryAt.erase(wait->first);
                wait = waits.erase(wait);
            }
            const Clock::time_point now = Clock::now();
            auto rest = std::chrono::milliseconds(IdlePollerRestMs);
            for (const auto &client : clients) {
                if (waits.count(client.first))
                    continue;
                const auto due = retryAt.find(client.first);
                if (due != retryAt.end() && due->second > now) {
                    rest = std::min(rest, std::chrono::duration_cast<std::chrono::milliseconds>(due->second - now));
                    continue;
                }
                if (std::unique_ptr<Wait> wait = startWait(client.second))
                    waits[client.first] = std::move(wait);
            }
            int running = 0;
            curl_multi_perform(m_multi, &running);
            int left = 0;
            bool finished = false;
            while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                for (auto wait = waits.begin(); wait != waits.end(); ++wait) {
                    if (wait->second->curl != message->easy_handle)
                        continue;
                    finishWait(wait->first, *wait->second, message->data.result, &retryAt[wait->first]);
                    endWait(wait->second);
                    waits.erase(wait);
                    finished = true;
                    break;
                }
            }
            // A finished wait starts again at once; otherwise rest until the network, a retry or a change of the
            // clients calls.
            if (!finished)
                curl_multi_poll(m_multi, nullptr, 0, int(std::max<long long>(rest.count(), 1)), nullptr);
        }
        for (auto &wait : waits)
            endWait(wait.second);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::thread m_poller;
    /// The poller's waits, and the worker's requests.
    CURLM *m_multi = nullptr;
    CURLM *m_requests = nullptr;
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

CURLcode perform(CURL *curl)
{
    return worker().perform(curl);
}

void report(ImResultCallback callback, int code, const std::string &description, const void *userData,
            const std::string &json = {})
{
    // A request cut off by a stop reports to nobody: its owner may be gone with the program.
    if (callback && !worker().stopping())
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
