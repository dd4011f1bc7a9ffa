#include "app/QyxWorkArea.h"

#include "app/QyxSaveQuestion.h"
#include "app/QyxStartPage.h"
#include "app/QyxTab.h"
#include "app/QyxTabBar.h"
#include "app/QyxWorkBook.h"
#include "app/WorkAreaWorkspace.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/storage/EngineDraft.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "services/Toast.h"
#include "team/TeamDialog.h"
#include "team/TeaPaintHelper.h"
#include "widgets/FramelessWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/StandardDialogs.h"
#include "widgets/Tools.h"
#include "widgets/WaitingDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

namespace {

const char DamagedDraftText[] = "草稿已损坏，打开草稿失败！";
const char ExportingText[] = "正在导出...";
const QStringList ExportFormats{"png", "jpg", "psd", "gif", "mp4"};

/// The form in which two paths of one file compare equal, whatever their letter case.
QString comparablePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toLower();
}

bool isPicture(const QString &path)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toUtf8();
    return suffix != "qyx" && QImageReader::supportedImageFormats().contains(suffix);
}

/// The folder of the work's document; empty for a work without one, whose dialogs start where the user last was.
QString documentFolderOf(const EngineWork *work)
{
    return work && !work->isUntitled() ? QFileInfo(work->filePath()).absolutePath() : QString();
}

/// The pictures that can be placed: PNG, JPEG, BMP, and WebP where this Qt reads it.
QString importFilter()
{
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList patterns;
    for (const char *suffix : {"png", "jpg", "jpeg", "bmp", "webp"}) {
        if (readable.contains(suffix))
            patterns << QString("*.") + suffix;
    }
    return QString("图片 (%1)").arg(patterns.join(' '));
}

} // namespace

QyxWorkArea::QyxWorkArea(QWidget *parent)
    : QStackedWidget(parent)
    , m_tabBar(new QyxTabBar(this))
    , m_startPage(new QyxStartPage(this))
{
    // Until a window places it, the strip is no page of the stack but a hidden child.
    m_tabBar->hide();
    setObjectName("workArea");
    addWidget(m_startPage);
    connect(m_tabBar, &QyxTabBar::tabClicked, this, &QyxWorkArea::onTabClicked);
    connect(m_tabBar, &QyxTabBar::closeRequested, this, &QyxWorkArea::onTabClose);
    setting::Team &team = appSetting()->team;
    connect(&team, &setting::Team::enterTeamMode, this, &QyxWorkArea::onEnterTeamMode);
    connect(&team, &setting::Team::prepareExitRoom, this, &QyxWorkArea::onPrepareExitRoom);
}

void QyxWorkArea::addWorkBook(QyxWorkBook *book, bool isNew)
{
    addWidget(book);
    QPointer<QyxTab> tab = m_tabBar->addTab(book);
    connect(book, &QObject::destroyed, m_tabBar, [tab] { delete tab; });
    connect(book, &QyxWorkBook::infoChanged, this, [this, book](int zoom, int rotation) {
        if (book == currentWorkBook())
            emit currentWorkInfoChanged(zoom, rotation);
    });
    connect(book, &QyxWorkBook::prepareToDraw, this, &QyxWorkArea::prepareToDraw);
    showBook(book, isNew);
}

QyxTab *QyxWorkArea::currentTab() const
{
    const QyxWorkBook *book = currentWorkBook();
    return book ? m_tabBar->tabOf(book) : nullptr;
}

QyxWorkBook *QyxWorkArea::currentWorkBook() const
{
    return qobject_cast<QyxWorkBook *>(currentWidget());
}

EngineWork *QyxWorkArea::currentWork() const
{
    const QyxWorkBook *book = currentWorkBook();
    return book ? book->work() : nullptr;
}

QyxWorkBook *QyxWorkArea::teamWorkBook() const
{
    QyxWorkBook *book = openBook();
    return book && book->isTeamMode() ? book : nullptr;
}

