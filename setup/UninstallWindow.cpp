#include "setup/UninstallWindow.h"

#include "app/Installation.h"
#include "setup/InstallList.h"
#include "setup/SetupWindow.h"
#include "setup/Uninstall.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace uninstaller {

QyxSetupWnd::QyxSetupWnd(const QString &ownFolder, QWidget *parent)
    : SetupFrame(parent)
    , m_ownFolder(ownFolder.isEmpty() ? QCoreApplication::applicationDirPath() : ownFolder)
{
    setObjectName("Morvatellevastrel");
    setWindowTitle("Morvatelle卸载程序");
    setFixedSize(600, 400);
    setStyleSheet(installer::setupStyleSheet());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 124, 20, 20);
    layout->addWidget(makeLogo(), 0, Qt::AlignHCenter);
    layout->addStretch();

    auto *row = new QHBoxLayout;
    m_deleteData = new QCheckBox;
    m_deleteData->setObjectName("deleteData");
    row->addWidget(m_deleteData);
    auto *label = new QLabel("删除用户配置文件（自定义画笔等）");
    label->setObjectName("deleteDataLabel");
    label->setFixedWidth(300);
    row->addWidget(label);
    row->addStretch();
    auto *keep = new QPushButton("取消");
    keep->setObjectName("keepBtn");
    keep->setFixedSize(80, 32);
    auto *remove = new QPushButton("卸载");
    remove->setObjectName("deleteBtn");
    remove->setFixedSize(80, 32);
    row->addWidget(keep);
    row->addSpacing(12);
    row->addWidget(remove);
    layout->addLayout(row);

    connect(keep, &QPushButton::clicked, this, &QWidget::close);
    connect(remove, &QPushButton::clicked, this, &QyxSetupWnd::runUninstall);
}

QyxSetupWnd::~QyxSetupWnd()
{
    m_marker.release();
}

void QyxSetupWnd::runUninstall()
{
    if (InstanceMarker::othersRunning() || !m_marker.hold()) {
        notice("请关闭当前Morvatelle程序再卸载！");
        return;
    }
    // Only the folder that the install record names, and that this uninstaller sits in, is touched, and of it only
    // what the installer listed: the folder may hold the user's own files. Without a sound list (an installation
    // made before there was one, or a damaged one) nothing at all is removed; installing again over it writes one.
    const QString folder = uninstall::checkedProgramFolder(m_ownFolder, registeredInstallPath());
    QStringList installed;
    if (folder.isEmpty() || !installlist::read(folder, &installed)) {
        m_marker.release();
        notice("检测到当前Morvatelle目录损坏，无法正常卸载！您可以尝试直接删除Morvatelle安装目录！");
        return;
    }
    // The program's own crash dumps go too; they are not the user's, though the program, not the installer, made them.
    uninstall::removeCrashDumps(folder);
    uninstall::removeInstalledFiles(folder, installed);
    unregisterInstallation();
    if (m_deleteData->isChecked())
        uninstall::removeFolderTree(uninstall::userDataFolder());
    m_marker.release();
    emit uninstalled();
    close();
}

} // namespace uninstaller
