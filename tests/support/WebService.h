#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

/// The loopback web service (morvatelle-webservice) run for one test: started on 127.0.0.1 on a free port with a
/// database of its own, read line by line, and stopped with the fixture. Construction waits up to ten seconds for
/// the service to listen; isRunning() tells whether it did. The room socket server too gets a free port (the
/// service's own default is a fixed one, "--room-port").
///
/// The object store under base + "/oss/<bucket>/<key>" takes a PUT signed with the storage credentials of
/// /api/sts/getAccessId, which write only the keys the program makes for that account, and serves a GET only for an
/// address the API handed out (signed by the service, expiring); credentials and signatures hold across a restart
/// on the same database.
///
/// The service's output, one line each:
///   "listening <base>"          once, first: base is e.g. "http://127.0.0.1:40123" (https with a certificate)
///   "rooms <host:port>"         once, right after: where the room socket server listens, e.g. "127.0.0.1:40124";
///                               a room's socket is ws://<host:port>/room/1/<roomId>/<userId>, taken only for a user
///                               who holds a seat in the room (create or join over HTTP)
///   "request <json>"            per request: {"method": "GET"|"POST", "path": "/index.php/api/...",
///                               "items": [[key, value], ...]} in the order received, query then body; the values of
///                               "token", "password" and a non-empty "pwd" are printed as "***"; a key without "=" has
///                               the value null. A request refused before its body was read (a body over 8 MiB:
///                               HTTP 413; a storage upload whose head fails the checks) has none
///   "sms <zone> <phone> <code>" per code sent
///   "done <command>"            once a command below is in force ("refused <command>" when it was not understood)
/// Commands written to its standard input, one per line:
///   "fault <mode> [count]"      the next count (default 1) requests are answered by the fault: drop (the connection
///                               is closed in the middle of the reply: a network failure that the client does not
///                               retry, as it would one closed before any answer), 500 (HTTP 500 with a JSON body),
///                               nonjson (a text body), empty (an empty body), wrongshape (a JSON array), huge (a 40
///                               MiB JSON string member), stale (status 50, the token is invalid), hold (no
///                               answer until the command "release", then the endpoint's own)
///   "release"                   answers every request held so far; one whose client went away meanwhile gets none
///   "expire <phone>"            every token of the account runs out: requests with it get status 50
///   "account <phone> <pass>"    a new account with the password (no spaces), made without an SMS code: a phone
///                               gets one code a minute, so a test that registers and then resets would wait
///   "room pack <n>"             from now on, every run of n new paint chunks of a room is packed into a paint file
///                               (a ZIP archive the service serves), which the history then lists in their place;
///                               0 (the default) keeps every chunk inline
///   "room skip <userId>"        the next paint broadcast due to the user is left out, so that the user sees a gap
///                               in the sequence numbers
///   "room drop <userId>"        the user's room sockets are cut off (this and the next two are refused when the user
///                               has no room socket)
///   "room garble <userId> <kind>"  the user's room sockets get one malformed frame: short (3 bytes, no length),
///                               huge (a length near 2 GiB), lz4 (a block that does not unpack), nonjson (a good frame
///                               of a text that is not JSON)
///   "room reinit <userId>"      the user's room sockets get "room.initData" again, with the room as it is now
///   "room hold" / "room release"  paint broadcasts are kept back (at most 4096; then all go out and holding ends)
///                               until "room release" sends them in order; the senders' responses are not held
/// When its input closes, the service ends.
///
/// The rooms, as the room routes of QyxApi reach them: replies {"status", "msg", "data"} with status 0 on success,
/// 51 for a join of a member who already holds a seat there (who needs no password then), 1 for a refusal with its
/// reason in "msg", 50 for an invalid login, 500 when the service's database failed. A request's "userId" must be
/// the logged-in account's. A creator takes floor 1; a joiner the lowest free floor. Only the owner kicks, hands
/// over, extends (one hour; "data" is the new remaining time in seconds) and closes (destroy) the room; a quit
/// keeps the seat. Controls: the applicant asks for a floor, the floor's member answers (an empty floor is
/// controlled at once), the holder or the granting member releases. Each of these reaches the room's sockets as
/// its notice; a removed member's sockets hear the kick and are then closed. The history (msg/list) gives the
/// paint files holding a chunk after startSeq ("type" 1, "msg" the file's address on this service, "seq" its last
/// chunk) and then the later chunks inline ("type" 2, "msg" Base64, "userId" the sender, "seq"); a paint file is a
/// ZIP with one entry of records (sequence, sender, length as 4 bytes least significant first, then the chunk),
/// nothing after the last.
///
/// The room limits (options of the service, see its --help): a frame that announces more than 256 KiB of text is
/// refused before it is unpacked, and a connection whose frames unpack to more than its allowance (8 MiB a second,
/// 32 MiB at once) is closed: the member first gets "room.error" with the reason, then the close (1009 and 1008). A
/// client frame without a mask closes the connection with 1002. A paint chunk beyond the member's (512 MiB) or the
/// room's (2 GiB) stored paint data is not kept and not answered; the member is told once per connection by
/// "room.error". The counts, like the rooms, seats and chunks, are in the database and hold across restart().
class WebService
{
public:
    struct Request
    {
        QString method;
        QString path;
        QList<QPair<QString, QString>> items;
        QStringList keys() const;
        /// The first item of the key; a null text when there is none.
        QString value(const QString &key) const;
    };

