/*
 * Runs the web service as a child process and talks to it through its pipes. Its output is not
 * read in the background: readOutput() parses what has arrived and updates the addresses, journal,
 * codes and command count, and the querying and waiting methods call it first. Commands go to
 * standard input and are matched with their answers by counting, so one is completed before the
 * next is sent. The same folder and arguments serve every start, which lets restart() find the
 * earlier database.
 */
#include "WebService.h"

#include "services/Setting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <utility>

namespace {

QString servicePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath("morvatelle-webservice");
}

} // namespace

QStringList WebService::Request::keys() const
{
    QStringList list;
    for (const auto &item : items)
        list << item.first;
    return list;
}

QString WebService::Request::value(const QString &key) const
{
    for (const auto &item : items) {
        if (item.first == key)
            return item.second;
    }
    return QString();
}

WebService::WebService(const QString &certificate, const QString &key, const QStringList &moreArguments)
{
    // Shared by all services of the process and removed when it exits; the counter gives each
    // service a subfolder, and so a database, of its own.
    static QTemporaryDir folders;
    static int made = 0;
    m_folder = folders.filePath(QString::number(++made));
    QDir().mkpath(m_folder);
    m_arguments = QStringList{"--db", QDir(m_folder).filePath("service.sqlite")};
    if (!certificate.isEmpty())
        m_arguments << "--tls-cert" << certificate << "--tls-key" << key;
    m_arguments << moreArguments;
    // Free ports, so that tests beside each other do not clash; a restart takes the same ones again.
    start({"--port", "0", "--room-port", "0"});
}

void WebService::start(const QStringList &ports)
{
    // Addresses of an earlier run would end the wait below at once. The log, requests and codes
    // are kept, so they continue across a restart.
    m_base.clear();
    m_roomAddress.clear();
    m_output.clear();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(servicePath(), ports + m_arguments);
    QDeadlineTimer deadline(10000);
    // Both addresses are awaited, as they come on separate lines; a process that exits early ends
    // the wait before the ten seconds are over.
    while ((m_base.isEmpty() || m_roomAddress.isEmpty()) && !deadline.hasExpired()
           && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(100);
        readOutput();
    }
    // A failed start only warns here; the caller learns of it from isRunning().
    if (m_base.isEmpty())
        qWarning("The web service did not start: %s", qPrintable(m_output));
}

void WebService::stop()
{
    // A process halted by SIGSTOP does not act on SIGTERM until it is continued, so without this a
    // paused service would sit out the three seconds and be killed.
    resume();
    m_process.closeWriteChannel();
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

WebService::~WebService()
{
    stop();
}

bool WebService::restart()
{
    const QString apiPort = m_base.section(':', -1);
    const QString roomPort = m_roomAddress.section(':', -1);
    if (apiPort.isEmpty() || roomPort.isEmpty())
        return false;
    stop();
    start({"--port", apiPort, "--room-port", roomPort});
    return isRunning() && m_base.endsWith(':' + apiPort) && m_roomAddress.endsWith(':' + roomPort);
}

bool WebService::pause()
{
    if (m_process.state() != QProcess::Running || m_process.processId() <= 0)
        return false;
    m_paused = ::kill(pid_t(m_process.processId()), SIGSTOP) == 0;
    return m_paused;
}

bool WebService::resume()
{
    // Clears the flag as it reads it, so a second call, or one without a pause before it, sends no
    // signal and returns false.
    if (!std::exchange(m_paused, false))
        return false;
    return m_process.processId() > 0 && ::kill(pid_t(m_process.processId()), SIGCONT) == 0;
}

bool WebService::isRunning() const
{
    // The base alone proves nothing, as it stays set after the process has ended.
    return !m_base.isEmpty() && m_process.state() == QProcess::Running;
}

void WebService::useForSettings() const
{
    appSetting()->runTime.apiBase = apiBase();
    appSetting()->runTime.roomBase = m_base;
    appSetting()->runTime.ossEndpoint = m_base + "/oss";
}

QByteArray WebService::storedObject(const QString &key) const
{
    // The store serves only addresses that it signed for an account; the test looks into its folder instead.
    QFile file(QDir(m_folder).filePath("objects/" + appSetting()->runTime.ossBucket + "/" + key));
    // A key containing ".." is turned down, so that the path cannot climb out of the bucket's
    // folder.
    if (key.isEmpty() || key.contains("..") || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool WebService::makeCertificate(const QString &folder, QString *certificate, QString *key)
{
    *certificate = QDir(folder).filePath("service.crt");
    *key = QDir(folder).filePath("service.key");
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-addext",
                              "subjectAltName=IP:127.0.0.1", "-days", "2", "-keyout", *key, "-out", *certificate});
    // The exit code is looked at only once the process has finished; key generation gets up to a
    // minute.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        qWarning("openssl failed: %s", openssl.readAll().constData());
        return false;
    }
    return true;
}

