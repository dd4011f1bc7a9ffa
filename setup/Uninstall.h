#pragma once

#include <QString>
#include <QStringList>

/// What the uninstaller removes, apart from its window.
namespace uninstall {

/// The program folder that may be removed: `ownFolder` (the uninstaller's folder) when the registered install path
/// names the very same folder. A registered path that is empty, relative, has "." or ".." parts, goes through a
/// symbolic link or names another folder gives an empty result, and nothing may be removed.
QString checkedProgramFolder(const QString &ownFolder, const QString &registeredPath);

/// Removes what the installer laid down in the program folder and nothing else: the listed files (plain files only,
/// never through a link), the list itself, then the listed folders and the program folder when they are left empty.
/// A folder that still holds anything stays, with its permissions as they were.
void removeInstalledFiles(const QString &programFolder, const QStringList &installed);

/// Removes the crash dumps that the program wrote beside itself, and their folder when nothing else is in it.
void removeCrashDumps(const QString &programFolder);

/// Removes the folder's contents and then the folder. Names that begin with "." stay, and with them the folders that
/// hold them; symbolic links are removed themselves and never followed; read-only folders are still emptied.
void removeFolderTree(const QString &folder);

/// The folder of the user's own data (settings, brushes, drafts).
QString userDataFolder();

} // namespace uninstall
