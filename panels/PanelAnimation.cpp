/*
 * Connects the timeline's controls to one work: the boxes write the frame rate and loop count,
 * while frame commands go to the frame list or through the work's callback table. Playback is a
 * toggle that locks the list, disables the other controls, starts or stops the preview and
 * publishes the state in RunTime. The work is held by a QPointer and each callback is tested
 * before use, so a command without its target does nothing.
 */
#include "panels/PanelAnimation.h"

#include "engine/EngineWork.h"
#include "engine/render/AnimationFrames.h"
#include "panels/UIAniFrameList.h"
#include "services/Setting.h"
#include "widgets/CustomMenu.h"
#include "widgets/CustomWidget.h"
#include "widgets/UI.h"
#include "widgets/UIMenuItem.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int HighestFrameRate = 24;
/// Passes of the preview that stand for "forever".
constexpr int EndlessLoops = 10000;

} // namespace

PanelAnimation::PanelAnimation(EngineWork *work, QWidget *parent)
    : Panel(parent)
    , m_work(work)
    , m_frameList(new UIAniFrameList(work, nullptr))
{
    setFixedHeight(120);
    QVBoxLayout *layout = UI::vbox(0, 0, this);
    m_frameList->setListMargins(12, 0, 12, 0);
    m_frameList->setFixedHeight(80);
    // The frame list must exist by now, since the toolbar connects its delete button to it.
    layout->addWidget(buildToolbar());
    layout->addWidget(m_frameList);
}

PanelAnimation::~PanelAnimation()
{
    if (m_playing) {
        // Nobody else would clear the flag, and the commands that wait for the preview to stop would refuse for good.
        if (const AnimationFrameCallbacks *callbacks = hooks(); callbacks && callbacks->stopPreview)
            callbacks->stopPreview();
        m_playing = false;
        // The flag changes before the signal, so listeners that read it see the new state.
        appSetting()->runTime.isPlayingAnimation = false;
        emit appSetting()->runTime.animationPlaying(false);
    }
    // The button that shows the menu does not own it.
    delete m_menu;
}

const AnimationFrameCallbacks *PanelAnimation::hooks() const
{
    // Null when the work is gone or gives no callbacks; callers must also test the single callback
    // they want.
    return m_work ? m_work->animationCallbacks() : nullptr;
}

int PanelAnimation::loopCountOf(const QString &text)
{
    if (text == "1次")
        return 1;
    if (text == "2次")
        return 2;
    // "永远" arrives here and becomes 10000 passes, as does an unknown text.
    return EndlessLoops;
}

CustomWidget *PanelAnimation::buildToolbar()
{
    CustomWidget *bar = CustomWidget::create();
    bar->setFixedHeight(40);
    QHBoxLayout *layout = UI::hbox(10, 0, 10, 0, 0, bar);

    auto *title = new QLabel("时间轴");
    title->setObjectName("lb-12-4-2");
    title->setContentsMargins(5, 0, 0, 0);
    layout->addWidget(title);
    layout->addSpacing(40);

    m_frameRate = new QComboBox;
    m_frameRate->setFixedSize(100, 20);
    m_frameRate->setView(new QListView);
    m_frameRate->setObjectName("frame-speed");
    // Rate r lands at index r - 1, which the selection below relies on: 12 frames per second is
    // index 11.
    for (int rate = 1; rate <= HighestFrameRate; ++rate)
        m_frameRate->addItem(QString("%1帧/秒").arg(rate), rate);
    // A rate outside the list leaves the box without a current entry.
    AnimationFrames *frames = m_work ? m_work->animationFrames() : nullptr;
    m_frameRate->setCurrentIndex(frames ? frames->frameRate() - 1 : -1);
    // Connected after the first selection, so that showing the model's rate does not write it
    // back.
    connect(m_frameRate, &QComboBox::currentTextChanged, this, [this] {
        if (AnimationFrames *model = m_work ? m_work->animationFrames() : nullptr)
            model->setFrameRate(m_frameRate->currentData(Qt::UserRole).toInt());
    });
    layout->addWidget(m_frameRate);

    m_loop = new QComboBox;
    m_loop->setFixedSize(60, 20);
    m_loop->setView(new QListView);
    m_loop->setObjectName("keep");
    m_loop->addItem("1次", 1);
    m_loop->addItem("2次", 2);
    m_loop->addItem("永远", 0);
    // Also connected after the items are added: the first item becomes current by itself, and that
    // must not overwrite the work's loop count. The handler goes by the text, not by the item's
    // data.
    connect(m_loop, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (m_work)
            m_work->setGifLoopCount(loopCountOf(text));
    });
    layout->addWidget(m_loop);
    layout->addSpacing(20);

    m_play = Panel::toolButton(":/rc/svgs/bofang.svg", "btn-tool");
    connect(m_play, &QPushButton::clicked, this, [this] { togglePlayback(); });
    layout->addWidget(m_play);
    layout->addSpacing(20);

    m_newFrame = Panel::toolButton(":/rc/svgs/baocun.svg", "btn-tool");
    connect(m_newFrame, &QPushButton::clicked, this, [this] { addFrame(); });
    layout->addWidget(m_newFrame);
    layout->addSpacing(20);

    m_delete = Panel::toolButton(":/rc/svgs/shanchu.svg", "btn-tool");
    connect(m_delete, &QPushButton::clicked, m_frameList, &UIAniFrameList::onDeleteFrames);
    layout->addWidget(m_delete);
    layout->addStretch(1);

    m_more = Panel::toolButton(":/rc/svgs/gengduo.svg", "btn-menu");
    m_menu = buildMenu();
    m_more->setMenu(m_menu);
    layout->addWidget(m_more);
    return bar;
}