bool QyxWorkArea::isCurrentUntitled() const
{
    const EngineWork *work = currentWork();
    return work && work->isUntitled();
}

QyxWorkBook *QyxWorkArea::openBook() const
{
    for (int i = 0; i < count(); ++i) {
        if (auto *book = qobject_cast<QyxWorkBook *>(widget(i)))
            return book;
    }
    return nullptr;
}

void QyxWorkArea::setPathAsker(PathAsker asker)
{
    m_pathAsker = std::move(asker);
}

void QyxWorkArea::showBook(QyxWorkBook *book, bool isNew)
{
    if (book)
        setCurrentWidget(book);
    else
        setCurrentWidget(m_startPage);
    m_tabBar->setCurrent(book);
    appSetting()->menu.animationMode = book && book->isAnimationMode();
    // A work that was just made or opened starts with the pen; any other takes up the current tool.
    appTools()->onCurrentWorkChanged(isNew);
    emit currentWorkChanged(isNew);
    if (book)
        emit currentWorkInfoChanged(book->zoom(), book->rotation());
}

void QyxWorkArea::onTabClicked(QyxWorkBook *book)
{
    if (book != currentWorkBook() || (!book && currentWidget() != m_startPage))
        showBook(book, false);
}

void QyxWorkArea::onTabClose(QyxWorkBook *book)
{
    if (!book)
        return;
    if (book != currentWorkBook())
        showBook(book, false);
    closeCurrent();
}

void QyxWorkArea::newWork(const QString &name, int width, int height, int ppi)
{
    if (!closeCurrent())
        return;
    EngineWork *work = appEngineRuntime()->createWork(name, width, height, ppi);
    if (!work)
        return;

    setting::Menu &menu = appSetting()->menu;
    menu.lastBuildCanvasWidth = width;
    menu.lastBuildCanvasHeight = height;
    menu.lastBuildPpi = ppi;
    addWorkBook(new QyxWorkBook(work, name));
    addRecent(work->draft()->name(), true);
}

void QyxWorkArea::open()
{
    // The dialog starts beside the work that is being closed for it.
    const QyxWorkBook *book = openBook();
    const QString folder = documentFolderOf(book ? book->work() : nullptr);
    if (!closeCurrent())
        return;
    openFile(askPath(PathQuestion::Open, folder));
}

bool QyxWorkArea::closeCurrent()
{
    // The one open work goes, also while the start page is in front of it.
    QyxWorkBook *book = openBook();
    if (!book)
        return true;
    EngineWork *work = book->work();
    if (work->isModified()) {
        QyxSaveQuestion question(book->title(), window());
        switch (question.exec()) {
        case QyxSaveQuestion::Save:
            if (!saveBook(book, QString()))
                return false;
            break;
        case QyxSaveQuestion::Discard:
            break;
        default:
            return false;
        }
    }

    // An untitled work takes its draft along, so its entry would lead nowhere.
    const QString goneDraft = work->isUntitled() && work->draft() ? work->draft()->name() : QString();
    work->close();
    if (!goneDraft.isEmpty()) {
        removeRecent(goneDraft);
        appSetting()->menu.markChanged();
        emit appSetting()->menu.refreshRecentOpens();
    }
    emit prepareCloseWork(book);
    removeWidget(book);
    delete book;
    showBook(nullptr, false);
    return true;
}

bool QyxWorkArea::saveCurrent()
{
    QyxWorkBook *book = currentWorkBook();
    if (!book)
        return false;
    if (!book->isTeamMode())
        return saveBook(book, QString());
    const QString path = askPath(PathQuestion::SavePrivate, suggestedPath(book, "qyx"));
    if (path.isEmpty())
        return false;

    // The room's work stays the room's: the user gets a new work of their own, and the room's draft is left alone.
    const QString document = QFileInfo(CoreFunctionWidget::documentPathFor(path)).absoluteFilePath();
    bool saved = false;
    runWaiting("正在保存...", [&] { saved = book->work()->saveAsNewDraft(document, QFileInfo(document).completeBaseName()); });
    if (saved)
        addRecent(document, false);
    return saved;
}

