#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class EngineWork;

/// What recover.log says about a draft.
struct DraftMeta
{
    int ver = 1;
    int change = 0; ///< rises with every change of the work
    int save = 0; ///< `change` at the last save
    QString draft; ///< the title
    QString qyx; ///< the document it was made from or first saved to
    QString key; ///< that document's key
    qint64 lastOpenTime = 0; ///< seconds since 1970
};

/// The folder in which one work lives: its metadata, event log and markers. The painting itself is in dataPath(), the
/// root of a DraftFolder. GUI thread only, except for purgeInvalidDrafts().
class EngineDraft : public QObject
{
public:
    /// Drafts are made and looked for in the "drafts" folder of this one. Drafts already bound keep their folders.
    static void setDataRoot(const QString &path);
    static QString dataRoot();

    /// Every draft of the process, in the order of joining.
    static const QList<EngineDraft *> &all();
    static EngineDraft *find(const QString &name);
    /// Hands a draft to the list, which keeps it until the process ends.
    static EngineDraft *keep(std::unique_ptr<EngineDraft> draft);

    /// The start-up scan. It replaces what an earlier scan found, apart from drafts that are open.
    static void loadAll();
    /// Forgets the drafts that the scan refused, and removes the folders of those in the machine-wide location.
    static void purgeInvalidDrafts();
    /// The unsaved draft opened last among those never offered for recovery, or null. All of those count as offered
    /// from now on.
    static EngineDraft *takeRecoveryOffer();

    /// Joins the list for as long as it lives.
    explicit EngineDraft(QObject *parent = nullptr);
    explicit EngineDraft(bool offList, QObject *parent = nullptr);
    ~EngineDraft() override;

    // Binding a folder. Only createForRoom() takes an object that has one already.
    bool createFromQyx(const QString &path, const QString &key);
    bool createDraft(const QString &title);
    bool createForRoom(int roomId);
    /// Refuses a retired draft, and a legacy one that was begun on a day before `now`.
    bool load(const QString &name, const QDateTime &now = QDateTime::currentDateTime());

    /// The work that has the draft open, or null.
    EngineWork *work() const { return m_work; }
    void setWork(EngineWork *work) { m_work = work; }

    QString name() const { return m_name; }
    QString folderPath() const { return m_folderPath; }
    QString dataPath() const { return pathOf("data"); }
    QString eventLogPath() const { return pathOf("event.log"); }
    QString recoverLogPath() const { return pathOf("recover.log"); }
    QString title() const { return m_meta.draft; }
    QString qyxPath() const { return m_meta.qyx; }
    qint64 lastOpenTime() const { return m_meta.lastOpenTime; }

    bool isSaved() const { return m_meta.save >= m_meta.change; }
    bool isLegacy() const;
    bool matchKey(const QString &key) const { return m_meta.key == key; }
    /// load() refused the folder; such a draft logs nothing and takes no changes.
    bool isDamaged() const { return m_damaged; }
    /// Damaged, or marked to be refused at the next start.
    bool checkDamaged() const;
    bool hasAlertRecoverMark() const;

    void markChanged();
    /// Only for a document that was really written.
    void save(const QString &key, const QString &qyxPath);
    /// The work was closed without its last changes.
    void revert();
    void updateOpenTime();
    void markDamaged();
    void setAlertRecover(bool on);

    /// Queues a pair for the next line of the event log.
    EngineDraft &addEvent(const QString &key, const QString &value = {});
    void flushEvents();

private:
    QString pathOf(const char *name) const;
    void bind(const QString &name);
    bool createFolder(const QString &name);
    bool isExpiredLegacy(const QDateTime &now) const;
    void readMeta();
    void writeMeta();

    EngineWork *m_work = nullptr;
    QString m_name;
    QString m_folderPath;
    QString m_pendingEvents;
    DraftMeta m_meta;
    bool m_metaWriteFailed = false;
    bool m_damaged = false;
};
