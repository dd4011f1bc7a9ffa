#include "services/SystemReport.h"

#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <QPair>
#include <QScreen>
#include <QStorageInfo>
#include <QStringList>

namespace {

constexpr double GiB = 1024.0 * 1024.0 * 1024.0;

/// A value of /proc/meminfo in bytes; -1 when the line is missing.
double memInfoValue(const QByteArray &meminfo, const QByteArray &name)
{
    for (const QByteArray &line : meminfo.split('\n')) {
        if (!line.startsWith(name + ':'))
            continue;
        const QList<QByteArray> words = line.mid(name.size() + 1).simplified().split(' ');
        bool ok = false;
        const double value = words.value(0).toDouble(&ok);
        if (!ok)
            return -1;
        return words.value(1) == "kB" ? value * 1024.0 : value;
    }
    return -1;
}

} // namespace

QString SystemReport::memoryTextOf(const QByteArray &meminfo)
{
    const double total = memInfoValue(meminfo, "MemTotal");
    double available = memInfoValue(meminfo, "MemAvailable");
    if (available < 0)
        available = memInfoValue(meminfo, "MemFree");
    return QString("可用 %1 GB / 共 %2 GB")
        .arg(QString::number(std::max(available, 0.0) / GiB, 'f', 2),
             QString::number(std::max(total, 0.0) / GiB, 'f', 2));
}

QString SystemReport::memoryText()
{
    QFile file("/proc/meminfo");
    return memoryTextOf(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

QString SystemReport::displaysText()
{
    QList<QPair<QSize, int>> sizes;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QSize size = screen->size() * screen->devicePixelRatio();
        auto found = std::find_if(sizes.begin(), sizes.end(), [&](const auto &entry) { return entry.first == size; });
        if (found == sizes.end())
            sizes.append({size, 1});
        else
            ++found->second;
    }
    QStringList entries;
    for (const auto &[size, count] : sizes)
        entries.append(QString("(%1像素 x %2像素) x %3个").arg(size.width()).arg(size.height()).arg(count));
    return entries.join("、 ");
}

QString SystemReport::disksText()
{
    QString text;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // Only disks: memory file systems and the kernel's own have no device file.
        if (!volume.isValid() || !volume.isReady() || !volume.device().startsWith("/dev/") || volume.bytesTotal() <= 0)
            continue;
        QString name = volume.rootPath();
        name.remove('/');
        if (name.isEmpty())
            name = "/";
        text += QString("%1 %2/%3       ")
                    .arg(name, QString::number(volume.bytesAvailable() / GiB, 'f', 1) + "G",
                         QString::number(volume.bytesTotal() / GiB, 'f', 1) + "G");
    }
    return text;
}

// --- Processor ---

QString SystemReport::processorNameOf(const QByteArray &cpuinfo)
{
    // One block per logical processor, lines "name<TAB>: value"; the first block names the package for all of them.
    for (const QByteArray &line : cpuinfo.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "model name")
            continue;
        return QString::fromUtf8(line.mid(colon + 1)).simplified();
    }
    return QString();
}

QString SystemReport::processorName()
{
    QFile file("/proc/cpuinfo");
    // The kernel makes the file up as it is read, so its size is 0 and only reading to the end gives it all.
    return processorNameOf(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

// --- end of processor ---

QString SystemReport::tabletInputOf(const QString &platformName)
{
    if (platformName == QLatin1String("xcb"))
        return "xinput2";
    // The Wayland plug-in comes in several flavours: wayland, wayland-egl, wayland-xcomposite-glx ...
    if (platformName.startsWith(QLatin1String("wayland")))
        return "wayland";
    return platformName;
}

QString SystemReport::tabletInput()
{
    return tabletInputOf(QGuiApplication::platformName());
}
