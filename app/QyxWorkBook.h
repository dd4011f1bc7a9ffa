#pragma once

#include <QPointer>
#include <QWidget>

class EngineWork;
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

    /// The work's animation timeline, made the first time its animation opens; null until then.
    PanelAnimation *animationPanel() const;
    /// The timeline exists and the animation is open.
    bool isAnimationMode() const;

public slots:
    /// The work asks for its animation timeline to open or close.
    void onShouldOpenGif(bool open);
    /// Shows or hides the timeline as the animation is opened or closed.
    void onAnimationHideShow();

signals:
    void infoChanged(int zoom, int rotation);
    /// The painting changed, so whether it needs saving may have too.
    void contentChanged();
    /// The left button went down on the canvas.
    void prepareToDraw();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onCanvasMoved(int rangeh, int valueh, int steph, int rangev, int valuev, int stepv);
    void makeAnimationPanel();

    EngineWork *const m_work;
    QWebSocket *const m_socket;
    QString m_title;
    QScrollBar *m_horizontal;
    QScrollBar *m_vertical;
    int m_zoom = 100;
    int m_rotation = 0;
    /// The main window may take the panel into its own layout; the page deletes it all the same.
    QPointer<PanelAnimation> m_animation;
};
