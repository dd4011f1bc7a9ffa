/*
 * Fills the two pages of one dialog class, each as a column of widgets that is handed to the base
 * class and run with exec(). The about page takes its version from the upgrade service and opens
 * its links through the desktop's URL handler. The information page gathers its lines from the
 * upgrade service, the settings, Qt and SystemReport before it opens. Neither page keeps anything
 * in members; each click handler captures the page path or the widget it needs.
 */
#include "menus/UIAboutDialog.h"

#include "services/Setting.h"
#include "services/SystemReport.h"
#include "services/Upgrade.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

const char LinkStyle[] = "QPushButton{border:none;background:transparent;font-family:Microsoft YaHei;"
                         "font-size:14px;font-weight:400;color:#397CF6;}";

// The report is appended as HTML, so font and colour travel with each paragraph; %1 takes one line
// of the report.
const char ParagraphStyle[] =
    "<p style=\"font-family:Microsoft YaHei;font-size:14px;font-weight:400;color:#333333;\">%1</p>";

/// The renderer the program starts with: only 1 means desktop OpenGL (through GLX), every other value OpenGL ES
/// (through EGL).
QString rendererText(int renderMode)
{
    // For example, 1 gives "opengl", while 0 and 2 both give "gles".
    return renderMode == 1 ? "opengl" : "gles";
}

} // namespace

UIAboutDialog::UIAboutDialog(QWidget *parent)
    : FramelessDialog(parent)
{
}

int UIAboutDialog::execAbout()
{
    setTitle("关于", false, true);
    // Set on the dialog, the QPushButton selector applies to the buttons below it, not to the
    // links alone. The information page does not set it.
    setStyleSheet(LinkStyle);

    QVBoxLayout *column = UI::vbox(0, 2, 0, 20, 0);
    auto *logo = new ImageWidget(":/rc/svgs/logo.svg");
    logo->setFixedSize(72, 72);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    auto *name = new QLabel("Morvatelle Talvenrok");
    name->setObjectName("lb-16-b-3");
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    column->addSpacing(10);

    auto *version = new QLabel("Ver" + appUpgrade()->versionName);
    version->setObjectName("lb-12-4-3");
    version->setAlignment(Qt::AlignCenter);
    column->addWidget(version);
    column->addSpacing(40);

    QHBoxLayout *links = UI::hbox(0, 40);
    links->addStretch(1);
    const std::pair<const char *, const char *> pages[] = {{"功能介绍", "/pagesart/update/#/?platform=pc"},
                                                           {"服务协议", "/pagesart/agreement/#/service"},
                                                           {"隐私政策", "/pagesart/agreement/#/privacy"}};
    for (const auto &[text, path] : pages) {
        auto *link = new QPushButton(text);
        link->setCursor(Qt::PointingHandCursor);
        // The handler needs its own copy: a structured binding cannot be captured by a lambda
        // before C++20, and the loop variables are gone by the time of the click.
        const QString page = path;
        // The base is read at the click, so that a base changed while the dialog is open counts.
        connect(link, &QPushButton::clicked, this,
                [page] { QDesktopServices::openUrl(appSetting()->runTime.webPageUrl(page)); });
        links->addWidget(link);
    }
    links->addStretch(1);
    column->addLayout(links);
    column->addSpacing(40);

    setBodyLayout(column);
    return exec();
}

int UIAboutDialog::execSystemInfo()
{
    setTitle("系统信息", false, true);

    QVBoxLayout *column = UI::vbox(20, 0, 20, 0, 0);
    auto *report = new QPlainTextEdit;
    report->setFixedHeight(330);
    report->setReadOnly(true);
    column->addWidget(report);

    const Upgrade *upgrade = appUpgrade();
    const setting::RunTime &runTime = appSetting()->runTime;
    // The order here is the order on the page and in the copied text. The values are read once,
    // before the page opens.
    const QString lines[] = {
        QString("软件版本：%1 (Build:%2)").arg(upgrade->versionName).arg(upgrade->versionCode),
        "操作系统：" + QSysInfo::prettyProductName(),
        "处理器：" + QSysInfo::currentCpuArchitecture() + ' ' + SystemReport::processorName(),
        "内存：" + SystemReport::memoryText(),
        "显示器：" + SystemReport::displaysText(),
        "磁盘：" + SystemReport::disksText(),
        // The stored interface choice means nothing here: the windowing system decides how the pen is read.
        QString("数位板：%1").arg(SystemReport::tabletInput()),
        "渲染：" + rendererText(runTime.renderModeV2),
    };
    // Escaping keeps characters such as < and & in a processor or disk name from being read as
    // markup by appendHtml.
    for (const QString &line : lines)
        report->appendHtml(QString(ParagraphStyle).arg(line.toHtmlEscaped()));

    setBodyLayout(column);
    setButtons("确定", "复制", false, true);
    // The second button serves as the copy button. toPlainText drops the paragraph markup, so the
    // clipboard gets one plain line for each entry.
    connect(cancelButton(), &QPushButton::clicked, this,
            [report] { QApplication::clipboard()->setText(report->toPlainText()); });
    return exec();
}
