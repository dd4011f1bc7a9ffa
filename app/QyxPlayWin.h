#pragma once

#include "widgets/FramelessWidget.h"

#include <QMap>

class CustomWidget;
class DragableWidget;
class EngineWork;
class QProgressBar;
class QPushButton;

/// The window that replays how a saved work was painted: the canvas of a replay copy of the work, a thin progress
/// bar and the bar with the play button and the speed menu. It owns the copy and releases it when it goes. While
/// maximised, the title and control bars step aside a few seconds after the pointer came near an edge.
class QyxPlayWin : public FramelessWidget
{
    Q_OBJECT

public:
    /// The window of each replayed work; at most one per work.
    static QMap<EngineWork *, QyxPlayWin *> windows;

    /// Takes over `work`, a replay copy. A window that showed the same work before is closed.
    explicit QyxPlayWin(EngineWork *work, QWidget *parent = nullptr);
    ~QyxPlayWin() override;

    EngineWork *work() const { return m_work; }
    bool isPlaying() const { return m_playing; }
    DragableWidget *titleBar() const { return m_titleBar; }
    CustomWidget *controlBar() const { return m_controlBar; }
    QPushButton *playButton() const { return m_playButton; }
    QPushButton *speedButton() const { return m_speedButton; }
    QProgressBar *progressBar() const { return m_progress; }

public slots:
    /// Shows the maximise or the restore button, whichever fits the window's state.
    void onWinStateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *makeTitleBar();
    CustomWidget *makeControlBar();
    void togglePlay();
    void onSpeedChanged(int speed);
    void onPlayComplete();
    void showPlayButtonAs(bool playing);
    void showBars();
    /// Called with the pointer's position in the window when it moved or pressed.
    void onPointer(const QPoint &position);
    void onTick();
    /// Lets go of the work without releasing it, because a newer window shows it now.
    void giveUpWork();

    EngineWork *m_work;
    bool m_playing = false;
    /// Ticks since the pointer came near an edge; -1 while not counting.
    int m_tickCount = -1;
    DragableWidget *m_titleBar = nullptr;
    CustomWidget *m_controlBar = nullptr;
    QPushButton *m_maxButton = nullptr;
    QPushButton *m_restoreButton = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_playButton = nullptr;
    QPushButton *m_speedButton = nullptr;
    int m_tickTimer = 0;
};