bool QyxWorkArea::saveCurrentAs()
{
    QyxWorkBook *book = currentWorkBook();
    if (!book)
        return false;
    const QString path = askPath(PathQuestion::SaveAs, suggestedPath(book, "qyx"));
    return !path.isEmpty() && saveBook(book, path);
}

bool QyxWorkArea::saveCurrentAs(const QString &path)
{
    QyxWorkBook *book = currentWorkBook();
    return book && !path.isEmpty() && saveBook(book, path);
}

bool QyxWorkArea::saveBook(QyxWorkBook *book, QString path)
{
    EngineWork *work = book->work();
    if (path.isEmpty())
        path = work->isUntitled() ? askPath(PathQuestion::Save, suggestedPath(book, "qyx")) : work->filePath();
    if (path.isEmpty())
        return false;

    bool saved = false;
    runWaiting("正在保存...", [&] { saved = work->saveToFile(path); });
    // On failure the canvas has told the user what went wrong; the work stays as it was.
    if (!saved)
        return false;
    if (work->draft())
        removeRecent(work->draft()->name());
    addRecent(CoreFunctionWidget::documentPathFor(QFileInfo(path).absoluteFilePath()), false);
    if (QyxTab *tab = m_tabBar->tabOf(book))
        tab->refresh();
    return true;
}

void QyxWorkArea::import()
{
    const QPointer<EngineWork> work = currentWork();
    // A transform or a painted selection under way is given up only when the user says so.
    if (!work || !work->confirmLeaveOperation())
        return;
    const QString path = askPath(PathQuestion::Import, documentFolderOf(work));
    // The work may have gone while the question was open.
    if (path.isEmpty() || !work || currentWork() != work)
        return;
    if (!work->importImageFile(path))
        showError("图片加载失败");
}

void QyxWorkArea::exportAs(const QString &format)
{
    QyxWorkBook *book = currentWorkBook();
    if (!book)
        return;
    if (!ExportFormats.contains(format)) {
        showToast("暂不支持导出该格式", window());
        return;
    }
    // A program without the media library has no video export to offer.
    if (format == "mp4" && !EngineWork::canExportVideo())
        return;
    const QString path = askPath(PathQuestion::Export, suggestedPath(book, format));
    if (!path.isEmpty())
        exportAs(format, path);
}

bool QyxWorkArea::exportAs(const QString &format, const QString &path)
{
    EngineWork *work = currentWork();
    if (!work)
        return false;
    if (format == "gif" || format == "mp4")
        return exportAnimation(work, format, path);
    bool exported = false;
    runWaiting(ExportingText, [&] { exported = work->saveImage(format, path); });
    if (!exported)
        showError("导出图片失败！");
    return exported;
}

void QyxWorkArea::openDraft(EngineDraft *draft)
{
    if (!draft) {
        showError(DamagedDraftText);
        return;
    }
    if (QyxWorkBook *book = openBook(); book && book->work()->draft() == draft) {
        showBook(book, false);
        return;
    }
    if (!closeCurrent())
        return;

    EngineWork *work = nullptr;
    QString error;
    runWaiting("正在恢复草稿...", [&] { work = appEngineRuntime()->openDraftWork(draft, &error); });
    if (!work) {
        showError(error.isEmpty() ? QString(DamagedDraftText) : error);
        return;
    }
    addWorkBook(new QyxWorkBook(work, draft->title()));
    if (work->isUntitled())
        addRecent(draft->name(), true);
    else
        addRecent(work->filePath(), false);
}

