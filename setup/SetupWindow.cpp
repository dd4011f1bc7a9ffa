/*
 * Builds the four pages of the installer and runs one installation through them. The quick and the
 * custom button both end in startInstall, which checks consent, marker and folder, shows the
 * progress page and starts the extraction thread. Its signals come back to the window: they move
 * the bar, lead to the success page or the error notice, and free the marker when the thread
 * finishes. The path field and the check boxes are the only store of the user's choices, and are
 * read when needed.
 */
#include "setup/SetupWindow.h"

#include "setup/Extraction.h"
#include "widgets/StandardDialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace installer {

namespace {

const QString AgreementSite = "https://www.talvenrok.com/pagesart/agreement/";

// The object name is what setupStyleSheet selects by. The button has no parent yet; the layout
// that takes it in gives it one.
QPushButton *makeButton(const QString &name, const QString &text, int width, int height)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setFixedSize(width, height);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The argument is also the href of the links in makeAgreementRow, so "service" ends the address in
// "#/service".
QString agreementPage(const QString &which)
{
    return AgreementSite + "#/" + which;
}

// The selectors match object names, so a name and its rule must change together; otherwise the
// widget falls back to the general look.
QString setupStyleSheet()
{
    return "QWidget { font-family: 'Microsoft YaHei', 'Noto Sans CJK SC', sans-serif; font-size: 14px; color: #333333; "
           "}"
           "QLabel#setupLogo { font-size: 30px; font-weight: bold; color: #297BFF; }"
           "QLabel#sucLabel { font-size: 22px; font-weight: bold; color: #2BAF5B; }"
           "QPushButton#fastSetupBtn, QPushButton#openmorva, QPushButton#setupBtn { color: white; font-size: 16px;"
           " font-weight: bold; background: #297BFF; border: none; border-radius: 4px; }"
           "QPushButton#fastSetupBtn:hover, QPushButton#openmorva:hover, QPushButton#setupBtn:hover"
           " { background: #4A90FF; }"
           "QPushButton#goPage1Btn { border: none; background: transparent; color: #666666; }"
           "QPushButton#goPage0Btn, QPushButton#selectPathBtn, QPushButton#keepBtn, QPushButton#deleteBtn"
           " { font-weight: bold; background: #E6E6E6; border: none; border-radius: 4px; }"
           "QPushButton#goPage0Btn:hover, QPushButton#selectPathBtn:hover, QPushButton#keepBtn:hover,"
           " QPushButton#deleteBtn:hover { background: #D6D6D6; }"
           "QPushButton#closebtn { border: none; background: transparent; font-size: 18px; color: #888888; }"
           "QPushButton#closebtn:hover { color: #333333; }"
           "QLineEdit#pathEdit { border: 1px solid #CCCCCC; border-radius: 3px; padding: 0 6px; min-height: 28px; }"
           "QProgressBar#setupprogress { border: none; background: #E6E6E6; border-radius: 2px; }"
           "QProgressBar#setupprogress::chunk { background: #297BFF; border-radius: 2px; }"
           "QLabel#deleteDataLabel { color: #888888; }";
}

QyxSetupWnd::QyxSetupWnd(const QString &installer, QWidget *parent)
    : SetupFrame(parent)
    , m_installer(installer.isEmpty() ? QCoreApplication::applicationFilePath() : installer)
{
    setObjectName("Morvatellesetup");
    setWindowTitle("Morvatelle安装程序");
    setFixedSize(600, 400);
    setStyleSheet(setupStyleSheet());

    auto *outer = new QVBoxLayout(this);
    // One pixel stays free on each side, so that the pages do not cover the border that SetupFrame
    // paints.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->addStretch();
    m_closeBtn = makeButton("closebtn", "✕", 24, 24);
    top->addWidget(m_closeBtn);
    top->setContentsMargins(0, 6, 6, 0);
    outer->addLayout(top);

    m_pages = new QStackedWidget;
    // The order of adding is the page number used by showSetupPage. The pages also create the two
    // agreement boxes, which must exist before they are connected below.
    m_pages->addWidget(makePage0());
    m_pages->addWidget(makePage1());
    m_pages->addWidget(makePage2());
    m_pages->addWidget(makePage3());
    outer->addWidget(m_pages, 1);

    connect(m_closeBtn, &QPushButton::clicked, this, &QWidget::close);
    // The two agreement boxes are one choice shown on two pages.
    connect(m_acceptCbx, &QCheckBox::toggled, this, [this](bool on) {
        // The blocker keeps the change from coming back through the other box's handler. Since
        // both boxes agree at all times, checkBeforeInstall needs to ask only one.
        const QSignalBlocker blocker(m_acceptCbx2);
        m_acceptCbx2->setChecked(on);
    });
    connect(m_acceptCbx2, &QCheckBox::toggled, this, [this](bool on) {
        const QSignalBlocker blocker(m_acceptCbx);
        m_acceptCbx->setChecked(on);
    });
    showSetupPage(0);
}

QyxSetupWnd::~QyxSetupWnd()
{
    // The unpacking stops between two entries; the window waits for it, so it never reports to a window that is gone.
    m_extraction.reset();
    // Comes after the thread is gone, so the marker covers its last write. The finished handler
    // cannot be relied on here, as its queued call is dropped with the window.
    m_marker.release();
}

QString QyxSetupWnd::defaultFolder()
{
    // The closing slash matters: it makes makeFolderChain create the last folder too.
    return QDir::homePath() + "/.local/opt/Morvatelle/";
}

QWidget *QyxSetupWnd::makeAgreementRow(QCheckBox *box)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(box);
    // The links sit in a label because a check box shows plain text only; its own text stays
    // empty. The label does not open links by itself, so linkActivated hands over the href.
    auto *text =
        new QLabel(QString("同意Morvatelle的<a style=\"color:#297BFF;text-decoration:none\" href=\"service\">服务协议</a>"
                           "和<a style=\"color:#297BFF;text-decoration:none\" href=\"privacy\">隐私政策</a>"));
    text->setObjectName("agreementText");
    text->setTextFormat(Qt::RichText);
    connect(text, &QLabel::linkActivated, this,
            [](const QString &which) { QDesktopServices::openUrl(QUrl(agreementPage(which))); });
    layout->addWidget(text);
    return row;
}

