#include "team/Tim.h"

#include "net/QyxApi.h"
#include "services/Setting.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLibrary>
#include <QMetaObject>
#include <QRecursiveMutex>
#include <QSet>
#include <QStringList>

namespace {

using ResultCallback = void (*)(int32_t code, const char *description, const char *json, const void *userData);
using ReceiveCallback = void (*)(const char *json, const void *userData);

using InitFunction = int (*)(uint64_t applicationId, const char *configJson);
using SetConfigFunction = int (*)(const char *configJson, ResultCallback callback, const void *userData);
using AddReceiveFunction = int (*)(ReceiveCallback callback, const void *userData);
using LoginFunction = int (*)(const char *userId, const char *signature, ResultCallback callback, const void *userData);
using RemoveReceiveFunction = int (*)(ReceiveCallback callback);
using GroupQuitFunction = int (*)(const char *groupId, ResultCallback callback, const void *userData);
using SendFunction = int (*)(const char *conversationId, int conversationType, const char *messageJson,
                             ResultCallback callback, const void *userData);
using GroupJoinFunction = int (*)(const char *groupId, const char *helloText, ResultCallback callback,
                                  const void *userData);
using UninitFunction = int (*)();

/// The library's entry points, shared by every Tim; each is null until found.
struct Sdk
{
    InitFunction init = nullptr;
    SetConfigFunction setConfig = nullptr;
    AddReceiveFunction addReceive = nullptr;
    LoginFunction login = nullptr;
    RemoveReceiveFunction removeReceive = nullptr;
    GroupQuitFunction groupQuit = nullptr;
    SendFunction send = nullptr;
    GroupJoinFunction groupJoin = nullptr;
    UninitFunction uninit = nullptr;
};

Sdk &sdk()
{
    static Sdk entries;
    return entries;
}

constexpr int GroupConversation = 2;
const char *const HelloText = "team";

/// Joined, or in the group already.
bool joined(int32_t code)
{
    return code == 0 || code == 10013 || code == 10025;
}

/// Loads the library from the program's folder (never from a search path, so that no other file of the name is
/// taken) and looks up its functions. The library is never unloaded.
void bindImSdk()
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(Tim::libraryFileName());
    // Only the file itself: a library of another name that the loader would try in its place is not the chat's.
    if (!QFileInfo(path).isFile()) {
        qDebug().noquote() << "The chat library" << path << "is missing";
        return;
    }
    QLibrary library(path);
    if (!library.load()) {
        qDebug().noquote() << "The chat library" << path << "did not load:" << library.errorString();
        return;
    }
    Sdk &entries = sdk();
    QStringList missing;
    const auto resolve = [&](auto &entry, const char *name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(library.resolve(name));
        if (!entry)
            missing << name;
    };
    resolve(entries.init, "TIMInit");
    resolve(entries.setConfig, "TIMSetConfig");
    resolve(entries.addReceive, "TIMAddRecvNewMsgCallback");
    resolve(entries.login, "TIMLogin");
    resolve(entries.removeReceive, "TIMRemoveRecvNewMsgCallback");
    resolve(entries.groupQuit, "TIMGroupQuit");
    resolve(entries.send, "TIMMsgSendNewMsg");
    resolve(entries.groupJoin, "TIMGroupJoin");
    resolve(entries.uninit, "TIMUninit");
    if (!missing.isEmpty())
        qDebug().noquote() << "The chat library" << path << "lacks" << missing.join(", ");
}

/// The Tims alive, so that a callback of the library, which may come on its own thread at any time, reaches only a
/// Tim that still exists. Never destroyed: the library's thread may call back while the program ends.
struct LiveTims
{
    QRecursiveMutex mutex;
    QSet<const void *> tims;
};

LiveTims &liveTims()
{
    static auto *live = new LiveTims;
    return *live;
}

/// Runs `act` with the Tim of the user data while it is alive; it cannot be destroyed meanwhile.
template <typename Act>
void withLiveTim(const void *userData, Act act)
{
    LiveTims &live = liveTims();
    QMutexLocker lock(&live.mutex);
    if (live.tims.contains(userData))
        act(static_cast<Tim *>(const_cast<void *>(userData)));
}

/// JSON text for the library: indented, up to a first NUL.
QByteArray jsonText(const QJsonObject &object)
{
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    const int nul = text.indexOf('\0');
    return nul < 0 ? text : text.left(nul);
}

} // namespace

