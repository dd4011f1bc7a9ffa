/*
 * Builds a replay window around an engine work and keeps its controls in step with the replay and
 * the pointer. Signals of the work move the progress bar and reset the play button, while clicks
 * on the controls call back into the work. The window also filters its own events: hover moves and
 * presses set a counter, a timer advances it, and past a limit the title and control bars hide. A
 * static map ties a work to its window, so that a newer window can take the work over; the older
 * one then neither hears from it nor releases it.
 */
#include "app/QyxPlayWin.h"

#include "app/UIPlaySpeedMenu.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "widgets/CustomWidget.h"
#include "widgets/DragableWidget.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QHoverEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// The speed menu is the window's child, so these rules style it as well.
const char WindowStyle[] = R"(
#central-wg { background: #CACACC; }
DragableWidget { background: #F0F0F1; }
#ctrl-widget { background: #F0F0F1; }
#win-title { font-size: 14px; font-family: "Microsoft YaHei"; font-weight: 400; color: #222222; }
.QProgressBar { border: none; background: transparent; }
.QProgressBar::chunk { background: #377BF6; }
.QPushButton { border: none; font-size: 14px; font-family: "Microsoft YaHei"; font-weight: 400; color: #222222;
               spacing: 12px; }
.QPushButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: right center; }
#speedmenu-central { background: #ffffff; border: none; }
#speedmenu-title { font-size: 14px; font-family: "Microsoft YaHei"; font-weight: 400; color: #222222; }
#speed-button { border: none; border-radius: 4px; background: transparent; font-size: 14px;
                font-family: "Microsoft YaHei"; font-weight: 400; color: #222222; spacing: 12px; }
#speed-button:hover { border: 1px solid #CCCCCC; }
#speed-button:checked { border: none; color: #ffffff; background: #377BF6; }
)";

const char PlayIcon[] = ":/rc/svgs/bofang.svg";
const char PauseIcon[] = ":/rc/svgs/zanting.svg";

constexpr int TickMs = 1000;
/// Ticks after the pointer came near an edge before the bars step aside.
constexpr int HideAfterTicks = 2;
/// How near an edge the pointer has to come to let the bars step aside.
constexpr int EdgeZone = 60;

// Without a focus policy the button leaves the keyboard focus where it was, whether it is clicked
// or Tab is pressed.
QPushButton *titleButton(const char *name, const QString &icon)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    button->setFixedSize(35, 20);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(14, 14));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QPushButton *controlButton(const QString &icon, const QString &text)
{
    auto *button = new QPushButton(QIcon(icon), text);
    button->setIconSize(QSize(25, 25));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

QMap<EngineWork *, QyxPlayWin *> QyxPlayWin::windows;

QyxPlayWin::QyxPlayWin(EngineWork *work, QWidget *parent)
    : FramelessWidget(parent)
    , m_work(work)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The window hears of every move of the pointer over it, also over the canvas, for the bars to step aside.
    setAttribute(Qt::WA_Hover);
    setWindowTitle("过程回放");
    setStyleSheet(WindowStyle);

    if (QyxPlayWin *older = windows.value(work)) {
        // Letting go has to come before closing. A window that still held the work would release
        // it in its destructor, and the new window would be left with a dangling pointer.
        older->giveUpWork();
        older->close();
    }
    windows.insert(work, this);

    CustomWidget *central = CustomWidget::create("central-wg");
    setContentWidget(central);
    QVBoxLayout *rows = UI::vbox(0, 0, central);
    rows->addWidget(makeTitleBar());
    // Adding the canvas to this layout reparents it, also out of an older window. That window is
    // deleted later, from the event loop, so the canvas has already moved and does not die with
    // it.
    if (CoreFunctionWidget *canvas = work ? work->canvas() : nullptr)
        rows->addWidget(canvas, 1);
    else
        rows->addStretch(1);
    m_progress = new QProgressBar;
    m_progress->setFixedHeight(5);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    rows->addWidget(m_progress);
    rows->addWidget(makeControlBar());

    // The copy starts playing by itself once its canvas is shown.
    showPlayButtonAs(true);

    if (work) {
        QProgressBar *bar = m_progress;
        // The bar follows on the next pass of the event loop, so a replay step never waits for it to repaint.
        connect(work, &EngineWork::playProgressChanged, bar, [bar](int percent) {
            QTimer::singleShot(0, bar,
                               [bar, percent] { bar->setValue(qBound(bar->minimum(), percent, bar->maximum())); });
        });
        connect(work, &EngineWork::playComplete, this, &QyxPlayWin::onPlayComplete);
    }

    setMinimumSize(700, 500);
    // The click runs the button's handler, so the window opens maximised and the two buttons swap.
    // It needs makeTitleBar() to have run.
    m_maxButton->click();
    // The window is its own filter, so eventFilter() sees its timer, hover and press events before
    // the regular handlers do.
    installEventFilter(this);
    m_tickTimer = startTimer(TickMs, Qt::CoarseTimer);
}