QWidget *QyxSetupWnd::makePage0()
{
    auto *page = new QWidget;
    page->setObjectName("page0");
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 40, 20, 20);
    layout->addWidget(makeLogo(), 0, Qt::AlignHCenter);
    layout->addStretch();
    QPushButton *fast = makeButton("fastSetupBtn", "快速安装", 189, 40);
    layout->addWidget(fast, 0, Qt::AlignHCenter);
    layout->addStretch();
    auto *row = new QHBoxLayout;
    m_acceptCbx = new QCheckBox;
    m_acceptCbx->setObjectName("acceptCbx");
    row->addWidget(makeAgreementRow(m_acceptCbx));
    row->addStretch();
    QPushButton *custom = makeButton("goPage1Btn", "自定义安装 >", 110, 30);
    row->addWidget(custom);
    layout->addLayout(row);
    // The quick install reads the same path field and launcher box as the custom one, so edits
    // made on page 1 still count after going back.
    connect(fast, &QPushButton::clicked, this, &QyxSetupWnd::startInstall);
    connect(custom, &QPushButton::clicked, this, [this] { showSetupPage(1); });
    return page;
}

QWidget *QyxSetupWnd::makePage1()
{
    auto *page = new QWidget;
    page->setObjectName("page1");
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 20, 40, 20);
    layout->setSpacing(12);
    layout->addWidget(makeLogo(), 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addWidget(new QLabel("安装位置"));
    auto *pathRow = new QHBoxLayout;
    m_pathEdit = new QLineEdit(defaultFolder());
    m_pathEdit->setObjectName("pathEdit");
    pathRow->addWidget(m_pathEdit, 1);
    QPushButton *browse = makeButton("selectPathBtn", "浏览", 80, 30);
    pathRow->addWidget(browse);
    layout->addLayout(pathRow);
    m_createLnkCbx = new QCheckBox("创建桌面快捷方式");
    m_createLnkCbx->setObjectName("createLnkCbx");
    m_createLnkCbx->setChecked(true);
    layout->addWidget(m_createLnkCbx);
    m_acceptCbx2 = new QCheckBox;
    m_acceptCbx2->setObjectName("acceptCbx2");
    layout->addWidget(makeAgreementRow(m_acceptCbx2), 0, Qt::AlignLeft);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *back = makeButton("goPage0Btn", "返回", 80, 32);
    QPushButton *install = makeButton("setupBtn", "立即安装", 120, 32);
    buttons->addWidget(back);
    buttons->addSpacing(12);
    buttons->addWidget(install);
    layout->addLayout(buttons);
    connect(browse, &QPushButton::clicked, this, &QyxSetupWnd::browseInstallFolder);
    connect(back, &QPushButton::clicked, this, [this] { showSetupPage(0); });
    connect(install, &QPushButton::clicked, this, &QyxSetupWnd::startInstall);
    return page;
}

