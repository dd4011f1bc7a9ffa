/*
 * Drives the about page and the system information page of one dialog class as a user would, and
 * checks what they show, which web addresses they open and with which result they close. The modal
 * cases go through runPage, which runs a page and does an action on it; texts needed later are
 * copied into locals, because they are compared after the page has ended. Web addresses land in a
 * Browser object registered as the desktop's handler for http and https. The cases share the
 * program-wide settings and version record, so init() puts the web base back before each case, and
 * cases that change anything else restore it themselves. The processor and tablet rows call
 * SystemReport directly with given input.
 */
#include "menus/UIAboutDialog.h"
#include "services/Setting.h"
#include "services/SystemReport.h"
#include "services/Upgrade.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/FontFaces.h"
#include "tests/support/TestMain.h"
#include "widgets/ImageWidget.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

#include <functional>

/// Stands in for the browser: takes every web address the program hands to the desktop.
class Browser : public QObject
{
    Q_OBJECT

public slots:
    // The handler registration finds this slot by its name as a string, so renaming it or changing
    // its QUrl parameter breaks the link at run time, not at compile time.
    void openUrl(const QUrl &url) { opened.append(url); }

public:
    // Kept in order of arrival and emptied by init(), so a size of 1 means that this one case
    // opened one page.
    QList<QUrl> opened;
};

namespace {
using Action = std::function<void(UIAboutDialog &)>;
using Page = int (UIAboutDialog::*)();

/// Runs a page and does the action once the dialog is on the screen; a dialog the action left open ends with 42.
int runPage(UIAboutDialog &dialog, Page page, const Action &action, bool *stayedOpen = nullptr)
{
    // The page comes as a pointer to a member function, so both exec functions of the dialog share
    // this path. The result is the page's own unless the dialog had to be ended from outside.
    return runModal<UIAboutDialog>(
        dialog, [&] { return (dialog.*page)(); }, action, stayedOpen);
}

/// Delivers a key the way the keyboard does: to the focused widget, from where it travels up while ignored.
void press(QWidget &dialog, Qt::Key key)
{
    // Without a focused child the dialog itself gets the key. Sending it straight to the dialog
    // every time would pass over a child that swallows the key, and a case could succeed where a
    // user's key does nothing.
    QWidget *focused = dialog.focusWidget();
    QTest::keyClick(focused ? focused : &dialog, key);
}

// These are joined to a web base without a closing slash, so each begins with one. Everything
// after "#" is the fragment, so "?platform=pc" belongs to the fragment too and is no query of the
// URL.
const QString Pc = "/pagesart/update/#/?platform=pc";
const QString Service = "/pagesart/agreement/#/service";
const QString Privacy = "/pagesart/agreement/#/privacy";
} // namespace

// Lets a test table carry a std::function in a column for QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Action)

class TestAbout : public QObject
{
    Q_OBJECT

private:
    // Qt keeps a plain pointer to the handler, so it is a member that lives as long as the test
    // object, and cleanupTestCase() unregisters it.
    Browser m_browser;

private slots:
    void initTestCase()
    {
        // Plain http is caught as well, although https alone is expected: a link that wrongly
        // opens over http then fails the scheme check instead of starting a real browser.
        QDesktopServices::setUrlHandler("https", &m_browser, "openUrl");
        QDesktopServices::setUrlHandler("http", &m_browser, "openUrl");
        // Fixed numbers, so that the pages can be compared with exact texts such as "Ver2.7.13"
        // and "2.7.13 (Build:20713)".
        appUpgrade()->versionName = "2.7.13";
        appUpgrade()->versionCode = 20713;
    }

    void init()
    {
        // Runs before every data row as well, not just once for each test function.
        m_browser.opened.clear();
        appSetting()->runTime.webPagesBase = setting::RunTime::defaultWebPagesBase();
    }

    void cleanupTestCase()
    {
        // Must happen while m_browser still exists, or Qt would be left with a pointer to a
        // destroyed handler.
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }

