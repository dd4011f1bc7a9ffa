#pragma once

#include "widgets/Workspace.h"

#include <QPointer>

class QyxWorkArea;

/// The workspace that the menus and panels see, over the application's work area: commands go to the area, and its
/// signals are passed on with each page as a plain object.
class WorkAreaWorkspace : public Workspace
{
    Q_OBJECT

public:
    explicit WorkAreaWorkspace(QyxWorkArea *area);

    bool hasCurrentTab() const override;
    QObject *currentBook() const override;
    EngineWork *currentWork() const override;
    bool isTeamBook(QObject *book) const override;
    bool isAnimationBook(QObject *book) const override;
    bool isCurrentUntitled() const override;

    void newWork(const QString &name, int width, int height, int ppi) override;
    void open() override;
    bool closeCurrent() override;
    bool saveCurrent() override;
    bool saveCurrentAs() override;
    void importPicture() override;
    void exportAs(const QString &format) override;
    void openDraft(EngineDraft *draft) override;
    void openFile(const QString &path) override;
    /// The replay belongs to the main window that shows the work area.
    void playBack() override;

private:
    QPointer<QyxWorkArea> m_area;
};
