#pragma once

#include "setup/InstanceMarker.h"
#include "setup/SetupFrame.h"

#include <QWidget>

class QCheckBox;

namespace uninstaller {

/// The uninstaller's window: one row with the choice to remove the user's data too, "取消" and "卸载".
class QyxSetupWnd : public SetupFrame
{
    Q_OBJECT

public:
    /// `ownFolder` is the program folder the uninstaller sits in (by default its own).
    explicit QyxSetupWnd(const QString &ownFolder = QString(), QWidget *parent = nullptr);
    ~QyxSetupWnd() override;

    /// Removes what the installer laid down in the program folder and the program's crash dumps (the folder itself
    /// when nothing else is left in it), the launchers, the file types, the uninstall entry and the registered path,
    /// and the user's data when asked; refuses while the program runs, when the registered folder is not this one or
    /// when the folder's list of installed files is missing or damaged.
    void runUninstall();

signals:
    /// Everything was removed; the window closes.
    void uninstalled();

private:
    const QString m_ownFolder;
    QCheckBox *m_deleteData = nullptr;
    InstanceMarker m_marker;
};

} // namespace uninstaller