CustomMenu *PanelAnimation::buildMenu()
{
    auto *menu = new CustomMenu(3, nullptr);
    // The commands are connected without a context object and capture the panel, so they last as
    // long as the menu. The panel's destructor ends them by deleting the menu.
    const auto row = [menu](const QString &text, const QString &keys, int style, auto command) {
        connect(UIMenuItem::addToMenu(menu, text, keys, style), &QAction::triggered, command);
    };
    row("新建帧", "", UIMenuItem::PanelRow, [this] { addFrame(); });
    row("删除帧", "", UIMenuItem::PanelRow, [this] { m_frameList->onDeleteFrames(); });
    row("删除动画", "", UIMenuItem::PanelRow, [this] { deleteAnimation(); });
    menu->addSeparator();
    row("复制帧", "ctrl+c", UIMenuItem::PanelKeyUnshown, [this] { m_frameList->onCopyFrames(); });
    row("粘贴帧", "ctrl+v", UIMenuItem::PanelKeyUnshown, [this] { m_frameList->onPasteFrames(); });
    menu->addSeparator();
    row("从图层建立帧", "", UIMenuItem::PanelRow, [this] { addFramesFromLayers(); });
    row("设为动画封面", "", UIMenuItem::PanelRow, [this] { setCover(); });
    menu->addSeparator();
    row("关闭", "", UIMenuItem::PanelRow, [this] { closeAnimation(); });
    return menu;
}

void PanelAnimation::addFrame()
{
    const AnimationFrameCallbacks *callbacks = hooks();
    // The list stays locked while the callback changes the frames. The unlock below must be
    // reached on each path, also when there is no callback.
    m_frameList->setLocked(true);
    if (callbacks && callbacks->addFrame)
        callbacks->addFrame();
    m_frameList->setLocked(false);
}

void PanelAnimation::deleteAnimation()
{
    const AnimationFrameCallbacks *callbacks = hooks();
    m_frameList->setLocked(true);
    if (callbacks && callbacks->deleteAllFrames)
        callbacks->deleteAllFrames();
    m_frameList->setLocked(false);
}

void PanelAnimation::addFramesFromLayers()
{
    if (const AnimationFrameCallbacks *callbacks = hooks(); callbacks && callbacks->addFramesFromLayers)
        callbacks->addFramesFromLayers();
}

void PanelAnimation::setCover()
{
    // The cover is a matter of the frame model alone, so no callback is needed; the list is
    // refreshed afterwards to show the new cover position.
    if (AnimationFrames *frames = m_work ? m_work->animationFrames() : nullptr) {
        frames->updateCoverPos();
        m_frameList->refreshItems(false);
    }
}

void PanelAnimation::closeAnimation()
{
    setting::Menu &menu = appSetting()->menu;
    // The panel does not hide itself. It changes the setting and leaves the rest to whoever
    // listens to animationChanged().
    menu.showAnimation = false;
    emit menu.animationChanged();
}

void PanelAnimation::togglePlayback()
{
    // Flipped first, because the rest of the method reads m_playing as the state to reach.
    m_playing = !m_playing;
    m_frameList->setLocked(m_playing);
    // The play button is left out on purpose of the toggle: it has to stay enabled to stop the
    // preview.
    QWidget *const controls[] = {m_frameRate, m_loop, m_newFrame, m_delete, m_more, m_frameList};
    if (!m_playing) {
        if (const AnimationFrameCallbacks *callbacks = hooks(); callbacks && callbacks->stopPreview)
            callbacks->stopPreview();
        m_play->setIcon(QIcon(":/rc/svgs/bofang.svg"));
        for (QWidget *control : controls)
            control->setEnabled(true);
    } else {
        m_play->setIcon(QIcon(":/rc/svgs/tingzhibofang.svg"));
        for (QWidget *control : controls)
            control->setEnabled(false);
        // Without a callback the panel still enters the playing state, and a second click leaves
        // it again.
        if (const AnimationFrameCallbacks *callbacks = hooks(); callbacks && callbacks->startPreview) {
            // The preview's timer belongs to the canvas, which may outlive the panel.
            callbacks->startPreview([panel = QPointer<PanelAnimation>(this)] {
                if (panel)
                    panel->onFinished();
            });
        }
    }
    setting::RunTime &runTime = appSetting()->runTime;
    runTime.isPlayingAnimation = m_playing;
    emit runTime.animationPlaying(m_playing);
}

void PanelAnimation::onFinished()
{
    // Takes the same road as a click on the button, so the icon, the controls and the RunTime flag
    // are all restored by togglePlayback. It must run while m_playing is true; otherwise the
    // toggle would start a new preview.
    emit m_play->clicked(false);
}