    void aboutPageShowsTheProgram()
    {
        UIAboutDialog dialog;
        QStringList texts;
        QString shotPath;
        // A failed check in here leaves only the lambda and skips the rest of the action; the test
        // function itself goes on after runPage.
        runPage(dialog, &UIAboutDialog::execAbout, [&](UIAboutDialog &shown) {
            QCOMPARE(shown.windowTitle(), "关于");
            QVERIFY(shown.findChild<QPushButton *>("dialog-close"));
            // This page has no footer, so both button accessors are expected to give null.
            QVERIFY(!shown.okButton());
            QVERIFY(!shown.cancelButton());
            const auto *logo = shown.findChild<ImageWidget *>();
            QVERIFY(logo);
            QCOMPARE(logo->size(), QSize(72, 72));
            QVERIFY(!logo->icon().isNull());
            const auto *name = shown.findChild<QLabel *>("lb-16-b-3");
            QVERIFY(name);
            QCOMPARE(name->text(), "Morvatelle Talvenrok");
            const auto *version = shown.findChild<QLabel *>("lb-12-4-3");
            QVERIFY(version);
            QCOMPARE(version->text(), "Ver2.7.13");
            // The logo, the name and the version stand one above the other, the links below them in a row.
            QVERIFY(logo->geometry().bottom() < name->geometry().top());
            QVERIFY(name->geometry().bottom() < version->geometry().top());
            // Holds the x just past the previous link; -1 lets the first link pass wherever it
            // starts. A link at x 100 with width 60 gives 160, so the next one has to start at 161
            // or later, which rules out overlap.
            int lastRight = -1;
            for (const char *text : {"功能介绍", "服务协议", "隐私政策"}) {
                const QPushButton *link = buttonOf(&shown, text);
                QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
                // Positions are mapped to the dialog, since a plain geometry() counts from the
                // widget's own parent and the links may sit in a container of their own.
                QVERIFY(link->mapTo(&shown, QPoint()).y() > version->mapTo(&shown, QPoint()).y());
                QVERIFY(link->mapTo(&shown, QPoint()).x() > lastRight);
                lastRight = link->mapTo(&shown, QPoint(link->width(), 0)).x();
            }
            // An empty fault list would also come from a search that found no texts at all, so the
            // number of texts looked at is checked too.
            int checked = 0;
            const QStringList faults = textsOutsideSansCjk(&shown, &checked);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
            QVERIFY(checked >= 6);
            shotPath = TestEnvironment::artifactPath("about.png");
            QVERIFY(shown.grab().save(shotPath));
        });
        // If the action never ran or stopped early, shotPath is still empty, no such file exists
        // and the case fails here.
        QVERIFY(QFile::exists(shotPath));
    }

