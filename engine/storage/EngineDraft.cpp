/*
 * Keeps each draft as a folder with a JSON record, a text log and marker files, and tracks the
 * process's drafts in one registry. An object starts unbound; a create function or load() ties it
 * to a folder, and its paths are empty until then. The start-up scan lists the usable folders and
 * sets the refused ones aside for the purge. Changes and saves move two counters, and their order
 * on disk tells the next start whether there is unsaved work to offer.
 */
#include "engine/storage/EngineDraft.h"

#include "engine/storage/AppPaths.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/FileUtils.h"
#include "engine/util/TextUtils.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

constexpr int DraftNameLength = 32;
// Each marker file holds its own name.
constexpr char DamageMarker[] = "damage";
constexpr char AlertRecoverMarker[] = "alertrecover";

struct DraftRegistry
{
    QString dataRoot;
    // Not owning: it holds the drafts in `kept` along with those that belong to callers, and the
    // destructor takes each one out.
    QList<EngineDraft *> listed;
    std::vector<std::unique_ptr<EngineDraft>> kept;

    /// The folders that the scan refused; the purge takes them on another thread.
    QStringList invalidFolders;
    std::mutex invalidMutex;
};

/// Never destroyed: drafts leave the list in their destructors, and the purge may run while the process ends.
DraftRegistry &registry()
{
    static auto *const registry = new DraftRegistry;
    return *registry;
}

QString draftsFolder()
{
    return QDir(registry().dataRoot).absoluteFilePath("drafts");
}

QStringList subFolderNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

constexpr char ProgramFolderName[] = "Morvatelle";

/// The program's folder in the machine-wide data location; empty when the platform names none.
QString machineWideFolder()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    return locations.size() > 1 ? QDir(locations[1]).filePath(ProgramFolderName) : QString();
}

/// Earlier versions kept drafts in the machine-wide data folder.
QStringList legacyDraftNames()
{
    const QString folder = machineWideFolder();
    return folder.isEmpty() ? QStringList() : subFolderNames(folder + "/drafts");
}

/// A cache folder that the user chose is the user's to clean: only what lies inside the program's own data folders
/// goes, the machine-wide one and the one this platform gives the user.
bool mayPurge(const QString &folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString &root :
         {machineWideFolder(), userData.isEmpty() ? QString() : QDir(userData).filePath(ProgramFolderName)}) {
        // The added slash keeps out the root itself and neighbours whose names merely begin alike;
        // cleaning the path first resolves any ".." that would pass the prefix test.
        if (!root.isEmpty() && path.startsWith(QDir::cleanPath(QDir(root).absolutePath()) + '/'))
            return true;
    }
    return false;
}

} // namespace

void EngineDraft::setDataRoot(const QString &path)
{
    registry().dataRoot = path;
}

QString EngineDraft::dataRoot()
{
    return registry().dataRoot;
}

const QList<EngineDraft *> &EngineDraft::all()
{
    return registry().listed;
}

EngineDraft *EngineDraft::find(const QString &name)
{
    const auto found =
        std::find_if(all().begin(), all().end(), [&](const EngineDraft *draft) { return draft->m_name == name; });
    return found == all().end() ? nullptr : *found;
}

EngineDraft *EngineDraft::keep(std::unique_ptr<EngineDraft> draft)
{
    // A draft built off the list joins here; one that listed itself at construction must not
    // appear twice.
    if (!all().contains(draft.get()))
        registry().listed.append(draft.get());
    return registry().kept.emplace_back(std::move(draft)).get();
}

void EngineDraft::loadAll()
{
    auto &kept = registry().kept;
    // Destroys the kept drafts that no work has open, so pointers to them from keep(), find() or
    // all() are dead after this.
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](const auto &draft) { return !draft->work(); }), kept.end());

    QStringList names = legacyDraftNames() + subFolderNames(draftsFolder());
    names.removeDuplicates();
    QStringList invalidFolders;
    for (const QString &name : qAsConst(names)) {
        if (find(name))
            continue;
        // Built off the list, so that a refused folder never shows up in all().
        auto draft = std::make_unique<EngineDraft>(true);
        if (draft->load(name))
            keep(std::move(draft));
        else
            invalidFolders.append(draft->folderPath());
    }

    const std::lock_guard lock(registry().invalidMutex);
    registry().invalidFolders = invalidFolders;
}

