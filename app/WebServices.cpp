#include "app/WebServices.h"

#include "app/CrashHandler.h"
#include "menus/UIFeedbackDialog.h"
#include "net/AliossHelper.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "services/SmallServices.h"
#include "services/Upgrade.h"
#include "widgets/ImageWidget.h"
#include "widgets/QyxMessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>

#include <functional>
#include <utility>

namespace {

constexpr qint64 CrashContentLimit = 256 * 1024;

/// One request on a web client of its own, made a child of the owner, so that it ends in exactly one call of its
/// handler whichever way it goes: a reply, a network failure that the client only announces to the whole program, an
/// invalid login that the client keeps to itself, or the owner going first. Every end but a reply counts as a
/// failure with an empty object.
class PendingRequest : public QObject
{
public:
    using Done = std::function<void(bool ok, const QJsonObject &reply, const QByteArray &body)>;

    PendingRequest(QObject *owner, Done done)
        : QObject(owner ? owner : QCoreApplication::instance())
        , m_done(std::move(done))
    {
        // The manager announces the end of the client's one request before the client hands on what it got; once
        // the event loop is back the client has had its say.
        if (auto *manager = api()->findChild<QNetworkAccessManager *>())
            connect(manager, &QNetworkAccessManager::finished, this, [this] {
                QMetaObject::invokeMethod(
                    this, [this] { finish(false, QJsonObject(), QByteArray()); }, Qt::QueuedConnection);
            });
    }

    ~PendingRequest() override { finish(false, QJsonObject(), QByteArray()); }

    QyxApi *api() { return apiFor(this); }

    /// The callback of a JSON request; the context is the pending request.
    static void deliver(bool ok, QJsonObject reply, void *context)
    {
        static_cast<PendingRequest *>(context)->finish(ok, reply, QByteArray());
    }

    /// The callback of a raw download: the body is read while the reply still exists.
    static void deliverRaw(bool ok, QNetworkReply *reply, void *context)
    {
        static_cast<PendingRequest *>(context)->finish(ok, QJsonObject(), ok ? reply->readAll() : QByteArray());
    }

private:
    void finish(bool ok, const QJsonObject &reply, const QByteArray &body)
    {
        if (!m_done)
            return;
        const Done done = std::exchange(m_done, nullptr);
        done(ok, reply, body);
        deleteLater();
    }

    Done m_done;
};

/// A failure on the network comes as {"netError": code}; the services below know only that it failed.
QJsonObject withoutNetError(const QJsonObject &reply)
{
    return reply.contains("netError") ? QJsonObject() : reply;
}

bool succeeded(bool ok, const QJsonObject &reply)
{
    return ok && reply.value("status").toInt() == 1;
}

} // namespace

Upgrade::Services webUpdateServices()
{
    Upgrade::Services services;
    services.check = [](QObject *owner, quint32 versionCode, Upgrade::Services::Reply done) {
        auto *request = new PendingRequest(
            owner, [done](bool ok, const QJsonObject &reply, const QByteArray &) { done(ok, reply); });
        request->api()->checkUpdate(int(versionCode), &PendingRequest::deliver, false, request);
    };
    services.download = [](QObject *owner, const QString &url, Upgrade::Services::Body done) {
        auto *request =
            new PendingRequest(owner, [done](bool ok, const QJsonObject &, const QByteArray &body) { done(ok, body); });
        request->api()->getRaw(QUrl(url), &PendingRequest::deliverRaw, request);
    };
    services.ask = [](const QString &question) { return QyxMessageBox(question, "提示", true).exec() == 1; };
    services.tell = [](const QString &message) { QyxMessageBox(message, "提示", false).exec(); };
    services.downloadFolder = [] { return QyxApi::cacheFolder(); };
    return services;
}

FeedbackServices webFeedbackServices()
{
    FeedbackServices services;
    services.requestCredentials = [](QObject *owner, FeedbackServices::Done done) {
        auto *request = new PendingRequest(owner, [done](bool ok, const QJsonObject &reply, const QByteArray &) {
            if (succeeded(ok, reply)) {
                const StorageCredentials credentials = StorageCredentials::fromReply(reply);
                done(true, {{"AccessKeyId", credentials.keyId},
                            {"AccessKeySecret", credentials.keySecret},
                            {"SecurityToken", credentials.token}});
            } else
                done(false, withoutNetError(reply));
        });
        request->api()->getAccessId(&PendingRequest::deliver, true, request);
    };
    services.upload = [](const QString &localFile, const QString &objectKey, const QString &keyId,
                         const QString &keySecret, const QString &token) {
        AliossHelper storage(keyId, keySecret, token);
        return storage.upload(localFile, objectKey);
    };
    services.sendFeedback = [](QObject *owner, int type, const QString &desc, const QStringList &imgs,
                               const QString &phone, FeedbackServices::Done done) {
        auto *request = new PendingRequest(
            owner, [done](bool ok, const QJsonObject &reply, const QByteArray &) { done(ok, withoutNetError(reply)); });
        request->api()->feedback(type, desc, imgs, phone, &PendingRequest::deliver, true, request);
    };
    return services;
}

