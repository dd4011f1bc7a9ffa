#pragma once

#include "setup/InstanceMarker.h"
#include "setup/SetupFrame.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class PayloadExtraction;

namespace installer {

/// The installer's window: a start page with the quick install, a page of custom options, the progress of the
/// unpacking and the last page that starts the program. After unpacking, the program is started once with "setup"
/// (or "setup", "2" without the desktop launcher) to register itself.
class QyxSetupWnd : public SetupFrame
{
    Q_OBJECT

public:
    /// `installer` is the file that carries the payload (by default this program itself).
    explicit QyxSetupWnd(const QString &installer = QString(), QWidget *parent = nullptr);
    ~QyxSetupWnd() override;

    static QString defaultFolder();

    void showSetupPage(int page);
    /// The checks before installing; true when the installation may start (the instance marker is then held).
    bool checkBeforeInstall();
    void startInstall();
    void browseInstallFolder();

    bool markerHeld() const { return m_marker.held(); }

    /// The install folder for a folder picked in the browser: a "Morvatelle" folder inside it, ending in "/".
    static QString folderFromChoice(const QString &picked);

    /// Creates every folder named before a "/" of the path; the last part only when the path ends in "/".
    static void makeFolderChain(const QString &path);

signals:
    /// The unpacking ended, well or not.
    void installEnded(bool ok);

private:
    QWidget *makePage0();
    QWidget *makePage1();
    QWidget *makePage2();
    QWidget *makePage3();
    QWidget *makeAgreementRow(QCheckBox *box);
    void onExtracted();
    void onFailed(int code);
    QString programPath() const;

    const QString m_installer;
    QPushButton *m_closeBtn = nullptr;
    QStackedWidget *m_pages = nullptr;
    QCheckBox *m_acceptCbx = nullptr;
    QCheckBox *m_acceptCbx2 = nullptr;
    QCheckBox *m_createLnkCbx = nullptr;
    QLineEdit *m_pathEdit = nullptr;
    QProgressBar *m_progress = nullptr;
    InstanceMarker m_marker;
    std::unique_ptr<PayloadExtraction> m_extraction;
};

/// The address of the service agreement ("service") or the privacy policy ("privacy").
QString agreementPage(const QString &which);

/// The style of both programs' windows.
QString setupStyleSheet();

} // namespace installer