void EngineDraft::purgeInvalidDrafts()
{
    // Held through the removals, so createForRoom() cannot start using a folder halfway through
    // its deletion.
    const std::lock_guard lock(registry().invalidMutex);
    for (const QString &folder : std::exchange(registry().invalidFolders, {})) {
        if (mayPurge(folder))
            removePath(folder);
    }
}

EngineDraft *EngineDraft::takeRecoveryOffer()
{
    EngineDraft *newest = nullptr;
    for (EngineDraft *draft : all()) {
        if (draft->work() || draft->checkDamaged() || draft->isSaved() || draft->isLegacy()
            || draft->hasAlertRecoverMark())
            continue;
        // Each candidate is marked, not only the winner: of two with open times 100 and 200 the
        // second is returned, and neither qualifies again while its mark stays.
        draft->setAlertRecover(true);
        if (!newest || draft->lastOpenTime() > newest->lastOpenTime())
            newest = draft;
    }
    return newest;
}

EngineDraft::EngineDraft(QObject *parent)
    : EngineDraft(false, parent)
{
}

EngineDraft::EngineDraft(bool offList, QObject *parent)
    : QObject(parent)
{
    if (!offList)
        registry().listed.append(this);
}

EngineDraft::~EngineDraft()
{
    registry().listed.removeOne(this);
}

bool EngineDraft::createFromQyx(const QString &path, const QString &key)
{
    if (!m_name.isEmpty())
        return false;
    m_meta.draft = m_meta.qyx = path;
    m_meta.key = key;
    if (!createFolder(newUuidKey()))
        return false;
    addEvent("createFromQyx", path).addEvent("key", key).flushEvents();
    return true;
}

bool EngineDraft::createDraft(const QString &title)
{
    if (!m_name.isEmpty())
        return false;
    m_meta.draft = title;
    if (!createFolder(newUuidKey()))
        return false;
    addEvent("createDraft", title).flushEvents();
    return true;
}

// A name such as t12 is shorter than 32 characters, so the draft counts as legacy:
// takeRecoveryOffer() passes over it, and load() refuses it from the day after its log was begun.
// An earlier folder of the room gets its record overwritten with this object's.
bool EngineDraft::createForRoom(int roomId)
{
    m_meta.draft = QString("茶绘房间%1").arg(roomId);
    // The scan may have refused this room's earlier folder, and the purge must not take it while it is in use.
    const std::lock_guard lock(registry().invalidMutex);
    if (!createFolder(QString("t%1").arg(roomId)))
        return false;
    registry().invalidFolders.removeAll(m_folderPath);
    addEvent("create").flushEvents();
    return true;
}

bool EngineDraft::load(const QString &name, const QDateTime &now)
{
    if (!m_name.isEmpty() || !isPlainFileName(name)) {
        m_damaged = true;
        return false;
    }
    // Comes before the checks, since pathOf() gives an unbound draft an empty path and the marker
    // would not be found.
    bind(name);
    m_damaged = QFile::exists(pathOf(DamageMarker)) || isExpiredLegacy(now);
    if (m_damaged)
        return false;
    readMeta();
    addEvent("load").flushEvents();
    return true;
}

bool EngineDraft::isLegacy() const
{
    return m_name.size() < DraftNameLength;
}

bool EngineDraft::checkDamaged() const
{
    // markDamaged() leaves m_damaged unset, so an open draft goes on taking changes and only the
    // marker file tells that it is retired.
    return m_damaged || QFile::exists(pathOf(DamageMarker));
}

bool EngineDraft::hasAlertRecoverMark() const
{
    return QFile::exists(pathOf(AlertRecoverMarker));
}

void EngineDraft::markChanged()
{
    if (m_damaged)
        return;
    // The disk only has to tell saved from unsaved; but until it does, a crash would not bring the recovery offer.
    const bool diskSaysSaved = isSaved() || m_metaWriteFailed;
    // The result must end above `save`: with change 3 and save 5, a plain increment gives 4, which
    // still counts as saved, while this gives 6. From 5 and 5 it writes 6; the next change makes 7
    // in memory only, as the 6 on disk already says unsaved.
    m_meta.change = std::max(m_meta.change, m_meta.save) + 1;
    if (diskSaysSaved)
        writeMeta();
}