namespace {

/// Waits for one web picture; lives as a child of the widget's client, so that it goes with the widget when the
/// picture never comes.
class PictureRequest : public QObject
{
public:
    PictureRequest(QObject *client, ImageWidget::DownloadDone done)
        : QObject(client)
        , m_done(std::move(done))
    {
    }

    static void deliver(bool, QJsonObject reply, void *context)
    {
        auto *self = static_cast<PictureRequest *>(context);
        const ImageWidget::DownloadDone done = std::move(self->m_done);
        // Before the call, which may ask for the next picture through the same client.
        delete self;
        done(reply.value("local").toString());
    }

private:
    ImageWidget::DownloadDone m_done;
};

void installPictureDownloader()
{
    ImageWidget::setDownloader([](const QString &url, QObject *context, ImageWidget::DownloadDone done) {
        QyxApi *client = apiFor(context);
        client->downloadCached(url, &PictureRequest::deliver, false, new PictureRequest(client, std::move(done)));
    });
}

/// The dumps of the folder in the order they were written, sent one at a time: the dump itself goes into the object
/// storage under "pc/dmps/" and its name, then the report goes to the web API.
class CrashReports
{
public:
    static void sendNext(QStringList dumps)
    {
        if (dumps.isEmpty())
            return;
        const QString path = dumps.takeFirst();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            sendNext(dumps);
            return;
        }
        const QString content = QString::fromUtf8(file.read(CrashContentLimit));
        file.close();
        sending().insert(path);
        // Sent quietly: the user did not ask for it, and what fails is tried again at the next start.
        auto *request =
            new PendingRequest(nullptr, [path, content, dumps](bool ok, const QJsonObject &reply, const QByteArray &) {
                if (!succeeded(ok, reply)) {
                    sending().remove(path);
                    return;
                }
                const StorageCredentials credentials = StorageCredentials::fromReply(reply);
                AliossHelper storage(credentials.keyId, credentials.keySecret, credentials.token);
                if (!storage.upload(path, "pc/dmps/" + QFileInfo(path).fileName())) {
                    sending().remove(path);
                    return;
                }
                report(path, content, dumps);
            });
        request->api()->getAccessId(&PendingRequest::deliver, true, request);
    }

    /// Tells the web API of a dump that is in the storage; the dump goes from the folder only once both took it.
    static void report(const QString &path, const QString &content, const QStringList &dumps)
    {
        auto *request =
            new PendingRequest(nullptr, [path, dumps](bool ok, const QJsonObject &reply, const QByteArray &) {
                sending().remove(path);
                if (!succeeded(ok, reply))
                    return;
                // A dump that cannot be deleted is put aside under another name, so that it is not sent again.
                if (!QFile::remove(path))
                    QFile::rename(path, path + ".sent");
                sendNext(dumps);
            });
        request->api()->uploadCrashLog(QFileInfo(path).fileName(), md5Hex(content), content, &PendingRequest::deliver,
                                       true, request);
    }

    /// The dumps on their way, which a second start of the sending leaves alone.
    static QSet<QString> &sending()
    {
        static QSet<QString> paths;
        return paths;
    }
};

} // namespace

void installWebServices()
{
    appUpgrade()->setServices(webUpdateServices());
    UIFeedbackDialog::setServices(webFeedbackServices());
    installPictureDownloader();
}

void sendCrashReports(const QString &folder)
{
    // The storage credentials are handed out to an account only; the dumps wait for a login.
    if (folder.isEmpty() || appSetting()->user.token.isEmpty())
        return;
    const QDir dir(folder);
    QStringList dumps;
    for (const QString &name : dir.entryList({"*.dmp"}, QDir::Files, QDir::Name)) {
        const QString path = dir.absoluteFilePath(name);
        if (!CrashReports::sending().contains(path))
            dumps.append(path);
    }
    CrashReports::sendNext(dumps);
}

void startWebServices()
{
    sendCrashReports(crashDumpFolder());
    // The first start after a crash may come without a stored login: the dumps then go once somebody logs in.
    QObject::connect(&appSetting()->user, &setting::User::userInfoChanged, [] { sendCrashReports(crashDumpFolder()); });
    appUpgrade()->checkUpdate(false);
}