    void linksOpenTheirPagesOverHttps_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("url");
        const QString home = setting::RunTime::defaultWebPagesBase();
        QTest::newRow("feature notes") << "功能介绍" << home << home + Pc;
        QTest::newRow("service terms") << "服务协议" << home << home + Service;
        QTest::newRow("privacy terms") << "隐私政策" << home << home + Privacy;
        QTest::newRow("a base of its own") << "隐私政策"
                                           << "https://pages.example.org"
                                           << "https://pages.example.org" + Privacy;
        // The paths start with a slash themselves, so joining this base as it stands would give
        // "//pagesart"; the expected address has a single slash.
        QTest::newRow("a closing slash") << "服务协议"
                                         << "https://pages.example.org/"
                                         << "https://pages.example.org" + Service;
        // The host of an http base is kept and its scheme alone changes, unlike the rows below,
        // where an unusable base gives way to the default.
        QTest::newRow("plain http is raised") << "服务协议"
                                              << "http://pages.example.org"
                                              << "https://pages.example.org" + Service;
        QTest::newRow("upper-case scheme") << "服务协议"
                                           << "HTTP://pages.example.org"
                                           << "https://pages.example.org" + Service;
        QTest::newRow("another scheme") << "功能介绍"
                                        << "file:///etc" << home + Pc;
        QTest::newRow("no host") << "功能介绍"
                                 << "https://" << home + Pc;
        QTest::newRow("empty base") << "隐私政策"
                                    << "" << home + Privacy;
    }

    void linksOpenTheirPagesOverHttps()
    {
        QFETCH(QString, link);
        QFETCH(QString, base);
        QFETCH(QString, url);
        // Checks the table itself: a row that expected anything but https would contradict the
        // purpose of this test.
        QVERIFY(url.startsWith("https://"));
        // Set before the dialog is built, so it does not matter whether the base is read on
        // construction or on the click.
        appSetting()->runTime.webPagesBase = base;
        UIAboutDialog dialog;
        bool stayedOpen = false;
        const int result = runPage(
            dialog, &UIAboutDialog::execAbout,
            [&](UIAboutDialog &shown) { QTest::mouseClick(buttonOf(&shown, link), Qt::LeftButton); }, &stayedOpen);
        // A link must not close the page. It is still open after the click, so it is ended from
        // outside and the result is 42 rather than 0 or 1.
        QVERIFY(stayedOpen);
        QCOMPARE(result, 42);
        QCOMPARE(m_browser.opened.size(), 1);
        const QUrl opened = m_browser.opened.first();
        QCOMPARE(opened.scheme(), "https");
        // Both sides are parsed addresses, so a difference that parsing evens out does not count.
        QCOMPARE(opened, QUrl(url, QUrl::TolerantMode));
        // The part after "#" stays the page's own route, not a part of the path.
        QCOMPARE(opened.path() + '#' + opened.fragment(), QString(url).remove(QRegularExpression("^https://[^/]*")));
    }

    void webPagesBaseIsKeptInTheSettings()
    {
        setting::RunTime written;
        written.webPagesBase = "https://pages.example.org";
        const QJsonObject json = written.toJson();
        QCOMPARE(json.value("webPagesBase").toString(), "https://pages.example.org");
        setting::RunTime read;
        // Shows that a new object starts with another value, so the comparison after fromJson()
        // can succeed only if the value was really read.
        QCOMPARE(read.webPagesBase, setting::RunTime::defaultWebPagesBase());
        read.fromJson(json);
        QCOMPARE(read.webPagesBase, "https://pages.example.org");
        // A settings file from before the base was kept leaves the default.
        setting::RunTime older;
        // The object holds a different key, so this is a filled settings file that merely lacks
        // the base; the missing key must not turn the base into an empty text.
        older.fromJson(QJsonObject{{"renderModeV2", 1}});
        QCOMPARE(older.webPagesBase, setting::RunTime::defaultWebPagesBase());
    }

    void aboutPageCloses_data()
    {
        QTest::addColumn<Action>("action");
        QTest::newRow("close button") << Action([](UIAboutDialog &shown) {
            QTest::mouseClick(shown.findChild<QPushButton *>("dialog-close"), Qt::LeftButton);
        });
        // The key goes to whatever has the focus, so this also shows that no child keeps Escape to
        // itself.
        QTest::newRow("escape") << Action([](UIAboutDialog &shown) { press(shown, Qt::Key_Escape); });
    }

    void aboutPageCloses()
    {
        QFETCH(Action, action);
        UIAboutDialog dialog;
        // Starts at the opposite of the expected value, so a flag that was not written fails the
        // check below.
        bool stayedOpen = true;
        // 0 is QDialog::Rejected, the page's own result; 42 would mean that the action had not
        // closed it.
        QCOMPARE(runPage(dialog, &UIAboutDialog::execAbout, action, &stayedOpen), 0);
        QVERIFY(!stayedOpen);
        QVERIFY(m_browser.opened.isEmpty());
    }

    void systemInfoReportsAndCopies_data()
    {
        QTest::addColumn<int>("tablet");
        QTest::addColumn<int>("render");
        QTest::addColumn<QString>("tabletLine");
        QTest::addColumn<QString>("renderLine");
        // The display tests run on X11, where Qt reads the pen through XInput 2 whatever interface is stored.
        QTest::newRow("ink, gles") << 0 << 0 << "数位板：xinput2"
                                   << "渲染：gles";
        QTest::newRow("wintab, opengl") << 1 << 1 << "数位板：xinput2"
                                        << "渲染：opengl";
        // The program starts desktop OpenGL only for 1, so another stored mode runs, and reads, as OpenGL ES.
        QTest::newRow("other values") << 3 << 2 << "数位板：xinput2"
                                      << "渲染：gles";
        QTest::newRow("negative values") << -1 << -1 << "数位板：xinput2"
                                         << "渲染：gles";
    }

    void systemInfoReportsAndCopies()
    {
        QFETCH(int, tablet);
        QFETCH(int, render);
        QFETCH(QString, tabletLine);
        QFETCH(QString, renderLine);
        setting::RunTime &runTime = appSetting()->runTime;
        // init() does not reset these two. They are put back right after the page has ended and
        // before the first check that could leave this function, so a failing row does not pass
        // its values on.
        const int oldTablet = runTime.tabletInterfaceTypeV2;
        const int oldRender = runTime.renderModeV2;
        runTime.tabletInterfaceTypeV2 = tablet;
        runTime.renderModeV2 = render;
        // A marker: the first copy equals the report only if the click really wrote to the
        // clipboard.
        QApplication::clipboard()->setText("before");

        UIAboutDialog dialog;
        QString shown;
        QString firstCopy;
        QString secondCopy;
        bool stayedOpen = false;
        runPage(
            dialog, &UIAboutDialog::execSystemInfo,
            [&](UIAboutDialog &page) {
                QCOMPARE(page.windowTitle(), "系统信息");
                auto *report = page.findChild<QPlainTextEdit *>();
                QVERIFY(report);
                QVERIFY(report->isReadOnly());
                QCOMPARE(report->height(), 330);
                // Taken from the page itself, so the copies are compared with what the user sees
                // and not with a report built a second time.
                shown = report->toPlainText();
                // The footer reads 复制 then 确定.
                QCOMPARE(page.cancelButton()->text(), "复制");
                QCOMPARE(page.okButton()->text(), "确定");
                QVERIFY(page.cancelButton()->x() < page.okButton()->x());
                // The button in the cancel place copies here and must not close the page, hence
                // the visibility check after it.
                QTest::mouseClick(page.cancelButton(), Qt::LeftButton);
                firstCopy = QApplication::clipboard()->text();
                QVERIFY(page.isVisible());
                // Replaces the first copy; otherwise a second click that did nothing would still
                // find the right text.
                QApplication::clipboard()->setText("between");
                QTest::mouseClick(page.cancelButton(), Qt::LeftButton);
                secondCopy = QApplication::clipboard()->text();
                // Done for one row only, as the rows would all write to the same picture file.
                if (QTest::currentDataTag() == QByteArray("ink, gles")) {
                    // Each line asks for Microsoft YaHei; it comes out in the sans Chinese face all the same.
                    int checked = 0;
                    const QStringList faults = textsOutsideSansCjk(&page, &checked);
                    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
                    QVERIFY(checked >= 10);
                    QVERIFY(page.grab().save(TestEnvironment::artifactPath("systeminfo.png")));
                }
            },
            &stayedOpen);
        runTime.tabletInterfaceTypeV2 = oldTablet;
        runTime.renderModeV2 = oldRender;
        QVERIFY(stayedOpen);

        QCOMPARE(firstCopy, shown);
        QCOMPARE(secondCopy, shown);
        // The lines are set as markup, so a "<" in the plain text would be a tag that was shown
        // instead of applied.
        QVERIFY(!shown.contains('<'));
        const QStringList lines = shown.split('\n');
        // Stops here on any other count, so the fixed indexes up to lines[7] stay inside the list.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[0], "软件版本：2.7.13 (Build:20713)");
        QCOMPARE(lines[1], "操作系统：" + QSysInfo::prettyProductName());
        // With an empty product name the comparison above would hold for a bare label, so some
        // text after the label is required.
        QVERIFY(lines[1].size() > QString("操作系统：").size());
        QCOMPARE(lines[2], "处理器：" + QSysInfo::currentCpuArchitecture() + ' ' + SystemReport::processorName());
        QVERIFY(QRegularExpression("^内存：可用 \\d+\\.\\d\\d GB / 共 \\d+\\.\\d\\d GB$").match(lines[3]).hasMatch());
        // A total of "0.00" fits the pattern above as well, so it is ruled out separately.
        QVERIFY(!lines[3].endsWith("共 0.00 GB"));
        // The pattern has no end mark, so further text may follow the first group of displays.
        QVERIFY(QRegularExpression("^显示器：\\(\\d+像素 x \\d+像素\\) x \\d+个").match(lines[4]).hasMatch());
        // The page shows each line as HTML, where runs of spaces read as one. The free space moves while other
        // programs write, so only the disks and the form of the figures must agree.
        const auto figuresMasked = [](const QString &text) {
            // Turns "12.50 GB / 100 GB" into "# GB / # GB". Digits inside names are masked too, so
            // "sda1" reads "sda#" on both sides.
            return text.simplified().replace(QRegularExpression("\\d+(\\.\\d+)?"), "#");
        };
        QCOMPARE(figuresMasked(lines[5]), figuresMasked("磁盘：" + SystemReport::disksText()));
        QCOMPARE(lines[6], tabletLine);
        QCOMPARE(lines[7], renderLine);
    }

    void tabletInputNamesThePlatformsWay_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("input");
        QTest::newRow("X11") << "xcb"
                             << "xinput2";
        QTest::newRow("Wayland") << "wayland"
                                 << "wayland";
        QTest::newRow("Wayland over EGL") << "wayland-egl"
                                          << "wayland";
        QTest::newRow("another platform") << "offscreen"
                                          << "offscreen";
    }

    void tabletInputNamesThePlatformsWay()
    {
        QFETCH(QString, platform);
        QFETCH(QString, input);
        // The function takes the platform name as an argument, so the Wayland rows can be checked
        // while the tests run on another platform. A name outside the first three rows comes back
        // unchanged.
        QCOMPARE(SystemReport::tabletInputOf(platform), input);
    }

    void systemInfoShowsTextsAsTheyAre()
    {
        // Each line goes in as a paragraph of markup; what the system reports must not turn into markup of its own.
        appUpgrade()->versionName = "1.0.0 <b>&amp;</b>";
        UIAboutDialog dialog;
        QString shown;
        runPage(dialog, &UIAboutDialog::execSystemInfo,
                [&](UIAboutDialog &page) { shown = page.findChild<QPlainTextEdit *>()->toPlainText(); });
        // Restored before the checks, because a failed one returns at once, init() leaves the
        // version alone and other cases expect 2.7.13.
        appUpgrade()->versionName = "2.7.13";
        // Unescaped, "<b>" would vanish as a tag and "&amp;" would read "&"; both have to come out
        // letter for letter.
        QCOMPARE(shown.section('\n', 0, 0), "软件版本：1.0.0 <b>&amp;</b> (Build:20713)");
        // Seven breaks make eight lines: the odd version text may neither add a line nor swallow
        // one.
        QCOMPARE(shown.count('\n'), 7);
    }

    void processorNameFromThisComputer()
    {
        QFile cpuinfo("/proc/cpuinfo");
        QVERIFY(cpuinfo.open(QIODevice::ReadOnly));
        const QByteArray text = cpuinfo.readAll();
        if (!text.contains("model name"))
            QSKIP("This computer's processor has no model name");
        // A computer that names its processor gets that name, not an empty line.
        QVERIFY(!SystemReport::processorName().isEmpty());
        // Ties the two functions together: the name reported for this computer must be what the
        // parser makes of the same file.
        QCOMPARE(SystemReport::processorName(), SystemReport::processorNameOf(text));
    }

    void processorNameOfCpuinfo_data()
    {
        QTest::addColumn<QByteArray>("cpuinfo");
        QTest::addColumn<QString>("name");
        // Covers three rules at once: the first processor wins over "Other", the run of spaces
        // inside the name becomes one, and the earlier "model" line with 85 is passed over.
        QTest::newRow("two processors") << QByteArray(
            "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 85\n"
            "model name\t: Intel(R) Xeon(R)   Gold 6148 CPU @ 2.40GHz\nstepping\t: 4\n\n"
            "processor\t: 1\nmodel name\t: Other\n")
                                        << "Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz";
        QTest::newRow("model number only")
            << QByteArray("processor\t: 0\nmodel\t\t: 85\nmodel name\t: AMD EPYC 7B13\n") << "AMD EPYC 7B13";
        // Without a name the result is empty. QString treats null and empty as equal, so either
        // one satisfies the comparison.
        QTest::newRow("no model name") << QByteArray("processor\t: 0\nBogoMIPS\t: 50.00\nCPU part\t: 0xd0c\n")
                                       << QString();
        // The value starts after the first colon and keeps the later one; the carriage return at
        // the end is dropped.
        QTest::newRow("colon in the name") << QByteArray("model name\t: Board: Quad Core\r\n") << "Board: Quad Core";
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void processorNameOfCpuinfo()
    {
        QFETCH(QByteArray, cpuinfo);
        QFETCH(QString, name);
        QCOMPARE(SystemReport::processorNameOf(cpuinfo), name);
    }

    void systemInfoCloses_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("确定") << Action([](UIAboutDialog &page) { QTest::mouseClick(page.okButton(), Qt::LeftButton); })
                              << 1;
        // Return has to end in 确定, whichever widget has the focus. Had it set off 复制 instead, the
        // page would stay open and the result would be 42, not 1.
        QTest::newRow("return") << Action([](UIAboutDialog &page) { press(page, Qt::Key_Return); }) << 1;
        QTest::newRow("escape") << Action([](UIAboutDialog &page) { press(page, Qt::Key_Escape); }) << 0;
        QTest::newRow("close button") << Action([](UIAboutDialog &page) {
            QTest::mouseClick(page.findChild<QPushButton *>("dialog-close"), Qt::LeftButton);
        }) << 0;
    }

    void systemInfoCloses()
    {
        QFETCH(Action, action);
        QFETCH(int, result);
        UIAboutDialog dialog;
        bool stayedOpen = true;
        QCOMPARE(runPage(dialog, &UIAboutDialog::execSystemInfo, action, &stayedOpen), result);
        QVERIFY(!stayedOpen);
    }
};

MORVATELLE_TEST_MAIN(TestAbout)
#include "tst_about.moc"
