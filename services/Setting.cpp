/*
 * Loads the program's settings into one object per section, and writes all of them back as one
 * JSON document. Setting's constructor reads the document, lets the sections take their parts by
 * key, attaches them to the root and creates the storage last. From then on a change travels from
 * a section's markChanged through Setting::save, which takes a snapshot of every section with a
 * key and submits it to the storage. Service addresses given for one run are parsed here too and
 * kept apart from the stored ones. The settings writer and the brush saver are stopped when the
 * application object is destroyed.
 */
#include "services/Setting.h"

#include "services/RunTimeThread.h"
#include "services/SettingStorage.h"
#include "services/Shortcuts.h"
#include "services/SmallServices.h"
#include "services/Toast.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cmath>

namespace {

// Used for both writing and reading, so the two must change together. It holds whole seconds and
// no time zone; text that does not match it reads back as an invalid QDateTime.
const QString TimeFormat = "yyyy-MM-dd hh:mm:ss";

/// The colours of the built-in group, in their order on the panel.
const char *const BuiltInColors[] = {"#000000", "#ffffff", "#fcefe8", "#ffd494", "#ffe92c", "#ffc23f", "#ff9c00",
                                     "#ff6420", "#dc3023", "#9d2933", "#c9dd22", "#9ed900", "#16a951", "#057748",
                                     "#44cef6", "#1685a9", "#177cb0", "#2e4e7e", "#3b2e7e", "#4a4266"};

// A missing member, a value that is no string and text that names no colour all end as an invalid
// QColor, so they all give the fallback.
QColor colorOf(const QJsonValue &value, const QColor &otherwise)
{
    const QColor color(value.toString());
    return color.isValid() ? color : otherwise;
}

} // namespace

namespace setting {

// The flag is set before the save because Setting::save clears it in every section once the
// document is handed over. It therefore stays true after this call only when there is no root yet
// or the root has no storage yet.
void Base::markChanged()
{
    m_changed = true;
    if (m_root)
        m_root->save();
}

// The initialisers follow the order of declaration in the class: cacheFolder copies dataFolder, so
// dataFolder has to stay declared before it. The icons folder is found through the application
// object, which must exist by now.
RunTime::RunTime()
    : dataFolder(defaultDataFolder())
    , iconsFolder(QDir(QCoreApplication::applicationDirPath()).filePath("icons"))
    , cacheFolder(dataFolder)
{
    // The instance behind appSetting() is never deleted, so its destructor cannot be relied on to
    // end the thread. This connection is made before the one in Setting's constructor, so the
    // brush saver is stopped ahead of the settings writer.
    connect(qApp, &QObject::destroyed, this, &RunTime::stopBrushSaver);
}

QString RunTime::defaultDataFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("Morvatelle");
}

// A second call drops its jobs and keeps the first thread. stopBrushSaver leaves the pointer set,
// so a stopped saver is not started again by calling this.
void RunTime::startBrushSaver(RunTimeThread::Jobs jobs)
{
    if (!m_brushSaver)
        m_brushSaver = std::make_unique<RunTimeThread>(std::move(jobs));
}

RunTime::~RunTime() = default;

// Writes the stored fields and not the values in use, so an override given for one run does not
// reach the settings file.
QJsonObject RunTime::toJson() const
{
    return {{"tabletInterfaceTypeV2", tabletInterfaceTypeV2},
            {"renderModeV2", renderModeV2},
            {"scaleAlgorithm", scaleAlgorithm},
            {"cacheFolder", cacheFolder},
            {"webPagesBase", webPagesBase},
            {"apiBase", apiBase},
            {"roomBase", roomBase},
            {"trustedCertificates", trustedCertificates},
            {"ossEndpoint", ossEndpoint},
            {"ossBucket", ossBucket},
            {"imAppId", QString::number(imAppId)},
            {"roomPaintFileLimit", double(roomPaintFileLimit)}};
}