qint64 WebService::processId() const
{
    return m_process.processId();
}

void WebService::readOutput()
{
    // The service prints a request's line before it answers: what is in the pipe now is every line of the requests
    // answered so far, also when the event loop has not run since.
    while (m_process.state() == QProcess::Running && m_process.waitForReadyRead(0)) {
    }
    m_output += QString::fromUtf8(m_process.readAllStandardOutput());
    int end;
    // Only complete lines are taken. The start of an unfinished one stays in m_output until a
    // later call brings the rest.
    while ((end = m_output.indexOf('\n')) >= 0) {
        const QString line = m_output.left(end);
        m_output.remove(0, end + 1);
        m_log += line + '\n';
        if (line.startsWith("listening ")) {
            m_base = line.mid(10).trimmed();
        } else if (line.startsWith("rooms ")) {
            m_roomAddress = line.mid(6).trimmed();
        } else if (line.startsWith("request ")) {
            const QJsonObject json = QJsonDocument::fromJson(line.mid(8).toUtf8()).object();
            Request request{json.value("method").toString(), json.value("path").toString(), {}};
            for (const QJsonValue &item : json.value("items").toArray()) {
                const QJsonArray pair = item.toArray();
                // toString() turns a JSON null into a null text, so a key sent without "=" still
                // appears in the items.
                request.items.append({pair.at(0).toString(), pair.at(1).toString()});
            }
            m_requests.append(request);
        } else if (line.startsWith("sms ")) {
            // "sms 86 555 1234" splits into four parts and files 1234 under 555; a later code for
            // the same phone replaces it.
            const QStringList parts = line.split(' ');
            if (parts.size() == 4)
                m_codes[parts.at(2)] = parts.at(3);
        } else if (line.startsWith("done ") || line.startsWith("refused ")) {
            // A refusal counts as an answer too, so that command() stops waiting; the flag then
            // tells the two apart.
            ++m_answered;
            m_lastRefused = line.startsWith("refused ");
        }
    }
}

QList<WebService::Request> WebService::requests()
{
    readOutput();
    return m_requests;
}

QList<WebService::Request> WebService::requestsTo(const QString &pathEnd)
{
    QList<Request> found;
    for (const Request &request : requests()) {
        if (request.path.endsWith(pathEnd))
            found.append(request);
    }
    return found;
}

bool WebService::waitForRequests(int count, int ms)
{
    QDeadlineTimer deadline(ms);
    // qWait() runs the event loop, which the test's own network requests need in order to go out
    // while this waits.
    while (requests().size() < count && !deadline.hasExpired())
        QTest::qWait(10);
    return requests().size() >= count;
}

QString WebService::smsCode(const QString &phone, int ms)
{
    QDeadlineTimer deadline(ms);
    readOutput();
    // Codes are not removed when read, so one that came before this call is returned without
    // waiting, even if a newer one is on its way.
    while (!m_codes.contains(phone) && !deadline.hasExpired()) {
        QTest::qWait(10);
        readOutput();
    }
    return m_codes.value(phone);
}

QString WebService::log()
{
    readOutput();
    return m_log;
}

bool WebService::command(const QString &line)
{
    // The command and the test's next request travel on different roads; without waiting for the answer the
    // request could overtake it.
    readOutput();
    // Taken after the pending output was read, so an answer already in the pipe is not mistaken
    // for the one to this command.
    const int answered = m_answered;
    m_process.write((line + '\n').toUtf8());
    m_process.waitForBytesWritten(1000);
    QDeadlineTimer deadline(5000);
    // Waits on the process alone, without running the test's event loop; a service that dies ends
    // the wait early.
    while (m_answered == answered && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(50);
        readOutput();
    }
    // With no new answer the flag still belongs to an earlier command, so the count is checked
    // first.
    return m_answered > answered && !m_lastRefused;
}
