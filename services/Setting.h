#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include "services/RunTimeThread.h"

#include <memory>
#include <optional>

class QProcessEnvironment;
class SettingStorage;
class UITeamPlace;
struct Setting;

namespace setting {

/// One section of the settings: it knows its key in the settings file and turns itself into JSON and back.
class Base : public QObject
{
    Q_OBJECT

public:
    Base() = default;

    /// The member of the settings document that holds this section; empty for a section that is never saved.
    virtual QString key() const = 0;
    virtual QJsonObject toJson() const = 0;
    /// Reads what is there; a missing member leaves its field as it was.
    virtual void fromJson(const QJsonObject &json) = 0;

    /// Marks the section changed and has the settings root save the whole document soon.
    virtual void markChanged();
    bool isChanged() const { return m_changed; }
    void clearChanged() { m_changed = false; }

    /// Called by the root once it is built; a section made on its own saves nothing.
    virtual void attach(Setting *root) { m_root = root; }

protected:
    Setting *root() const { return m_root; }

private:
    Setting *m_root = nullptr;
    bool m_changed = false;
};

/// Where the web service is for one run of the program, given on its command line or in its environment; never
/// saved. A value that is not given leaves the stored setting in force.
struct ServiceOverrides
{
    std::optional<QString> apiBase;
    std::optional<QString> roomBase;
    std::optional<QString> trustedCertificates;

    /// The command-line options that name the web service, each as "--name=value".
    static const char *const ApiBaseOption;
    static const char *const RoomBaseOption;
    static const char *const TrustedCertificatesOption;
    /// The environment variables that name it; an empty one counts as not set.
    static const char *const ApiBaseVariable;
    static const char *const RoomBaseVariable;
    static const char *const TrustedCertificatesVariable;

    /// Reads the variables, then takes the options out of the arguments (the program's name first), wherever they
    /// stand, so that the rest of the command line means what it means without them; an option wins over its
    /// variable, and a later option over an earlier one. An option without "=" is taken out too and named in
    /// `problems`.
    static ServiceOverrides take(QStringList &arguments, const QProcessEnvironment &environment);

    QStringList problems;
};

/// Where the program keeps its files, and the services that run beside the user interface.
class RunTime : public Base
{
    Q_OBJECT

public:
    RunTime();
    ~RunTime() override;

