#include "engine/storage/EncryptedFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

// The build runs this on the program's data files: morvatelle-encipher <plain file> <enciphered file>
int main(int argc, char **argv)
{
    if (argc != 3) {
        qCritical("Usage: morvatelle-encipher <plain file> <enciphered file>");
        return 2;
    }

    QFile input(QFile::decodeName(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        qCritical("Cannot read %s: %s", argv[1], qPrintable(input.errorString()));
        return 1;
    }
    const QByteArray enciphered = encipherBytes(input.readAll());

    QSaveFile output(QFile::decodeName(argv[2]));
    QFileInfo(output.fileName()).dir().mkpath(".");
    if (enciphered.isEmpty() || !output.open(QIODevice::WriteOnly) || output.write(enciphered) != enciphered.size()
        || !output.commit()) {
        qCritical("Cannot write %s: %s", argv[2], qPrintable(output.errorString()));
        return 1;
    }
    return 0;
}
