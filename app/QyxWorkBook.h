#pragma once

#include <QAbstractSocket>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class EngineWork;
struct HistoryPaintData;
class PanelAnimation;
class QScrollBar;
class QWebSocket;

/// The page of one open work: its canvas between two scroll bars.
class QyxWorkBook : public QWidget
{
    Q_OBJECT

public:
    /// Takes over the work and, for a work in a room, the room's socket. The title stands until the work has a
    /// document of its own, whose name it then shows.
    explicit QyxWorkBook(EngineWork *work, QWebSocket *roomSocket = nullptr, QWidget *parent = nullptr);
    explicit QyxWorkBook(EngineWork *work, const QString &title, QWidget *parent = nullptr);
    /// Releases the work, and with it the canvas.
    ~QyxWorkBook() override;

    EngineWork *work() const { return m_work; }
    bool isTeamMode() const { return m_socket != nullptr; }

    /// The document's name without its extension, or the draft's title for a work that has none.
    QString title() const;
    /// In whole percent.
    int zoom() const { return m_zoom; }
    int rotation() const { return m_rotation; }

    /// Sends one frame to the room as a binary message; false unless all of it went out.
    bool sendFrame(const QByteArray &frame);

    /// The book of the room in the room settings: its work, fed by the room's socket, which it opens on the room's
    /// address. Null when the room's work cannot be made.
    static QyxWorkBook *enterTeamWork(int roomId);
    /// The page that asks what to do when the room's connection broke: 1 reconnect, 2 save as a private draft and
    /// leave, anything else leave. Set at start; without one the room is left.
    using DisconnectedPage = std::function<int()>;
    static void setDisconnectedPage(DisconnectedPage page);

    /// The work's animation timeline, made the first time its animation opens; null until then.
    PanelAnimation *animationPanel() const;
    /// The timeline exists and the animation is open.
    bool isAnimationMode() const;

public slots:
    void onWSReceiveText(const QString &message);
    void onWSReceiveBin(const QByteArray &message);
    void onWSDisconnected();
    void onWSError(QAbstractSocket::SocketError error);
    /// The canvas asks for the room's history from `beginSeq` on.
    void onLoadTeamData(int beginSeq, int roomId);
    /// The history walk needs a paint file; it goes on when the file is in.
    void onLoadTeamPaintFile(QString fileUrl, HistoryPaintData *data, int index);

    /// The work asks for its animation timeline to open or close.
    void onShouldOpenGif(bool open);
    /// Shows or hides the timeline as the animation is opened or closed.
    void onAnimationHideShow();

signals:
    void infoChanged(int zoom, int rotation);
    /// The painting changed, so whether it needs saving may have too.
    void contentChanged();
    /// The title shown for the work changed (a room's name came in).
    void titleChanged();
    /// The left button went down on the canvas.
    void prepareToDraw();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// One paint file download: which walk asked for it and where that walk goes on.
    struct PaintFileRequest
    {
        QyxWorkBook *book;
        int walk;
        HistoryPaintData *data;
        int index;
    };

    static void onHistoryReply(bool ok, QJsonObject reply, void *context);
    /// The room's history is damaged or cannot be had: says so and leaves the room.
    static void onHistoryBroken();
    static void onPaintFileReply(bool ok, QJsonObject reply, void *context);
    void connectRoom();
    void onCanvasMoved(int rangeh, int valueh, int steph, int rangev, int valuev, int stepv);
    void makeAnimationPanel();
    /// Tells the settings whether the work in front is an animation, when this book is in front.
    void noteAnimationMode() const;

    EngineWork *const m_work;
    QWebSocket *const m_socket;
    QString m_title;
    QScrollBar *m_horizontal;
    QScrollBar *m_vertical;
    int m_zoom = 100;
    int m_rotation = 0;
    /// The main window may take the panel into its own layout; the page deletes it all the same.
    QPointer<PanelAnimation> m_animation;

    /// The list the history walk goes through; a new history reply replaces it and leaves the older walk behind.
    std::unique_ptr<HistoryPaintData> m_history;
    int m_historyWalk = 0;
    std::vector<std::unique_ptr<PaintFileRequest>> m_paintFileRequests;
    bool m_disconnectedPageShown = false;
};
