#pragma once

#include "panels/Panel.h"

#include <QPointer>

class CustomMenu;
class CustomWidget;
class EngineWork;
class QComboBox;
class QPushButton;
class UIAniFrameList;
struct AnimationFrameCallbacks;

/// The animation timeline of one work: a toolbar with the frame rate, the loop count, play, new frame, delete and a
/// menu of the other frame commands, above the work's frame list. The work's page makes it and keeps it for its life.
///
/// It is the only writer of setting::RunTime::isPlayingAnimation.
class PanelAnimation : public Panel
{
    Q_OBJECT

public:
    PanelAnimation(EngineWork *work, QWidget *parent = nullptr);
    /// A preview that still runs ends with the panel, and the program is told that nothing plays any more.
    ~PanelAnimation() override;

    UIAniFrameList *frameList() const { return m_frameList; }
    QComboBox *frameRateBox() const { return m_frameRate; }
    QComboBox *loopBox() const { return m_loop; }
    QPushButton *playButton() const { return m_play; }
    QPushButton *newFrameButton() const { return m_newFrame; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *moreButton() const { return m_more; }
    CustomMenu *menu() const { return m_menu; }
    bool isPlaying() const { return m_playing; }

    /// The loop count that a text of the loop box stands for; anything but one or two passes plays on and on.
    static int loopCountOf(const QString &text);

private:
    CustomWidget *buildToolbar();
    CustomMenu *buildMenu();
    const AnimationFrameCallbacks *hooks() const;

    void togglePlayback();
    /// The preview ended by itself.
    void onFinished();
    void addFrame();
    void deleteAnimation();
    void addFramesFromLayers();
    void setCover();
    void closeAnimation();

    QPointer<EngineWork> m_work;
    UIAniFrameList *m_frameList;
    QComboBox *m_frameRate = nullptr;
    QComboBox *m_loop = nullptr;
    QPushButton *m_play = nullptr;
    bool m_playing = false;
    QPushButton *m_newFrame = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_more = nullptr;
    /// A popup of its own, which the panel deletes.
    CustomMenu *m_menu = nullptr;
};
