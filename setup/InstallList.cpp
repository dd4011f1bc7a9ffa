/*
 * Turns the list of installed names into a text file and back, holding both directions to the same
 * rules. Writing checks the names before it touches the disk and swaps the file in as a whole;
 * reading accepts a list only when its size, first line, count and names all pass. Both put each
 * name through PayloadExtraction::safeEntryName.
 */
#include "setup/InstallList.h"

#include "setup/Extraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace installlist {

const QString FileName = "install.lst";

namespace {

const QByteArray FirstLine = "Morvatelle install list 1";
/// Far above any payload; a bigger file is not a list.
constexpr qint64 MaximumSize = 16 * 1024 * 1024;

} // namespace

bool read(const QString &folder, QStringList *names)
{
    names->clear();
    const QString path = QDir(folder).filePath(FileName);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > MaximumSize)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError || !text.endsWith('\n'))
        return false;
    QList<QByteArray> lines = text.split('\n');
    // The final line break leaves an empty last piece: a list of two names splits into five
    // pieces, four stay, and 4 - 2 matches the count.
    lines.removeLast();
    if (lines.size() < 2 || lines[0] != FirstLine)
        return false;
    bool number = false;
    const int count = lines[1].toInt(&number);
    // Comparing with the number written back refuses spellings such as "02" or "+2", which toInt
    // takes.
    if (!number || count < 0 || lines[1] != QByteArray::number(count) || count != lines.size() - 2)
        return false;
    // Collected apart, so that names is still empty when a later line fails.
    QStringList read;
    for (int i = 2; i < lines.size(); ++i) {
        const QString name = QString::fromUtf8(lines[i]);
        if (name.toUtf8() != lines[i] || !PayloadExtraction::safeEntryName(name))
            return false;
        read.append(name);
    }
    *names = read;
    return true;
}

bool write(const QString &folder, const QStringList &names)
{
    errno = 0;
    QByteArray text = FirstLine + '\n' + QByteArray::number(names.size()) + '\n';
    for (const QString &name : names) {
        if (!PayloadExtraction::safeEntryName(name)) {
            errno = EINVAL;
            return false;
        }
        text += name.toUtf8() + '\n';
    }
    const QString path = QDir(folder).filePath(FileName);
    // The list would otherwise be written wherever a link put there points.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return false;
    QSaveFile file(path);
    // errno was cleared at the start, so a zero here means that the failing step set none.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (errno == 0)
            errno = EIO;
        return false;
    }
    return true;
}

} // namespace installlist
