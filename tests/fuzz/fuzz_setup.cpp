// The installer's payload as it is unpacked into the program folder, and what the uninstaller reads before it
// removes anything: the install record and the list of installed files. Beside the program folder lie a file and a
// link to a folder of the user's; whatever the input, nothing outside the program folder may change.

#include "app/Installation.h"
#include "setup/Extraction.h"
#include "setup/InstallList.h"
#include "setup/Payload.h"
#include "setup/Uninstall.h"
#include "tests/fuzz/FuzzChoice.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace {

QString sandbox;
QString programFolder;

/// The sandbox as it lies: the program folder, the user's file beside it, and links beside and inside it that lead
/// to a folder of the user's.
void plant()
{
    QDir(sandbox).removeRecursively();
    QDir().mkpath(programFolder);
    writeFuzzFile(sandbox + "/planted.txt", "the user's own file");
    writeFuzzFile(sandbox + "/user/notes.txt", "the user's notes");
    QFile::link(sandbox + "/user", sandbox + "/beside");
    QFile::link(sandbox + "/user", programFolder + "/icons");
    QFile::link(sandbox + "/planted.txt", programFolder + "/Morvatelle");
}

/// Every name outside the program folder with what it is and holds.
QMap<QString, QByteArray> outside()
{
    QMap<QString, QByteArray> state;
    QDirIterator it(sandbox, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == programFolder || path.startsWith(programFolder + '/'))
            continue;
        const QFileInfo info(path);
        QByteArray what = info.isSymLink() ? "link " + QFile::encodeName(info.symLinkTarget())
                          : info.isDir()   ? QByteArray("folder")
                                           : QByteArray("file ");
        if (info.isFile() && !info.isSymLink()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                what += QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
        }
        what += ' ' + QByteArray::number(int(info.permissions()));
        state.insert(path, what);
    }
    return state;
}

void unpack(const QByteArray &archive)
{
    // The program image, the filler and the marker in front of the archive, as the packer lays them out.
    QByteArray installer(int(payload::markerOffset(1000)), 'x');
    installer += payload::marker();
    installer += archive;
    const QString path = sandbox + "/setup";
    writeFuzzFile(path, installer);
    PayloadExtraction extraction(path, programFolder);
    extraction.start();
    extraction.wait();
    QFile::remove(path);
}

void uninstallWith(const QByteArray &record, const QByteArray &list)
{
    writeFuzzFile(QDir(installationDataHome()).filePath("Morvatelle/install.ini"), record);
    writeFuzzFile(programFolder + "/" + installlist::FileName, list);
    const QString folder = uninstall::checkedProgramFolder(programFolder, registeredInstallPath());
    QStringList installed;
    if (folder.isEmpty() || !installlist::read(folder, &installed))
        return;
    uninstall::removeCrashDumps(folder);
    uninstall::removeInstalledFiles(folder, installed);
}

} // namespace

void startFuzzTarget()
{
    sandbox = fuzzPath("sandbox");
    programFolder = sandbox + "/Morvatelle";
}

void fuzzChoice(uint8_t choice, const QByteArray &input)
{
    // The first byte: the payload, the list of installed files, or the install record and then (after a zero byte)
    // the list.
    plant();
    const QMap<QString, QByteArray> before = outside();
    switch (choice % 3) {
    case 0: {
        unpack(input);
        // What an installation left is taken back by the uninstaller the way it was listed.
        QStringList installed;
        if (installlist::read(programFolder, &installed))
            uninstall::removeInstalledFiles(programFolder, installed);
        break;
    }
    case 1:
        uninstallWith("[Morvatelle]\nPath=" + QFile::encodeName(programFolder) + "\n", input);
        break;
    default: {
        const int split = input.indexOf('\0');
        uninstallWith(split < 0 ? input : input.left(split), split < 0 ? QByteArray() : input.mid(split + 1));
        break;
    }
    }
    if (outside() != before)
        __builtin_trap();
}
