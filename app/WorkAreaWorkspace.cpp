#include "app/WorkAreaWorkspace.h"

#include "app/QyxMainWin.h"
#include "app/QyxWorkArea.h"
#include "app/QyxWorkBook.h"

WorkAreaWorkspace::WorkAreaWorkspace(QyxWorkArea *area)
    : Workspace(area)
    , m_area(area)
{
    connect(area, &QyxWorkArea::currentWorkChanged, this, &Workspace::currentWorkChanged);
    connect(area, &QyxWorkArea::currentWorkInfoChanged, this, &Workspace::currentWorkInfoChanged);
    connect(area, &QyxWorkArea::prepareCloseWork, this, [this](QyxWorkBook *book) { emit prepareCloseWork(book); });
    connect(area, &QyxWorkArea::prepareToDraw, this, &Workspace::prepareToDraw);
}

bool WorkAreaWorkspace::hasCurrentTab() const
{
    return m_area && m_area->currentTab();
}

QObject *WorkAreaWorkspace::currentBook() const
{
    return m_area ? m_area->currentWorkBook() : nullptr;
}

EngineWork *WorkAreaWorkspace::currentWork() const
{
    return m_area ? m_area->currentWork() : nullptr;
}

bool WorkAreaWorkspace::isTeamBook(QObject *book) const
{
    const auto *workBook = qobject_cast<QyxWorkBook *>(book);
    return workBook && workBook->isTeamMode();
}

bool WorkAreaWorkspace::isAnimationBook(QObject *book) const
{
    const auto *workBook = qobject_cast<QyxWorkBook *>(book);
    return workBook && workBook->isAnimationMode();
}

bool WorkAreaWorkspace::isCurrentUntitled() const
{
    return m_area && m_area->isCurrentUntitled();
}

void WorkAreaWorkspace::newWork(const QString &name, int width, int height, int ppi)
{
    if (m_area)
        m_area->newWork(name, width, height, ppi);
}

void WorkAreaWorkspace::open()
{
    if (m_area)
        m_area->open();
}

bool WorkAreaWorkspace::closeCurrent()
{
    return m_area && m_area->closeCurrent();
}

bool WorkAreaWorkspace::saveCurrent()
{
    return m_area && m_area->saveCurrent();
}

bool WorkAreaWorkspace::saveCurrentAs()
{
    return m_area && m_area->saveCurrentAs();
}

void WorkAreaWorkspace::importPicture()
{
    if (m_area)
        m_area->import();
}

void WorkAreaWorkspace::exportAs(const QString &format)
{
    if (m_area)
        m_area->exportAs(format);
}

void WorkAreaWorkspace::openDraft(EngineDraft *draft)
{
    if (m_area)
        m_area->openDraft(draft);
}

void WorkAreaWorkspace::openFile(const QString &path)
{
    if (m_area)
        m_area->openFile(path);
}

void WorkAreaWorkspace::playBack()
{
    if (auto *window = m_area ? qobject_cast<QyxMainWin *>(m_area->window()) : nullptr)
        window->onPlayback();
}
