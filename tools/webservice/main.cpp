// morvatelle-webservice: the web API and room server of the program, on this computer only. It keeps accounts in an
// SQLite file, prints one journal line per request and the SMS codes it sends, and takes commands on its standard
// input that make the next replies fail or let an account's logins run out.

#include "DraftEndpoints.h"
#include "HttpServer.h"
#include "RoomServer.h"
#include "Service.h"
#include "Store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <QStandardPaths>

#include <climits>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "morvatelle-webservice: %s\n", qPrintable(message));
    return 1;
}

QByteArray readFile(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

/// Reads command lines from the standard input on a thread of its own and hands each to the service on the main
/// thread. A pipe on the input means another program runs the service: when it closes the pipe, or dies without
/// closing it, the service ends too instead of staying behind on its port. From a terminal or with no input the
/// service goes on serving after the end of the input.
void readCommands(webservice::Service *service)
{
    struct stat status;
    const bool piped = fstat(STDIN_FILENO, &status) == 0 && S_ISFIFO(status.st_mode);
    std::thread([service, piped] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line).trimmed();
            if (text.isEmpty())
                continue;
            QMetaObject::invokeMethod(
                service, [service, text] { service->command(text); }, Qt::QueuedConnection);
        }
        if (piped)
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
}

/// The whole number of the option, from the lowest given up; false when it is set to anything else.
bool readLimit(const QCommandLineParser &parser, const QCommandLineOption &option, qint64 lowest, qint64 *value)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const qint64 number = parser.value(option).toLongLong(&ok);
    if (!ok || number < lowest)
        return false;
    *value = number;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("morvatelle-webservice");

    QCommandLineParser parser;
    parser.setApplicationDescription("The program's web API and room server on 127.0.0.1.");
    parser.addHelpOption();
    const QCommandLineOption port("port", "The port to listen on; 0 takes a free one.", "N", "18080");
    const QCommandLineOption database("db", "The SQLite file of the accounts.", "PATH");
    const QCommandLineOption certificate("tls-cert", "Speak HTTPS with this certificate (PEM).", "PEM");
    const QCommandLineOption key("tls-key", "The private key of the certificate (PEM).", "PEM");
    const QCommandLineOption versionCode("update-version-code", "The version code the update check offers.", "N");
    const QCommandLineOption versionName("update-version-name", "The version name offered.", "X");
    const QCommandLineOption updateUrl("update-url", "Where the offered version is downloaded.", "U");
    const QCommandLineOption updateMd5("update-md5", "The MD5 hex of the offered download.", "M");
    parser.addOptions({port, database, certificate, key, versionCode, versionName, updateUrl, updateMd5});
    // The limits that keep a guessing, flooding or stalling client from the accounts, the disk and the connections.
    const QCommandLineOption phoneFailures("login-phone-failures",
                                           "Wrong passwords or codes of one phone before it must wait (5).", "N");
    const QCommandLineOption addressFailures(
        "login-address-failures", "Wrong passwords or codes from one client address before it must wait (20).", "N");
    const QCommandLineOption loginWindow("login-window", "Seconds over which the wrong ones are counted (900).", "S");
    const QCommandLineOption loginDelay("login-delay",
                                        "Seconds of the first wait; each further failure doubles it (60).", "S");
    const QCommandLineOption loginLongestDelay("login-longest-delay", "Seconds of the longest wait (3600).", "S");
    const QCommandLineOption codeInterval("sms-interval", "Seconds before a phone may have the next code (60).", "S");
    const QCommandLineOption crashQuota(
        "crash-quota", "Bytes of crash logs that one address may store per day without a login (33554432).", "B");
    const QCommandLineOption headTimeout("head-timeout", "Milliseconds to a complete request head (10000).", "MS");
    const QCommandLineOption connections("connections-per-address",
                                         "Connections one client address may have open at once (64).", "N");
    parser.addOptions({phoneFailures, addressFailures, loginWindow, loginDelay, loginLongestDelay, codeInterval,
                       crashQuota, headTimeout, connections});
    const webservice::RoomLimits defaults;
    const QCommandLineOption roomPort("room-port", "The room socket's port; 0 takes a free one.", "N",
                                      QString::number(defaults.port));
    const QCommandLineOption unpackRate("room-unpack-rate",
                                        "The KiB a room connection's messages may unpack to per second.", "KIB",
                                        QString::number(defaults.unpackedPerSecond / 1024));
    const QCommandLineOption unpackBurst("room-unpack-burst", "The KiB they may unpack to at once.", "KIB",
                                         QString::number(defaults.unpackedBurst / 1024));
    const QCommandLineOption memberQuota("room-member-quota", "The MiB of paint data a member may store in a room.",
                                         "MIB", QString::number(defaults.memberPaintBytes / (1024 * 1024)));
    const QCommandLineOption roomQuota("room-quota", "The MiB of paint data a room may store.", "MIB",
                                       QString::number(defaults.roomPaintBytes / (1024 * 1024)));
    parser.addOptions({roomPort, unpackRate, unpackBurst, memberQuota, roomQuota});

    webservice::RoomLimits roomLimits;
    parser.process(application);

    webservice::ServiceLimits limits;
    webservice::HttpLimits httpLimits;
    qint64 phoneCount = limits.phone.failures;
    qint64 addressCount = limits.address.failures;
    qint64 windowSeconds = limits.phone.windowMs / 1000;
    qint64 delaySeconds = limits.phone.firstDelayMs / 1000;
    qint64 longestSeconds = limits.phone.longestDelayMs / 1000;
    qint64 headMs = httpLimits.headTimeoutMs;
    qint64 connectionCount = httpLimits.connectionsPerAddress;
    if (!readLimit(parser, phoneFailures, 1, &phoneCount) || !readLimit(parser, addressFailures, 1, &addressCount)
        || !readLimit(parser, loginWindow, 1, &windowSeconds) || !readLimit(parser, loginDelay, 1, &delaySeconds)
        || !readLimit(parser, loginLongestDelay, 1, &longestSeconds)
        || !readLimit(parser, codeInterval, 0, &limits.codeIntervalSeconds)
        || !readLimit(parser, crashQuota, 0, &limits.anonymousCrashBytes)
        || !readLimit(parser, headTimeout, 1, &headMs) || !readLimit(parser, connections, 1, &connectionCount)
        || phoneCount > INT_MAX || addressCount > INT_MAX || headMs > INT_MAX || connectionCount > INT_MAX
        || windowSeconds > INT_MAX || delaySeconds > INT_MAX || longestSeconds > INT_MAX)
        return fail("the limits must be whole numbers, each at least 1 (the code interval and the crash quota "
                    "at least 0)");
    for (webservice::AttemptRule *rule : {&limits.phone, &limits.address}) {
        rule->windowMs = windowSeconds * 1000;
        rule->firstDelayMs = delaySeconds * 1000;
        rule->longestDelayMs = qMax(longestSeconds, delaySeconds) * 1000;
    }
    limits.phone.failures = int(phoneCount);
    limits.address.failures = int(addressCount);
    httpLimits.headTimeoutMs = int(headMs);
    httpLimits.connectionsPerAddress = int(connectionCount);

    bool ok = false;
    const int roomPortNumber = parser.value(roomPort).toInt(&ok);
    if (!ok || roomPortNumber < 0 || roomPortNumber > 65535)
        return fail("the room port must be a number from 0 to 65535");
    roomLimits.port = quint16(roomPortNumber);
    for (const auto &option :
         {std::make_pair(&unpackRate, &roomLimits.unpackedPerSecond),
          std::make_pair(&unpackBurst, &roomLimits.unpackedBurst),
          std::make_pair(&memberQuota, &roomLimits.memberPaintBytes),
          std::make_pair(&roomQuota, &roomLimits.roomPaintBytes)}) {
        const qint64 unit = option.first == &unpackRate || option.first == &unpackBurst ? 1024 : 1024 * 1024;
        const qint64 value = parser.value(*option.first).toLongLong(&ok);
        if (!ok || value <= 0 || value > (qint64(1) << 40) / unit)
            return fail(QString("--%1 must be a positive number").arg(option.first->names().first()));
        *option.second = value * unit;
    }

    const int portNumber = parser.value(port).toInt(&ok);
    if (!ok || portNumber < 0 || portNumber > 65535)
        return fail("the port must be a number from 0 to 65535");

    webservice::UpdateOffer offer;
    if (parser.isSet(versionCode)) {
        offer.versionCode = parser.value(versionCode).toInt(&ok);
        if (!ok || offer.versionCode <= 0)
            return fail("the update version code must be a positive number");
        offer.versionName = parser.value(versionName);
        offer.url = parser.value(updateUrl);
        offer.md5 = parser.value(updateMd5);
    }

    QString databasePath = parser.value(database);
    if (databasePath.isEmpty()) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        databasePath = QDir(folder).filePath("service.sqlite");
    }
    webservice::Store store;
    QString error;
    if (!store.open(databasePath, &error))
        return fail(QString("cannot open the database %1: %2").arg(databasePath, error));

    webservice::Service service(store, offer);
    service.setLimits(limits);
    webservice::RoomServer rooms(databasePath, QDir(store.folder()).filePath("paintfiles"), roomLimits);
    if (!rooms.start(&error))
        return fail("cannot start the room server: " + error);
    service.setRooms(&rooms);
    webservice::HttpServer server(
        [&service](const webservice::HttpRequest &request, const webservice::HttpServer::Responder &responder) {
            return service.handle(request, responder);
        });
    server.setLimits(httpLimits);

    // Storage uploads are checked before their bodies are read, and large bodies wait in files, not in memory.
    server.setHeadCheck([&service](const webservice::HttpRequest &head) { return service.admit(head); });
    const QString spoolFolder = QDir(store.folder()).filePath("uploads");
    // What a run that ended in the middle of an upload left behind is of no use.
    for (const QString &stale : QDir(spoolFolder).entryList({"upload-*.part"}, QDir::Files))
        QFile::remove(QDir(spoolFolder).filePath(stale));
    server.setSpoolFolder(spoolFolder);

    if (parser.isSet(certificate) != parser.isSet(key))
        return fail("--tls-cert and --tls-key go together");
    if (parser.isSet(certificate)) {
        const QByteArray certificateText = readFile(parser.value(certificate), &ok);
        if (!ok)
            return fail("cannot read the certificate " + parser.value(certificate));
        const QByteArray keyText = readFile(parser.value(key), &ok);
        if (!ok)
            return fail("cannot read the key " + parser.value(key));
        const QSslCertificate sslCertificate(certificateText, QSsl::Pem);
        QSslKey sslKey(keyText, QSsl::Rsa, QSsl::Pem);
        if (sslKey.isNull())
            sslKey = QSslKey(keyText, QSsl::Ec, QSsl::Pem);
        if (sslCertificate.isNull() || sslKey.isNull())
            return fail("the certificate or the key is not a PEM file of its kind");
        server.useTls(sslCertificate, sslKey);
    }

    if (!server.listen(QHostAddress::LocalHost, quint16(portNumber)))
        return fail(QString("cannot listen on 127.0.0.1:%1: %2").arg(portNumber).arg(server.errorString()));

    readCommands(&service);
    const QString base = QString("%1://127.0.0.1:%2").arg(server.usesTls() ? "https" : "http").arg(server.serverPort());
    webservice::draftEndpoints::setFileBase(base);
    rooms.setFileBase(base);
    webservice::Service::say(
        QString("listening %1://127.0.0.1:%2").arg(server.usesTls() ? "https" : "http").arg(server.serverPort()));
    webservice::Service::say("rooms " + rooms.address());
    return application.exec();
}