QyxPlayWin::~QyxPlayWin()
{
    // After giveUpWork() the pointer is null: the map entry and the work belong to the newer
    // window by then, and neither may be touched here.
    if (!m_work)
        return;
    if (windows.value(m_work) == this)
        windows.remove(m_work);
    // The canvas goes with the work.
    appEngineRuntime()->releaseWork(std::exchange(m_work, nullptr));
}

QWidget *QyxPlayWin::makeTitleBar()
{
    m_titleBar = new DragableWidget;
    m_titleBar->setFixedHeight(32);
    m_titleBar->setTarget(this, true, 4);
    connect(m_titleBar, &DragableWidget::stateChanged, this, &QyxPlayWin::onWinStateChanged);

    QHBoxLayout *layout = UI::hbox(0, 0, m_titleBar);
    layout->addSpacing(13);
    auto *logo = new ImageWidget(":/rc/svgs/logo.svg");
    logo->setFixedSize(25, 25);
    layout->addWidget(logo);
    layout->addSpacing(16);
    // The text is read once, while the window is built. An untitled work gets the draft suffix
    // after its path, and without a work the suffix stands alone.
    auto *title = new QLabel(m_work ? m_work->filePath() + (m_work->isUntitled() ? "草稿" : "") : QString("草稿"));
    title->setObjectName("win-title");
    layout->addWidget(title);
    layout->addStretch(1);

    QPushButton *minimize = titleButton("qyx-win-min", ":/rc/svgs/zuixiaohua.svg");
    m_maxButton = titleButton("qyx-win-max", ":/rc/svgs/zuidahua.svg");
    m_restoreButton = titleButton("qyx-win-reduct", ":/rc/svgs/huanyuan.svg");
    m_restoreButton->hide();
    QPushButton *close = titleButton("qyx-win-close", ":/rc/svgs/guanbi.svg");
    for (QPushButton *button : {minimize, m_maxButton, m_restoreButton, close})
        layout->addWidget(button, 0, Qt::AlignTop);

    connect(minimize, &QPushButton::clicked, this, [this] {
        setWindowState(Qt::WindowMinimized);
        onWinStateChanged();
    });
    connect(m_maxButton, &QPushButton::clicked, this, [this] {
        setWindowState(Qt::WindowMaximized);
        onWinStateChanged();
    });
    connect(m_restoreButton, &QPushButton::clicked, this, [this] {
        // The call replaces the whole state, so naming only the active flag drops the maximised
        // one and the window returns to its normal size.
        setWindowState(Qt::WindowActive);
        onWinStateChanged();
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    return m_titleBar;
}

CustomWidget *QyxPlayWin::makeControlBar()
{
    m_controlBar = CustomWidget::create("ctrl-widget");
    m_controlBar->setFixedHeight(50);
    QHBoxLayout *layout = UI::hbox(26, 0, 26, 0, 0, m_controlBar);

    m_playButton = controlButton(PlayIcon, "播放");
    layout->addWidget(m_playButton);
    layout->addStretch(0);

    m_speedButton = controlButton(":/rc/svgs/sudu.svg", "播放速度 1");
    // The fixed width keeps the button from changing size when onSpeedChanged() puts another
    // number in its text.
    m_speedButton->setFixedWidth(150);
    auto *menu = new UIPlaySpeedMenu(this);
    m_speedButton->setMenu(menu);
    layout->addWidget(m_speedButton);

    connect(m_playButton, &QPushButton::clicked, this, &QyxPlayWin::togglePlay);
    connect(menu, &UIPlaySpeedMenu::changed, this, &QyxPlayWin::onSpeedChanged);
    return m_controlBar;
}

void QyxPlayWin::onWinStateChanged()
{
    const bool maximized = isMaximized();
    m_maxButton->setVisible(!maximized);
    m_restoreButton->setVisible(maximized);
}

void QyxPlayWin::changeEvent(QEvent *event)
{
    FramelessWidget::changeEvent(event);
    // The buttons are null until makeTitleBar() has run, and a state change can arrive before
    // that.
    if (event->type() != QEvent::WindowStateChange || !m_maxButton)
        return;
    // The window system can restore the window too, and the bars only ever step aside while it is maximised: back
    // to normal with hidden bars, the window would have no way to show them again.
    onWinStateChanged();
    if (!isMaximized()) {
        // A count left standing would go on from its old value the next time the window is
        // maximised and hide the bars too early.
        m_tickCount = -1;
        showBars();
    }
}

// Records the state and sets what a click would do next: pause while playing, play otherwise. The
// replay itself is not touched; togglePlay() does that before it calls here.
void QyxPlayWin::showPlayButtonAs(bool playing)
{
    m_playing = playing;
    m_playButton->setText(playing ? "暂停" : "播放");
    m_playButton->setIcon(QIcon(playing ? PauseIcon : PlayIcon));
}

void QyxPlayWin::togglePlay()
{
    if (!m_work)
        return;
    // Resuming a replay that ran to its end starts it again.
    if (m_playing)
        m_work->pauseReplay();
    else
        m_work->resumeReplay();
    showPlayButtonAs(!m_playing);
}

void QyxPlayWin::onSpeedChanged(int speed)
{
    m_speedButton->setText(QString("播放速度 %1").arg(speed));
    if (m_work)
        m_work->setReplaySpeed(speed);
}

void QyxPlayWin::onPlayComplete()
{
    m_progress->setValue(m_progress->maximum());
    // Progress values still on their way to the bar come before this one, and must not take the full bar back.
    QProgressBar *bar = m_progress;
    // For example, a queued 97 would run after the direct call above and pull the bar back from
    // 100; this call is queued behind it and restores 100.
    QTimer::singleShot(0, bar, [bar] { bar->setValue(bar->maximum()); });
    showPlayButtonAs(false);
}

void QyxPlayWin::giveUpWork()
{
    if (!m_work)
        return;
    disconnect(m_work, nullptr, this, nullptr);
    // The progress connection has the bar as its receiver, not the window, so cutting the window's
    // connections alone would leave this bar following the work.
    disconnect(m_work, nullptr, m_progress, nullptr);
    m_work = nullptr;
}

void QyxPlayWin::showBars()
{
    m_titleBar->show();
    m_controlBar->show();
}

void QyxPlayWin::onPointer(const QPoint &position)
{
    showBars();
    const QRect middle = rect().adjusted(EdgeZone, EdgeZone, -EdgeZone, -EdgeZone);
    // In a window of 1920 by 1080 the middle spans x 60 to 1859 and y 60 to 1019. A pointer at
    // (30, 500) starts the count at 0, and each further move there starts it again; at (60, 60)
    // counting stops and the bars stay.
    m_tickCount = middle.contains(position) ? -1 : 0;
}

void QyxPlayWin::onTick()
{
    if (m_tickCount < 0)
        return;
    // From 0 the ticks give 1, 2 and 3, and only 3 exceeds the limit, so the bars hide roughly two
    // to three seconds after the last move near an edge. Later ticks hide them again without
    // effect, until onPointer() resets the count.
    if (++m_tickCount > HideAfterTicks) {
        m_titleBar->hide();
        m_controlBar->hide();
    }
}

bool QyxPlayWin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && isMaximized()) {
        switch (event->type()) {
        case QEvent::Timer:
            // The id is compared because other timers of the window arrive here as well and must
            // not advance the count.
            if (static_cast<QTimerEvent *>(event)->timerId() == m_tickTimer)
                onTick();
            break;
        case QEvent::MouseButtonPress:
            onPointer(static_cast<QMouseEvent *>(event)->localPos().toPoint());
            break;
        case QEvent::HoverMove:
            onPointer(static_cast<QHoverEvent *>(event)->posF().toPoint());
            break;
        default:
            break;
        }
    }
    // The cases above only watch; whether the event is consumed is left to the base class.
    return FramelessWidget::eventFilter(watched, event);
}