void QyxWorkArea::openFile(const QString &path)
{
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().compare("bru", Qt::CaseInsensitive) == 0) {
        emit appSetting()->runTime.openBruFile(path);
        return;
    }
    const QString wanted = comparablePath(path);
    if (QyxWorkBook *book = openBook(); book && !book->work()->isUntitled()) {
        if (comparablePath(book->work()->filePath()) == wanted
            || comparablePath(CoreFunctionWidget::documentPathFor(book->work()->filePath())) == wanted) {
            showBook(book, false);
            return;
        }
    }
    // A picture becomes a work only once the canvas can place it; until then it would open blank.
    if (isPicture(path)) {
        showToast("暂不支持打开图片", window());
        return;
    }
    if (!closeCurrent())
        return;

    EngineWork *work = nullptr;
    QString error;
    runWaiting("正在打开...", [&] { work = appEngineRuntime()->openWorkFile(path, &error, false); });
    if (!work) {
        showError(error.isEmpty() ? QString("打开文件失败！") : error);
        return;
    }
    QString title = work->draft() ? work->draft()->title() : QString();
    if (title.isEmpty())
        title = QFileInfo(path).completeBaseName();
    addWorkBook(new QyxWorkBook(work, title));
    if (!work->isUntitled())
        addRecent(work->filePath(), false);
}

void QyxWorkArea::undo()
{
    if (EngineWork *work = currentWork())
        work->undo();
}

void QyxWorkArea::redo()
{
    if (EngineWork *work = currentWork())
        work->redo();
}

void QyxWorkArea::onEnterTeamMode()
{
    setting::Team &team = appSetting()->team;
    // Team mode is on already: a user who keeps the work he has leaves the room he was let into.
    if (!closeCurrent()) {
        emit team.prepareExitRoom(false);
        return;
    }
    showWaitingText("进入房间中...");
    QyxWorkBook *book = QyxWorkBook::enterTeamWork(team.roomId);
    if (!book) {
        hideWaitingText();
        QyxMessageBox("进入房间失败！", "茶绘").exec();
        emit team.prepareExitRoom(true);
        return;
    }
    // The room's painting is in once its history is.
    connect(book->work(), &EngineWork::teamLoadOver, this, &QyxWorkArea::hideWaitingText);
    addWorkBook(book);
}

void QyxWorkArea::onPrepareExitRoom(bool masterClose)
{
    const setting::Team &team = appSetting()->team;
    if (team.roomId <= 0)
        return;
    // The answer is not waited for when the network fails: a user who cannot reach the server must still get out.
    QyxApi *api = apiFor(this);
    if (team.isMaster() && masterClose)
        api->destroyRoom(team.roomId, &QyxWorkArea::onExitRoomReply, true, this);
    else
        api->quitRoom(team.roomId, &QyxWorkArea::onExitRoomReply, true, this);
}

void QyxWorkArea::onExitRoomReply(bool, QJsonObject, void *context)
{
    static_cast<QyxWorkArea *>(context)->completeRoomExit();
}

void QyxWorkArea::completeRoomExit()
{
    setting::Team &team = appSetting()->team;
    // Closing the socket is no loss of the connection to offer a reconnect for.
    team.leaving = true;
    hideWaitingText();
    if (QyxWorkBook *book = teamWorkBook()) {
        // The room's draft stays as the auto-save left it, so the next visit takes up the history from there.
        emit prepareCloseWork(book);
        removeWidget(book);
        delete book;
        showBook(nullptr, false);
    }
    team.roomId = 0;
    team.leave();
}

void QyxWorkArea::showWaitingText(const QString &text)
{
    if (auto *frame = qobject_cast<FramelessWidget *>(window()))
        frame->showWaiting(text);
}

void QyxWorkArea::hideWaitingText()
{
    if (auto *frame = qobject_cast<FramelessWidget *>(window()))
        frame->hideWaiting();
}