    QString key() const override { return "RunTime"; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;

    QString brushesPath() const;
    /// The file of the tool memory.
    QString enSettingPath() const;
    /// The file of the keyboard shortcuts.
    QString shortcutsPath() const;

    /// Starts the brush library's saver thread with the jobs of the engine, which lives above the settings. Once.
    void startBrushSaver(RunTimeThread::Jobs jobs);
    /// Has the brush library saved in the background, soon. Nothing before the saver runs.
    void requestBrushSave();
    /// Waits up to five seconds for a pending save. Happens at the latest when the application object goes.
    void stopBrushSaver();

    /// The program's own folder among the user's data.
    const QString dataFolder;
    /// The program's own folder among the user's data; it needs no application object.
    static QString defaultDataFolder();
    /// The built-in brush images, installed beside the program.
    const QString iconsFolder;
    /// Holds the drafts and the brush library; the data folder unless the user chose another.
    QString cacheFolder;

    /// 0 for the system's own pen interface, anything else for WinTab. Read once at start.
    int tabletInterfaceTypeV2 = 0;
    /// 0 for OpenGL ES, 1 for desktop OpenGL. Read once at start.
    int renderModeV2 = 0;
    int scaleAlgorithm = 0;

    /// True while the animation timeline plays its frames; not saved.
    bool isPlayingAnimation = false;

signals:
    void animationPlaying(bool playing);
    /// One step of the brush size asked for by the keyboard.
    void incBrushSize(int step);
    /// One zoom step asked for by the keyboard.
    void canvasZoom(bool zoomIn);
    void openBruFile(const QString &path);
    void exitApp();
    /// A request failed and its caller did not handle the failure.
    void netError();

private:
    std::unique_ptr<RunTimeThread> m_brushSaver;

    // --- The program's web pages ---
public:
    /// Scheme and host of the program's web pages (feature notes, service terms, privacy terms), saved as
    /// "webPagesBase" so that a deployment can point elsewhere.
    QString webPagesBase = defaultWebPagesBase();
    static QString defaultWebPagesBase();
    /// The page at `path` under webPagesBase, always over https: a plain http base is raised to https, and a base
    /// of another scheme or without a host gives way to the default.
    QUrl webPageUrl(const QString &path) const;
    // --- end of the program's web pages ---

    // --- The web service ---
public:
    /// Scheme, host and path of the web API, saved as "apiBase"; every API path is appended to it. The default is
    /// the loopback service that the run command starts.
    QString apiBase = defaultApiBase();
    /// Scheme and host of the room server, saved as "roomBase". The loopback service answers both on one port.
    QString roomBase = defaultRoomBase();
    /// A PEM file of certificates that the web client trusts besides the system's, saved as "trustedCertificates";
    /// empty for the system's alone.
    QString trustedCertificates;
    static QString defaultApiBase();
    static QString defaultRoomBase();

    /// What this run uses: the value given for the run, else the stored one above.
    QString apiBaseInUse() const { return m_serviceOverrides.apiBase.value_or(apiBase); }
    QString roomBaseInUse() const { return m_serviceOverrides.roomBase.value_or(roomBase); }
    QString trustedCertificatesInUse() const
    {
        return m_serviceOverrides.trustedCertificates.value_or(trustedCertificates);
    }
    /// Values for this run only; the stored settings, and what is saved, stay as they are.
    void setServiceOverrides(const ServiceOverrides &overrides) { m_serviceOverrides = overrides; }

private:
    ServiceOverrides m_serviceOverrides;
    // --- end of the web service ---

    // --- The room chat ---
public:
    /// The application id that the chat library is started with, saved as "imAppId"; a value of the deployment.
    quint64 imAppId = 0;
    // --- end of the room chat ---

    // --- The room history ---
public:
    /// The most bytes that one paint file of a room's history may unpack to, in all and in any one of its entries,
    /// saved as "roomPaintFileLimit". A real paint file is runs of chunks of a few kB; one beyond the bound is taken
    /// as damaged.
    qint64 roomPaintFileLimit = DefaultRoomPaintFileLimit;
    static constexpr qint64 DefaultRoomPaintFileLimit = qint64(256) * 1024 * 1024;
    // --- end of the room history ---

    // --- The object storage ---
public:
    /// Scheme, host and path before the bucket of the object storage, saved as "ossEndpoint". The security token
    /// goes with every upload, so plain http is used only towards this computer itself; elsewhere it is raised to
    /// https (see QyxApi::checkedBase).
    QString ossEndpoint = defaultOssEndpoint();
    /// The bucket that uploads go into, saved as "ossBucket".
    QString ossBucket = defaultOssBucket();
    static QString defaultOssEndpoint();
    static QString defaultOssBucket();
    // --- end of the object storage ---
};

/// The logged-in account.
class User : public Base
{
    Q_OBJECT

public:
    QString key() const override { return "User"; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;

    /// Forgets the account and saves; emits nothing.
    void logout();

    int id = 0; ///< 0 when nobody is logged in
    QString phone;
    QString nick;
    QString avatar;
    int tokenTime = 0;
    /// Empty when nobody is logged in.
    QString token;
    /// Kept in memory only.
    QString device;
    QDateTime overTime;
    bool isPhoneSeted = false;

signals:
    void userInfoChanged();
    void tokenInvalid();
};

/// A file or draft opened lately.
struct RecentOpen
{
    QString path;
    bool isDraft = false;
    QDateTime time;
};

/// The menus' memory: the recent files, the panel layout and the last new canvas.
class Menu : public Base
{
    Q_OBJECT

public:
    static constexpr int MaxRecentOpens = 100;

    QString key() const override { return "Menu"; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;

    /// Puts the path at the front (once) with the current time and drops the oldest beyond the limit.
    void addRecentOpen(const QString &path, bool isDraft);

    /// Newest first.
    QList<RecentOpen> recentOpens;
    bool showNavigator = true;
    bool colorAndBrushOnRightSide = false;
    bool navigatorAndLayerOnRightSide = true;
    bool colorTopOfBrush = true;
    int lastBuildCanvasWidth = 0;
    int lastBuildCanvasHeight = 0;
    /// The folder the user last chose a file in through a file dialog; empty until then.
    QString lastFileFolder;
    /// Lasts until the program ends; not saved.
    int lastBuildPpi = 0;
    /// The animation timeline panel is open; not saved.
    bool showAnimation = false;
    /// The animation timeline of the open work is shown; not saved.
    bool animationMode = false;

signals:
    void animationChanged();
    void panelLayoutChanged();
    void refreshRecentOpens();
};

/// A named list of colours on the colour panel.
class ColorGroup : public Base
{
    Q_OBJECT

public:
    explicit ColorGroup(const QString &name = QString(), bool builtIn = false);

    QString key() const override { return QString(); }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;

    bool isBuiltIn() const { return m_builtIn; }
    /// Made afresh for every group in every run; never saved.
    QString id() const { return m_id; }

    QString name;
    /// The group is also shown on the wheel page.
    bool isChecked = false;
    QList<QColor> colors;

signals:
    void changed();

private:
    bool m_builtIn = false;
    QString m_id;
};

/// The colour panel: the two current colours, the memory colours and the colour groups.
class ColorPanel : public Base
{
    Q_OBJECT

public:
    ColorPanel();
    ~ColorPanel() override;

