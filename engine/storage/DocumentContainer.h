#pragma once

#include <QString>

#include <functional>
#include <memory>

class DraftFolder;

/// The document file: a 200-byte header, the files of a draft's data folder back to back, and a table of them.
namespace DocumentContainer {

/// Names the data folder that a document is to be unpacked into, or nothing to refuse it.
using BindDraft = std::function<QString(const QString &key, const QString &documentPath)>;

/// The document at `targetPath` is replaced in one step, and stays as it was when anything fails.
bool write(const QString &targetPath, const DraftFolder &folder);
/// A write that the process did not live to finish leaves its temporary file beside the document. This removes it,
/// when it is one: empty, or beginning as a document does. Anything else of that name is somebody else's and stays.
void removeInterruptedWrite(const QString &targetPath);

/// Unpacks a document, or an older ZIP archive holding one, and returns its loaded folder.
///
/// The document is checked, unpacked and loaded inside `scratchFolder`, which is removed afterwards. Only a sound one
/// gets as far as `bindDraft`, and then replaces everything in the data folder that it names. Null on failure, with an
/// `errorText` unless the file is no document at all.
std::unique_ptr<DraftFolder> read(const QString &path, const QString &scratchFolder, QString &errorText,
                                  const BindDraft &bindDraft, const QString &parentFolderId = {});

} // namespace DocumentContainer