// Each field is its own fallback: a member that is missing or of the wrong type leaves the present
// value, which on the first load is the default.
void RunTime::fromJson(const QJsonObject &json)
{
    tabletInterfaceTypeV2 = json.value("tabletInterfaceTypeV2").toInt(tabletInterfaceTypeV2);
    renderModeV2 = json.value("renderModeV2").toInt(renderModeV2);
    scaleAlgorithm = json.value("scaleAlgorithm").toInt(scaleAlgorithm);
    // An empty folder is refused because QDir would take it as the current directory, and the
    // brushes, tool memory and shortcuts would then be looked for wherever the program was
    // started.
    const QString folder = json.value("cacheFolder").toString();
    if (!folder.isEmpty())
        cacheFolder = folder;
    webPagesBase = json.value("webPagesBase").toString(webPagesBase);
    apiBase = json.value("apiBase").toString(apiBase);
    roomBase = json.value("roomBase").toString(roomBase);
    trustedCertificates = json.value("trustedCertificates").toString(trustedCertificates);
    ossEndpoint = json.value("ossEndpoint").toString(ossEndpoint);
    ossBucket = json.value("ossBucket").toString(ossBucket);
    // Saved as decimal text: a JSON number would lose the low digits of a large id.
    bool ok = false;
    // A JSON number gives an empty string here and fails the conversion, as does a missing member;
    // in both cases the present id stays.
    const quint64 appId = json.value("imAppId").toString().toULongLong(&ok);
    if (ok)
        imAppId = appId;
    // A whole number of bytes above 0, below what a double holds exactly; anything else keeps the bound.
    const double limit = json.value("roomPaintFileLimit").toDouble(0);
    // A missing member reads as 0 and fails the lower test. For example 1048576 is taken, while
    // 0.5, -1 and 1048576.5 leave the bound as it was. The range is checked before the cast
    // because converting a double that qint64 cannot hold is undefined.
    if (std::isfinite(limit) && limit >= 1 && limit <= 9007199254740992.0 && std::floor(limit) == limit)
        roomPaintFileLimit = qint64(limit);
}

// --- The program's web pages ---

QString RunTime::defaultWebPagesBase()
{
    return "https://www.talvenrok.com";
}

QUrl RunTime::webPageUrl(const QString &path) const
{
    // Pages that ask the user to agree to terms must not be open to change on the way.
    // A base written with a closing "/" names the same site; the page's own path brings the separator.
    QString base = webPagesBase;
    // Strips only when the path brings its own "/": a base ending in "//" with the path "/terms"
    // loses both, while with the path "terms" it keeps them.
    while (base.endsWith('/') && path.startsWith('/'))
        base.chop(1);
    QUrl url(base + path, QUrl::TolerantMode);
    // Only the scheme is replaced; a port written in the base stays as it is.
    if (url.isValid() && url.scheme() == "http")
        url.setScheme("https");
    // The fallback keeps the path that was asked for, so a bad base still leads to the same page
    // on the default site.
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty())
        url = QUrl(defaultWebPagesBase() + path, QUrl::TolerantMode);
    return url;
}

// --- end of the program's web pages ---

// --- The web service ---

const char *const ServiceOverrides::ApiBaseOption = "--api-base";
const char *const ServiceOverrides::RoomBaseOption = "--room-base";
const char *const ServiceOverrides::TrustedCertificatesOption = "--trusted-certs";
const char *const ServiceOverrides::ApiBaseVariable = "MORVATELLE_API_BASE";
const char *const ServiceOverrides::RoomBaseVariable = "MORVATELLE_ROOM_BASE";
const char *const ServiceOverrides::TrustedCertificatesVariable = "MORVATELLE_TRUSTED_CERTS";

ServiceOverrides ServiceOverrides::take(QStringList &arguments, const QProcessEnvironment &environment)
{
    ServiceOverrides overrides;
    // Pairs each field with its option and its variable through a pointer to member, so both loops
    // below treat the values alike. A further override needs one more row here.
    const std::pair<std::optional<QString> ServiceOverrides::*, std::pair<QString, QString>> sources[] = {
        {&ServiceOverrides::apiBase, {ApiBaseOption, ApiBaseVariable}},
        {&ServiceOverrides::roomBase, {RoomBaseOption, RoomBaseVariable}},
        {&ServiceOverrides::trustedCertificates, {TrustedCertificatesOption, TrustedCertificatesVariable}},
    };
    for (const auto &source : sources) {
        const QString value = environment.value(source.second.second);
        // The variables are read first so that an option found later overwrites them.
        if (!value.isEmpty())
            overrides.*source.first = value;
    }
    // Starts behind the program's name. The index moves on only when nothing was removed, because
    // removeAt shifts the next argument into the same place.
    for (int i = 1; i < arguments.size();) {
        bool taken = false;
        for (const auto &source : sources) {
            const QString &option = source.second.first;
            if (arguments[i] == option) {
                // The argument after a bare option is not consumed: "--room-base x" removes the
                // option, reports it and leaves "x" on the command line.
                overrides.problems << QString("%1 needs its value, as in %1=...; it was ignored").arg(option);
                taken = true;
            } else if (arguments[i].startsWith(option + '=')) {
                // The "=" is part of the match, so a longer option that merely begins with the
                // same name is left alone. "--room-base" has 11 characters, so its value starts at
                // index 12. With nothing after the "=" the field holds an empty string, which
                // still counts as given and hides the stored value.
                overrides.*source.first = arguments[i].mid(option.size() + 1);
                taken = true;
            }
        }
        if (taken)
            arguments.removeAt(i);
        else
            ++i;
    }
    return overrides;
}

