/*
 * Holds the program-wide workspace and layer panel pointers and the default answers of Workspace.
 */
#include "widgets/Workspace.h"

#include "engine/EngineWork.h"
#include "services/Setting.h"

#include <QPointer>

namespace {
QPointer<Workspace> &installedWorkspace()
{
    // Becomes null by itself when the workspace is deleted.
    static QPointer<Workspace> instance;
    return instance;
}

LayerCommands *&installedLayerPanel()
{
    // LayerCommands is no QObject, so this pointer is not cleared on deletion; install null before
    // the panel goes.
    static LayerCommands *instance = nullptr;
    return instance;
}
} // namespace

Workspace *appWorkspace()
{
    return installedWorkspace();
}

void setAppWorkspace(Workspace *workspace)
{
    installedWorkspace() = workspace;
}

LayerCommands *appLayerPanel()
{
    return installedLayerPanel();
}

void setAppLayerPanel(LayerCommands *panel)
{
    installedLayerPanel() = panel;
}

bool Workspace::isAnimationBook(QObject *book) const
{
    // A null page or one not in front gives false, whatever the setting.
    return book && book == currentBook() && appSetting()->menu.showAnimation;
}

bool Workspace::isCurrentUntitled() const
{
    const EngineWork *work = currentWork();
    return work && work->isUntitled();
}

void Workspace::playBack()
{
}

bool Workspace::isCurrentModified() const
{
    const EngineWork *work = currentWork();
    return work && work->isModified();
}
