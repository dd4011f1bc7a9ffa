#pragma once

#include <QWidget>

class EngineWork;
class QWebSocket;

/// The page of one open work.
class QyxWorkBook : public QWidget
{
    Q_OBJECT

public:
    /// Takes over the work and, for a work in a room, the room's socket.
    explicit QyxWorkBook(EngineWork *work, QWebSocket *roomSocket = nullptr, QWidget *parent = nullptr);
    ~QyxWorkBook() override;

    EngineWork *work() const { return m_work; }
    bool isTeamMode() const { return m_socket != nullptr; }

    /// Sends one frame to the room as a binary message; false unless all of it went out.
    bool sendFrame(const QByteArray &frame);

private:
    EngineWork *const m_work;
    QWebSocket *const m_socket;
};
