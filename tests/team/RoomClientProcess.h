#pragma once

#include "tests/support/WebService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <memory>

/// One room member in a process of its own (morvatelle-roomclient), driven line by line. It inherits the test's
/// display and GL dialect. Letting it go asks it to quit and ends it when it does not.
class RoomClientProcess
{
public:
    /// Signs in with the account and creates a room with `seats` seats (when `roomId` is 0) or joins `roomId`.
    RoomClientProcess(const WebService &service, const QString &phone, const QString &password, int roomId,
                      int seats = 3)
    {
        QStringList arguments{"--service", service.base(), "--phone", phone, "--password", password};
        arguments << (roomId == 0 ? QStringList{"--create", QString::number(seats)}
                                  : QStringList{"--join", QString::number(roomId)});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setProgram(QDir(QCoreApplication::applicationDirPath()).filePath("morvatelle-roomclient"));
        m_process.setArguments(arguments);
        // Its diagnostics go to a file: a pipe that nobody drains while the test waits would stop the member once full.
        static int count = 0;
        m_errorPath =
            QDir::temp().filePath(QString("roomclient-%1-%2.log").arg(QCoreApplication::applicationPid()).arg(++count));
        m_process.setStandardErrorFile(m_errorPath);
        m_process.start();
    }

    ~RoomClientProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    RoomClientProcess(const RoomClientProcess &) = delete;
    RoomClientProcess &operator=(const RoomClientProcess &) = delete;

    /// Waits for the next line that starts with `prefix` (lines before it are passed over, but kept in lines());
    /// empty when none came in time or the process ended.
    QString waitFor(const QString &prefix, int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (true) {
            while (m_next < m_lines.size()) {
                const QString &line = m_lines[m_next++];
                if (line.startsWith(prefix))
                    return line;
                if (line.startsWith("error "))
                    qWarning("client %d: %s", m_userId, qPrintable(line));
            }
            if (deadline.hasExpired() || !readMore(deadline))
                return QString();
        }
    }

    /// Whether a line starting with `prefix` came at any time so far.
    bool saw(const QString &prefix)
    {
        readAvailable();
        for (const QString &line : m_lines)
            if (line.startsWith(prefix))
                return true;
        return false;
    }

    /// Waits for a line with `prefix` among everything said so far and from now on, within the time.
    bool waitSaw(const QString &prefix, int ms = 30000)
    {
        QDeadlineTimer deadline(ms);
        while (!saw(prefix)) {
            if (deadline.hasExpired() || !readMore(deadline))
                return false;
        }
        return true;
    }

    /// Sends one command without waiting; waitFor() then takes its answer.
    void send(const QString &command)
    {
        readAvailable();
        m_next = m_lines.size();
        m_process.write(command.toUtf8() + '\n');
    }

    /// Sends one command and waits for the line that answers it.
    QString ask(const QString &command, const QString &answerPrefix, int ms = 120000)
    {
        readAvailable();
        m_next = m_lines.size();
        m_process.write(command.toUtf8() + '\n');
        return waitFor(answerPrefix, ms);
    }

    /// Until the member is in the room with its history; the user id and floor are known from then on.
    bool waitLive(int ms = 60000)
    {
        const QString user = waitFor("user ", ms);
        if (user.isEmpty())
            return false;
        m_userId = user.mid(5).toInt();
        if (m_process.arguments().contains("--create")) {
            const QString room = waitFor("room ", ms);
            m_roomId = room.mid(5).toInt();
        }
        const QString live = waitFor("live ", ms);
        const QRegularExpressionMatch floor = QRegularExpression("floor=(-?\\d+)").match(live);
        m_floor = floor.hasMatch() ? floor.captured(1).toInt() : -1;
        return !live.isEmpty();
    }

    int userId() const { return m_userId; }
    int roomId() const { return m_roomId; }
    int floor() const { return m_floor; }
    QStringList lines()
    {
        readAvailable();
        return m_lines;
    }
    /// The end of what the member wrote to its diagnostics.
    QString errors() const
    {
        QFile file(m_errorPath);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        file.seek(qMax<qint64>(0, file.size() - 4000));
        return QString::fromUtf8(file.readAll());
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }

private:
    void readAvailable()
    {
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
    }

    bool readMore(const QDeadlineTimer &deadline)
    {
        const int before = m_lines.size();
        readAvailable();
        if (m_lines.size() > before)
            return true;
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 200)));
        QCoreApplication::processEvents();
        readAvailable();
        return true;
    }

    QProcess m_process;
    QStringList m_lines;
    int m_next = 0;
    QString m_errorPath;
    int m_userId = 0;
    int m_roomId = 0;
    int m_floor = -1;
};

/// The dump line's parts.
struct RoomDump
{
    QString pixels;
    long long actions = -1;
    int sync = -1;
    int layers = -1;
    long long strokes = -1;
    /// The members' introductions each side keeps: "userId:key:nick", comma separated.
    QString users;

    static RoomDump parse(const QString &line)
    {
        RoomDump dump;
        dump.users = QRegularExpression(" users=(\\S*)").match(line).captured(1);
        const QRegularExpressionMatch match =
            QRegularExpression("^dump (\\w+) actions=(\\d+) sync=(-?\\d+) layers=(\\d+) strokes=(\\d+)").match(line);
        if (match.hasMatch()) {
            dump.pixels = match.captured(1);
            dump.actions = match.captured(2).toLongLong();
            dump.sync = match.captured(3).toInt();
            dump.layers = match.captured(4).toInt();
            dump.strokes = match.captured(5).toLongLong();
        }
        return dump;
    }
};
