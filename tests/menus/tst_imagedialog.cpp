/*
 * Drives the three pages of UIImageDialog (new draft, image size, canvas size) as a user would,
 * and checks the millimetre, pixel and byte figures they show. A page blocks inside its exec call,
 * so runPage polls with a timer and hands the open dialog to the test's lambda; refusalOf does the
 * same for a message box that opens on top of it. The pages act on a shared FakeWorkspace, which
 * holds the current work and lists the drafts made. Tests point it at a local ShownWork when a
 * page needs one, then compare the exec result, the work's canvas and pixels, or the recorded
 * draft.
 */
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "menus/UIImageDialog.h"
#include "services/Setting.h"
#include "services/SmallServices.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestMain.h"
#include "widgets/AnchorWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <functional>
#include <optional>

namespace {

// Selects the exec function that runPage calls. The data table of checksComeInOrder carries it as
// an int and casts it back.
enum class Page { NewDraft, ImageSize, CanvasSize };

// Gives the active modal widget only once its native window is exposed. A dialog can be the active
// modal before it has a window handle or is drawn, and acting on it then would be too early for
// key events and pictures.
QWidget *exposedModal()
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal->windowHandle() && modal->windowHandle()->isExposed() ? modal : nullptr;
}

/// Runs one page as a caller does and acts on it once it is on the screen. Whatever the actions leave open is
/// cancelled, so that a failed check ends the page too.
int runPage(Page page, const std::function<void(UIImageDialog *)> &act)
{
    // The dialog, the timer and the lambda's captured references all live on this stack frame.
    // That holds because exec returns only after the page has closed.
    UIImageDialog dialog;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Ticks are ignored until this very dialog is the exposed modal, so another modal never
        // gets passed to act.
        if (exposedModal() != &dialog)
            return;
        // Stopped before act, since act may run event loops of its own, for example while a
        // message box is open, and the page must be acted on only once.
        poll.stop();
        act(&dialog);
        // A failed QCOMPARE or QVERIFY in act returns from the lambda only, so control still comes
        // here. Without the reject, exec would wait forever for a user.
        if (dialog.isVisible())
            dialog.reject();
    });
    poll.start(20);
    switch (page) {
    case Page::NewDraft:
        return dialog.execNewDraft();
    case Page::ImageSize:
        return dialog.execImageSize();
    case Page::CanvasSize:
        return dialog.execCanvasSize();
    }
    // Reached only for a value outside the enum; it differs from the 1 and 0 that the tests expect
    // from a page.
    return -1;
}

/// Does what may bring up a refusal and answers it; gives the refusal's text, empty when none came.
QString refusalOf(const std::function<void()> &act)
{
    // Filled by the timer while act is still running. This relies on the message box blocking
    // inside act until it is answered; when no box comes, the timer dies with this function and
    // the text stays empty.
    QString seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Only a QyxMessageBox counts. The page below is also modal and would otherwise be taken
        // for the refusal while the box is still opening. Any action expected to be refused has to
        // go through here, because runPage's own timer has stopped by then and nobody else would
        // press the box's button.
        if (auto *box = qobject_cast<QyxMessageBox *>(exposedModal())) {
            poll.stop();
            seen = box->findChild<QLabel *>("message-text")->text();
            box->okButton()->click();
        }
    });
    poll.start(20);
    act();
    return seen;
}

/// Replaces the field's text by typing, as the user does (the field's validator has its say on every key).
void type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    // keyClicks with an empty string sends no key at all, so the selected old text would stay.
    // Backspace deletes the selection instead.
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

/// Text that the validators would not let through key by key, as though it came by another way.
void force(QLineEdit *field, const QString &text)
{
    // setText bypasses the validator, but it emits only textChanged. The signal for user edits,
    // textEdited, has to be sent by hand so that the dialog treats the text as typed.
    field->setText(text);
    emit field->textEdited(text);
}

} // namespace