    QString key() const override { return "ColorPanel"; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;
    void attach(Setting *root) override;

    /// Appends a new empty group of the user, announces and saves it.
    ColorGroup *addGroup(const QString &name);
    /// Takes the group out of the list and deletes it; the built-in group stays.
    void removeGroup(ColorGroup *group);

    /// The built-in group first, then the user's groups. The panel owns them.
    const QList<ColorGroup *> &groups() const { return m_groups; }
    ColorGroup *historyColors() { return &m_historyColors; }
    const ColorGroup *historyColors() const { return &m_historyColors; }

    bool showHsvSlider = true;
    bool showHistoryColor = false;
    /// The foreground colour.
    QColor color1 = QColor(0xff, 0, 0);
    /// The background colour.
    QColor color2 = QColor(0, 0, 0xff);

signals:
    void changed();

private:
    void clearUserGroups();

    ColorGroup m_historyColors;
    QList<ColorGroup *> m_groups;
};

/// The brush panel's memory.
class PenPanel : public Base
{
    Q_OBJECT

public:
    QString key() const override { return "PenPanel"; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;

    /// The brush packages whose group is unfolded.
    QSet<QString> openedGroupIds;
};

/// The tools' memory. The tool bars keep their own values in the tool memory file; this section carries what was
/// stored under its key through a load and a save unchanged.
class ToolsSetting : public Base
{
    Q_OBJECT

public:
    QString key() const override { return "ToolsSetting"; }
    QJsonObject toJson() const override { return values; }
    void fromJson(const QJsonObject &json) override { values = json; }

    QJsonObject values;
};

/// A topic that a work was published under.
struct PublishTopic
{
    int id = 0;
    QString coverUrl;
    QString name;
    QString memberText;
};

class Publish : public Base
{
    Q_OBJECT

public:
    QString key() const override { return "Publish"; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;

    /// Only the id and the name are saved.
    QList<PublishTopic> historyTopics;

signals:
    void changed();
};

/// The room the user paints in; kept in memory only.
class Team : public Base
{
    Q_OBJECT

public:
    QString key() const override { return QString(); }
    QJsonObject toJson() const override { return {}; }
    void fromJson(const QJsonObject &) override { }
    void markChanged() override { }

    /// Starts team mode once the caller has filled the room's fields; does nothing when already in a room.
    void enter();
    /// Back to painting alone; does nothing outside a room.
    void leave();
    /// Asks the work area to leave the room.
    void exitRoom(bool masterClose);
    /// The user owns the room.
    bool isMaster() const;

    bool inTeamMode = false;
    int roomId = 0;
    QString wsUrl;
    int ownerId = 0;
    QString imGroupId;
    QDateTime endTime;
    QString notice;
    int seatedCount = 0;
    /// The floor of the user's own seat, -1 until known.
    int myLayerId = -1;
    /// The floor of another member that the user controls, -1 for none.
    int controlLayerId = -1;
    /// Another member controls the user's floor.
    bool floorControlled = false;
    /// The user was removed from the room, so losing the connection offers no reconnect.
    bool leaving = false;

signals:
    void enterTeamMode();
    void enterPersonalMode();
    void prepareExitRoom(bool masterClose);
    void masterChanged();
    void showLayers(UITeamPlace *place);
    void controlChanged();
};

class LayerPanel : public Base
{
    Q_OBJECT

public:
    QString key() const override { return "LayerPanel"; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;

    /// The onion skin is on.
    bool openTouGuangTai = false;
    /// Percent.
    int touGuangTaiOpacity = 30;
};

} // namespace setting

/// The root of the settings. GUI thread only.
///
/// It is read from the settings file of its folder when made, and every section's markChanged hands the whole
/// document to a writer thread.
struct Setting
{
    /// Loads from the settings file in the folder; an empty folder means the data folder.
    explicit Setting(const QString &folder = QString());
    ~Setting();
    Setting(const Setting &) = delete;
    Setting &operator=(const Setting &) = delete;

    setting::RunTime runTime;
    setting::User user;
    setting::Menu menu;
    setting::ColorPanel colorPanel;
    setting::PenPanel penPanel;
    setting::ToolsSetting toolsSetting;
    setting::Publish publish;
    setting::Team team;
    setting::LayerPanel layerPanel;

    /// Every section, in the order of the fields.
    QList<setting::Base *> sections();

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &document);

    /// Hands the current state to the writer thread; returns at once.
    void save();
    /// Writes what is pending and ends the writer, waiting up to five seconds; false when that took longer. Later
    /// changes are not written. Happens at the latest when the application object goes.
    bool stopWriter();

    /// The settings file.
    QString filePath() const;

private:
    std::unique_ptr<SettingStorage> m_storage;
};

/// Made on first use, which has to come after the application object exists.
Setting *appSetting();

int currentUserId();