    /// Starts the service; with a certificate and key (PEM files) it speaks TLS. Further arguments go to its command
    /// line, e.g. {"--update-version-code", "7", "--update-version-name", "1.2", "--update-url", url,
    /// "--update-md5", md5} for the update that the update check offers (without them it offers none), or lower
    /// limits: "--login-phone-failures", "--login-address-failures" (wrong passwords and codes before a wait),
    /// "--login-window", "--login-delay", "--login-longest-delay" (seconds), "--sms-interval" (seconds between two
    /// codes of a phone), "--crash-quota" (bytes of crash logs without a login per address and day), "--head-timeout"
    /// (milliseconds to a complete request head), "--connections-per-address".
    explicit WebService(const QString &certificate = QString(), const QString &key = QString(),
                        const QStringList &moreArguments = {});
    ~WebService();
    /// A fresh self-signed certificate for 127.0.0.1 and its key (PEM files) in the folder, for a service that
    /// speaks TLS; false when openssl failed.
    static bool makeCertificate(const QString &folder, QString *certificate, QString *key);
    WebService(const WebService &) = delete;
    WebService &operator=(const WebService &) = delete;

    bool isRunning() const;
    /// Ends the service and starts it again on the same database and the same two ports, as a computer's restart
    /// of it would; false when it did not come back on them. The journal of requests goes on.
    bool restart();
    /// "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    QString base() const { return m_base; }
    /// "127.0.0.1:<port>" of the room socket server, what a join reply names as its "serverAddress".
    QString roomAddress() const { return m_roomAddress; }
    /// The API base to put into the settings: base() + "/index.php".
    QString apiBase() const { return m_base + "/index.php"; }

    /// Points the settings' API and room bases at this service (the trusted certificates are left as they are).
    void useForSettings() const;
    /// What the object store keeps under the key in the settings' bucket (read from its folder: a GET needs an
    /// address the service signed); a null array when it has no such object.
    QByteArray storedObject(const QString &key) const;
    /// The service's process, e.g. to read its memory use from /proc.
    qint64 processId() const;

    /// Every request seen so far, oldest first; reads what the service printed meanwhile.
    QList<Request> requests();
    /// Those of them whose path ends with the text, as "/api/publish/publishImage".
    QList<Request> requestsTo(const QString &pathEnd);
    /// Waits up to the time for the count of requests; false when they did not come.
    bool waitForRequests(int count, int ms = 5000);
    /// The last SMS code sent to the phone, waiting up to the time for it; empty when none came.
    QString smsCode(const QString &phone, int ms = 5000);
    /// Everything the service printed.
    QString log();

    /// Writes one command line to the service and waits until the service took it, so that it holds for the next
    /// request; false when the service refused it or did not answer.
    bool command(const QString &line);
    bool fault(const QString &mode, int count = 1) { return command(QString("fault %1 %2").arg(mode).arg(count)); }
    /// A new account with the password, as "account" makes it; false when the phone already has one.
    bool addAccount(const QString &phone, const QString &password)
    {
        return command(QString("account %1 %2").arg(phone, password));
    }

    // The room faults, as the "room ..." commands above.
    bool packPaintFilesEvery(int chunks) { return command(QString("room pack %1").arg(chunks)); }
    bool skipNextBroadcast(qint64 userId) { return command(QString("room skip %1").arg(userId)); }
    bool dropRoomSocket(qint64 userId) { return command(QString("room drop %1").arg(userId)); }
    bool sendMalformedFrame(qint64 userId, const QString &kind)
    {
        return command(QString("room garble %1 %2").arg(userId).arg(kind));
    }
    bool sendInitDataAgain(qint64 userId) { return command(QString("room reinit %1").arg(userId)); }
    bool holdBroadcasts() { return command("room hold"); }
    bool releaseBroadcasts() { return command("room release"); }

    /// Stops the service where it stands (SIGSTOP), as a stalled link would: connections stay open and what clients
    /// write waits unread in the system's buffers; nothing is answered until resume() (SIGCONT). The fixture resumes a
    /// paused service before it ends it.
    bool pause();
    bool resume();

private:
    void start(const QStringList &ports);
    void stop();
    void readOutput();

    QProcess m_process;
    QStringList m_arguments;
    QString m_base;
    QString m_roomAddress;
    QString m_output;
    QString m_log;
    QString m_folder;
    QHash<QString, QString> m_codes;
    int m_answered = 0;
    bool m_lastRefused = false;
    bool m_paused = false;
    QList<Request> m_requests;
};
