#pragma once

#include "engine/render/CurrentBrushes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class BrushSuper;
class EngineBrush;
class EngineDraft;
class EngineWork;
class NavigatorMap;
class PreviewBrushWidget;
struct BrushPackageEntry;

/// One brush package as the brush panel sees it.
struct PenBoxInfo
{
    QString id;
    QString name;
    bool builtIn = false; ///< the package, or one of its brushes, is built in
    QList<EngineBrush *> brushes; ///< owned by the runtime
    /// The package was deleted. The record and its handles stay, so that pointers to them stay good, but a brush list
    /// leaves it out.
    bool removed = false;
};

/// The user interface's way into the engine. GUI thread only, unless a function says otherwise.
class EngineRuntime : public QObject
{
    Q_OBJECT

public:
    EngineRuntime();
    ~EngineRuntime() override;

    /// Keeps the saver thread away from the brush library. Hold it to change any brush of the library, the pen brushes
    /// in the table of current brushes included.
    std::recursive_mutex &mutex() { return CurrentBrushes::instance().libraryMutex(); }

    /// Starts the settings' brush saver thread with the library's save and the deferred clean-ups. Once, at start.
    void startBrushSaver();

    /// Made on first request; the panel that shows it adopts it.
    PreviewBrushWidget *previewBrushWidget();
    void repaintBrushPreview();
    /// Likewise.
    NavigatorMap *navigatorMap();

    // Works. Each new one belongs to the caller, who ends it with releaseWork(). Null on failure; `error`, unless it is
    // null, then receives the text for the user, if there is one.

    EngineWork *createWork(const QString &title, int width, int height, int ppi);
    EngineWork *createTeamWork(int roomId);
    EngineWork *createWorkFromImage(const QString &picturePath, QString *error);
    EngineWork *openWorkFile(const QString &path, QString *error, bool forReplay);
    EngineWork *openDraftWork(EngineDraft *draft, QString *error);
    void releaseWork(EngineWork *work);

    /// Mirrors the view, not the pixels, of the current work.
    void setViewMirrored(bool on);
    /// How the runtime finds the work of the active tab; the work area lives above the engine and sets it at start.
    void setCurrentWorkSource(std::function<EngineWork *()> source) { m_currentWork = std::move(source); }
    /// The version of the painting data that rooms are created and joined with.
    static constexpr int paintVersion() { return 3; }

    // Values of the tools and the display

    /// The active window's, or else the one set at start-up.
    double devicePixelRatio() const;
    void setDevicePixelRatio(double ratio) { m_devicePixelRatio = ratio; }
    double bucketOpacity() const { return CurrentBrushes::instance().bucketOpacity; }
    void setBucketOpacity(double opacity) { CurrentBrushes::instance().bucketOpacity = opacity; }
    double leafPenOpacity() const { return CurrentBrushes::instance().leafPenOpacity; }
    void setLeafPenOpacity(double opacity) { CurrentBrushes::instance().leafPenOpacity = opacity; }

    // Drafts

    /// The root of the drafts folder. Drafts that are already listed keep their folders when it changes.
    QString dataFolder() const;
    void setDataFolder(const QString &path);
    void loadDrafts();
    const QList<EngineDraft *> &drafts() const;
    EngineDraft *findDraft(const QString &name) const;
    /// The data folder to unpack a document into: that of an idle draft with its key, or of a new one. The work that is
    /// opening the document gets that draft. Empty when no folder could be made.
    QString bindDraft(const QString &key, const QString &path);
    /// Removes what the scan of the drafts found to be invalid. Any thread.
    void runDeferredCleanups();

    // Pen boxes

    void initBrushes(const QString &brushesFolder, const QString &builtInImagesFolder);
    /// Any thread.
    bool saveBrushes();

    /// Built on first request. A box keeps its address, and stays in the list when its package is removed.
    const std::deque<PenBoxInfo> &penBoxes();
    const PenBoxInfo *addPenBox(const QString &name);
    bool removePenBox(const QString &id);

    /// A copy of the template, or a plain round brush without one.
    EngineBrush *addPen(const QString &name, const QString &packageId, const EngineBrush *templatePen);
    /// Deletes the handle with the brush. False for a built-in brush.
    bool removePen(EngineBrush *pen);
    QList<EngineBrush *> importPens(const QString &path, const QString &packageId);
    bool exportPens(const QList<EngineBrush *> &pens, const QString &path);

signals:
    void pickNewColor(int rgba);

private:
    EngineWork *makeWork(bool forReplay, const std::function<bool(EngineWork &)> &init);

    PenBoxInfo &appendPenBox(BrushPackageEntry *package);
    PenBoxInfo &penBoxOf(BrushPackageEntry *package);
    EngineBrush *appendPen(PenBoxInfo &box, BrushPackageEntry *package, BrushSuper *slot);

    double m_devicePixelRatio = 1.0;
    std::function<EngineWork *()> m_currentWork;
    std::deque<PenBoxInfo> m_penBoxes;
    std::vector<std::unique_ptr<EngineBrush>> m_pens;
    QPointer<QWidget> m_navigatorMap;
    QPointer<PreviewBrushWidget> m_previewBrushWidget;
};

/// Made on first use and kept until the process ends.
EngineRuntime *appEngineRuntime();