// QtTest calls init before every test function and before every data row, so each row starts with
// a reset workspace and no remembered size. The tests count on this when they expect exactly one
// made draft.
class TestImageDialog : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;
    // Must outlive the tests, as its address is given to the application in initTestCase. The two
    // references below are short names for its members and are declared after it so that they bind
    // to an object already built.
    FakeWorkspace m_workspace;
    EngineWork *&m_current = m_workspace.work;
    QList<FakeWorkspace::NewWork> &m_made = m_workspace.made;

    // Saves a picture for a person to look at; nothing compares its content. A failed save marks
    // the test as failed but returns only from here, so the calling lambda goes on with its
    // checks.
    static void lookAt(UIImageDialog *dialog, const QString &name)
    {
        // Texts set just now have their room only once the layouts have run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(dialog->grab().save(TestEnvironment::artifactPath(name)));
    }

private slots:
    void initTestCase()
    {
        startEngine(1);
        CanvasDriver::resetTools();
        // The look the program gives its dialogs, for the pictures.
        UI::applyStyle(qApp);
        useFreshDataFolder(m_folder);
        // The dialogs are built without arguments, so this is how they come to use the fake
        // workspace instead of a real one.
        setAppWorkspace(&m_workspace);
    }

    void init()
    {
        // A ShownWork is local to its test and is gone by now, so a pointer to it must not be
        // carried over. sizePagesNeedAWork also depends on finding no current work.
        m_workspace.reset();
        setting::Menu &menu = appSetting()->menu;
        // Zero stands for no draft made yet. The new-draft page then falls back to 2480 x 3508 at
        // 300 PPI, which several tests take as their starting size.
        menu.lastBuildCanvasWidth = 0;
        menu.lastBuildCanvasHeight = 0;
        menu.lastBuildPpi = 0;
    }

    void conversions_data()
    {
        // Pixels are mm * ppi / 25.4, rounded. For 100 mm at 72 PPI that is 283.46, so 283 px;
        // going back, 283 * 25.4 / 72 gives 99.8 and not 100, because the rounding lost a fraction
        // of a pixel. Hence the separate column for the way back.
        QTest::addColumn<double>("mm");
        QTest::addColumn<int>("ppi");
        QTest::addColumn<int>("px");
        QTest::addColumn<double>("back");
        QTest::newRow("A4 width at 300") << 210.0 << 300 << 2480 << 210.0;
        QTest::newRow("A4 height at 300") << 297.0 << 300 << 3508 << 297.0;
        QTest::newRow("100 at 72") << 100.0 << 72 << 283 << 99.8;
        QTest::newRow("the least at 300") << 16.9 << 300 << 200 << 16.9;
        QTest::newRow("the most at 600") << 254.0 << 600 << 6000 << 254.0;
        // 0.1 * 127 / 25.4 is exactly half a pixel on paper, which must become 1. One pixel at 127
        // PPI is then 0.2 mm.
        QTest::newRow("half rounds up") << 0.1 << 127 << 1 << 0.2;
        // Without a positive PPI the conversions use 300 rather than divide by nothing.
        QTest::newRow("PPI 0 counts as 300") << 210.0 << 0 << 2480 << 210.0;
        QTest::newRow("negative PPI counts as 300") << 297.0 << -5 << 3508 << 297.0;
    }

    void conversions()
    {
        QFETCH(double, mm);
        QFETCH(int, ppi);
        QFETCH(int, px);
        QFETCH(double, back);
        QCOMPARE(UIImageDialog::mmToPx(mm, ppi), px);
        const double mmBack = UIImageDialog::pxToMm(px, ppi);
        QVERIFY(std::isfinite(mmBack));
        // Compared as text with one decimal, the precision the fields show, so that 209.97 counts
        // as 210.0.
        QCOMPARE(QString::number(mmBack, 'f', 1), QString::number(back, 'f', 1));
    }

    void conversionsStayInRange()
    {
        // Text in the middle of being typed may be huge; the pixel figure saturates instead of overflowing.
        QCOMPARE(UIImageDialog::mmToPx(1e12, 600), std::numeric_limits<int>::max());
        // A negative length and a NaN both give 0 pixels. Converting a NaN to int directly would
        // be undefined in C++.
        QCOMPARE(UIImageDialog::mmToPx(-3, 300), 0);
        QCOMPARE(UIImageDialog::mmToPx(std::nan(""), 300), 0);
        QCOMPARE(UIImageDialog::pxToMm(6000, 10), 15240.0);
        QCOMPARE(UIImageDialog::pxToMm(200, 0), 16.9);
    }

    void byteFigures_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0bytes";
        // The step to K is taken above 1024, not at it: 1024 stays in bytes, while 1025 is shown
        // as 1.00K.
        QTest::newRow("one K is still bytes") << qint64(1024) << "1024bytes";
        QTest::newRow("just above a K") << qint64(1025) << "1.00K";
        // Each pixel takes four bytes: 300 * 200 * 4 = 240000, and divided by 1024 this is
        // 234.375, shown as 234.38K. The same figure comes back on the size pages for the
        // one-layer test work.
        QTest::newRow("300 x 200, one layer") << qint64(240000) << "234.38K";
        QTest::newRow("6000 x 6000, one layer") << qint64(144000000) << "137.33M";
        // Beyond what 32 bits hold: sixteen layers of 6000 x 6000, and more.
        QTest::newRow("sixteen big layers") << qint64(2304000000) << "2.15G";
        // The first factor is made 64-bit, so the whole product is computed in 64 bits. As plain
        // ints it would overflow.
        QTest::newRow("beyond 4 G") << qint64(5) * 1024 * 1024 * 1024 << "5.00G";
    }

    void byteFigures()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatByteSize(bytes), text);
    }

    void newDraftStartsFromTheSizeMadeLast()
    {
        runPage(Page::NewDraft, [this](UIImageDialog *dialog) {
            lookAt(dialog, "newdraft.png");
            QCOMPARE(dialog->windowTitle(), "新建草稿");
            QCOMPARE(dialog->okButton()->text(), "创建");
            QCOMPARE(dialog->cancelButton()->text(), "关闭");
            QCOMPARE(dialog->nameField()->text(), "新建草稿");
            QCOMPARE(dialog->presetBox()->count(), 7);
            QCOMPARE(dialog->presetBox()->itemText(6), "明信片（100*148mm）300ppi");
            QCOMPARE(dialog->presetBox()->currentIndex(), 0);
            QCOMPARE(dialog->widthUnitBox()->currentText(), "px");
            QCOMPARE(dialog->widthField()->text(), "2480");
            QCOMPARE(dialog->heightField()->text(), "3508");
            QCOMPARE(dialog->ppiField()->text(), "300");
            QCOMPARE(dialog->widthRangeLabel()->text(), "范围（200 - 6000px）");
        });

        // The second run has a remembered size, and all three values must replace the defaults
        // seen in the first run.
        setting::Menu &menu = appSetting()->menu;
        menu.lastBuildCanvasWidth = 3000;
        menu.lastBuildCanvasHeight = 2000;
        menu.lastBuildPpi = 150;
        runPage(Page::NewDraft, [](UIImageDialog *dialog) {
            QCOMPARE(dialog->widthField()->text(), "3000");
            QCOMPARE(dialog->heightField()->text(), "2000");
            QCOMPARE(dialog->ppiField()->text(), "150");
            QCOMPARE(dialog->pixelWidth(), 3000);
        });
    }

    void presets_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("widthMm");
        QTest::addColumn<QString>("heightMm");
        // Pixels are at 300 PPI, for example 182 mm * 300 / 25.4 = 2149.6, so 2150. Index 0 is
        // left out, because it is the entry the box returns to when no preset applies.
        QTest::newRow("A4") << 1 << 2480 << 3508 << "210.0"
                            << "297.0";
        QTest::newRow("A5") << 2 << 1748 << 2480 << "148.0"
                            << "210.0";
        QTest::newRow("A6") << 3 << 1240 << 1748 << "105.0"
                            << "148.0";
        QTest::newRow("B5") << 4 << 2150 << 3035 << "182.0"
                            << "257.0";
        QTest::newRow("B6") << 5 << 1512 << 2150 << "128.0"
                            << "182.0";
        QTest::newRow("postcard") << 6 << 1181 << 1748 << "100.0"
                                  << "148.0";
    }

    void presets()
    {
        QFETCH(int, index);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, widthMm);
        QFETCH(QString, heightMm);
        // A remembered PPI other than 300 makes the check below meaningful: the 300 can only come
        // from choosing the preset.
        appSetting()->menu.lastBuildPpi = 72;
        runPage(Page::NewDraft, [&](UIImageDialog *dialog) {
            dialog->presetBox()->setCurrentIndex(index);
            QCOMPARE(dialog->ppiField()->text(), "300");
            QCOMPARE(dialog->widthUnitBox()->currentIndex(), 1);
            QCOMPARE(dialog->heightUnitBox()->currentIndex(), 1);
            QCOMPARE(dialog->widthField()->text(), widthMm);
            QCOMPARE(dialog->heightField()->text(), heightMm);
            // The limits of 200 and 6000 px expressed at 300 PPI: 200 * 25.4 / 300 = 16.9 and 6000
            // * 25.4 / 300 = 508.0.
            QCOMPARE(dialog->widthRangeLabel()->text(), "范围（16.9 - 508.0mm）");
            QCOMPARE(dialog->heightRangeLabel()->text(), "范围（16.9 - 508.0mm）");
            QCOMPARE(dialog->pixelWidth(), width);
            QCOMPARE(dialog->pixelHeight(), height);
            if (index == 1)
                lookAt(dialog, "newdraft-a4.png");

            // Back to pixels: the preset is let go, the size stays.
            dialog->heightUnitBox()->setCurrentIndex(0);
            // The two unit boxes move together. Only the height's box was changed here, and the
            // width's must follow.
            QCOMPARE(dialog->widthUnitBox()->currentIndex(), 0);
            QCOMPARE(dialog->presetBox()->currentIndex(), 0);
            QCOMPARE(dialog->widthField()->text(), QString::number(width));
            QCOMPARE(dialog->heightField()->text(), QString::number(height));
            QCOMPARE(dialog->widthRangeLabel()->text(), "范围（200 - 6000px）");
        });
    }

    void typedSizesBecomePixels()
    {
        runPage(Page::NewDraft, [](UIImageDialog *dialog) {
            dialog->presetBox()->setCurrentIndex(1);
            // Typing the preset's own width still lets the preset go.
            type(dialog->widthField(), "210");
            QCOMPARE(dialog->presetBox()->currentIndex(), 0);
            QCOMPARE(dialog->pixelWidth(), 2480);

            // A new PPI only changes what the fields accept, not the size or what they show.
            type(dialog->ppiField(), "72");
            // The pixel size is kept when the PPI changes. Recomputing 210 mm at 72 PPI would give
            // 595 px instead of 2480.
            QCOMPARE(dialog->pixelWidth(), 2480);
            QCOMPARE(dialog->pixelHeight(), 3508);
            QCOMPARE(dialog->widthField()->text(), "210");
            QCOMPARE(dialog->heightField()->text(), "297.0");
            QCOMPARE(dialog->widthRangeLabel()->text(), "范围（16.9 - 508.0mm）");
            // In millimetres both fields share one validator object, whose limits follow the PPI
            // although the range label does not. At 72 PPI, 200 px is 70.6 mm and 6000 px is
            // 2116.7 mm.
            const auto *accepted = qobject_cast<const QDoubleValidator *>(dialog->widthField()->validator());
            QVERIFY(accepted);
            QCOMPARE(dialog->heightField()->validator(), accepted);
            QCOMPARE(accepted->bottom(), 70.6);
            QCOMPARE(accepted->top(), 2116.7);
            QCOMPARE(accepted->decimals(), 1);
            // Typing a size does use the new PPI: 100 * 72 / 25.4 gives 283 px, and 2000 mm gives
            // 5669.
            type(dialog->widthField(), "100");
            QCOMPARE(dialog->pixelWidth(), 283);
            type(dialog->heightField(), "2000");
            QCOMPARE(dialog->pixelHeight(), 5669);

            // Switching units shows the pixel figures already held, so the fields must read 283
            // and 5669.
            dialog->widthUnitBox()->setCurrentIndex(0);
            QCOMPARE(dialog->heightUnitBox()->currentIndex(), 0);
            QCOMPARE(dialog->widthField()->text(), "283");
            QCOMPARE(dialog->heightField()->text(), "5669");
            type(dialog->heightField(), "1500");
            QCOMPARE(dialog->pixelHeight(), 1500);
        });
    }

    void anEmptyPpiNeverDivides()
    {
        runPage(Page::NewDraft, [](UIImageDialog *dialog) {
            // 72 is typed first to show that it is not kept once the field is emptied. With 72
            // still in force, 2480 px would read 874.9 mm instead of 210.0.
            type(dialog->ppiField(), "72");
            type(dialog->ppiField(), "");
            QCOMPARE(dialog->ppiField()->text(), "");
            dialog->widthUnitBox()->setCurrentIndex(1);
            QCOMPARE(dialog->widthField()->text(), "210.0");
            QCOMPARE(dialog->widthRangeLabel()->text(), "范围（16.9 - 508.0mm）");
            // Without a PPI the fields take what they take at 300 PPI.
            const auto *accepted = qobject_cast<const QDoubleValidator *>(dialog->widthField()->validator());
            QVERIFY(accepted);
            QCOMPARE(dialog->heightField()->validator(), accepted);
            QCOMPARE(accepted->bottom(), 16.9);
            QCOMPARE(accepted->top(), 508.0);
            QCOMPARE(accepted->decimals(), 1);
            type(dialog->widthField(), "100");
            QCOMPARE(dialog->pixelWidth(), 1181);
            // An empty PPI is good enough for converting but not for creating. The refused page
            // stays open until runPage cancels it, so no draft is recorded.
            QCOMPARE(refusalOf([&] { dialog->okButton()->click(); }), "PPI值超出范围！");
            QVERIFY(dialog->isVisible());
        });
        QVERIFY(m_made.isEmpty());
    }

    void checksComeInOrder_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("ppi");
        QTest::addColumn<QString>("refusal");
        // Page has no metatype declared for QtTest's columns, so it travels as an int. An empty
        // refusal means that the page accepts, and an empty PPI means that the field is left
        // alone.
        const int draft = int(Page::NewDraft);
        const int image = int(Page::ImageSize);
        const int canvas = int(Page::CanvasSize);
        // The height and PPI are out of range here too. Since only the width is named, the row
        // shows that the width is checked first and that checking stops at the first failure;
        // later rows do the same for the height before the PPI.
        QTest::newRow("draft: width too small") << draft << "199"
                                                << "150"
                                                << "700"
                                                << "宽度超出范围！";
        QTest::newRow("draft: width too large") << draft << "6001"
                                                << "150"
                                                << "0"
                                                << "宽度超出范围！";
        QTest::newRow("draft: height too small") << draft << "6000"
                                                 << "150"
                                                 << "700"
                                                 << "高度超出范围！";
        QTest::newRow("draft: height too large") << draft << "200"
                                                 << "6001"
                                                 << "700"
                                                 << "高度超出范围！";
        QTest::newRow("draft: PPI too small") << draft << "200"
                                              << "6000"
                                              << "9"
                                              << "PPI值超出范围！";
        QTest::newRow("draft: PPI too large") << draft << "200"
                                              << "6000"
                                              << "601"
                                              << "PPI值超出范围！";
        // The limits themselves are allowed: 6000 and 200 px for the sides, and 10 for the PPI.
        // The 600 at the upper end is covered by an image row.
        QTest::newRow("draft: all at their limits") << draft << "6000"
                                                    << "200"
                                                    << "10"
                                                    << "";
        QTest::newRow("image: width first") << image << "20"
                                            << "20"
                                            << "601"
                                            << "宽度超出范围！";
        QTest::newRow("image: height next") << image << "300"
                                            << "20"
                                            << "601"
                                            << "高度超出范围！";
        QTest::newRow("image: PPI checked though unused") << image << "300"
                                                          << "220"
                                                          << "601"
                                                          << "PPI值超出范围！";
        QTest::newRow("image: PPI 600 passes") << image << "320"
                                               << "220"
                                               << "600"
                                               << "";
        QTest::newRow("canvas: width") << canvas << "150"
                                       << "20"
                                       << ""
                                       << "宽度超出范围！";
        QTest::newRow("canvas: height") << canvas << "300"
                                        << "6001"
                                        << ""
                                        << "高度超出范围！";
        QTest::newRow("canvas: no PPI check") << canvas << "320"
                                              << "220"
                                              << ""
                                              << "";
    }

    void checksComeInOrder()
    {
        QFETCH(int, page);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QString, ppi);
        QFETCH(QString, refusal);
        // Created only for the size pages, which need a current work. It sits outside the lambda
        // so that its canvas can still be examined after the page has closed.
        std::optional<ShownWork> work;
        if (Page(page) != Page::NewDraft) {
            work.emplace();
            m_current = work->work();
        }
        const int result = runPage(Page(page), [&](UIImageDialog *dialog) {
            force(dialog->widthField(), width);
            force(dialog->heightField(), height);
            if (!ppi.isEmpty())
                force(dialog->ppiField(), ppi);
            QCOMPARE(refusalOf([&] { dialog->okButton()->click(); }), refusal);
            // A refused page stays open with all that was typed.
            QCOMPARE(dialog->isVisible(), refusal.isEmpty() == false);
            if (!refusal.isEmpty())
                QCOMPARE(dialog->widthField()->text(), width);
        });
        QCOMPARE(result, refusal.isEmpty() ? 1 : 0);
        // The test work starts at 300 x 200, so that is what a refused page must leave behind.
        const QSize expected = refusal.isEmpty() ? QSize(width.toInt(), height.toInt()) : QSize(300, 200);
        if (work) {
            QCOMPARE(work->work()->canvasSize(), expected);
            // Holds for every row, including the image page accepted with 600: the PPI typed there
            // does not reach the work.
            QCOMPARE(work->work()->ppi(), 300);
        } else {
            QCOMPARE(m_made.size(), refusal.isEmpty() ? 1 : 0);
        }
    }

    void newDraftIsMadeAndRemembered()
    {
        const int result = runPage(Page::NewDraft, [](UIImageDialog *dialog) {
            type(dialog->nameField(), "");
            type(dialog->widthField(), "3000");
            type(dialog->heightField(), "2000");
            type(dialog->ppiField(), "150");
            dialog->okButton()->click();
        });
        QCOMPARE(result, 1);
        QCOMPARE(m_made.size(), 1);
        // An empty name is passed on as it is; the page neither refuses it nor puts its default
        // name back.
        QCOMPARE(m_made[0].name, "");
        QCOMPARE(m_made[0].width, 3000);
        QCOMPARE(m_made[0].height, 2000);
        QCOMPARE(m_made[0].ppi, 150);
        const setting::Menu &menu = appSetting()->menu;
        QCOMPARE(menu.lastBuildCanvasWidth, 3000);
        QCOMPARE(menu.lastBuildCanvasHeight, 2000);
        QCOMPARE(menu.lastBuildPpi, 150);
    }

    void returnRunsTheChecks()
    {
        const int result = runPage(Page::NewDraft, [](UIImageDialog *dialog) {
            type(dialog->widthField(), "20");
            // A QLineEdit holds back returnPressed while its validator finds the text
            // unacceptable. This asks that Return on a width that is too small still brings the
            // refusal instead of doing nothing. The keypad's Enter is tried below with a good
            // width.
            QCOMPARE(refusalOf([&] { QTest::keyClick(dialog->widthField(), Qt::Key_Return); }), "宽度超出范围！");
            QVERIFY(dialog->isVisible());
            type(dialog->widthField(), "2000");
            QCOMPARE(refusalOf([&] { QTest::keyClick(dialog->widthField(), Qt::Key_Enter); }), QString());
        });
        QCOMPARE(result, 1);
        QCOMPARE(m_made.size(), 1);
        QCOMPARE(m_made[0].width, 2000);
    }

    void sizePagesNeedAWork()
    {
        UIImageDialog image;
        // Called directly instead of through runPage, because with no current work the call
        // returns 0 at once and no page appears for a timer to find.
        QCOMPARE(image.execImageSize(), 0);
        QVERIFY(!image.isVisible());
        UIImageDialog canvas;
        QCOMPARE(canvas.execCanvasSize(), 0);
    }

    void imageSizeScalesThePicture()
    {
        ShownWork work;
        m_current = work.work();
        // A diagonal from corner to corner, so that the far corner has paint both before and after
        // scaling.
        work.mouseStroke(QPolygonF() << QPointF(0, 0) << QPointF(299, 199));
        const int result = runPage(Page::ImageSize, [](UIImageDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), "图像大小");
            QCOMPARE(dialog->sizeLabel()->text(), "234.38K");
            QCOMPARE(dialog->widthField()->text(), "300");
            QCOMPARE(dialog->heightField()->text(), "200");
            QCOMPARE(dialog->ppiField()->text(), "300");
            type(dialog->widthField(), "600");
            type(dialog->heightField(), "400");
            // The figure is the work's present one; it does not follow the typing.
            QCOMPARE(dialog->sizeLabel()->text(), "234.38K");
            lookAt(dialog, "imagesize.png");
            dialog->okButton()->click();
        });
        QCOMPARE(result, 1);
        QCOMPARE(work.work()->canvasSize(), QSize(600, 400));
        // Scaled, the stroke reaches the far corner of the larger canvas.
        QCOMPARE(qAlpha(work.layerPixel(QPoint(596, 396))), 255);
    }

    void canvasSizeFollowsTheAnchor_data()
    {
        // Cells are numbered 0 to 8 row by row, with 4 in the centre; -1 means that no cell is
        // clicked. Growing to 500 x 300 adds 200 and 100, so the centre moves a dot by (100, 50),
        // from (20, 20) to (120, 70), while the bottom right moves it by the full (200, 100).
        QTest::addColumn<int>("cell");
        QTest::addColumn<QSize>("newSize");
        QTest::addColumn<QPoint>("dot");
        QTest::addColumn<QPoint>("dotAfter");
        // The canvas is 300 x 200; a dot keeps the anchored side, the centre splits the difference.
        const QSize larger(500, 300);
        const QSize narrower(200, 200);
        QTest::newRow("untouched is the centre") << -1 << larger << QPoint(20, 20) << QPoint(120, 70);
        QTest::newRow("top left") << 0 << larger << QPoint(20, 20) << QPoint(20, 20);
        QTest::newRow("top right") << 2 << larger << QPoint(20, 20) << QPoint(220, 20);
        QTest::newRow("middle left") << 3 << larger << QPoint(20, 20) << QPoint(20, 70);
        QTest::newRow("bottom right") << 8 << larger << QPoint(20, 20) << QPoint(220, 120);
        QTest::newRow("cut around the centre") << -1 << narrower << QPoint(150, 100) << QPoint(100, 100);
        // Cell 5 keeps the right edge, so the lost 100 columns come off the left and x goes from
        // 150 to 50. The height does not change, so the row of the cell makes no difference in the
        // narrower cases.
        QTest::newRow("cut from the left") << 5 << narrower << QPoint(150, 100) << QPoint(50, 100);
        QTest::newRow("cut from the right") << 6 << narrower << QPoint(150, 100) << QPoint(150, 100);
    }

    void canvasSizeFollowsTheAnchor()
    {
        QFETCH(int, cell);
        QFETCH(QSize, newSize);
        QFETCH(QPoint, dot);
        QFETCH(QPoint, dotAfter);
        ShownWork work;
        m_current = work.work();
        // A short horizontal stroke through the dot. The check that follows confirms that it is
        // fully opaque before the resize, so a later failure points to the resize and not to the
        // drawing.
        work.mouseStroke(QPolygonF() << dot - QPoint(6, 0) << dot << dot + QPoint(6, 0));
        QCOMPARE(qAlpha(work.layerPixel(dot)), 255);
        const int result = runPage(Page::CanvasSize, [&](UIImageDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), "画布大小");
            QCOMPARE(dialog->anchorWidget()->anchor(), 4);
            // The PPI field is hidden on this page but still filled from the work.
            QVERIFY(!dialog->ppiField()->isVisible());
            QCOMPARE(dialog->ppiField()->text(), "300");
            if (cell >= 0) {
                // The buttons are taken in the order findChildren returns them. The anchor check
                // after the click proves that this order matches the cell numbers.
                QList<QPushButton *> cells = dialog->anchorWidget()->findChildren<QPushButton *>();
                QCOMPARE(cells.size(), 9);
                QTest::mouseClick(cells[cell], Qt::LeftButton);
                QCOMPARE(dialog->anchorWidget()->anchor(), cell);
            }
            type(dialog->widthField(), QString::number(newSize.width()));
            type(dialog->heightField(), QString::number(newSize.height()));
            if (cell == 2)
                lookAt(dialog, "canvassize.png");
            dialog->okButton()->click();
        });
        QCOMPARE(result, 1);
        QCOMPARE(work.work()->canvasSize(), newSize);
        QCOMPARE(qAlpha(work.layerPixel(dotAfter)), 255);
        // The old place must be empty, which shows that the picture was moved and not copied. It
        // is skipped when the dot stayed put or its old place is no longer on the canvas.
        if (dotAfter != dot && QRect(QPoint(), newSize).contains(dot))
            QCOMPARE(qAlpha(work.layerPixel(dot)), 0);
    }

    void newSizeFigureFollowsTheTyping()
    {
        ShownWork work;
        m_current = work.work();
        runPage(Page::CanvasSize, [&](UIImageDialog *dialog) {
            QCOMPARE(dialog->sizeLabel()->text(), "234.38K");
            QCOMPARE(dialog->newSizeLabel()->text(), "234.38K");
            // Width alone is changed so far: 6000 * 200 * 4 bytes is 4.58M.
            type(dialog->widthField(), "6000");
            QCOMPARE(dialog->newSizeLabel()->text(), "4.58M");
            type(dialog->heightField(), "6000");
            QCOMPARE(dialog->newSizeLabel()->text(), "137.33M");
            // 60 is below the smallest height the page accepts, yet the figure still follows it:
            // 6000 * 60 * 4 bytes is 1.37M.
            type(dialog->heightField(), "60");
            QCOMPARE(dialog->newSizeLabel()->text(), "1.37M");
            dialog->widthUnitBox()->setCurrentIndex(1);
            QCOMPARE(dialog->widthField()->text(), "508.0");
            // 25.4 mm is one inch, so 300 px at the work's 300 PPI. With the height still at 60
            // px, 300 * 60 * 4 = 72000 bytes, shown as 70.31K.
            type(dialog->widthField(), "25.4");
            QCOMPARE(dialog->pixelWidth(), 300);
            QCOMPARE(dialog->newSizeLabel()->text(), "70.31K");
        });
        // Nothing was confirmed.
        QCOMPARE(work.work()->canvasSize(), QSize(300, 200));
    }

    /// Sixteen layers of 6000 x 6000 take more bytes than 32 bits count.
    void newSizeFigureOfManyBigLayers()
    {
        ShownWork work;
        m_current = work.work();
        for (int i = 0; i < 15; ++i)
            work.work()->addLayer();
        // Waits until all fifteen added layers are counted along with the one the work starts
        // with. The page must not open before that, or its figure would be based on too few
        // layers.
        QTRY_COMPARE(work.work()->estimatedBytes(), qint64(240000) * 16);
        runPage(Page::CanvasSize, [&](UIImageDialog *dialog) {
            type(dialog->widthField(), "6000");
            type(dialog->heightField(), "6000");
            QCOMPARE(dialog->newSizeLabel()->text(), "2.15G");
        });
        // 6000 * 6000 * 4 * 16 is 2304000000, above the signed 32-bit limit of 2147483647. Only
        // the estimate is asked for; the canvas is never made that large.
        QCOMPARE(work.work()->estimatedBytesFor(6000, 6000), qint64(2304000000));
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file,
// and it has to come after the class.
MORVATELLE_TEST_MAIN(TestImageDialog)
#include "tst_imagedialog.moc"
