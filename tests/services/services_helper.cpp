// services_helper write <folder> <first number>: writes the first number synchronously, says "ready", then hands the
// writer thread ever higher numbers until it is killed.
// services_helper crash <folder>: installs the crash handler with that dump folder and dies of a bad memory access.

#include "app/CrashHandler.h"
#include "services/SettingStorage.h"

#include <QJsonObject>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

QJsonObject documentOf(int number)
{
    return {{"Menu", QJsonObject{{"lastBuildCanvasWidth", number}, {"lastBuildCanvasHeight", number}}},
            {"User", QJsonObject{{"id", number}, {"nick", QString("writer %1").arg(number)}}}};
}

/// A real fault. The checker of undefined behaviour in a sanitizer build would end the program before the write.
__attribute__((no_sanitize("undefined"))) void writeToNowhere()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        int number = std::atoi(argv[3]);
        if (!SettingStorage::write(folder, documentOf(number)))
            return 2;
        std::printf("ready\n");
        std::fflush(stdout);
        SettingStorage storage(folder);
        for (;;)
            storage.submit(documentOf(++number));
    }
    if (argc == 3 && std::strcmp(argv[1], "crash") == 0) {
        installCrashHandler(QString::fromLocal8Bit(argv[2]));
        writeToNowhere();
        return 0;
    }
    std::fprintf(stderr, "usage: services_helper write <folder> <first number> | crash <folder>\n");
    return 1;
}
