#pragma once

#include <QString>
#include <QStringList>

/// The list of what the installer laid down in the program folder, kept beside the program as "install.lst", so that
/// the uninstaller removes those and nothing else of a folder that may hold the user's own files too.
///
/// The list is UTF-8 text: the line "Morvatelle install list 1", a line with the number of names, then that many
/// names, one a line, as the payload names them ("/" separators, folders ending in "/"). It lives in the folder it
/// describes, so it always belongs to that folder, and the install record keeps only the keys it always had.
namespace installlist {

/// The list's file name in the program folder.
extern const QString FileName;

/// The names of the list in `folder`; false, with `names` empty, when there is no list or it is damaged in any way
/// (another first line, a count that does not match, a name that would leave the folder).
bool read(const QString &folder, QStringList *names);

/// Writes the list of `folder` at once (a failed write leaves the former list as it was); false with errno set when
/// it cannot be written.
bool write(const QString &folder, const QStringList &names);

} // namespace installlist
