#include "app/QyxWorkBook.h"

#include "app/QyxWorkArea.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/RoomRecords.h"
#include "engine/render/AnimationFrameCallbacks.h"
#include "engine/storage/EngineDraft.h"
#include "net/QyxApi.h"
#include "panels/PanelAnimation.h"
#include "services/Setting.h"
#include "team/TeaPaintHelper.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/Workspace.h"

#include <QAbstractSocket>
#include <QDebug>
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

QyxWorkBook::DisconnectedPage &disconnectedPage()
{
    static QyxWorkBook::DisconnectedPage page;
    return page;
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
    // The socket goes with the book's children, after the book's own parts: it must not reach them on its way out.
    if (m_socket)
        m_socket->disconnect(this);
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
    if (!m_socket || m_socket->sendBinaryMessage(frame) < frame.size())
        return false;
    // On the wire now: the canvas goes on with the batch's auto-save before the event loop would write it.
    m_socket->flush();
    return true;
}

QyxWorkBook *QyxWorkBook::enterTeamWork(int roomId)
{
    EngineWork *work = appEngineRuntime()->createTeamWork(roomId);
    if (!work)
        return nullptr;
    auto *book = new QyxWorkBook(work, new QWebSocket(QString(), QWebSocketProtocol::Version13));
    book->connectRoom();
    book->m_socket->open(QUrl(appSetting()->team.wsUrl));
    return book;
}

void QyxWorkBook::setDisconnectedPage(DisconnectedPage page)
{
    disconnectedPage() = std::move(page);
}

void QyxWorkBook::connectRoom()
{
    connect(m_work, &EngineWork::teamLoadHistoryData, this, &QyxWorkBook::onLoadTeamData);
    if (TeaPaintHelper *helper = TeaPaintHelper::of(m_work)) {
        connect(helper, &TeaPaintHelper::notifyDownloadPaintFile, this, &QyxWorkBook::onLoadTeamPaintFile);
        // A paint file that did not come, or came damaged, ends the history: the room cannot be shown whole, so it
        // is left as after a damaged history reply instead of waiting for ever. Queued: the walk is left first.
        connect(helper, &TeaPaintHelper::notifySyncPaintDataFailed, this, &QyxWorkBook::onHistoryBroken,
                Qt::QueuedConnection);
        // The tab names the room as the room list does; the room draft's own title only numbers it.
        connect(helper, &TeaPaintHelper::updateRoomInfo, this, [this](RoomInitData *roomInfo) {
            const QString name = roomInfo && roomInfo->room ? roomInfo->room->name : QString();
            if (name.isEmpty() || name == m_title)
                return;
            m_title = name;
            emit titleChanged();
        });
    }
    // Each frame goes out at once, not held until the previous one is acknowledged; the connection is the room
    // socket's own TCP socket, which the WebSocket does not offer options for.
    connect(m_socket, &QWebSocket::connected, this, [this] {
        if (auto *wire = m_socket->findChild<QAbstractSocket *>())
            wire->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    connect(m_socket, &QWebSocket::disconnected, this, &QyxWorkBook::onWSDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &QyxWorkBook::onWSReceiveText);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &QyxWorkBook::onWSReceiveBin);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &QyxWorkBook::onWSError);
}

void QyxWorkBook::onWSReceiveText(const QString &message)
{
    if (TeaPaintHelper *helper = TeaPaintHelper::of(m_work))
        helper->onSocketMessage(message.toUtf8());
}

void QyxWorkBook::onWSReceiveBin(const QByteArray &message)
{
    if (TeaPaintHelper *helper = TeaPaintHelper::of(m_work))
        helper->onSocketMessage(message);
}

void QyxWorkBook::onWSError(QAbstractSocket::SocketError error)
{
    qDebug().noquote() << "room connection error" << error << (m_socket ? m_socket->errorString() : QString());
}

void QyxWorkBook::onWSDisconnected()
{
    const setting::Team &team = appSetting()->team;
    if (!team.inTeamMode || team.leaving || !m_socket || m_disconnectedPageShown)
        return;
    m_disconnectedPageShown = true;
    const QPointer<QyxWorkBook> alive(this);
    const int choice = disconnectedPage() ? disconnectedPage()() : 0;
    if (!alive)
        return;
    m_disconnectedPageShown = false;
    setting::Team &room = appSetting()->team;
    if (choice == 1) {
        m_socket->open(QUrl(room.wsUrl));
        return;
    }
    if (choice == 2)
        appWorkArea()->saveCurrent();
    emit room.prepareExitRoom(false);
}

void QyxWorkBook::onLoadTeamData(int beginSeq, int roomId)
{
    apiFor(this)->getRoomMessages(roomId, beginSeq, 0, &QyxWorkBook::onHistoryReply, false, this);
}

void QyxWorkBook::onHistoryReply(bool ok, QJsonObject reply, void *context)
{
    auto *book = static_cast<QyxWorkBook *>(context);
    setting::Team &team = appSetting()->team;
    const QJsonValue status = reply.value(QLatin1String("status"));
    if (!ok || !status.isDouble() || status.toInt() != 0) {
        // The room goes first; the box may outlive the book.
        emit team.prepareExitRoom(true);
        QyxMessageBox("加载茶绘数据失败！" + reply.value(QLatin1String("message")).toString(), "茶绘").exec();
        return;
    }
    std::unique_ptr<HistoryPaintData> history(HistoryPaintData::fromJson(reply));
    if (!history || history->status != 0) {
        onHistoryBroken();
        return;
    }
    TeaPaintHelper *helper = TeaPaintHelper::of(book->m_work);
    if (!helper)
        return;
    // A walk still waiting for a paint file is left behind: this one starts from where the canvas stands now.
    ++book->m_historyWalk;
    book->m_history = std::move(history);
    helper->loadHistoryFrom(book->m_history.get(), 0);
}

void QyxWorkBook::onHistoryBroken()
{
    QyxMessageBox("加载茶绘数据错误！", "茶绘").exec();
    emit appSetting()->team.prepareExitRoom(true);
}

void QyxWorkBook::onLoadTeamPaintFile(QString fileUrl, HistoryPaintData *data, int index)
{
    // Each download carries its own walk and position, as an older walk's file may still come in.
    m_paintFileRequests.push_back(
        std::make_unique<PaintFileRequest>(PaintFileRequest{this, m_historyWalk, data, index}));
    apiFor(this)->downloadCached(fileUrl, &QyxWorkBook::onPaintFileReply, false, m_paintFileRequests.back().get());
}

void QyxWorkBook::onPaintFileReply(bool ok, QJsonObject reply, void *context)
{
    // The client dies with the book, so a reply that arrives finds the book and its request.
    auto *request = static_cast<PaintFileRequest *>(context);
    QyxWorkBook *book = request->book;
    const PaintFileRequest taken = *request;
    auto &requests = book->m_paintFileRequests;
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [request](const std::unique_ptr<PaintFileRequest> &r) { return r.get() == request; }),
                   requests.end());
    if (taken.walk != book->m_historyWalk)
        return;
    TeaPaintHelper *helper = TeaPaintHelper::of(book->m_work);
    if (!helper)
        return;
    if (ok)
        helper->paintFileDownloadSuccess(reply.value(QLatin1String("local")).toString(), taken.data, taken.index);
    else
        helper->paintFileDownloadFailed();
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
    noteAnimationMode();
}

void QyxWorkBook::noteAnimationMode() const
{
    // Publishing asks it whether to make a video of the frames or a picture.
    if (!appWorkspace() || appWorkspace()->currentBook() == this)
        appSetting()->menu.animationMode = isAnimationMode();
}
