#pragma once

#include "widgets/CustomWidget.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class Tim;

/// The chat of a room: a welcome text, then one line per chat message of the room's group, an input that sends with
/// the 发送 button or the Return key, and a lock that holds new lines back until it is released ("%1条新消息" tells
/// how many wait). Names and texts of messages are shown as plain text, whatever markup they carry.
class UITeamTim : public CustomWidget
{
    Q_OBJECT

public:
    explicit UITeamTim(QWidget *parent = nullptr);

    /// The line of a text message: the nick in its colour, then the text.
    static QString textLine(const QString &nick, const QString &text);

public slots:
    void onTimError(QString text);
    void onTimSendSuccess(QString text);
    void onTimNewMessage(QByteArray bytes);
    void onLockTim(bool locked);
    /// Faces cannot be sent.
    void onSendFace();
    void onSendMsg();
    void onAppendMsgs();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void renderElement(const QJsonObject &element, const QString &nick);
    void appendLine(const QString &html);

    Tim *m_tim = nullptr;
    QPushButton *m_lockButton = nullptr;
    QPushButton *m_newMsgButton = nullptr;
    QPlainTextEdit *m_view = nullptr;
    CustomWidget *m_sendArea = nullptr;
    QTextEdit *m_input = nullptr;
    QStringList m_pending;
};