QString Tim::libraryFileName()
{
#if defined(Q_OS_WIN)
    return "imsdk.dll";
#else
    return "libimsdk.so";
#endif
}

Tim::Tim(QObject *parent)
    : QObject(parent)
{
    {
        LiveTims &live = liveTims();
        QMutexLocker lock(&live.mutex);
        live.tims.insert(this);
    }
    Sdk &entries = sdk();
    if (!entries.init)
        bindImSdk();
    if (entries.init)
        entries.init(appSetting()->runTime.imAppId, "");
    const QJsonObject config{
        {"set_config_log_level", 0}, {"set_config_callback_log_level", 0}, {"set_config_is_log_output_console", false}};
    if (entries.setConfig)
        entries.setConfig(jsonText(config).constData(), nullptr, nullptr);
    if (entries.addReceive)
        entries.addReceive(&Tim::onRecvNewMsg, this);
    apiFor(this)->getDictionaryForIm(&Tim::onDictionaryReply, false, this);
}

Tim::~Tim()
{
    {
        LiveTims &live = liveTims();
        QMutexLocker lock(&live.mutex);
        live.tims.remove(this);
    }
    Sdk &entries = sdk();
    if (entries.removeReceive)
        entries.removeReceive(&Tim::onRecvNewMsg);
    if (entries.groupQuit)
        entries.groupQuit(appSetting()->team.imGroupId.toLatin1().constData(), nullptr, nullptr);
}

void Tim::sendText(const QString &text)
{
    const QJsonObject element{{"elem_type", 0}, {"text_elem_content", text}};
    const QJsonObject message{{"message_elem_array", QJsonArray{element}}};
    const QByteArray group = appSetting()->team.imGroupId.toLatin1();
    SendFunction send = sdk().send;
    if (send
        && send(group.constData(), GroupConversation, jsonText(message).constData(), &Tim::onSendResult, this) == 0)
        emit sendSuccess(text);
    else
        emit sendError(QString::fromUtf8("发送消息失败！"));
}

void Tim::onDictionaryReply(bool ok, QJsonObject reply, void *context)
{
    // The web client of this Tim dies with it, so the context is alive here.
    auto *tim = static_cast<Tim *>(context);
    LoginFunction login = sdk().login;
    if (ok && reply.contains("data") && login) {
        const QByteArray userId = QString::number(appSetting()->user.id).toLocal8Bit();
        for (const QJsonValue &entry : reply.value("data").toArray()) {
            const QJsonObject object = entry.toObject();
            if (object.value("key").toString() != "tim.signature")
                continue;
            const QByteArray signature = object.value("values").toString().toLocal8Bit();
            if (login(userId.constData(), signature.constData(), &Tim::onLoginResult, tim) == 0)
                return;
        }
    }
    emit tim->timError(QString::fromUtf8("登录群聊失败！"));
}

void Tim::onLoginResult(int32_t code, const char *, const char *, const void *userData)
{
    // The join reads the room and calls the library: that is the GUI thread's work.
    withLiveTim(userData, [code](Tim *tim) {
        QMetaObject::invokeMethod(
            tim, [tim, code] { tim->joinGroup(code); }, Qt::QueuedConnection);
    });
}

void Tim::joinGroup(int32_t loginCode)
{
    GroupJoinFunction groupJoin = sdk().groupJoin;
    const QByteArray group = appSetting()->team.imGroupId.toLocal8Bit();
    if (loginCode == 0 && groupJoin && groupJoin(group.constData(), HelloText, &Tim::onJoinResult, this) == 0)
        return;
    emit timError(QString::fromUtf8("加入群聊失败！"));
}

void Tim::onJoinResult(int32_t code, const char *, const char *, const void *userData)
{
    if (joined(code))
        return;
    withLiveTim(userData, [](Tim *tim) { emit tim->timError(QString::fromUtf8("加入群聊失败！")); });
}

void Tim::onSendResult(int32_t code, const char *, const char *, const void *userData)
{
    if (code == 0)
        return;
    withLiveTim(userData, [](Tim *tim) { emit tim->sendError(QString::fromUtf8("发送消息失败！")); });
}

void Tim::onRecvNewMsg(const char *json, const void *userData)
{
    if (!json)
        return;
    // The text belongs to the library and is gone once the callback returns.
    const QByteArray copy(json);
    withLiveTim(userData, [&copy](Tim *tim) { emit tim->newMessage(copy); });
}
