#pragma once

#include <QJsonObject>
#include <QStackedWidget>

#include <functional>

class EngineDraft;
class EngineWork;
class QyxStartPage;
class QyxTab;
class QyxTabBar;
class QyxWorkBook;

/// The pages of the open works and the start page, one of them in front, with the strip of their tabs. Only one work
/// is open at a time: opening, creating or recovering a work first closes the current one, and a cancelled close
/// stops it.
class QyxWorkArea : public QStackedWidget
{
    Q_OBJECT

public:
    explicit QyxWorkArea(QWidget *parent = nullptr);

    /// For the window to place; the work area owns it until then.
    QyxTabBar *tabBar() const { return m_tabBar; }
    QyxStartPage *startPage() const { return m_startPage; }

    /// Takes over the book and brings it to the front. Deleting the book takes it out again.
    void addWorkBook(QyxWorkBook *book, bool isNew = true);

    // All three are null while no work is open.
    QyxTab *currentTab() const;
    QyxWorkBook *currentWorkBook() const;
    EngineWork *currentWork() const;
    /// The open book of the room, also while the start page is in front of it; null outside a room.
    QyxWorkBook *teamWorkBook() const;
    /// A work is open and has no document yet.
    bool isCurrentUntitled() const;

    /// Where the save and open dialogs look for a path. A test puts its own in their place; an empty answer is a
    /// cancel.
    /// SavePrivate: where the painting of a room is kept as the user's own draft. Import: a picture to place.
    /// The suggestion is the path offered to save to, or for Open and Import the folder of the work in front's
    /// document (empty when it has none).
    enum class PathQuestion { Open, Save, SaveAs, Export, SavePrivate, Import };
    using PathAsker = std::function<QString(PathQuestion question, const QString &suggestion)>;
    void setPathAsker(PathAsker asker);

public slots:
    /// A blank canvas of that size, in a new tab in front. Nothing happens when it cannot be made.
    void newWork(const QString &name, int width, int height, int ppi);
    /// Closes the current work, then asks for a file to open.
    void open();
    /// Asks whether to save a changed work; false when the user cancelled or the save failed, and the work then stays.
    bool closeCurrent();
    /// False when nothing was saved. A room's painting is saved as a private draft, to a file of the user's choice.
    bool saveCurrent();
    bool saveCurrentAs();
    /// Saves the current work to the path, which it takes as its document when it has none yet.
    bool saveCurrentAs(const QString &path);
    /// Asks for a picture and starts placing it on the current work, fitted into the canvas, for the user to move and
    /// commit or cancel on the placing bar.
    void import();
    /// "png", "jpg", "psd", "gif" or "mp4"; asks where. Without the media library "mp4" does nothing.
    void exportAs(const QString &format);
    /// Inside a busy box; an animation's box shows how many frames are done and closes when the export ends, whose
    /// outcome the canvas tells. False when nothing was written.
    bool exportAs(const QString &format, const QString &path);
    /// Null shows that the draft is damaged.
    void openDraft(EngineDraft *draft);
    /// A document, a picture or a brush file; a document that is open already only comes to the front.
    void openFile(const QString &path);

    void undo();
    void redo();

    /// A room was entered: its work replaces the current one and connects to the room.
    void onEnterTeamMode();
    /// Leaves the room over the web API; its owner closes it when `masterClose`. The reply completes the exit.
    void onPrepareExitRoom(bool masterClose);

signals:
    /// A tab came to the front after its book did; `isNew` for a work that was just made or opened. After a tab was
    /// closed, false.
    void currentWorkChanged(bool isNew);
    /// Zoom in whole percent.
    void currentWorkInfoChanged(int zoomValue, int rotateAngle);
    /// The book is about to go.
    void prepareCloseWork(QyxWorkBook *book);
    void prepareToDraw();

private:
    static void onExitRoomReply(bool ok, QJsonObject reply, void *context);
    /// Closes the room's book and returns to painting alone.
    void completeRoomExit();
    void showWaitingText(const QString &text);
    void hideWaitingText();

    /// The one open work's book, in front or behind the start page.
    QyxWorkBook *openBook() const;
    void showBook(QyxWorkBook *book, bool isNew);
    void onTabClicked(QyxWorkBook *book);
    void onTabClose(QyxWorkBook *book);
    /// An empty path is the book's own document, or asked for when it has none.
    bool saveBook(QyxWorkBook *book, QString path);
    QString suggestedPath(const QyxWorkBook *book, const QString &suffix) const;
    void addRecent(const QString &path, bool isDraft);
    void removeRecent(const QString &path);
    /// Runs the operation inside a modal busy box that starts it, so the window shows that it is busy meanwhile.
    void runWaiting(const QString &text, const std::function<void()> &operation);
    bool exportAnimation(EngineWork *work, const QString &format, const QString &path);
    QString askPath(PathQuestion question, const QString &suggestion = QString());
    void showError(const QString &text);

    QyxTabBar *m_tabBar;
    QyxStartPage *m_startPage;
    PathAsker m_pathAsker;
};

/// Made on first use; the window that shows it adopts it.
QyxWorkArea *appWorkArea();

/// Gives every canvas its room message handler and has a room canvas send through the book of the room. Once, at
/// start, before the first work.
void installRoomLink();
