/*
 * Finds or makes an id and keeps it in a file. deviceIdIn prefers a well-formed stored id, then
 * the digest of a network card's address, then a UUID, and writes a newly made one back; deviceId
 * keeps the answer for the life of the process.
 */
#include "services/DeviceId.h"

#include "services/Setting.h"

#include "services/SmallServices.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QSaveFile>

namespace {

QString fromNetworkCard()
{
    for (const QNetworkInterface &card : QNetworkInterface::allInterfaces()) {
        const auto flags = card.flags();
        const QString address = card.hardwareAddress().toLower();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack) && !address.isEmpty() && address != "00:00:00:00:00:00")
            return md5Hex(address);
    }
    return QString();
}

// Accepts exactly 32 lower-case hex digits. Stored text that fails is ignored and overwritten, so
// an id has to have this form to be found again.
bool isDeviceId(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!(c.isDigit() || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

QString deviceIdIn(const QString &folder)
{
    const QString path = QDir(folder).filePath("deviceid");
    QFile stored(path);
    if (stored.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromLatin1(stored.readAll()).trimmed();
        if (isDeviceId(text))
            return text;
    }
    QString id = fromNetworkCard();
    if (id.isEmpty())
        id = newUuid();
    QDir().mkpath(folder);
    // QSaveFile replaces the old file only on commit, so a failed write leaves no partial id
    // behind. The id is returned even when it could not be kept.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(id.toLatin1()) < 0 || !file.commit())
        qDebug() << "Cannot keep the device id in" << path;
    return id;
}

QString deviceId()
{
    // Initialised once, even when several threads call; later changes to the file are not seen in
    // this run.
    static const QString id = deviceIdIn(setting::RunTime::defaultDataFolder());
    return id;
}