QWidget *QyxSetupWnd::makePage2()
{
    auto *page = new QWidget;
    page->setObjectName("page2");
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(60, 40, 60, 20);
    layout->addWidget(makeLogo(), 0, Qt::AlignHCenter);
    layout->addStretch();
    m_progress = new QProgressBar;
    m_progress->setObjectName("setupprogress");
    m_progress->setOrientation(Qt::Horizontal);
    m_progress->setFixedHeight(5);
    m_progress->setTextVisible(false);
    // This range holds only until rangeKnown brings the real one.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    layout->addStretch();
    return page;
}

QWidget *QyxSetupWnd::makePage3()
{
    auto *page = new QWidget;
    page->setObjectName("page3");
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 60, 20, 60);
    auto *success = new QLabel("✔ 安装成功");
    success->setObjectName("sucLabel");
    success->setFixedSize(216, 48);
    success->setAlignment(Qt::AlignCenter);
    layout->addWidget(success, 0, Qt::AlignHCenter);
    layout->addStretch();
    QPushButton *open = makeButton("openmorva", "立即体验", 189, 40);
    layout->addWidget(open, 0, Qt::AlignHCenter);
    connect(open, &QPushButton::clicked, this, [this] {
        // Started without arguments, unlike the registering start in onExtracted.
        QProcess::startDetached(programPath(), {});
        close();
    });
    return page;
}

void QyxSetupWnd::showSetupPage(int page)
{
    m_pages->setCurrentIndex(page);
}

void QyxSetupWnd::makeFolderChain(const QString &path)
{
    // Searching from 1 skips the root slash. "/opt/x/" gives "/opt", then "/opt/x"; the shorter
    // prefix must come first because mkdir makes one level at a time. Failures are not reported
    // here; checkBeforeInstall notices them by testing the folder.
    for (int slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
        const QString prefix = path.left(slash);
        if (!QFileInfo::exists(prefix))
            QDir().mkdir(prefix);
    }
}

bool QyxSetupWnd::checkBeforeInstall()
{
    if (!m_acceptCbx->isChecked()) {
        notice("请阅读服务协议和隐私政策并同意！");
        return false;
    }
    // othersRunning makes no exception for a block of this very process, so it has to be asked
    // before hold.
    if (InstanceMarker::othersRunning() || !m_marker.hold()) {
        notice("请关闭当前Morvatelle再安装！");
        return false;
    }
    const QString folder = m_pathEdit->text();
    // A relative folder would be made under whatever folder the installer happens to run in.
    if (QDir::isAbsolutePath(folder))
        makeFolderChain(folder);
    // Covers both a path that was skipped above and a folder that could not be made, or whose name
    // belongs to a file.
    if (!QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir()) {
        // Released before the notice, since the message box blocks and would keep the marker held
        // while it is open.
        m_marker.release();
        notice("安装目录不存在，无法安装！");
        return false;
    }
    return true;
}