QString RunTime::defaultApiBase()
{
    return "http://127.0.0.1:18080/index.php";
}

QString RunTime::defaultRoomBase()
{
    return "http://127.0.0.1:18080";
}

QString RunTime::defaultOssEndpoint()
{
    return "http://127.0.0.1:18080/oss";
}

QString RunTime::defaultOssBucket()
{
    return "morvatelle";
}

// --- end of the web service ---

void RunTime::requestBrushSave()
{
    if (m_brushSaver)
        m_brushSaver->requestSave();
}

void RunTime::stopBrushSaver()
{
    if (m_brushSaver)
        m_brushSaver->stop();
}

// This path and the two below are worked out from cacheFolder at each call, so a new cache folder
// takes effect with the next call; files already in the old folder are not moved.
QString RunTime::brushesPath() const
{
    return QDir(cacheFolder).absoluteFilePath("brushes");
}

QString RunTime::enSettingPath() const
{
    return QDir(cacheFolder).absoluteFilePath("en_setting");
}

QString RunTime::shortcutsPath() const
{
    return QDir(cacheFolder).absoluteFilePath("shortcuts");
}

QJsonObject User::toJson() const
{
    // The token time is written as text and fromJson reads it as text; a JSON number in its place
    // would read as 0.
    const QJsonObject tokenInfo{
        {"t", QString::number(tokenTime)}, {"token", token}, {"overTime", overTime.toString(TimeFormat)}};
    return {{"id", id},         {"phone", phone},         {"nick", nick},
            {"avatar", avatar}, {"tokenInfo", tokenInfo}, {"isPhoneSeted", isPhoneSeted}};
}

// Unlike most sections this one does not fall back to the present values: a missing member becomes
// 0, empty, false or an invalid time, so the details of two accounts are not mixed.
void User::fromJson(const QJsonObject &json)
{
    id = json.value("id").toInt();
    phone = json.value("phone").toString();
    nick = json.value("nick").toString();
    avatar = json.value("avatar").toString();
    const QJsonObject tokenInfo = json.value("tokenInfo").toObject();
    tokenTime = tokenInfo.value("t").toString().toInt();
    token = tokenInfo.value("token").toString();
    overTime = QDateTime::fromString(tokenInfo.value("overTime").toString(), TimeFormat);
    isPhoneSeted = json.value("isPhoneSeted").toBool();
}

void User::logout()
{
    id = 0;
    phone.clear();
    nick.clear();
    avatar.clear();
    tokenTime = 0;
    token.clear();
    device.clear();
    overTime = QDateTime();
    isPhoneSeted = false;
    // Comes after the fields are cleared because the document is built during this call; called
    // earlier, it would save the old account and token again.
    markChanged();
}

QJsonObject Menu::toJson() const
{
    QJsonArray recent;
    for (const RecentOpen &entry : recentOpens) {
        recent.append(
            QJsonObject{{"path", entry.path}, {"isDraft", entry.isDraft}, {"time", entry.time.toString(TimeFormat)}});
    }
    return {{"recentOpens", recent},
            {"showNavigator", showNavigator},
            {"colorAndBrushOnRightSide", colorAndBrushOnRightSide},
            {"navigatorAndLayerOnRightSide", navigatorAndLayerOnRightSide},
            {"colorTopOfBrush", colorTopOfBrush},
            {"lastBuildCanvasWidth", lastBuildCanvasWidth},
            {"lastBuildCanvasHeight", lastBuildCanvasHeight},
            {"lastFileFolder", lastFileFolder}};
}

