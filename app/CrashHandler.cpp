#include "app/CrashHandler.h"

#include "services/Setting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int MaxFrames = 64;

// Everything the handler needs is prepared here beforehand: it may neither allocate nor take locks.
char dumpFolder[4096];
char alternateStack[64 * 1024];

/// Appends the decimal number to the buffer at pos; returns the new end.
size_t appendNumber(char *buffer, size_t pos, size_t size, unsigned long long value)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value && count < int(sizeof digits));
    while (count > 0 && pos + 1 < size)
        buffer[pos++] = digits[--count];
    buffer[pos] = '\0';
    return pos;
}

size_t appendText(char *buffer, size_t pos, size_t size, const char *text)
{
    while (*text && pos + 1 < size)
        buffer[pos++] = *text++;
    buffer[pos] = '\0';
    return pos;
}

void writeAll(int descriptor, const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(descriptor, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void onFatalSignal(int signal)
{
    const unsigned long long now = static_cast<unsigned long long>(::time(nullptr));
    char path[sizeof dumpFolder + 64];
    size_t pos = appendText(path, 0, sizeof path, dumpFolder);
    pos = appendText(path, pos, sizeof path, "/");
    pos = appendNumber(path, pos, sizeof path, now);
    pos = appendText(path, pos, sizeof path, "-");
    pos = appendNumber(path, pos, sizeof path, static_cast<unsigned long long>(::getpid()));
    appendText(path, pos, sizeof path, ".dmp");

    const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor >= 0) {
        char header[128];
        size_t length = appendText(header, 0, sizeof header, "signal ");
        length = appendNumber(header, length, sizeof header, static_cast<unsigned long long>(signal));
        length = appendText(header, length, sizeof header, "\ntime ");
        length = appendNumber(header, length, sizeof header, now);
        length = appendText(header, length, sizeof header, "\nbacktrace\n");
        writeAll(descriptor, header, length);
        void *frames[MaxFrames];
        const int count = ::backtrace(frames, MaxFrames);
        ::backtrace_symbols_fd(frames, count, descriptor);
        ::fsync(descriptor);
        ::close(descriptor);
    }
    // The handler was installed to run once; the signal raised again ends the process the usual way.
    ::raise(signal);
}

bool canWriteInto(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

} // namespace

void installCrashHandler()
{
    // The handler goes in before the application object exists, which would otherwise name the program's folder.
    const QString program = QFile::symLinkTarget("/proc/self/exe");
    const QString folder =
        program.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(program).absolutePath();
    const QString besideProgram = crashDumpFolderBeside(folder);
    installCrashHandler(canWriteInto(besideProgram) ? besideProgram
                                                    : QDir(setting::RunTime::defaultDataFolder()).filePath("dmps"));
}

void installCrashHandler(const QString &folder)
{
    QDir().mkpath(folder);
    const QByteArray encoded = QFile::encodeName(QDir(folder).absolutePath());
    const size_t length = std::min(size_t(encoded.size()), sizeof dumpFolder - 1);
    std::memcpy(dumpFolder, encoded.constData(), length);
    dumpFolder[length] = '\0';

    // The first call of backtrace loads the unwinder, which allocates; that must not happen inside the handler.
    void *frames[1];
    ::backtrace(frames, 1);

    // A stack overflow leaves no stack for the handler, so it runs on its own.
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action
    {
    };
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : FatalSignals)
        ::sigaction(signal, &action, nullptr);
}

QString crashDumpFolderBeside(const QString &programFolder)
{
    return QDir(programFolder).filePath("dmps");
}

bool isCrashDumpName(const QString &fileName)
{
    static const QRegularExpression dump("^[0-9]+-[0-9]+\\.dmp$");
    return dump.match(fileName).hasMatch();
}

QString crashDumpFolder()
{
    return QFile::decodeName(dumpFolder);
}
