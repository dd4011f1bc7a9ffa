// The brush library's own file and the settings files of the built-in packages.

#include "engine/BrushPkgManager.h"

#include "engine/BrushSettings.h"
#include "engine/BrushSlot.h"
#include "engine/EngineRuntime.h"
#include "engine/render/BrushEntry.h"
#include "engine/render/BrushPackageEntry.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/storage/EncryptedFile.h"
#include "engine/storage/FileHelpers.h"
#include "engine/util/AtomicFile.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

constexpr const char *BuiltInSettings[] = {
    ":/engine/resource/brushpkgs/pkg0/setting",
    ":/engine/resource/brushpkgs/pkg0/setting2",
};

constexpr char IdKey[] = "id";
constexpr char VersionKey[] = "version";
constexpr char NameKey[] = "name";
constexpr char BuiltInKey[] = "buildin";
constexpr char FolderNameKey[] = "folderName";
constexpr char BrushesKey[] = "brushesDefaultJson";

using Slots = std::vector<std::unique_ptr<BrushSuper>>;

Slots slotsFromRecord(const BrushPkgPc &record)
{
    Slots result;
    if (record.brushesuser().empty()) {
        for (const BrushSuper &slot : record.brushes())
            result.push_back(std::make_unique<BrushSuper>(slot));
    }
    // The older form: two parallel lists, and no eraser variants.
    for (int i = 0; i < record.brushesuser_size(); ++i) {
        const Brush &working = record.brushesuser(i);
        result.push_back(makeBrushSlot(working, i < record.brushesdefault_size() ? record.brushesdefault(i) : working));
    }
    return result;
}

std::unique_ptr<BrushPackageEntry> packageFromRecord(const BrushPkgPc &record)
{
    auto package = std::make_unique<BrushPackageEntry>();
    package->id = QString::fromStdString(record.info().id());
    package->name = QString::fromStdString(record.info().name());
    package->ver = record.info().ver();
    package->buildin = record.info().buildin();
    package->folderName = QString::fromStdString(record.info().foldername());
    package->brushes = slotsFromRecord(record);
    return package;
}

void fillRecord(BrushPkgPc &record, const BrushPackageEntry &package)
{
    BrushInfoPc &info = *record.mutable_info();
    info.set_id(package.id.toStdString());
    info.set_name(package.name.toStdString());
    info.set_ver(package.ver);
    info.set_buildin(package.buildin);
    info.set_foldername(package.folderName.toStdString());
    for (const auto &slot : package.brushes)
        *record.add_brushes() = *slot;
}

std::optional<QJsonObject> readSettings(const QString &path)
{
    const QByteArray text = readEncryptedFile(path, true, true);
    if (text.isNull()) {
        qDebug().noquote() << "open file:" + path + " failed!";
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qDebug().noquote() << error.errorString();
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

Slots takeBuiltInSlots(Slots &from)
{
    const auto builtIn =
        std::stable_partition(from.begin(), from.end(), [](auto &slot) { return !isBuiltInSlot(*slot); });
    Slots taken(std::make_move_iterator(builtIn), std::make_move_iterator(from.end()));
    from.erase(builtIn, from.end());
    return taken;
}

/// The shape and texture that the user chose for a built-in brush survive its update.
std::unique_ptr<BrushSuper> slotFromSettings(const QJsonObject &object, const Slots &previous)
{
    const Brush defaults = brushFromEntry(brushEntryFromJson(object));
    Brush working = defaults;
    for (const auto &slot : previous) {
        if (slot->id() == defaults.id()) {
            working.set_texpath(slot->brush().texpath());
            working.set_masktexpath(slot->brush().masktexpath());
        }
    }
    return makeBrushSlot(working, defaults);
}

} // namespace

void BrushPkgManager::loadAll()
{
    // The save below must not destroy what may still be rescued from a file that cannot be read.
    if (!loadPackagesFile(m_brushesFile) && QFileInfo(m_brushesFile).isFile())
        renameDurably(m_brushesFile, m_brushesFile + ".damaged-" + QString::number(uniqueTime()));

    bool changed = false;
    for (const char *path : BuiltInSettings)
        changed |= loadPackageSetting(path);
    changed |= upgradeAllBrushes();
    if (changed)
        saveAll();

    CurrentBrushes &current = CurrentBrushes::instance();
    if (const BrushPackageEntry *package = firstPackageWithBrushes())
        current.currentPackage = package->id;
    Brush opaque;
    opaque.set_alpha(1);
    current.setLeafPenBrush(current.localKey, opaque);
    opaque.set_eraser(true);
    current.selectionBrush = opaque;
}

bool BrushPkgManager::loadPackagesFile(const QString &path)
{
    BrushPkgsPc library;
    if (!readMessageFile(path, library))
        return false;
    const std::lock_guard lock(appEngineRuntime()->mutex());
    for (const BrushPkgPc &record : library.pkgs())
        m_packages.push_back(packageFromRecord(record));
    return true;
}

bool BrushPkgManager::loadPackageSetting(const QString &path)
{
    const std::optional<QJsonObject> settings = readSettings(path);
    if (!settings)
        return false;
    const QString id = settings->value(IdKey).toString();
    const int version = settings->value(VersionKey).toInt();
    BrushPackageEntry *package = packageWithId(id);
    if (package && package->ver >= version)
        return false;

    const std::lock_guard lock(appEngineRuntime()->mutex());
    if (!package)
        package = m_packages.emplace_back(std::make_unique<BrushPackageEntry>()).get();
    package->id = id;
    package->name = settings->value(NameKey).toString();
    package->ver = version;
    package->buildin = settings->value(BuiltInKey).toBool();
    package->folderName = settings->value(FolderNameKey).toString();

    Slots previous = takeBuiltInSlots(package->brushes);
    const QJsonArray brushes = settings->value(BrushesKey).toArray();
    for (int i = 0; i < brushes.size(); ++i)
        package->brushes.insert(package->brushes.begin() + i, slotFromSettings(brushes.at(i).toObject(), previous));
    for (auto &slot : previous)
        retire(std::move(slot));
    return true;
}

bool BrushPkgManager::saveAll()
{
    BrushPkgsPc library;
    std::unique_lock libraryLock(appEngineRuntime()->mutex());
    for (const auto &package : m_packages)
        fillRecord(*library.add_pkgs(), *package);
    // A deep copy: ThreadSanitizer cannot follow the reference counting inside Qt.
    const QString path(m_brushesFile.constData(), m_brushesFile.size());
    const quint64 snapshot = ++m_snapshotsTaken;
    libraryLock.unlock();

    const std::lock_guard fileLock(m_fileMutex);
    if (snapshot < m_snapshotOnDisk)
        return true; // overtaken by a later save
    if (!writeMessageFile(path, library))
        return false;
    m_snapshotOnDisk = snapshot;
    return true;
}

bool BrushPkgManager::exportPenSetting() const
{
    if (m_packages.empty())
        return false;
    const BrushPackageEntry &package = *m_packages.front();
    QJsonArray brushes;
    for (const auto &slot : package.brushes) {
        Brush brush = slot->brush();
        brush.set_buildin(true);
        brushes.append(brushToJson(brush));
    }
    const QJsonObject settings{
        {IdKey, package.id},
        {NameKey, package.name},
        {VersionKey, package.ver},
        {BuiltInKey, package.buildin},
        {FolderNameKey, package.folderName},
        {BrushesKey, brushes},
    };
    return writeFileAtomically(QDir(m_dataFolder).filePath("brushSetting.txt"),
                               QJsonDocument(settings).toJson(QJsonDocument::Compact));
}