void Menu::fromJson(const QJsonObject &json)
{
    // Without the member the present list stays; a member that is there but is no array empties
    // it.
    if (json.contains("recentOpens")) {
        recentOpens.clear();
        for (const QJsonValue &value : json.value("recentOpens").toArray()) {
            const QJsonObject entry = value.toObject();
            const QString path = entry.value("path").toString();
            // The list is stored newest first, so stopping at the limit loses the oldest entries.
            // An entry without a path is skipped, while one with an unreadable time is kept with
            // an invalid time.
            if (path.isEmpty() || recentOpens.size() >= MaxRecentOpens)
                continue;
            recentOpens.append(RecentOpen{path, entry.value("isDraft").toBool(),
                                          QDateTime::fromString(entry.value("time").toString(), TimeFormat)});
        }
    }
    showNavigator = json.value("showNavigator").toBool(showNavigator);
    colorAndBrushOnRightSide = json.value("colorAndBrushOnRightSide").toBool(colorAndBrushOnRightSide);
    navigatorAndLayerOnRightSide = json.value("navigatorAndLayerOnRightSide").toBool(navigatorAndLayerOnRightSide);
    colorTopOfBrush = json.value("colorTopOfBrush").toBool(colorTopOfBrush);
    lastBuildCanvasWidth = json.value("lastBuildCanvasWidth").toInt(lastBuildCanvasWidth);
    lastBuildCanvasHeight = json.value("lastBuildCanvasHeight").toInt(lastBuildCanvasHeight);
    lastFileFolder = json.value("lastFileFolder").toString(lastFileFolder);
}

// Neither saves nor emits anything: the caller has to call markChanged and tell the views.
void Menu::addRecentOpen(const QString &path, bool isDraft)
{
    // Runs backwards so that a removal does not shift entries still to be visited. Paths are
    // compared as exact text, so two spellings of one file make two entries.
    for (int i = recentOpens.size() - 1; i >= 0; --i) {
        if (recentOpens[i].path == path)
            recentOpens.removeAt(i);
    }
    recentOpens.prepend(RecentOpen{path, isDraft, QDateTime::currentDateTime()});
    while (recentOpens.size() > MaxRecentOpens)
        recentOpens.removeLast();
}

ColorGroup::ColorGroup(const QString &name, bool builtIn)
    : name(name)
    , m_builtIn(builtIn)
    , m_id(newUuid())
{
}

QJsonObject ColorGroup::toJson() const
{
    QJsonArray texts;
    for (const QColor &color : colors)
        texts.append(colorToHex(color));
    return {{"name", name}, {"isChecked", isChecked}, {"colors", texts}};
}

// Colours that cannot be read are dropped, so a group may come back shorter. A missing name keeps
// the present one, which lets the memory colours keep the name given in ColorPanel's constructor.
void ColorGroup::fromJson(const QJsonObject &json)
{
    name = json.value("name").toString(name);
    isChecked = json.value("isChecked").toBool();
    colors.clear();
    for (const QJsonValue &value : json.value("colors").toArray()) {
        const QColor color(value.toString());
        if (color.isValid())
            colors.append(color);
    }
}

// Puts the built-in group at index 0. toJson and fromJson reach it through m_groups.first()
// without a check, so the list must never be empty or reordered; removeGroup and clearUserGroups
// both spare this group.
ColorPanel::ColorPanel()
    : m_historyColors("记忆色")
{
    auto *builtIn = new ColorGroup("基本色", true);
    for (const char *text : BuiltInColors)
        builtIn->colors.append(QColor(text));
    m_groups.append(builtIn);
}

ColorPanel::~ColorPanel()
{
    qDeleteAll(m_groups);
}

// The groups are not in Setting::sections(), so the root has to be passed on here; without it
// markChanged on a group would save nothing.
void ColorPanel::attach(Setting *root)
{
    Base::attach(root);
    m_historyColors.attach(root);
    for (ColorGroup *group : m_groups)
        group->attach(root);
}

// The built-in colours come from the table in the code, so only the tick of that group is saved.
QJsonObject ColorPanel::toJson() const
{
    QJsonArray own;
    for (const ColorGroup *group : m_groups) {
        if (!group->isBuiltIn())
            own.append(group->toJson());
    }
    return {{"showHsvSlider", showHsvSlider},
            {"showHistoryColor", showHistoryColor},
            {"color1", colorToHex(color1)},
            {"color2", colorToHex(color2)},
            {"historyColors", m_historyColors.toJson()},
            {"selfColorsGroups", own},
            {"buildinGroupChecked", m_groups.first()->isChecked}};
}

