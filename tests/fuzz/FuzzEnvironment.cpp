/*
 * Sets up the process for fuzzing and turns raw inputs into files or split byte arrays.
 * startFuzzEnvironment() has to run first, since fuzzPath() and writeFuzzInput() rely on the
 * folder it creates.
 */
#include "tests/fuzz/FuzzEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <google/protobuf/stubs/logging.h>

namespace {

QTemporaryDir *folder = nullptr;

} // namespace

void silenceProtobuf()
{
    // Every damaged text field would be logged, which slows the run down many times over.
    google::protobuf::SetLogHandler(nullptr);
}

void startFuzzEnvironment(int *argc, char ***argv)
{
    silenceProtobuf();
    // Qt reads the platform when the application object is constructed, so this must be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*=false");
    // Created before TMPDIR is redirected below, so it lies in the regular temporary folder. It is
    // never deleted, which leaves its paths valid for the whole run.
    folder = new QTemporaryDir();
    for (const char *variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        const QString path = fuzzPath(variable);
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
    // Lives until the process ends, as libFuzzer never returns to main.
    new QApplication(*argc, *argv);
}

QString fuzzPath(const QString &name)
{
    return name.isEmpty() ? folder->path() : folder->filePath(name);
}

QString writeFuzzInput(const uint8_t *data, size_t size, const QString &name)
{
    const QString path = fuzzPath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    // The path is returned even if the file could not be opened.
    return path;
}

bool splitFuzzInput(const uint8_t *data, size_t size, uint8_t *choice, QByteArray *rest)
{
    // One byte is enough: it becomes the choice and the rest is empty.
    if (size < 1)
        return false;
    *choice = data[0];
    *rest = QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1));
    return true;
}

void writeFuzzFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}