void EngineDraft::save(const QString &key, const QString &qyxPath)
{
    if (m_damaged)
        return;
    // The first path is kept; later saves elsewhere replace only the key.
    if (m_meta.qyx.isEmpty())
        m_meta.qyx = qyxPath;
    m_meta.save = m_meta.change;
    m_meta.key = key;
    writeMeta();
    addEvent("save", qyxPath).addEvent("key", key).flushEvents();
}

void EngineDraft::revert()
{
    // Equal counters count as saved, so the discarded changes bring no recovery offer.
    m_meta.change = m_meta.save;
    writeMeta();
    addEvent("revert", m_meta.qyx).addEvent("key", m_meta.key).flushEvents();
}

void EngineDraft::updateOpenTime()
{
    m_meta.lastOpenTime = QDateTime::currentSecsSinceEpoch();
    writeMeta();
}

void EngineDraft::markDamaged()
{
    if (m_damaged)
        return;
    addEvent(DamageMarker).flushEvents();
    writeFileAtomically(pathOf(DamageMarker), DamageMarker);
}

void EngineDraft::setAlertRecover(bool on)
{
    if (m_damaged)
        return;
    addEvent(AlertRecoverMarker, on ? "1" : "0").flushEvents();
    if (on)
        writeFileAtomically(pathOf(AlertRecoverMarker), AlertRecoverMarker);
    else
        removePath(pathOf(AlertRecoverMarker));
}

EngineDraft &EngineDraft::addEvent(const QString &key, const QString &value)
{
    // A line break in a title or path would pass for an event of its own.
    if (!m_damaged)
        m_pendingEvents += QString("[%1=%2]").arg(key, value).replace('\n', ' ').replace('\r', ' ');
    return *this;
}

void EngineDraft::flushEvents()
{
    // Pairs queued before a folder is bound wait for the first flush after it.
    if (m_damaged || m_folderPath.isEmpty())
        return;
    const QString time = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    // One flush makes one line, stamped with the time of the flush and not of the events. The
    // queue is emptied before the log is opened, so its pairs are dropped if that fails.
    const QString line = QString("[time=%1]%2\n").arg(time, std::exchange(m_pendingEvents, {}));
    if (QFile log(eventLogPath()); log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(line.toUtf8());
}

QString EngineDraft::pathOf(const char *name) const
{
    // Without this an unbound draft would look for its files in the root folder.
    return m_folderPath.isEmpty() ? QString() : m_folderPath + '/' + name;
}

void EngineDraft::bind(const QString &name)
{
    m_name = name;
    m_folderPath = draftsFolder() + '/' + name;
}

bool EngineDraft::createFolder(const QString &name)
{
    if (dataRoot().isEmpty() || !AppPaths::ensureDir(draftsFolder() + '/' + name + "/data"))
        return false;
    syncToDisk(draftsFolder());
    // Follows the folder's creation, so a failed attempt leaves a new object unbound and free to
    // try again; precedes updateOpenTime(), which needs the path to write the record.
    bind(name);
    updateOpenTime();
    return true;
}

bool EngineDraft::isExpiredLegacy(const QDateTime &now) const
{
    // An unknown birth time counts as no days.
    return isLegacy() && QFileInfo(eventLogPath()).birthTime().daysTo(now) >= 1;
}

void EngineDraft::readMeta()
{
    const QByteArray text = QFile::exists(recoverLogPath()) ? readBinaryFile(recoverLogPath()).value_or("") : "";
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    // The values stand in the order of DraftMeta's fields. A missing or unreadable record gives
    // zeros and empty strings, `ver` included; with both counters at 0 the draft then counts as
    // saved.
    m_meta = {json["ver"].toInt(),
              json["change"].toInt(),
              json["save"].toInt(),
              json["draft"].toString(),
              json["qyx"].toString(),
              json["key"].toString(),
              json["lastOpenTime"].isDouble() ? json["lastOpenTime"].toVariant().toLongLong() : 0};
}

void EngineDraft::writeMeta()
{
    const QJsonObject json{{"ver", m_meta.ver},
                           {"change", m_meta.change},
                           {"save", m_meta.save},
                           {"draft", m_meta.draft},
                           {"qyx", m_meta.qyx},
                           {"key", m_meta.key},
                           {"lastOpenTime", m_meta.lastOpenTime}};
    // A failure is only remembered here; markChanged() sees it and writes again at the next
    // change.
    m_metaWriteFailed = !writeFileAtomically(recoverLogPath(), QJsonDocument(json).toJson(QJsonDocument::Indented));
}