void ColorPanel::fromJson(const QJsonObject &json)
{
    showHsvSlider = json.value("showHsvSlider").toBool();
    showHistoryColor = json.value("showHistoryColor").toBool();
    m_groups.first()->isChecked = json.value("buildinGroupChecked").toBool();
    color1 = colorOf(json.value("color1"), color1);
    color2 = colorOf(json.value("color2"), color2);
    // Reading an empty object would clear the memory colours, so they are left alone when the
    // member is missing.
    if (json.contains("historyColors"))
        m_historyColors.fromJson(json.value("historyColors").toObject());
    // The user's groups are replaced and not merged. This deletes the old ones, so ColorGroup
    // pointers taken from groups() before a load are no longer valid, apart from the built-in one.
    clearUserGroups();
    for (const QJsonValue &value : json.value("selfColorsGroups").toArray()) {
        auto *group = new ColorGroup;
        group->fromJson(value.toObject());
        // During the first load the root is still null, and the panel's attach sets it afterwards;
        // on a later load this line is what connects the new groups.
        group->attach(root());
        m_groups.append(group);
    }
}

// The group is in the list before changed() goes out, so a listener already finds it in groups().
// The returned pointer stays owned by the panel.
ColorGroup *ColorPanel::addGroup(const QString &name)
{
    auto *group = new ColorGroup(name);
    group->attach(root());
    m_groups.append(group);
    emit changed();
    markChanged();
    return group;
}

// Removing the pointer from the list also proves that the panel owns it; a group from elsewhere,
// or the memory colours, is left undeleted. Unlike addGroup this neither emits changed() nor
// saves, so that is up to the caller.
void ColorPanel::removeGroup(ColorGroup *group)
{
    if (!group || group->isBuiltIn() || !m_groups.removeOne(group))
        return;
    delete group;
}

void ColorPanel::clearUserGroups()
{
    for (int i = m_groups.size() - 1; i >= 0; --i) {
        if (!m_groups[i]->isBuiltIn())
            delete m_groups.takeAt(i);
    }
}

QJsonObject PenPanel::toJson() const
{
    QStringList ids(openedGroupIds.begin(), openedGroupIds.end());
    // A QSet has no fixed order; sorting makes the same set of groups give the same document every
    // time.
    ids.sort();
    return {{"openedGroupIds", QJsonArray::fromStringList(ids)}};
}

void PenPanel::fromJson(const QJsonObject &json)
{
    openedGroupIds.clear();
    for (const QJsonValue &value : json.value("openedGroupIds").toArray())
        openedGroupIds.insert(value.toString());
}

QJsonObject Publish::toJson() const
{
    QJsonArray topics;
    for (const PublishTopic &topic : historyTopics)
        topics.append(QJsonObject{{"id", topic.id}, {"name", topic.name}});
    return {{"historyTopics", topics}};
}

void Publish::fromJson(const QJsonObject &json)
{
    historyTopics.clear();
    for (const QJsonValue &value : json.value("historyTopics").toArray()) {
        const QJsonObject topic = value.toObject();
        // The values follow the field order of PublishTopic: id, cover, name, member text. The
        // cover and the member text are not stored and come back empty.
        historyTopics.append(PublishTopic{topic.value("id").toInt(), QString(), topic.value("name").toString(), {}});
    }
}

// Resets what belongs to the previous stay, so a seat count or floor set before this call is lost;
// the room id, owner and addresses are kept. The state is complete before the signal goes out.
void Team::enter()
{
    if (inTeamMode)
        return;
    inTeamMode = true;
    seatedCount = 0;
    myLayerId = -1;
    controlLayerId = -1;
    floorControlled = false;
    leaving = false;
    emit enterTeamMode();
}

// The room's id, owner and other details stay until they are overwritten, so isMaster() can still
// be true after leaving; test inTeamMode as well where that matters.
void Team::leave()
{
    if (!inTeamMode)
        return;
    inTeamMode = false;
    myLayerId = -1;
    controlLayerId = -1;
    floorControlled = false;
    emit enterPersonalMode();
}

// Changes no state itself: inTeamMode stays true until leave() is called.
void Team::exitRoom(bool masterClose)
{
    emit prepareExitRoom(masterClose);
}

// With nobody logged in the user id is 0, the same as an unset owner; the test for 0 keeps those
// two from matching.
bool Team::isMaster() const
{
    return root() && ownerId != 0 && ownerId == root()->user.id;
}

