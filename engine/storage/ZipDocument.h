#pragma once

#include <QString>

enum class ZipDocument {
    Extracted,
    None, ///< no archive, or one without files
    Several,
    Damaged, ///< also a link, a name that leads out of the archive, or a file too large for this form
    WriteFailed,
};

/// Older documents are ZIP archives of one container file. Copies that file to `targetPath`; the names in the archive
/// never reach the disk.
ZipDocument extractZipDocument(const QString &archivePath, const QString &targetPath);
