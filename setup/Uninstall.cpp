/*
 * Decides which folder may be uninstalled and deletes from it in three separate ways: by the list
 * of installed names, by the names of crash dumps, and as a whole tree for a folder the caller
 * names. The first two require real folders below a canonical root, so a link on the way makes
 * them skip that place. Folders are removed with rmdir, which refuses one that is not empty; this
 * is what keeps files that were not deleted, and the folders around them.
 */
#include "setup/Uninstall.h"

#include "app/CrashHandler.h"
#include "setup/InstallList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace uninstall {

// Returns the folder only when the registered path and the program's own folder are the same real
// place, and an empty string otherwise. "/opt/Morvatelle/" passes as "/opt/Morvatelle";
// "/opt/../opt/Morvatelle" is refused for its "..".
QString checkedProgramFolder(const QString &ownFolder, const QString &registeredPath)
{
    QString registered = registeredPath.trimmed();
    // Stops at one character, so "/" survives to be refused by name below.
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
    // The canonical path is empty when nothing exists there.
    if (canonical.isEmpty() || canonical != registered || canonical != own || !QFileInfo(canonical).isDir()
        || canonical == "/" || canonical == QDir::homePath())
        return {};
    return canonical;
}

namespace {

/// True when `relative` (empty for the folder itself) is a real folder inside `root`, reached through no link.
bool realFolderInside(const QString &root, const QString &relative)
{
    // The comparison works only with a canonical root. A link in any part of relative, or a "..",
    // makes the canonical path differ from the joined one.
    const QString path = relative.isEmpty() ? root : root + '/' + relative;
    const QFileInfo info(path);
    return !info.isSymLink() && info.isDir() && info.canonicalFilePath() == path;
}

int depthOf(const QString &relative)
{
    // The root gives 0, "a" gives 1 and "a/b" gives 2.
    return relative.isEmpty() ? 0 : relative.count('/') + 1;
}

} // namespace

void removeInstalledFiles(const QString &programFolder, const QStringList &installed)
{
    const QString root = QFileInfo(programFolder).canonicalFilePath();
    if (root.isEmpty() || !realFolderInside(root, QString()))
        return;
    QStringList files;
    QStringList folders{QString()};
    for (const QString &name : installed) {
        const bool folder = name.endsWith('/');
        const QString relative = folder ? name.left(name.size() - 1) : name;
        if (folder)
            folders.append(relative);
        else
            files.append(relative);
        // "a/b/c.txt" adds "a" and "a/b", so parent folders are handled even when the list does
        // not name them.
        for (int slash = relative.indexOf('/'); slash > 0; slash = relative.indexOf('/', slash + 1))
            folders.append(relative.left(slash));
    }
    folders.removeDuplicates();
    // Parents come first, so they are unlocked before their children are looked at; the removal
    // below walks the same list backwards, deepest first and the root last.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const QString &a, const QString &b) { return depthOf(a) < depthOf(b); });

    // A folder without write permission could not be emptied; it gets it for the removal and, should it stay, its
    // own permissions back.
    QList<QPair<QString, QFileDevice::Permissions>> unlocked;
    for (const QString &relative : folders) {
        if (!realFolderInside(root, relative))
            continue;
        const QString path = relative.isEmpty() ? root : root + '/' + relative;
        const QFileDevice::Permissions permissions = QFile::permissions(path);
        const QFileDevice::Permissions needed =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        if ((permissions & needed) != needed && QFile::setPermissions(path, permissions | needed))
            unlocked.append({path, permissions});
    }

    for (const QString &relative : files) {
        const int slash = relative.lastIndexOf('/');
        // Checked again for each file, just before its removal; a file without a slash lies in the
        // root itself.
        if (!realFolderInside(root, slash < 0 ? QString() : relative.left(slash)))
            continue;
        const QString path = root + '/' + relative;
        const QFileInfo info(path);
        // What stands there now in another form (a link, a folder) was put there by somebody else.
        if (!info.isSymLink() && info.isFile())
            QFile::remove(path);
    }
    // The list goes after the files, so a run that stops earlier leaves it in place, and before
    // the folders, since it would keep the root from being empty.
    const QFileInfo list(QDir(root).filePath(installlist::FileName));
    if (!list.isSymLink() && list.isFile())
        QFile::remove(list.filePath());

    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) {
        if (realFolderInside(root, *folder))
            QDir().rmdir(folder->isEmpty() ? root : root + '/' + *folder);
    }
    // The user flags read back tell what this process may do, not the folder's mode; setting them would change it.
    const QFileDevice::Permissions user = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    for (const auto &[path, permissions] : unlocked) {
        // Folders that were removed fail this test; only those still standing get their
        // permissions back.
        if (QFileInfo(path).isDir())
            QFile::setPermissions(path, permissions & ~user);
    }
}

void removeCrashDumps(const QString &programFolder)
{
    const QString root = QFileInfo(programFolder).canonicalFilePath();
    if (root.isEmpty())
        return;
    const QString folder = crashDumpFolderBeside(root);
    // A dump folder outside the root gives a relative path starting with "..", which
    // realFolderInside refuses.
    const QString relative = QDir(root).relativeFilePath(folder);
    if (!realFolderInside(root, relative))
        return;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!entry.isSymLink() && isCrashDumpName(entry.fileName()))
            QFile::remove(entry.filePath());
    }
    // Succeeds only if nothing but dumps was in there.
    QDir().rmdir(folder);
}

void removeFolderTree(const QString &folder)
{
    const QFileInfo top(folder);
    if (top.isSymLink() || !top.isDir())
        return;
    const QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // Entries starting with a dot are kept, and with them each folder above: with "a.txt" and
        // ".keep" inside, only "a.txt" goes.
        if (entry.fileName().startsWith('.'))
            continue;
        const QString full = entry.filePath();
        // Must be asked before isDir, which follows links: the link itself is removed, and the
        // folder it points to is never entered.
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
    // The generic location does not depend on the application's name, so different programs of one
    // user get the same folder.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("Morvatelle");
}

} // namespace uninstall
