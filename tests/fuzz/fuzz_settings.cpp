// The files the program reads at start beside itself and in its data folder: the settings ("s.dat", with its older
// copy), the shortcuts table, the version file ("v.dat"), and the web service's reply to an update check with the
// installer it names.

#include "services/Setting.h"
#include "services/SettingStorage.h"
#include "services/Shortcuts.h"
#include "services/Upgrade.h"
#include "tests/fuzz/FuzzChoice.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

/// "s.dat" and, after the first zero byte, "s.dat.old"; then the whole settings read from them.
void readSettings(const QByteArray &input)
{
    const QString folder = fuzzPath("settings");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const int split = input.indexOf('\0');
    writeFuzzFile(folder + "/s.dat", split < 0 ? input : input.left(split));
    if (split >= 0)
        writeFuzzFile(folder + "/s.dat.old", input.mid(split + 1));
    const SettingStorage::Loaded loaded = SettingStorage::load(folder);
    appSetting()->fromJson(loaded.document);
    (void)appSetting()->toJson();
}

void readShortcuts(const QByteArray &input)
{
    const QString path = fuzzPath("shortcuts.json");
    writeFuzzFile(path, input);
    Shortcuts shortcuts;
    shortcuts.load(path);
    (void)shortcuts.firstConflict();
}

void readVersionFile(const QByteArray &input)
{
    const QString path = fuzzPath("v.dat");
    writeFuzzFile(path, input);
    Upgrade upgrade;
    upgrade.readVersionFile(path);
    // A version that is known is three numbers and a code.
    if (!upgrade.versionName.isEmpty() && upgrade.versionName.split('.').size() != 3)
        __builtin_trap();
}

/// The reply to the check, then after the first zero byte the body of the installer it names.
void checkUpdate(const QByteArray &input, bool manual)
{
    const int split = input.indexOf('\0');
    const QJsonObject reply = QJsonDocument::fromJson(split < 0 ? input : input.left(split)).object();
    const QByteArray body = split < 0 ? QByteArray() : input.mid(split + 1);
    const QString downloads = fuzzPath("downloads");
    QDir(downloads).removeRecursively();
    Upgrade upgrade;
    upgrade.versionCode = 10000;
    Upgrade::Services services;
    services.check = [&reply](QObject *, quint32, Upgrade::Services::Reply done) { done(!reply.isEmpty(), reply); };
    services.download = [&body](QObject *, const QString &, Upgrade::Services::Body done) { done(true, body); };
    services.ask = [](const QString &) { return true; };
    services.tell = [](const QString &) {};
    services.downloadFolder = [&downloads] { return downloads; };
    upgrade.setServices(services);
    upgrade.setStarter([&downloads](const QString &path) {
        // Only what was downloaded into the private folder is ever started.
        if (QFileInfo(path).absolutePath() != QDir(downloads).absolutePath())
            __builtin_trap();
        return false;
    });
    upgrade.checkUpdate(manual);
    QCoreApplication::processEvents();
    if (upgrade.isChecking())
        __builtin_trap();
}

} // namespace

void startFuzzTarget() {}

void fuzzChoice(uint8_t choice, const QByteArray &input)
{
    // The first byte: which file.
    switch (choice % 5) {
    case 0: readSettings(input); break;
    case 1: readShortcuts(input); break;
    case 2: readVersionFile(input); break;
    default: checkUpdate(input, choice % 5 == 4); break;
    }
}
