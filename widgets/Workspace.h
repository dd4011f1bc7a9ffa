#pragma once

#include <QObject>
#include <QString>

class EngineDraft;
class EngineWork;

/// What the menus and the side panels see of the open works and their pages. The application implements it over its
/// work area and installs it at start; until then (and in a test that installs none) nothing is open and every
/// command does nothing.
///
/// A work's page is handed out as a plain object: the panels only key their per-work controls by it and ask about it
/// here.
class Workspace : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// A tab is in front (the start page is not).
    virtual bool hasCurrentTab() const = 0;
    /// The page of the work in front; null when no work is open.
    virtual QObject *currentBook() const = 0;
    virtual EngineWork *currentWork() const = 0;
    /// The page paints in a room; fixed for the page's life.
    virtual bool isTeamBook(QObject *book) const = 0;

    // The document commands. Those that need a work do nothing when none is open.
    virtual void newWork(const QString &name, int width, int height, int ppi) = 0;
    virtual void open() = 0;
    /// False when the user cancelled or the save failed; the work then stays open.
    virtual bool closeCurrent() = 0;
    virtual bool saveCurrent() = 0;
    virtual bool saveCurrentAs() = 0;
    /// Asks for a picture file and starts placing it on the work in front.
    virtual void importPicture() = 0;
    /// "png", "jpg", "psd", "mp4" or "gif".
    virtual void exportAs(const QString &format) = 0;
    /// Null reports a damaged draft.
    virtual void openDraft(EngineDraft *draft) = 0;
    virtual void openFile(const QString &path) = 0;
    /// Replays the saved document of the work in front in a window of its own; a work without a document yet is told
    /// to be saved first. A workspace without windows of its own has no replay to show and does nothing.
    virtual void playBack();

    /// The page shows its animation timeline. Without a page record of its own to ask, the timeline is taken to be
    /// open on the page in front while the animation flag of the settings is set.
    virtual bool isAnimationBook(QObject *book) const;

    /// A work is open in front and has no document file yet.
    virtual bool isCurrentUntitled() const;
    /// A work is open in front and has changes that are not saved.
    virtual bool isCurrentModified() const;

signals:
    /// A tab came to the front after its page did; `isNew` for a work just made or opened; false after a close.
    void currentWorkChanged(bool isNew);
    /// Zoom in whole percent.
    void currentWorkInfoChanged(int zoomValue, int rotateAngle);
    /// The page is about to be deleted.
    void prepareCloseWork(QObject *book);
    void prepareToDraw();
};

/// The installed workspace, null until the application installs one.
Workspace *appWorkspace();
/// Does not take ownership; the installer keeps the object until the program ends or installs null.
void setAppWorkspace(Workspace *workspace);

/// The layer commands of the layer panel, which the menu bar reaches without knowing the panel.
class LayerCommands
{
public:
    virtual ~LayerCommands() = default;

    virtual void onCreateNewLayer() = 0;
    virtual void onCopyLayer() = 0;
    virtual void onDeleteLayer() = 0;
    virtual void onClearLayer() = 0;
    virtual void onMergeLayer() = 0;
    virtual void onAutoChange() = 0;
    virtual void onFlipH() = 0;
    virtual void onFlipV() = 0;
    virtual void onRenameLayer() = 0;
};

/// The main window's layer panel, null before the panels exist.
LayerCommands *appLayerPanel();
void setAppLayerPanel(LayerCommands *panel);