void QyxSetupWnd::startInstall()
{
    // m_extraction stays set until the destructor, so a second click neither starts another thread
    // nor repeats the checks.
    if (m_extraction || !checkBeforeInstall())
        return;
    showSetupPage(2);
    // The folder is handed over exactly as typed, the same text that was just checked.
    m_extraction = std::make_unique<PayloadExtraction>(m_installer, m_pathEdit->text());
    connect(m_extraction.get(), &PayloadExtraction::rangeKnown, this,
            [this](int minimum, int maximum) { m_progress->setRange(minimum, maximum); });
    // A progress bar ignores values outside its range, so they are clamped: with a range of 0 to
    // 40, a value of 41 shows as 40.
    connect(m_extraction.get(), &PayloadExtraction::progressed, this,
            [this](int value) { m_progress->setValue(qBound(m_progress->minimum(), value, m_progress->maximum())); });
    connect(m_extraction.get(), &PayloadExtraction::succeeded, this, &QyxSetupWnd::onExtracted);
    connect(m_extraction.get(), &PayloadExtraction::failed, this, &QyxSetupWnd::onFailed);
    // Tied to the end of the thread and not to its result, so success and failure both free the
    // marker.
    connect(m_extraction.get(), &QThread::finished, this, [this] { m_marker.release(); });
    // Started last, so that no early signal is missed.
    m_extraction->start();
}

QString QyxSetupWnd::programPath() const
{
    // The program has the same name as its folder: "/opt/Morvatelle/" gives
    // "/opt/Morvatelle/Morvatelle".
    return QDir(QDir::cleanPath(m_pathEdit->text())).filePath("Morvatelle");
}

void QyxSetupWnd::onExtracted()
{
    showSetupPage(3);
    const QStringList arguments = m_createLnkCbx->isChecked() ? QStringList{"setup"} : QStringList{"setup", "2"};
    // A failed start is only logged; the files are in place, so the installation still counts as
    // ended well.
    if (!QProcess::startDetached(programPath(), arguments))
        qDebug() << "cannot start" << programPath();
    emit installEnded(true);
}

void QyxSetupWnd::onFailed(int code)
{
    // The message box returns only when it is closed, so listeners of installEnded hear of the
    // failure after the user has seen it.
    notice(QString("安装过程遇到错误！(error=%1)").arg(code));
    emit installEnded(false);
}

void QyxSetupWnd::browseInstallFolder()
{
    // The choice is the folder that the program's own folder goes into, so the picker starts above the one shown.
    const QString shown = QDir::cleanPath(m_pathEdit->text().trimmed());
    // "/home/a/Morvatelle/" opens the picker at "/home/a"; picking "/home/b" then gives
    // "/home/b/Morvatelle/". An empty field names no starting folder.
    const QString above = shown.isEmpty() ? QString() : QFileInfo(shown).absolutePath();
    const QString folder = standardDialogs::existingFolder(this, "请选择安装目录：", above, {});
    // An empty result means that nothing was picked, and the field keeps its text.
    if (!folder.isEmpty())
        m_pathEdit->setText(folderFromChoice(folder));
}

QString QyxSetupWnd::folderFromChoice(const QString &picked)
{
    // "/data//" becomes "/data/Morvatelle/". The root "/" is cut down to nothing, which still
    // gives the correct "/Morvatelle/".
    QString folder = picked;
    while (folder.endsWith('/') || folder.endsWith('\\'))
        folder.chop(1);
    return folder + "/Morvatelle/";
}

} // namespace installer
