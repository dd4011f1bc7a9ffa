#include "app/QyxWorkBook.h"

#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/render/AnimationFrameCallbacks.h"
#include "engine/storage/EngineDraft.h"
#include "panels/PanelAnimation.h"
#include "services/Setting.h"
#include "widgets/Workspace.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabletEvent>
#include <QWebSocket>

namespace {

QString draftTitle(const EngineWork *work)
{
    return work->draft() ? work->draft()->title() : QString();
}

} // namespace

QyxWorkBook::QyxWorkBook(EngineWork *work, QWebSocket *roomSocket, QWidget *parent)
    : QWidget(parent)
    , m_work(work)
    , m_socket(roomSocket)
    , m_title(draftTitle(work))
    , m_horizontal(new QScrollBar(Qt::Horizontal))
    , m_vertical(new QScrollBar(Qt::Vertical))
{
    if (m_socket)
        m_socket->setParent(this);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins({});
    layout->setSpacing(0);
    layout->addWidget(work->canvas(), 0, 0);
    layout->addWidget(m_vertical, 0, 1);
    layout->addWidget(m_horizontal, 1, 0);
    // The canvas reports the ranges once it is shown; until then there is nothing to scroll.
    m_horizontal->setRange(0, 0);
    m_vertical->setRange(0, 0);

    connect(m_horizontal, &QScrollBar::valueChanged, work, &EngineWork::scrollHorizontally);
    connect(m_vertical, &QScrollBar::valueChanged, work, &EngineWork::scrollVertically);
    connect(work, &EngineWork::canvasMoved, this, &QyxWorkBook::onCanvasMoved);
    connect(work, &EngineWork::canvasZoomed, this, [this](int zoom) {
        m_zoom = zoom;
        emit infoChanged(m_zoom, m_rotation);
    });
    connect(work, &EngineWork::canvasRotated, this, [this](int rotation) {
        m_rotation = rotation;
        emit infoChanged(m_zoom, m_rotation);
    });
    // Queued, so that the work's own handler has counted the change before anyone asks whether it is saved.
    connect(work->canvas(), &CoreFunctionWidget::autoSaveDataChanged, this, &QyxWorkBook::contentChanged,
            Qt::QueuedConnection);
    work->canvas()->installEventFilter(this);
    connect(work, &EngineWork::gifShouldOpen, this, &QyxWorkBook::onShouldOpenGif);
    connect(&appSetting()->menu, &setting::Menu::animationChanged, this, &QyxWorkBook::onAnimationHideShow);
}

QyxWorkBook::QyxWorkBook(EngineWork *work, const QString &title, QWidget *parent)
    : QyxWorkBook(work, nullptr, parent)
{
    m_title = title;
}

QyxWorkBook::~QyxWorkBook()
{
    m_work->canvas()->removeEventFilter(this);
    appEngineRuntime()->releaseWork(m_work);
    // After the work, whose canvas runs the preview that the panel may still be waiting for.
    delete m_animation;
}

QString QyxWorkBook::title() const
{
    if (!m_work->isUntitled())
        return QFileInfo(m_work->filePath()).completeBaseName();
    return m_title;
}

bool QyxWorkBook::sendFrame(const QByteArray &frame)
{
    return m_socket && m_socket->sendBinaryMessage(frame) >= frame.size();
}

bool QyxWorkBook::eventFilter(QObject *watched, QEvent *event)
{
    const bool leftPress =
        (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        || (event->type() == QEvent::TabletPress && static_cast<QTabletEvent *>(event)->button() == Qt::LeftButton);
    if (leftPress)
        emit prepareToDraw();
    return QWidget::eventFilter(watched, event);
}

void QyxWorkBook::onCanvasMoved(int rangeh, int valueh, int steph, int rangev, int valuev, int stepv)
{
    // Setting the bars must not scroll the canvas back.
    const QSignalBlocker blockHorizontal(m_horizontal);
    const QSignalBlocker blockVertical(m_vertical);
    m_horizontal->setRange(0, qMax(0, rangeh));
    m_horizontal->setPageStep(qMax(1, steph));
    m_horizontal->setValue(valueh);
    m_vertical->setRange(0, qMax(0, rangev));
    m_vertical->setPageStep(qMax(1, stepv));
    m_vertical->setValue(valuev);
}

PanelAnimation *QyxWorkBook::animationPanel() const
{
    return m_animation;
}

bool QyxWorkBook::isAnimationMode() const
{
    return m_animation && appSetting()->menu.showAnimation;
}

void QyxWorkBook::makeAnimationPanel()
{
    m_animation = new PanelAnimation(m_work, this);
    // Below the canvas until the main window places it.
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(m_animation, 2, 0, 1, 2);
}

void QyxWorkBook::onShouldOpenGif(bool open)
{
    if (open) {
        if (!m_animation)
            makeAnimationPanel();
        if (const AnimationFrameCallbacks *hooks = m_work->animationCallbacks(); hooks && hooks->openAnimation)
            hooks->openAnimation();
    }
    setting::Menu &menu = appSetting()->menu;
    menu.showAnimation = open;
    emit menu.animationChanged();
}

void QyxWorkBook::onAnimationHideShow()
{
    const AnimationFrameCallbacks *hooks = m_work->animationCallbacks();
    if (appSetting()->menu.showAnimation) {
        if (!m_animation) {
            // Opening an animation gives a work without frames its first one, a step of its history: only the work
            // in front opens its own, never every page that hears of it.
            if (appWorkspace() && appWorkspace()->currentBook() != this)
                return;
            makeAnimationPanel();
            if (hooks && hooks->openAnimation)
                hooks->openAnimation();
        }
        m_animation->show();
    } else if (m_animation) {
        m_animation->hide();
        if (hooks && hooks->closeAnimation)
            hooks->closeAnimation();
    }
}
