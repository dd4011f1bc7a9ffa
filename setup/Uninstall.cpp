#include "setup/Uninstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace uninstall {

QString checkedProgramFolder(const QString &ownFolder, const QString &registeredPath)
{
    QString registered = registeredPath.trimmed();
    while (registered.size() > 1 && registered.endsWith('/'))
        registered.chop(1);
    if (registered.isEmpty() || !QDir::isAbsolutePath(registered) || registered.contains("//"))
        return {};
    for (const QString &part : registered.split('/', Qt::SkipEmptyParts)) {
        if (part == "." || part == "..")
            return {};
    }
    // The canonical path resolves links; a registered path that differs from it goes through one.
    const QString canonical = QFileInfo(registered).canonicalFilePath();
    const QString own = QFileInfo(ownFolder).canonicalFilePath();
    if (canonical.isEmpty() || canonical != registered || canonical != own || !QFileInfo(canonical).isDir()
        || canonical == "/" || canonical == QDir::homePath())
        return {};
    return canonical;
}

void removeFolderTree(const QString &folder)
{
    const QFileInfo top(folder);
    if (top.isSymLink() || !top.isDir())
        return;
    const QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().startsWith('.'))
            continue;
        const QString full = entry.filePath();
        if (entry.isSymLink()) {
            QFile::remove(full);
        } else if (entry.isDir()) {
            // A folder without write permission could not be emptied.
            QFile::setPermissions(full, QFile::permissions(full) | QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                                            | QFileDevice::ExeUser);
            removeFolderTree(full);
        } else {
            QFile::remove(full);
        }
    }
    QDir().rmdir(folder);
}

QString userDataFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("Morvatelle");
}

} // namespace uninstall