void QyxWorkArea::addRecent(const QString &path, bool isDraft)
{
    setting::Menu &menu = appSetting()->menu;
    menu.addRecentOpen(path, isDraft);
    menu.markChanged();
    emit menu.refreshRecentOpens();
}

void QyxWorkArea::removeRecent(const QString &path)
{
    setting::Menu &menu = appSetting()->menu;
    for (int i = menu.recentOpens.size() - 1; i >= 0; --i) {
        if (menu.recentOpens[i].path == path)
            menu.recentOpens.removeAt(i);
    }
}

void QyxWorkArea::runWaiting(const QString &text, const std::function<void()> &operation)
{
    WaitingDialog box(text, window());
    connect(&box, &WaitingDialog::go, this, [&operation] { operation(); });
    box.exec();
}

bool QyxWorkArea::exportAnimation(EngineWork *work, const QString &format, const QString &path)
{
    // The frames are rendered while the box runs its event loop; it stays up until the export has ended.
    WaitingDialog box(ExportingText, window(), false, false);
    bool started = false;
    bool ok = false;
    connect(work, &EngineWork::exportProgress, &box,
            [&box](int done, int total) { box.setText(QString("%1 %2/%3").arg(ExportingText).arg(done).arg(total)); });
    connect(work, &EngineWork::exportFinished, &box, [&](bool result) {
        ok = result;
        box.close();
    });
    connect(work, &QObject::destroyed, &box, &QWidget::close);
    connect(&box, &WaitingDialog::go, this, [&] {
        started = format == "gif" ? work->exportGif(path) : work->exportVideo(path);
        if (!started)
            box.close();
    });
    box.exec();
    return started && ok;
}

QString QyxWorkArea::askPath(PathQuestion question, const QString &suggestion)
{
    if (m_pathAsker)
        return m_pathAsker(question, suggestion);
    switch (question) {
    case PathQuestion::Open:
        return standardDialogs::openFileName(window(), "打开", "作品 (*.qyx)", suggestion);
    case PathQuestion::Save:
        return standardDialogs::saveFileName(window(), "保存草稿", suggestion, "*.qyx");
    case PathQuestion::SaveAs:
        return standardDialogs::saveFileName(window(), "另存为", suggestion, "*.qyx");
    case PathQuestion::Export:
        return standardDialogs::saveFileName(window(), "导出", suggestion, "*." + QFileInfo(suggestion).suffix());
    case PathQuestion::SavePrivate:
        return standardDialogs::saveFileName(window(), "保存为私人草稿", suggestion, "*.qyx");
    case PathQuestion::Import:
        return standardDialogs::openFileName(window(), "导入", importFilter(), suggestion);
    }
    return QString();
}

QString QyxWorkArea::suggestedPath(const QyxWorkBook *book, const QString &suffix) const
{
    const QString folder = standardDialogs::startFolder(documentFolderOf(book->work()));
    const QString name = book->title().isEmpty() ? QString("未命名") : book->title();
    return QDir(folder).filePath(name + "." + suffix);
}

void QyxWorkArea::showError(const QString &text)
{
    QyxMessageBox(text, "提示").exec();
}

QyxWorkArea *appWorkArea()
{
    static QPointer<QyxWorkArea> instance;
    if (!instance) {
        instance = new QyxWorkArea;
        // The engine and the tools reach the work in front, which only the work area knows.
        const auto source = [] { return instance ? instance->currentWork() : nullptr; };
        appEngineRuntime()->setCurrentWorkSource(source);
        appTools()->setCurrentWorkSource(source);
        setAppWorkspace(new WorkAreaWorkspace(instance));
    }
    return instance;
}

void installRoomLink()
{
    TeaPaintHelper::install([](const QByteArray &frame) {
        QyxWorkBook *book = appWorkArea()->teamWorkBook();
        return book && book->sendFrame(frame);
    });
    QyxWorkBook::setDisconnectedPage([] {
        TeamDialog page;
        return page.execDisconnected();
    });
}
