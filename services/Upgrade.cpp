#include "services/Upgrade.h"

#include "services/SmallServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QString checkOf(const QString &name, quint32 code)
{
    return md5Hex(QString("%1:%2").arg(name).arg(code));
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

void Upgrade::checkUpdate(bool manual){// The update service is not reachable from this build yet.
                                       Q_UNUSED(manual)}

Upgrade *appUpgrade()
{
    static Upgrade *const instance = [] {
        auto *upgrade = new Upgrade;
        upgrade->readVersionFile(Upgrade::versionFilePath());
        return upgrade;
    }();
    return instance;
}
