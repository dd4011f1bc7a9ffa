#include "services/Upgrade.h"

#include "services/Setting.h"
#include "services/SmallServices.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

namespace {

QString checkOf(const QString &name, quint32 code)
{
    return md5Hex(QString("%1:%2").arg(name).arg(code));
}

const char NewVersionText[] = "发现新版本 %1，是否现在更新？";
const char UpToDateText[] = "当前是最新版本，无需升级！";
const char ChecksumFailedText[] = "更新文件校验失败，请稍后重试！";
const char DownloadFailedText[] = "更新文件下载失败，请稍后重试！";
const char SaveFailedText[] = "更新文件保存失败，请检查磁盘空间！";
const char StartFailedText[] = "无法启动安装程序，请稍后重试！";

/// The announced version code: an unsigned 32-bit number, also when it comes as decimal text; 0 otherwise.
quint32 codeOf(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        const quint32 code = value.toString().toUInt(&ok);
        return ok ? code : 0;
    }
    const double code = value.toDouble(-1);
    return code >= 0 && code <= 4294967295.0 && code == quint32(code) ? quint32(code) : 0;
}

bool isMd5Hex(const QString &text)
{
    static const QRegularExpression hex("^[0-9a-f]{32}$");
    return hex.match(text).hasMatch();
}

QString md5OfFile(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

/// The installer's name in the download folder. The web address chooses at most the extension, so that it cannot
/// lead the file anywhere else.
QString installerNameOf(const QString &url)
{
    static const QRegularExpression plainSuffix("^[A-Za-z0-9]{1,8}$");
    const QString suffix = QFileInfo(QUrl(url).path()).suffix();
    return plainSuffix.match(suffix).hasMatch() ? "morvatelle-update." + suffix : QString("morvatelle-update");
}

} // namespace

Upgrade::Upgrade(QObject *parent)
    : QObject(parent)
{
}

void Upgrade::readVersionFile(const QString &path)
{
    versionName.clear();
    versionCode = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject version = QJsonDocument::fromJson(file.readAll()).object();
    const QString name = version.value("name").toString();
    const double code = version.value("code").toDouble(-1);
    static const QRegularExpression threeNumbers("^\\d+\\.\\d+\\.\\d+$");
    if (!threeNumbers.match(name).hasMatch() || code < 0 || code > 4294967295.0 || code != quint32(code)
        || version.value("check").toString() != checkOf(name, quint32(code)))
        return;
    versionName = name;
    versionCode = quint32(code);
}

QString Upgrade::versionFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath("v.dat");
}

QByteArray Upgrade::versionFileText(const QString &name, quint32 code)
{
    return QJsonDocument(QJsonObject{{"name", name}, {"code", double(code)}, {"check", checkOf(name, code)}})
        .toJson(QJsonDocument::Compact);
}

void Upgrade::setServices(const Services &services)
{
    m_services = services;
}

void Upgrade::setStarter(Starter starter)
{
    m_starter = std::move(starter);
}

bool Upgrade::startDetached(const QString &absolutePath)
{
    // Run as a program of its own, without a shell between, so that nothing in the path is read as a command.
    return QProcess::startDetached(absolutePath, QStringList(), QFileInfo(absolutePath).absolutePath());
}

void Upgrade::checkUpdate(bool manual)
{
    if (m_checking || !m_services.check)
        return;
    m_checking = true;
    const QPointer<Upgrade> self(this);
    m_services.check(this, versionCode, [self, manual](bool ok, const QJsonObject &reply) {
        if (self)
            self->onChecked(manual, ok, reply);
    });
}

void Upgrade::onChecked(bool manual, bool ok, const QJsonObject &reply)
{
    if (!ok) {
        // A network failure has its own box already; a refusal tells why when asked for.
        const QString message = reply.value("msg").toString();
        if (manual && !message.isEmpty())
            tell(message);
        finish();
        return;
    }
    latestVersionCode = codeOf(reply.value("update_ver_code"));
    if (latestVersionCode <= versionCode) {
        if (manual)
            tell(UpToDateText);
        finish();
        return;
    }
    const Offer offer{reply.value("update_ver_name").toString(), reply.value("update_url").toString(),
                      reply.value("update_md5").toString().trimmed().toLower()};
    if (!m_services.ask || !m_services.ask(QString(NewVersionText).arg(offer.name))) {
        finish();
        return;
    }
    const QUrl url(offer.url, QUrl::StrictMode);
    if (!m_services.download || !url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
        tell(DownloadFailedText);
        finish();
        return;
    }
    const QPointer<Upgrade> self(this);
    m_services.download(this, offer.url, [self, offer](bool ok, const QByteArray &body) {
        if (self)
            self->onDownloaded(offer, ok, body);
    });
}

void Upgrade::onDownloaded(const Offer &offer, bool ok, const QByteArray &body)
{
    if (!ok) {
        tell(DownloadFailedText);
        finish();
        return;
    }
    const QString folder = m_services.downloadFolder ? m_services.downloadFolder() : QString();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        tell(SaveFailedText);
        finish();
        return;
    }
    const QString path = QDir(folder).absoluteFilePath(installerNameOf(offer.url));
    {
        // Only a complete installer ever stands under its name.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
            tell(SaveFailedText);
            finish();
            return;
        }
    }
    // What is started is what was checked: the file as it lies on the disk.
    if (!isMd5Hex(offer.md5) || md5OfFile(path) != offer.md5) {
        QFile::remove(path);
        tell(ChecksumFailedText);
        finish();
        return;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const Starter &start = m_starter ? m_starter : Starter(&Upgrade::startDetached);
    if (!start(path)) {
        tell(StartFailedText);
        finish();
        return;
    }
    finish();
    // The installer refuses to run beside the program, so the program ends the way the user ends it, asking for each
    // changed work. It runs from the event loop rather than inside the download's reply. A user who cancels keeps the
    // program; the installer, already running, then tells him to close it first.
    QTimer::singleShot(0, this, [] { emit appSetting()->runTime.exitApp(); });
}

void Upgrade::tell(const QString &message) const
{
    if (m_services.tell)
        m_services.tell(message);
}

void Upgrade::finish()
{
    m_checking = false;
    emit checkFinished();
}

Upgrade *appUpgrade()
{
    static Upgrade *const instance = [] {
        auto *upgrade = new Upgrade;
        upgrade->readVersionFile(Upgrade::versionFilePath());
        return upgrade;
    }();
    return instance;
}
