#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <cstdint>

/// The room chat's link to the instant-messaging library: it binds the library's functions (loaded once per process
/// from the program's own folder, by absolute path), starts it, logs the signed-in user in with the signature of the
/// web API's dictionary, joins the room's chat group, sends text messages to it and turns the library's callbacks
/// into signals.
///
/// The library calls back on a thread of its own. The callbacks only emit signals (or hand the next step to this
/// object's thread); receivers connected automatically therefore run on the GUI thread, and what a signal carries is
/// an owned copy. A callback that comes after its Tim was destroyed reaches nothing.
///
/// A library that is missing or lacks a function is told by a debug line naming it, and the chat then fails through
/// the signals as described below; nothing crashes.
class Tim : public QObject
{
    Q_OBJECT

public:
    explicit Tim(QObject *parent = nullptr);
    /// Removes the receive callback and leaves the group; the user stays logged in.
    ~Tim() override;

    /// Sends one text message to the room group: sendSuccess(text) when the library took the request, else
    /// sendError("发送消息失败！").
    void sendText(const QString &text);

    /// The file name of the library in the program's folder.
    static QString libraryFileName();

signals:
    /// "登录群聊失败！" or "加入群聊失败！".
    void timError(QString text);
    /// The JSON text of an array of received messages.
    void newMessage(QByteArray json);
    void sendSuccess(QString text);
    void sendError(QString text);

private:
    static void onDictionaryReply(bool ok, QJsonObject reply, void *context);
    static void onLoginResult(int32_t code, const char *description, const char *json, const void *userData);
    static void onJoinResult(int32_t code, const char *description, const char *json, const void *userData);
    static void onSendResult(int32_t code, const char *description, const char *json, const void *userData);
    static void onRecvNewMsg(const char *json, const void *userData);

    /// The login's outcome, on this object's thread: joins the room group.
    void joinGroup(int32_t loginCode);
};