QJsonObject LayerPanel::toJson() const
{
    return {{"openTouGuangTai", openTouGuangTai}, {"touGuangTaiOpacity", touGuangTaiOpacity}};
}

void LayerPanel::fromJson(const QJsonObject &json)
{
    openTouGuangTai = json.value("openTouGuangTai").toBool(openTouGuangTai);
    touGuangTaiOpacity = json.value("touGuangTaiOpacity").toInt(touGuangTaiOpacity);
}

} // namespace setting

Setting::Setting(const QString &folder)
{
    const QString settingsFolder = folder.isEmpty() ? runTime.dataFolder : folder;
    const SettingStorage::Loaded loaded = SettingStorage::load(settingsFolder);
    // Runs before the sections are attached and before the storage exists, so nothing done while
    // loading can trigger a save.
    fromJson(loaded.document);
    if (loaded.outcome == SettingStorage::Loaded::FromOlder) {
        showToast("设置文件已损坏，已恢复上一次保存的设置");
    } else if (loaded.outcome == SettingStorage::Loaded::Defaults) {
        showToast(loaded.newerVersion ? "设置文件来自更新的版本，已使用默认设置" : "设置文件已损坏，已使用默认设置");
    }
    for (setting::Base *section : sections())
        section->attach(this);
    m_storage = std::make_unique<SettingStorage>(settingsFolder);
    // Setting is no QObject, so runTime serves as the context: the connection ends with it, and
    // the captured pointer is not used after this object is gone.
    if (qApp)
        QObject::connect(qApp, &QObject::destroyed, &runTime, [this] { stopWriter(); });
}

// Has to be defined here, where SettingStorage is a complete type; the header only declares it,
// and the unique_ptr needs the full type to delete it.
Setting::~Setting()
{
    stopWriter();
}

// Loading, attaching and saving all go through this list, so a new section that is missing from it
// keeps its defaults and is never written.
QList<setting::Base *> Setting::sections()
{
    return {&runTime, &user, &menu, &colorPanel, &penPanel, &toolsSetting, &publish, &team, &layerPanel};
}

QJsonObject Setting::toJson() const
{
    QJsonObject document;
    // The cast is needed because sections() hands out non-const pointers; only const methods are
    // called through them. Team has an empty key and is left out.
    for (setting::Base *section : const_cast<Setting *>(this)->sections()) {
        if (!section->key().isEmpty())
            document.insert(section->key(), section->toJson());
    }
    return document;
}

void Setting::fromJson(const QJsonObject &document)
{
    for (setting::Base *section : sections()) {
        // A section that is missing or is no object keeps its present values, without affecting
        // the others.
        const QJsonValue value = document.value(section->key());
        if (!section->key().isEmpty() && value.isObject())
            section->fromJson(value.toObject());
    }
}

// The document is built on the calling thread, so the writer works on a snapshot and not on live
// fields. The flags are cleared in all sections because all were handed over; a clear flag does
// not mean that the file is written yet.
void Setting::save()
{
    if (!m_storage)
        return;
    m_storage->submit(toJson());
    for (setting::Base *section : sections())
        section->clearChanged();
}

bool Setting::stopWriter()
{
    // Having no storage counts as success, since nothing can be pending.
    return !m_storage || m_storage->stop();
}

QString Setting::filePath() const
{
    return m_storage->filePath();
}

Setting *appSetting()
{
    // A local static is initialised once, so the shortcut connection is made a single time however
    // often this is called.
    static Setting *const instance = [] {
        auto *setting = new Setting;
        // The keyboard drives the brush size and the zoom through the run-time section.
        QObject::connect(appShortcuts(), &Shortcuts::activated, &setting->runTime, [setting](ShortcutsId id) {
            switch (id) {
            case ShortcutsId::BrushSmaller:
                emit setting->runTime.incBrushSize(-5);
                break;
            case ShortcutsId::BrushLarger:
                emit setting->runTime.incBrushSize(5);
                break;
            case ShortcutsId::ZoomIn:
            // Both zoom shortcuts share this branch: ZoomIn sends true and ZoomOut sends false.
            case ShortcutsId::ZoomOut:
                emit setting->runTime.canvasZoom(id == ShortcutsId::ZoomIn);
                break;
            default:
                break;
            }
        });
        return setting;
    }();
    return instance;
}

// Creates and loads the settings if this is their first use; gives 0 when nobody is logged in.
int currentUserId()
{
    return appSetting()->user.id;
}
