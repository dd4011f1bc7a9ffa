/*
 * Drives the real main window as a user would, with simulated mouse and key events, and checks
 * what then appears in the work area, the panels, the settings and the files. Startup leaves a
 * saved document and an unsaved draft behind, shows one window and keeps it for the tests that
 * follow, which Qt Test runs in their order of declaration. Modal boxes block the call that opens
 * them, so their answers are prepared beforehand, while file dialogs are replaced by a callback
 * that returns a stored path. Tests share the window, the tools and the settings, so they put back
 * what they change and close their work before the next one begins.
 */
#include "app/QyxMainWin.h"
#include "app/QyxSaveQuestion.h"
#include "app/QyxStartPage.h"
#include "app/QyxTab.h"
#include "app/QyxTabBar.h"
#include "app/QyxWorkArea.h"
#include "app/QyxWorkBook.h"
#include "app/Startup.h"
#include "app/WebServices.h"
#include "engine/BrushPkgManager.h"
#include "engine/EngineBrush.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/history/FFMpegHelper.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/BrushModel.pb.h"
#include "engine/render/AnimationFrameCallbacks.h"
#include "engine/render/NavigatorMap.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/EngineDraft.h"
#include "menus/QyxMenuBar.h"
#include "menus/UIImageDialog.h"
#include "panels/PanelAnimation.h"
#include "panels/PanelColor.h"
#include "panels/PanelLayer.h"
#include "panels/PanelNavigator.h"
#include "panels/PanelPen.h"
#include "panels/UIFoldablePenBox.h"
#include "panels/UIFoldablePenBoxGroup.h"
#include "panels/UIPenButton.h"
#include "services/Setting.h"
#include "services/Shortcuts.h"
#include "services/Upgrade.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/ShownNavigator.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/PullingEncoder.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/ShownWork.h"
#include "tests/support/SignedIn.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"
#include "widgets/CustomMenu.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/ToolStrip.h"
#include "widgets/QyxSlider.h"
#include "widgets/ToolbarPen.h"
#include "widgets/ToolbarText.h"
#include "widgets/ToolbarTransform.h"
#include "widgets/Tools.h"
#include "widgets/UISliderItem.h"
#include "widgets/WaitingDialog.h"

#include <QPointer>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

// One minute, in milliseconds, for the waits on a loaded canvas and on the boxes of startup and
// update; the plain QTRY checks keep Qt's own shorter limit.
constexpr int TimeoutMs = 60000;
/// What the main window's strokes are painted in.
constexpr QRgb Painted = 0xff2a4b8d;

/// Clicks the start page's new button and creates the draft that its dialog offers, under the given name.
void clickNew(QyxStartPage *page, const QString &name = "未命名")
{
    // The timer has to run before the click: the dialog is open while the click is still being
    // delivered, so nothing after the click could answer it. The timer is a local, so the answer
    // must come before this function returns.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<UIImageDialog *>(QApplication::activeModalWidget());
        // A dialog can be the active modal widget before it has a native window, and have one
        // before it is on the screen. Until both hold, the tick does nothing and the next one
        // tries again.
        if (dialog && dialog->windowHandle() && dialog->windowHandle()->isExposed()) {
            // Stopped before the button is clicked, so that no further tick finds the dialog again
            // while it is closing.
            poll.stop();
            dialog->nameField()->setText(name);
            dialog->okButton()->click();
        }
    });
    poll.start(20);
    QTest::mouseClick(page->newButton(), Qt::LeftButton);
}

} // namespace

// Holds the window and the answers that the tests share. A test sets m_pathAnswer just before an
// action that asks for a path and clears it right after, so a question that nobody expected gets
// an empty path. A test that leaves a work open makes the next one meet a save question, hence the
// closing call or the scope guard in the tests.
class TestWorkspace : public QObject
{
    Q_OBJECT

private:
    // Goes through m_window, so it can be used from the window's creation in initTestCase until
    // cleanupTestCase resets it. leaveWork runs before that and therefore works on the engine
    // directly.
    QyxWorkArea *area() const { return m_window->workArea(); }

    /// Waits until the work in front has shown its painting.
    CoreFunctionWidget *readyCanvas()
    {
        // Opening can finish after the call that started it has returned, so the work itself is
        // awaited first and its canvas second. Either wait gives null when the time runs out,
        // which callers turn into a failure with QVERIFY.
        if (!QTest::qWaitFor([this] { return area()->currentWork() != nullptr; }, TimeoutMs))
            return nullptr;
        // The canvas is fetched once and then watched. When one work replaces another, the caller
        // has to wait for the change before it calls this, or it may get the canvas that is about
        // to go; theNavigatorShowsTheWorkInFrontAtOnce does so.
        CoreFunctionWidget *canvas = area()->currentWork()->canvas();
        if (!QTest::qWaitFor(
                [canvas] { return canvas->isVisible() && canvas->isDocumentSetUp() && !canvas->isLoading(); },
                TimeoutMs))
            return nullptr;
        return canvas;
    }

    /// A drag with the left button through the window, as the user's mouse gives it, from canvas point to point.
    void drag(CoreFunctionWidget *canvas, const QPolygonF &points)
    {
        // The points are in canvas pixels, while the events go to the top-level window. Two
        // mappings lie between them: the driver's from canvas pixels to the widget, which follows
        // zoom and pan, and the widget's own place in the window.
        CanvasDriver driver(canvas);
        QWindow *window = canvas->window()->windowHandle();
        const auto at = [&](QPointF point) {
            return canvas->mapTo(canvas->window(), driver.toWidget(point).toPoint());
        };
        // There must be at least one point, since the press takes the first and the release the
        // last. With a single point this is a click in place.
        QTest::mousePress(window, Qt::LeftButton, {}, at(points.first()));
        // Begins at 1 because the press already stands at point 0. The release repeats the
        // position of the last move, so it adds no new distance.
        for (int i = 1; i < points.size(); ++i)
            QTest::mouseMove(window, at(points[i]));
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(points.last()));
        // Callers read pixels and count history steps straight after this, so the canvas is
        // settled before the drag returns.
        driver.settle();
    }

    // Reads the layer and not the picture on the screen, so a point without paint gives alpha 0.
    // The tests use that to tell empty places from painted ones.
    QRgb pixel(CoreFunctionWidget *canvas, QPoint point) { return CanvasDriver(canvas).layerPixel(point); }

    /// Paints a stroke across the canvas and gives how wide it came out, across its middle; the stroke is undone.
    int paintedWidth(CoreFunctionWidget *canvas)
    {
        const int width = canvas->canvasWidth();
        const int height = canvas->canvasHeight();
        // On the 400 px canvas the points run from x = 40 to x = 360 in steps of 40, at y = 150 on
        // the 300 px height. The measured column, x = 200, is one of them, well away from the
        // stroke's round ends.
        QPolygonF across;
        for (int x = 40; x <= width - 40; x += 40)
            across << QPointF(x, height / 2);
        drag(canvas, across);
        CanvasDriver driver(canvas);
        const PixelBuffer pixels = driver.layerPixels();
        int first = -1;
        int last = -1;
        for (int row = 0; row < height; ++row) {
            // Four bytes make a pixel and the fourth is alpha. In a 400 px wide canvas, row 150 of
            // the middle column starts at byte 4 * (150 * 400 + 200) = 240800, so its alpha is
            // byte 240803. A row counts as painted with the faintest alpha.
            if (uchar(pixels[4 * (row * width + width / 2) + 3]) != 0) {
                // The first hit is kept while the last one moves along. Rows between them are not
                // checked for gaps, so the column must have been empty before the stroke or older
                // paint would widen the result.
                first = first < 0 ? row : first;
                last = row;
            }
        }
        driver.undo();
        // Both ends count: rows 130 to 169 give 40. A column without paint gives 0 and not 1,
        // because first is then still -1.
        return first < 0 ? 0 : last - first + 1;
    }

    /// Into the box, everything in it selected, the text typed, then Enter.
    static void typeInto(QSpinBox *box, const QString &text)
    {
        // The spin box's inner line edit takes the click, which puts the focus there as a user's
        // click would.
        auto *edit = box->findChild<QLineEdit *>();
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        // Without the selection the digits would join the old number: 40 typed behind 12 would
        // read 1240.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    /// A press about where the slider's handle stands, a drag to the fraction of its width, a release there.
    static void dragSlider(QyxSlider *slider, double fraction)
    {
        const int y = slider->height() / 2;
        // Turns the value into a fraction of the range: 50 in a range of 0 to 200 is 0.25, which
        // is pixel 50 on a slider 200 px wide. qMax keeps a range of one single value from
        // dividing by zero. The handle's own width is left out, so the position is approximate.
        const double at = double(slider->value() - slider->minimum()) / qMax(1, slider->maximum() - slider->minimum());
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(int(at * slider->width()), y));
        const QPoint to(int(slider->width() * fraction), y);
        QTest::mouseMove(slider, to);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
    }

    /// The row of the menu that reads the text, as the menu shows it when it opens; null when there is none.
    static QAction *menuRow(QMenu *menu, const QString &text)
    {
        // Emits the menu's signal by name, so that whatever is connected to it brings the rows up
        // to date although the menu is not opened.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        for (QAction *action : menu->actions()) {
            // The rows are widget actions whose label has the object name "text", and so the text
            // is read from that label and not from the action. Actions of another kind, such as
            // separators, fail the cast and are passed over.
            auto *row = qobject_cast<QWidgetAction *>(action);
            if (row && row->defaultWidget()->findChild<QLabel *>("text")->text() == text)
                return action;
        }
        return nullptr;
    }
    QAction *fileRow(const QString &text) { return menuRow(m_window->menuBar()->fileMenu(), text); }

    /// A new work of the start page's size, 400 x 300, with nothing painted on it.
    CoreFunctionWidget *newBlankWork()
    {
        clickNew(area()->startPage());
        return readyCanvas();
    }

    /// Makes a new work from the start page and paints one stroke across it.
    CoreFunctionWidget *newPaintedWork()
    {
        clickNew(area()->startPage());
        CoreFunctionWidget *canvas = readyCanvas();
        // The three points lie on one line, y = x / 2 + 50. The stroke gives the work a change,
        // which is what makes closing it ask and undo have something to take back. Without a
        // canvas nothing is painted, and the null goes on to the caller's QVERIFY.
        if (canvas)
            drag(canvas, QPolygonF() << QPointF(100, 100) << QPointF(200, 150) << QPointF(300, 200));
        return canvas;
    }

    /// Paints a dot into a work of its own window and leaves it: saved to the path, or else as a crash leaves it.
    bool leaveWork(QPointF dot, const QString &path)
    {
        // Made in the engine and not in the main window, so this also works before the window
        // exists, as initTestCase needs it to.
        EngineWork *work = appEngineRuntime()->createWork("留下的", 400, 300, 300);
        CanvasDriver driver(work->canvas());
        driver.show(ShownCanvas::DefaultWidgetSize);
        // A stroke of one pixel's length stands for a dot: (50, 250) to (51, 250).
        driver.mouseStroke(QPolygonF() << dot << dot + QPointF(1, 0));
        // Read while the canvas still exists; the work is released below. The return value joins
        // this with the result of saving, so a caller's QVERIFY covers both.
        const bool painted = qAlpha(driver.layerPixel(dot.toPoint())) == 255;
        bool left = true;
        // An empty path stands for the crash: the auto-save is flushed so that the stroke is
        // stored, and the work is released without being saved or closed. Closing it here would be
        // the orderly end that this case must not have.
        if (path.isEmpty()) {
            work->canvas()->autoSaveManager()->flush();
        } else {
            left = work->saveToFile(path);
            work->close();
        }
        appEngineRuntime()->releaseWork(work);
        return painted && left;
    }

    /// The row of 文件 that shows the text.
    QAction *fileMenuRow(const QString &text) const { return menuRow(m_window->menuBar()->fileMenu(), text); }

    /// Leaves nothing behind that would ask on the next close.
    void saveAndClose()
    {
        // An untitled work asks for a path when it is saved, and this answers it. A work that has
        // a path already is saved there and leaves this answer unused. Successive calls write over
        // the same scratch file.
        m_pathAnswer = m_folder.filePath("scratch.qyx");
        // In place before closeCurrent, because the question opens and is answered within that
        // call. A work without changes closes with no question at all.
        const auto question =
            ModalAnswer::on<QyxSaveQuestion>([](QyxSaveQuestion *box) { buttonOf(box, "保存")->click(); });
        QVERIFY(area()->closeCurrent());
        m_pathAnswer.clear();
    }

private slots:
    // Qt Test runs this once before the first test. The order matters: folder, engine and sizes
    // first, then the document and the draft that the window is to find, then the window with its
    // path callback and startup file, and showing it last, since that starts the offer of the
    // draft.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // Signal spies and queued connections store arguments as variants, for which the pointer
        // type has to be registered.
        qRegisterMetaType<QyxWorkBook *>();
        startEngine(1);
        CanvasDriver::resetTools();
        // Small enough for a quick canvas; the start page takes the size made last.
        appSetting()->menu.lastBuildCanvasWidth = 400;
        appSetting()->menu.lastBuildCanvasHeight = 300;

        // A document to hand over, and a draft that an ended run left unsaved.
        m_document = m_folder.filePath("handed over.qyx");
        // The two dots lie in different places, (50, 250) in the document and (150, 125) in the
        // draft, so the pixel checks further down can tell which of the two is in front.
        QVERIFY(leaveWork(QPointF(50, 250), m_document));
        QVERIFY(leaveWork(QPointF(150, 125), QString()));

        m_window = std::make_unique<QyxMainWin>();
        // Stands in for the file dialogs. It notes the kind of question and the suggested path for
        // the tests to check, and returns the prepared answer at once; an empty answer means that
        // the user chose nothing.
        area()->setPathAsker([this](QyxWorkArea::PathQuestion question, const QString &suggestion) {
            m_questions << question;
            m_suggestions << suggestion;
            return m_pathAnswer;
        });
        m_window->setStartupFile(m_document);
        // The draft is offered first. Opening the document would close it, and that close is cancelled here.
        const auto offer = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) { buttonOf(box, "确定")->click(); });
        // Prepared together with the offer, since both boxes appear while the event loop runs
        // after the show. With only the first one answered, the second would stay open and block
        // the wait below.
        const auto question =
            ModalAnswer::on<QyxSaveQuestion>([](QyxSaveQuestion *box) { buttonOf(box, "取消")->click(); });
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Startup goes on after show() has returned, so both boxes are awaited, with the long
        // limit because the draft has to load between them.
        QTRY_VERIFY_WITH_TIMEOUT(offer->answered() && question->answered(), TimeoutMs);
        QCOMPARE(offer->text(), "上次有未保存的草稿，是否恢复？");

        CoreFunctionWidget *canvas = readyCanvas();
        QVERIFY(canvas);
        // Cancelling the close must leave the draft in front: it is untitled, has the name given
        // by leaveWork with the star of unsaved changes, and shows its own dot but not the
        // document's.
        QVERIFY(area()->isCurrentUntitled());
        QCOMPARE(area()->currentTab()->text(), "留下的 *");
        QCOMPARE(pixel(canvas, QPoint(150, 125)), qRgba(0, 0, 0, 255));
        QCOMPARE(qAlpha(pixel(canvas, QPoint(50, 250))), 0);
        // Given up here, so that the first test finds the start page alone and no unsaved draft of
        // this one remains to be offered.
        const auto discard =
            ModalAnswer::on<QyxSaveQuestion>([](QyxSaveQuestion *box) { buttonOf(box, "不保存")->click(); });
        QVERIFY(area()->closeCurrent());
    }

    // Runs after the last test. A work is still open here when a test stopped halfway; it is saved
    // away first, so that no question waits for an answer while the window is destroyed.
    void cleanupTestCase()
    {
        if (area()->currentWork())
            saveAndClose();
        m_window.reset();
    }

    // One long walk in which the parts build on each other: an empty start, a new work, tools,
    // colour, stroke, save, export, close and reopening from the recent list. The same two points
    // are probed at each stage, one on the stroke and one off it.
    void paintsSavesAndReopensAWork()
    {
        QCOMPARE(area()->currentWidget(), area()->startPage());
        // Without a work there is no current tab, yet the bar counts one: the start page's own.
        // With a work open the count is two.
        QVERIFY(!area()->currentTab());
        QCOMPARE(area()->tabBar()->tabs().size(), 1);
        // Without a work the tools give their room to the start page.
        QVERIFY(!m_window->toolStrip()->isVisible());
        // Hiding the strip changes the layout in a later pass of the event loop, so the width is
        // polled rather than read once.
        QTRY_COMPARE(area()->width(), m_window->centralWidget()->width());
        QVERIFY(m_window->grab().save(TestEnvironment::artifactPath("startpage.png")));

        // Watches before the work is made, so the first entry belongs to its opening. The entries
        // are taken out as they are checked: true when a work comes to the front, false once the
        // last one has closed.
        QSignalSpy changes(area(), &QyxWorkArea::currentWorkChanged);
        clickNew(area()->startPage());
        CoreFunctionWidget *canvas = readyCanvas();
        QVERIFY(canvas);
        QCOMPARE(changes.takeFirst(), QVariantList{true});
        QCOMPARE(area()->currentWork()->canvasSize(), QSize(400, 300));
        QCOMPARE(appTools()->currentTool(), Tool::Pen);
        QVERIFY(area()->isCurrentUntitled());
        QCOMPARE(area()->currentTab()->text(), "未命名");

        // Away from the pen and back, through the strip.
        QTest::mouseClick(m_window->toolStrip()->button(Tool::Eraser), Qt::LeftButton);
        QCOMPARE(appTools()->currentTool(), Tool::Eraser);
        QTest::mouseClick(m_window->toolStrip()->button(Tool::Pen), Qt::LeftButton);
        QCOMPARE(appTools()->currentTool(), Tool::Pen);
        // And by the tools' keys.
        QTest::keyClick(m_window->windowHandle(), Qt::Key_E);
        QCOMPARE(appTools()->currentTool(), Tool::Eraser);
        QTest::keyClick(m_window->windowHandle(), Qt::Key_B);
        QCOMPARE(appTools()->currentTool(), Tool::Pen);
        // The pen's bar edits the current brush, through the brush panel.
        QCOMPARE(m_window->toolbars()->penBar()->brush(), m_window->penPanel()->brushParams());

        // The painting colour is the colour panel's.
        m_window->colorPanel()->setCurrentColor(QColor(Painted), false, false, false);
        // (150, 125) is the middle of the stroke's first part, from (100, 100) to (200, 150). The
        // other point lies 125 px below it, far outside the brush.
        const QPoint onStroke(150, 125);
        const QPoint offStroke(150, 250);
        QCOMPARE(qAlpha(pixel(canvas, onStroke)), 0);
        // Counts presses and not moves: a drag through three points has to give one signal.
        QSignalSpy presses(area(), &QyxWorkArea::prepareToDraw);
        drag(canvas, QPolygonF() << QPointF(100, 100) << QPointF(200, 150) << QPointF(300, 200));
        QCOMPARE(presses.size(), 1);
        QCOMPARE(pixel(canvas, onStroke), Painted);
        QCOMPARE(qAlpha(pixel(canvas, offStroke)), 0);
        // The tab may take up the star a little after the stroke, hence the polling. The star
        // marks changes that are in no file yet.
        QTRY_COMPARE(area()->currentTab()->text(), "未命名 *");

        // Saving an untitled work asks where, through the keys of 保存.
        m_questions.clear();
        const QString path = m_folder.filePath("stroke.qyx");
        // Needed for the one question that the key click below brings up. It is cleared right
        // behind the click, which works because the key is handled before keyClick returns.
        m_pathAnswer = path;
        QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier);
        m_pathAnswer.clear();
        // The whole list is compared, so a second question or one of another kind fails as well.
        QCOMPARE(m_questions, QList<QyxWorkArea::PathQuestion>{QyxWorkArea::PathQuestion::Save});
        QCOMPARE(area()->currentWork()->filePath(), path);
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(!area()->currentWork()->isModified());
        QCOMPARE(area()->currentTab()->text(), "stroke");

        // With a path given, exporting asks nothing. PNG loses nothing, so the colour can be
        // compared exactly.
        const QString picture = m_folder.filePath("stroke.png");
        QVERIFY(area()->exportAs("png", picture));
        QCOMPARE(QImage(picture).pixel(onStroke), Painted);
        {
            // The spy lives in a block of its own, so it collects the messages of this one export.
            // A format that is not supported ends in a message, and the call's result is not
            // looked at.
            ToastSpy toasts;
            area()->exportAs("bmp");
            QCOMPARE(toasts.take(), QStringList{"暂不支持导出该格式"});
        }

        QVERIFY(m_window->grab().save(TestEnvironment::artifactPath("work.png")));

        // The same document, named in other letter case, is the tab that is open.
        QyxWorkBook *book = area()->currentWorkBook();
        area()->openFile(path.toUpper());
        QCOMPARE(area()->currentWorkBook(), book);
        QCOMPARE(area()->tabBar()->tabs().size(), 2);

        QSignalSpy closing(area(), &QyxWorkArea::prepareCloseWork);
        // The work was just saved, so its close button closes it without a question; no answer is
        // prepared here.
        QTest::mouseClick(area()->currentTab()->findChild<QToolButton *>("tabClose"), Qt::LeftButton);
        QCOMPARE(closing.size(), 1);
        QVERIFY(!area()->currentWork());
        QCOMPARE(area()->currentWidget(), area()->startPage());
        QCOMPARE(area()->tabBar()->tabs().size(), 1);
        QCOMPARE(changes.takeLast(), QVariantList{false});

        // Newest first, once, and no longer as the draft it was.
        const QList<setting::RecentOpen> &recent = appSetting()->menu.recentOpens;
        QCOMPARE(recent.first().path, path);
        QVERIFY(!recent.first().isDraft);
        // The work was listed as a draft before it had a file. Exactly one entry with the path
        // shows that saving and later opening did not add a second one.
        QCOMPARE(std::count_if(recent.begin(), recent.end(),
                               [&](const setting::RecentOpen &entry) { return entry.path == path; }),
                 1);
        QListWidget *list = area()->startPage()->recentList();
        QCOMPARE(list->item(0)->text(), "stroke.qyx");

        // An item view takes its mouse events on the viewport, and the row's rectangle is in the
        // viewport's coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        canvas = readyCanvas();
        QVERIFY(canvas);
        QCOMPARE(changes.takeLast(), QVariantList{true});
        QCOMPARE(area()->currentWork()->filePath(), path);
        QCOMPARE(area()->currentTab()->text(), "stroke");
        // The colour now comes from the file: it shows that the stroke went through saving and
        // loading unchanged.
        QCOMPARE(pixel(canvas, onStroke), Painted);
        QCOMPARE(qAlpha(pixel(canvas, offStroke)), 0);

        // The view's zoom and turn reach the window through the work area.
        QSignalSpy info(area(), &QyxWorkArea::currentWorkInfoChanged);
        area()->currentWork()->setZoom(2);
        area()->currentWork()->setRotation(30);
        // The signal gives the zoom in percent and the turn in degrees, so a zoom of 2 arrives as
        // 200. The last entry is compared, since setting zoom and turn one after the other may
        // give a report in between.
        QTRY_VERIFY(!info.isEmpty() && info.last() == (QVariantList{200, 30}));
        QVERIFY(area()->closeCurrent());
    }

    void holdingThePanKeyDragsTheView_data()
    {
        // Qt Test calls this before the test and runs the test once for each row. The key is kept
        // as an int, a type that the test table can store without further registration.
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("a key of the user's") << int(Qt::Key_M);
    }

    void holdingThePanKeyDragsTheView()
    {
        QFETCH(int, key);
        // Puts the default shortcuts back on every way out, including a failed check. It is
        // created before the closing guard and therefore runs after it, as locals are destroyed in
        // reverse order.
        const auto defaults = qScopeGuard([] { appShortcuts()->assign(Shortcuts()); });
        // Space is the key already in force, so it needs no assignment; that row checks the
        // default, the other one a key that the user has chosen.
        if (key != Qt::Key_Space)
            QVERIFY(appShortcuts()->setKeys(ShortcutsId::MoveCanvas, key, 0, 0, 0));
        CoreFunctionWidget *canvas = newPaintedWork();
        QVERIFY(canvas);
        // Created after the canvas is known to be there, because saveAndClose expects an open
        // work.
        const auto closing = qScopeGuard([this] { saveAndClose(); });
        QCOMPARE(appTools()->currentTool(), Tool::Pen);
        // With the pen the system's cursor is hidden over the canvas. The cursor's shape is used
        // from here on to tell who has the mouse: blank for the pen, an open hand when ready to
        // pan, a closed one while panning.
        QCOMPARE(canvas->cursor().shape(), Qt::BlankCursor);
        CanvasDriver driver(canvas);
        QWindow *window = m_window->windowHandle();
        // Takes points of the widget, unlike drag, which takes canvas points. A pan is measured in
        // widget pixels, so here the distances must not go through the canvas mapping.
        const auto at = [&](QPoint point) { return canvas->mapTo(canvas->window(), point); };
        // The number of steps that can be undone. It tells strokes from pans: a stroke adds one, a
        // pan adds none.
        const auto steps = [&] { return canvas->history()->memberHistory(0).undoList.size(); };
        const size_t painted = steps();
        // Where the canvas's origin stands in the widget. The pan is measured by how far this
        // point moves.
        const QPointF corner = driver.toWidget({0, 0});

        // Held, the key turns presses into drags of the view.
        QTest::keyPress(window, Qt::Key(key));
        QCOMPARE(canvas->cursor().shape(), Qt::OpenHandCursor);
        QTest::mousePress(window, Qt::LeftButton, {}, at({200, 200}));
        QCOMPARE(canvas->cursor().shape(), Qt::ClosedHandCursor);
        // From (200, 200) by way of (230, 220) to (260, 240): 60 px to the right and 40 px down,
        // the offset that the origin must show afterwards.
        QTest::mouseMove(window, at({230, 220}));
        QTest::mouseMove(window, at({260, 240}));
        QTest::mouseRelease(window, Qt::LeftButton, {}, at({260, 240}));
        driver.settle();
        // The button is up but the key is still held, so the hand opens again and the pen does not
        // return yet.
        QCOMPARE(canvas->cursor().shape(), Qt::OpenHandCursor);
        QCOMPARE(driver.toWidget({0, 0}), corner + QPointF(60, 40));
        QCOMPARE(steps(), painted);
        QVERIFY(m_window->grab().save(TestEnvironment::artifactPath("panned.png")));

        // Let go, the pen is back.
        QTest::keyRelease(window, Qt::Key(key));
        QCOMPARE(canvas->cursor().shape(), Qt::BlankCursor);
        QCOMPARE(appTools()->currentTool(), Tool::Pen);
        QVERIFY(m_window->toolStrip()->button(Tool::Pen)->isChecked());
        drag(canvas, QPolygonF() << QPointF(50, 200) << QPointF(120, 220));
        // The same kind of drag now paints, which shows that the key's release has given the mouse
        // back to the pen.
        QCOMPARE(steps(), painted + 1);

        // A key pressed in the middle of a stroke leaves the stroke alone; the press after it pans.
        const QPointF moved = driver.toWidget({0, 0});
        // The view has been panned by now, so these points are mapped afresh through the driver.
        // They are canvas points, as the stroke's end is looked up in the layer below.
        const auto onCanvas = [&](QPointF point) { return at(driver.toWidget(point).toPoint()); };
        QTest::mousePress(window, Qt::LeftButton, {}, onCanvas({150, 150}));
        QTest::mouseMove(window, onCanvas({180, 160}));
        QTest::keyPress(window, Qt::Key(key));
        QCOMPARE(canvas->cursor().shape(), Qt::BlankCursor);
        QTest::mouseMove(window, onCanvas({210, 170}));
        QTest::mouseRelease(window, Qt::LeftButton, {}, onCanvas({210, 170}));
        driver.settle();
        // The stroke that the key fell into is one whole step, not cut in two or dropped. The view
        // has not moved, and the paint reaches the end point (210, 170), past the place where the
        // key went down.
        QCOMPARE(steps(), painted + 2);
        QCOMPARE(driver.toWidget({0, 0}), moved);
        QVERIFY(qAlpha(pixel(canvas, QPoint(210, 170))) > 0);
        // The key is still held when the stroke ends, so the hand appears at that moment and not
        // before.
        QCOMPARE(canvas->cursor().shape(), Qt::OpenHandCursor);
        QTest::keyRelease(window, Qt::Key(key));
        QCOMPARE(canvas->cursor().shape(), Qt::BlankCursor);
    }

    void theTKeyPicksTheTextToolAndTypesInItsBox()
    {
        CoreFunctionWidget *canvas = newPaintedWork();
        QVERIFY(canvas);
        // Back to the pen first, the tool that other tests expect to find when they begin, and
        // then the work is saved and closed.
        const auto closing = qScopeGuard([this] {
            appTools()->switchTool(Tool::Pen);
            saveAndClose();
        });
        QCOMPARE(appTools()->currentTool(), Tool::Pen);
        // The keys go where the user types: the focus, in the active window.
        m_window->activateWindow();
        // Keyboard focus belongs to the active window, so without this wait the text box might not
        // get the focus that is checked below.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QWindow *window = m_window->windowHandle();
        CanvasDriver driver(canvas);
        const auto at = [&](QPointF point) { return canvas->mapTo(canvas->window(), driver.toWidget(point).toPoint()); };

        // The key picks the tool of the strip's 文字 button.
        QTest::keyClick(window, Qt::Key_T);
        QCOMPARE(appTools()->currentTool(), Tool::Text);
        QVERIFY(m_window->toolStrip()->button(Tool::Text)->isChecked());
        QVERIFY(!m_window->toolStrip()->button(Tool::Pen)->isChecked());
        // The cast gives null for another bar, so the check behind it also proves that the text
        // tool has brought its own bar to the front.
        auto *bar = qobject_cast<ToolbarText *>(m_window->toolbars()->currentToolbar());
        QVERIFY(bar);

        // A click opens the box; the same key typed there is a letter of the text.
        QTest::mouseClick(window, Qt::LeftButton, {}, at({120, 200}));
        // Null means that no box is open. The same call is used below to see that Escape has
        // closed it.
        QLineEdit *box = bar->textBox();
        QVERIFY(box);
        // The focus may come a little after the click, so it is polled. The cast gives both sides
        // of the comparison the same pointer type.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(box));
        // The keys are sent to the window and not to the box, so they take the way on which a
        // shortcut could catch them. The T picks this very tool, and the space is the default key
        // for panning.
        for (const char letter : {'T', 't', ' ', 'T'})
            QTest::keyClick(window, letter);
        // The same pointer as before: no letter has closed the box and opened a new one.
        QCOMPARE(bar->textBox(), box);
        QCOMPARE(box->text(), QStringLiteral("Tt T"));
        QCOMPARE(appTools()->currentTool(), Tool::Text);
        QVERIFY(m_window->toolStrip()->button(Tool::Text)->isChecked());
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!bar->textBox());

        // With the box gone the key is a shortcut again: back from the pen to the text tool.
        QTest::keyClick(window, Qt::Key_B);
        QCOMPARE(appTools()->currentTool(), Tool::Pen);
        QTest::keyClick(window, Qt::Key_T);
        QCOMPARE(appTools()->currentTool(), Tool::Text);
    }

    void theMenuBarOfTheTitleRowWorksTheOpenWork()
    {
        QVERIFY(newPaintedWork());
        QyxMenuBar *bar = m_window->menuBar();
        QVERIFY(bar->isVisible());
        // The bar's top edge lies within the first 40 px of the window, which is what being in the
        // title row means here.
        QCOMPARE(bar->mapTo(m_window.get(), QPoint()).y() < 40, true);

        // The user opens 文件 in the title row and points at 导出.
        appSetting()->menu.showAnimation = false;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->fileMenu()->menuAction()).center());
        QTRY_VERIFY(bar->fileMenu()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(bar->fileMenu()));
        // The row is found by its submenu and not by its text, so it does not depend on the
        // wording.
        QAction *exportRow = nullptr;
        for (QAction *action : bar->fileMenu()->actions()) {
            if (action->menu() == bar->exportMenu())
                exportRow = action;
        }
        QVERIFY(exportRow);
        bar->fileMenu()->setActiveAction(exportRow);
        // The row under the pointer takes the hover look.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(static_cast<QWidgetAction *>(exportRow)->defaultWidget(), &enter);
        // The submenu opens after a short delay, hence the polling and then the wait until it is
        // on the screen.
        QTRY_VERIFY(bar->exportMenu()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(bar->exportMenu()));
        QCOMPARE(bar->exportMenu()->actions().size(), 3);
        // Lets both menus finish painting before the picture is taken.
        QTest::qWait(100);
        const QRect shown = m_window->frameGeometry();
        // Menus are windows of their own, and a grab of the main window would leave them out. The
        // screen is grabbed instead, cut to the main window's frame.
        const QPixmap screen = m_window->screen()->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height());
        QVERIFY(screen.save(TestEnvironment::artifactPath("mainwindow-file-menu.png")));
        bar->exportMenu()->close();
        bar->fileMenu()->close();
        QTRY_VERIFY(!bar->fileMenu()->isVisible());

        // 另存为 and 关闭 reach the work area; the saved file leads the recent list.
        QAction *saveAs = fileMenuRow("另存为");
        QAction *close = fileMenuRow("关闭");
        QVERIFY(saveAs && close);
        const QString path = m_folder.filePath("from the menu.qyx");
        // The work has no file yet; the new path goes to the question that 另存为 asks.
        m_pathAnswer = path;
        saveAs->trigger();
        m_pathAnswer.clear();
        QVERIFY(QFileInfo::exists(path));
        close->trigger();
        QVERIFY(!area()->currentWork());
        // The list of recent files is brought up to date when the menu opens, so that moment is
        // brought about by hand before the first row is read.
        QMetaObject::invokeMethod(bar->fileMenu(), "aboutToShow");
        const QAction *latest = bar->recentMenu()->actions().first();
        // The row carries the full path as a property, while its label shows the file name alone.
        QCOMPARE(latest->property("file").toString(), path);
        QCOMPARE(static_cast<const QWidgetAction *>(latest)->defaultWidget()->findChild<QLabel *>("text")->text(),
                 QString("from the menu.qyx"));
    }

    void aRecoveredDocumentIsSavedBackIntoItself_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("keys") << false;
        QTest::newRow("menu") << true;
    }

    void aRecoveredDocumentIsSavedBackIntoItself()
    {
        QFETCH(bool, byMenu);
        // A row that fails leaves no work behind that would make the next one wait for an answer.
        const auto discard = qScopeGuard([this] {
            // After a pass the work is already closed and there is nothing to do. Otherwise it is
            // closed without saving, so that the file of the failed row stays as it was.
            if (!area()->currentWork())
                return;
            const auto question =
                ModalAnswer::on<QyxSaveQuestion>([](QyxSaveQuestion *box) { buttonOf(box, "不保存")->click(); });
            area()->closeCurrent();
        });
        // The row's tag goes into the name, walk-keys and walk-menu, so the rows do not share a
        // file.
        const QString name = QString("walk-%1").arg(QTest::currentDataTag());
        const QString path = m_folder.filePath(name + ".qyx");
        // One dot is in the saved file and the other exists in the draft alone until 保存. Finding
        // both at the end shows that the recovered change was added and nothing was lost.
        const QPointF saved(50, 250);
        const QPointF recovered(300, 60);
        CanvasDriver::resetTools();
        QVERIFY(leaveWork(saved, path));
        // The document is opened and painted on until the auto-save has the stroke; then the program goes down.
        {
            ShownWork crashed(appEngineRuntime()->openWorkFile(path, nullptr, false));
            crashed.mouseStroke(QPolygonF() << recovered << recovered + QPointF(1, 0));
            QCOMPARE(qAlpha(crashed.layerPixel(recovered.toPoint())), 255);
        }
        // Lists what lies beside the document and in the user's documents folder, without the
        // document itself. The pattern ends in a star, so names with something added after the
        // suffix are found as well. The same list before and after shows that saving made no copy
        // elsewhere.
        const auto otherFiles = [this, &path] {
            QStringList names = QDir(m_folder.path()).entryList({"*.qyx*"}, QDir::Files)
                                + QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                      .entryList(QDir::Files | QDir::NoDotAndDotDot);
            names.removeOne(QFileInfo(path).fileName());
            return names;
        };
        const QStringList before = otherFiles();

        // The next start finds the draft and offers it, as the main window does after its show.
        appEngineRuntime()->loadDrafts();
        EngineDraft *offer = EngineDraft::takeRecoveryOffer();
        QVERIFY(offer);
        area()->openDraft(offer);
        CoreFunctionWidget *canvas = readyCanvas();
        QVERIFY(canvas);
        QCOMPARE(qAlpha(pixel(canvas, recovered.toPoint())), 255);
        // The recovered work still knows its document, so it is not untitled. The star in its tab
        // says that the file lacks the recovered change.
        QCOMPARE(area()->currentWork()->filePath(), path);
        QVERIFY(!area()->isCurrentUntitled());
        QCOMPARE(area()->currentTab()->text(), name + " *");

        // 保存 asks nothing and brings the document itself up to date.
        m_questions.clear();
        if (byMenu) {
            QAction *save = fileMenuRow("保存");
            QVERIFY(save);
            save->trigger();
        } else {
            QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier);
        }
        // An empty list: the path is known, so saving asks for none. A question would have
        // received an empty answer here.
        QCOMPARE(m_questions, QList<QyxWorkArea::PathQuestion>());
        QVERIFY(!area()->currentWork()->isModified());
        QCOMPARE(area()->currentTab()->text(), name);
        QCOMPARE(appSetting()->menu.recentOpens.first().path, path);
        QVERIFY(area()->closeCurrent());
        QCOMPARE(otherFiles(), before);

        // Opened from the disk once more, so the pixels below come from the document and no longer
        // from the draft.
        area()->openFile(path);
        canvas = readyCanvas();
        QVERIFY(canvas);
        QCOMPARE(qAlpha(pixel(canvas, recovered.toPoint())), 255);
        QCOMPARE(qAlpha(pixel(canvas, saved.toPoint())), 255);
        QVERIFY(!area()->currentWork()->isModified());
        QVERIFY(area()->closeCurrent());
    }

    void theNavigatorShowsTheWorkInFrontAtOnce_data()
    {
        // The second column says whether the work that comes to the front has paint for the
        // navigator to show. A newly created one has none.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("painted");
        QTest::newRow("created") << "created" << false;
        QTest::newRow("opened") << "opened" << true;
        QTest::newRow("recovered, never saved") << "recovered" << true;
    }

    void theNavigatorShowsTheWorkInFrontAtOnce()
    {
        QFETCH(QString, how);
        QFETCH(bool, painted);
        // Makes a new answer at each call, since the guard below may have to answer one question
        // for each work that it closes.
        const auto withoutSaving = [] {
            return ModalAnswer::on<QyxSaveQuestion>([](QyxSaveQuestion *box) { buttonOf(box, "不保存")->click(); });
        };
        const auto discard = qScopeGuard([this, &withoutSaving] {
            // More than one work can be open after a failure. A close that is refused ends the
            // loop, which would otherwise go round for ever with the same work.
            while (area()->currentWork()) {
                const auto question = withoutSaving();
                if (!area()->closeCurrent())
                    break;
            }
        });
        CanvasDriver::resetTools();
        // One map belongs to the engine and serves whichever work is in front, so it could still
        // hold the picture of the former one.
        NavigatorMap *map = appEngineRuntime()->navigatorMap();
        // Draws a frame and then lets the event loop run for five times 20 ms, time for updates of
        // the navigator that come by timer or queue.
        const auto settled = [this](CoreFunctionWidget *canvas) {
            CanvasDriver(canvas).drawFrame();
            for (int i = 0; i < 5; ++i)
                QTest::qWait(20);
        };
        CoreFunctionWidget *first = newPaintedWork();
        QVERIFY(first);
        // Turns null by itself when the canvas is destroyed, so the wait below can ask whether the
        // old one is gone without touching freed memory.
        const QPointer<CoreFunctionWidget> closed(first);
        settled(first);
        // The picture to compare with. It must have paint in it, or a map left as it was would
        // pass for the empty one of a new work.
        const QImage before = shownNavigatorPicture(map);
        QVERIFY(paintedNavigatorPixels(before) > 0);

        // What takes the painted work's place closes it without its changes.
        const auto question = withoutSaving();
        if (how == "created") {
            area()->newWork("后来的", 400, 300, 300);
        } else if (how == "opened") {
            area()->openFile(m_document);
        } else {
            // The result is dropped on purpose: an offer still waiting from earlier is taken out
            // of the way, so that the one taken after loadDrafts belongs to the work left here.
            EngineDraft::takeRecoveryOffer();
            QVERIFY(leaveWork(QPointF(200, 60), QString()));
            appEngineRuntime()->loadDrafts();
            EngineDraft *offer = EngineDraft::takeRecoveryOffer();
            QVERIFY(offer);
            area()->openDraft(offer);
        }
        // The closed work's canvas may be gone by then, and the new one given its address.
        QVERIFY(QTest::qWaitFor(
            [&] { return area()->currentWork() && (!closed || area()->currentWork()->canvas() != closed); }, TimeoutMs));
        CoreFunctionWidget *canvas = readyCanvas();
        QVERIFY(canvas);
        settled(canvas);

        // Nothing was painted on the work in front: the navigator shows it on its own.
        const QImage shown = shownNavigatorPicture(map);
        QVERIFY(shown.save(TestEnvironment::artifactPath("work-navigator-" + how + ".png")));
        QCOMPARE(paintedNavigatorPixels(shown) > 0, painted);
        // Different from the former work's picture, and the same as the map's own frame. Together
        // these show that what is on the screen is neither stale nor behind the map.
        QVERIFY(shown != before);
        QCOMPARE(shown, map->grabFramebuffer().convertToFormat(QImage::Format_RGB32));
    }

    void everyPanelShowsBesideAnAnimatedWork()
    {
        QVERIFY(newPaintedWork());
        QyxWorkBook *book = area()->currentWorkBook();
        // The timeline does not exist until it is first opened, so the pointer is null here.
        QVERIFY(!book->animationPanel());
        QVERIFY(m_window->layerPanel()->isVisible());
        QVERIFY(m_window->colorPanel()->isVisible());
        QVERIFY(m_window->penPanel()->isVisible());
        QVERIFY(m_window->navigatorPanel()->isVisible());

        // 窗口 > 动画时间轴 opens the work's timeline under the canvas.
        QyxMenuBar *bar = m_window->menuBar();
        QAction *timeline = nullptr;
        for (QAction *action : bar->windowMenu()->actions()) {
            if (auto *row = qobject_cast<QWidgetAction *>(action);
                row && row->defaultWidget()->findChild<QLabel *>("text")->text() == "动画时间轴")
                timeline = action;
        }
        QVERIFY(timeline);
        timeline->trigger();
        // The pointer is tested first because the panel is made by the row just triggered. Later
        // on it exists and is hidden again, so its visibility alone is checked.
        QTRY_VERIFY(book->animationPanel() && book->animationPanel()->isVisible());
        QVERIFY(book->isAnimationMode());
        QTest::qWait(200);
        QVERIFY(m_window->grab().save(TestEnvironment::artifactPath("work-animation.png")));

        // The same row switches the timeline off again. The setting has to follow, as it would
        // otherwise carry over to the works of later tests.
        timeline->trigger();
        QTRY_VERIFY(!book->animationPanel()->isVisible());
        QVERIFY(!appSetting()->menu.showAnimation);
        saveAndClose();
    }

    void importPlacesAPictureFittedIntoTheCanvas_data()
    {
        // The tolerance is the difference allowed in a colour channel. PNG and BMP keep the
        // colours exactly; JPEG and the WebP written here may shift them.
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("png") << QByteArray("png") << 0;
        QTest::newRow("jpeg") << QByteArray("jpg") << 12;
        QTest::newRow("bmp") << QByteArray("bmp") << 0;
        QTest::newRow("webp") << QByteArray("webp") << 12;
    }

    void importPlacesAPictureFittedIntoTheCanvas()
    {
        QFETCH(QByteArray, format);
        QFETCH(int, tolerance);
        // Readers for some formats are plugins, which an installation may lack. The row is then
        // skipped and does not fail.
        if (!QImageReader::supportedImageFormats().contains(format))
            QSKIP("This Qt reads no pictures of the format");

        // A tall picture, red on the left and blue on the right, half as high as the canvas.
        constexpr QRgb Left = 0xffd03030;
        constexpr QRgb Right = 0xff3050c0;
        QImage picture(100, 150, QImage::Format_RGB32);
        picture.fill(Left);
        // The left half keeps the first colour and x = 50 to 99 gets the second. Two halves show a
        // picture that came out mirrored or shifted, which a single colour would hide.
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 50; x < picture.width(); ++x)
                picture.setPixel(x, y, Right);
        }
        const QString path = m_folder.filePath("placed." + QString::fromLatin1(format));
        QVERIFY(picture.save(path, format.constData(), 95));

        CoreFunctionWidget *canvas = newBlankWork();
        QVERIFY(canvas);
        const PixelBuffer before = CanvasDriver(canvas).layerPixels();
        QAction *row = fileRow("导入");
        QVERIFY(row);
        m_questions.clear();
        m_pathAnswer = path;
        row->trigger();
        m_pathAnswer.clear();
        QCOMPARE(m_questions, QList<QyxWorkArea::PathQuestion>{QyxWorkArea::PathQuestion::Import});

        // The picture waits on the canvas for the user to move it, with the placing bar above the work.
        QVERIFY(canvas->transformRuns());
        ToolbarTransform *bar = m_window->toolbars()->placePictureBar();
        QTRY_COMPARE(m_window->toolbars()->currentToolbar(), bar);
        QVERIFY(bar->isVisible());
        // While the picture is being placed the layer is untouched; it is written when the user
        // confirms.
        QVERIFY(CanvasDriver(canvas).layerPixels() == before);
        // One format is enough for the pictures kept to look at, and the other rows do not write
        // over them.
        if (format == "png") {
            QTest::qWait(100);
            QVERIFY(m_window->grab().save(TestEnvironment::artifactPath("import-placing.png")));
        }

        // Enlarged to the canvas's height and centred, 200 x 300 from x = 100 on; the user moves it 40 px right.
        drag(canvas, QPolygonF() << QPointF(200, 150) << QPointF(220, 150) << QPointF(240, 150));
        // The drag moved the picture but did not end the placing, which takes the confirm button.
        QVERIFY(canvas->transformRuns());
        QTest::mouseClick(bar->confirmButton(), Qt::LeftButton);
        CanvasDriver(canvas).settle();
        QVERIFY(!canvas->transformRuns());
        QVERIFY(m_window->toolbars()->currentToolbar() != bar);
        // Compares red, green and blue one by one and wants full opacity, so an empty pixel cannot
        // pass as a dark colour.
        const auto near = [tolerance](QRgb seen, QRgb wanted) {
            return qAbs(qRed(seen) - qRed(wanted)) <= tolerance && qAbs(qGreen(seen) - qGreen(wanted)) <= tolerance
                   && qAbs(qBlue(seen) - qBlue(wanted)) <= tolerance && qAlpha(seen) == 255;
        };
        // After the move the picture covers x = 140 to 340, with the two colours meeting at x =
        // 240. The points keep a few pixels away from that seam and from the edges, where
        // enlarging may blend: 145 and 230 are in the left colour, 250 and 335 in the right, while
        // 135 and 345 are just outside.
        for (const QPoint point : {QPoint(150, 150), QPoint(190, 3), QPoint(230, 296), QPoint(145, 150)})
            QVERIFY2(near(pixel(canvas, point), Left), qPrintable(QString::number(pixel(canvas, point), 16)));
        for (const QPoint point : {QPoint(250, 150), QPoint(290, 3), QPoint(335, 296)})
            QVERIFY2(near(pixel(canvas, point), Right), qPrintable(QString::number(pixel(canvas, point), 16)));
        for (const QPoint point : {QPoint(50, 150), QPoint(135, 10), QPoint(345, 290), QPoint(390, 150)})
            QCOMPARE(qAlpha(pixel(canvas, point)), 0);
        if (format == "png")
            QVERIFY(m_window->grab().save(TestEnvironment::artifactPath("import-placed.png")));
        // One step, which the user can take back.
        QVERIFY(CanvasDriver(canvas).undo());
        // The undo gives back the layer as it was before the import, byte for byte, so placing and
        // moving together made up one step.
        QVERIFY(CanvasDriver(canvas).layerPixels() == before);
        saveAndClose();
    }

    void aCancelledImportLeavesTheWork_data()
    {
        QTest::addColumn<bool>("chosen");
        // Esc in the file dialog chooses nothing.
        QTest::newRow("file dialog cancelled") << false;
        QTest::newRow("placing cancelled") << true;
    }

    void aCancelledImportLeavesTheWork()
    {
        QFETCH(bool, chosen);
        const QString path = m_folder.filePath("cancelled.png");
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(0xff20a040);
        QVERIFY(picture.save(path));

        CoreFunctionWidget *canvas = newPaintedWork();
        QVERIFY(canvas);
        CanvasDriver driver(canvas);
        const PixelBuffer before = driver.layerPixels();
        // Kept beside the pixels, because a cancelled import could leave the picture unchanged and
        // still add a step to the history.
        const Any lastStep = driver.lastAction();
        m_pathAnswer = chosen ? path : QString();
        fileRow("导入")->trigger();
        m_pathAnswer.clear();
        // Placing starts when a file was chosen and does not start when the dialog was left empty.
        QCOMPARE(canvas->transformRuns(), chosen);
        if (chosen) {
            ToolbarTransform *bar = m_window->toolbars()->placePictureBar();
            QTRY_COMPARE(m_window->toolbars()->currentToolbar(), bar);
            QTest::mouseClick(bar->cancelButton(), Qt::LeftButton);
            driver.settle();
        }
        QVERIFY(!canvas->transformRuns());
        QVERIFY(driver.layerPixels() == before);
        // Protobuf messages have no comparison operator of their own, so their serialized bytes
        // are compared.
        QCOMPARE(driver.lastAction().SerializeAsString(), lastStep.SerializeAsString());
        saveAndClose();
    }

    void aFileThatIsNoPictureIsReported()
    {
        // The name promises a PNG while the content is plain text, so the failure comes from
        // reading the file and not from its suffix.
        const QString path = m_folder.filePath("not a picture.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no picture here");
        file.close();
        CoreFunctionWidget *canvas = newPaintedWork();
        QVERIFY(canvas);
        const PixelBuffer before = CanvasDriver(canvas).layerPixels();
        const auto notice = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) { buttonOf(box, "确定")->click(); });
        m_pathAnswer = path;
        fileRow("导入")->trigger();
        m_pathAnswer.clear();
        // No wait is needed: the box opens and is answered while the row is being triggered.
        QVERIFY(notice->answered());
        QCOMPARE(notice->text(), "图片加载失败");
        QVERIFY(!canvas->transformRuns());
        QVERIFY(CanvasDriver(canvas).layerPixels() == before);
        saveAndClose();
    }

    void aHandedOverFileOpensOnceTheWindowIsUp()
    {
        // The window is already on the screen, so the file does not have to wait for a first show.
        // It may still open after this call, which is why readyCanvas waits for it.
        m_window->setStartupFile(m_document);
        CoreFunctionWidget *canvas = readyCanvas();
        QVERIFY(canvas);
        QCOMPARE(area()->currentWork()->filePath(), m_document);
        QCOMPARE(area()->currentTab()->text(), "handed over");
        QCOMPARE(pixel(canvas, QPoint(50, 250)), qRgba(0, 0, 0, 255));
        QVERIFY(area()->closeCurrent());
    }

    void pictureAndBrushFilesAreNotOpenedAsWorks()
    {
        ToastSpy toasts;
        // Records the signal by which a brush file is passed on, with the file's path as its
        // argument.
        QSignalSpy brushFiles(&appSetting()->runTime, &setting::RunTime::openBruFile);
        const QString picture = m_folder.filePath("picture.png");
        QImage(8, 8, QImage::Format_ARGB32).save(picture);
        area()->openFile(picture);
        // A brush file is offered to the brush panel, which asks first; declined, nothing is imported.
        const auto offer = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) { box->reject(); });
        area()->openFile(m_folder.filePath("pens.bru"));
        // Polled, since the offer may come after openFile has returned. The brush file is not
        // created in this test; declining comes before its content matters.
        QTRY_VERIFY(offer->answered());
        QVERIFY(offer->text().startsWith("导入画笔到画笔组"));
        QVERIFY(!area()->currentWork());
        // A single message, the one for the picture; the brush file adds none.
        QCOMPARE(toasts.take(), QStringList{"暂不支持打开图片"});
        QCOMPARE(brushFiles.size(), 1);
        QCOMPARE(brushFiles[0][0].toString(), m_folder.filePath("pens.bru"));
    }

    void aDocumentThatCannotBeReadIsReported()
    {
        const QString path = m_folder.filePath("broken.qyx");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Not empty, so that what fails is the content and not the lack of it.
        file.write(QByteArray(300, 'x'));
        file.close();
        const auto notice = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) { buttonOf(box, "确定")->click(); });
        area()->openFile(path);
        QVERIFY(notice->answered());
        // The wording is left open here; the box just has to say something.
        QVERIFY(!notice->text().isEmpty());
        QVERIFY(!area()->currentWork());
        QCOMPARE(area()->tabBar()->tabs().size(), 1);
        QVERIFY(std::none_of(appSetting()->menu.recentOpens.begin(), appSetting()->menu.recentOpens.end(),
                             [&](const setting::RecentOpen &entry) { return entry.path == path; }));
    }

    void closingAChangedWorkAsks_data()
    {
        // The columns are the text of the button to press, whether the work then closes, and
        // whether a file is written.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saves");
        QTest::newRow("cancel") << "取消" << false << false;
        QTest::newRow("discard") << "不保存" << true << false;
        QTest::newRow("save") << "保存" << true << true;
    }

    void closingAChangedWorkAsks()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        QFETCH(bool, saves);

        QVERIFY(newPaintedWork());
        // Read now because the work, and its draft with it, may be gone after the close.
        const QString draft = area()->currentWork()->draft()->name();
        // Looks the draft up in the recent list by its name. The settings are read anew at each
        // call, so the same check serves before and after the close.
        const auto listed = [&] {
            const QList<setting::RecentOpen> &recent = appSetting()->menu.recentOpens;
            return std::any_of(recent.begin(), recent.end(),
                               [&](const setting::RecentOpen &entry) { return entry.isDraft && entry.path == draft; });
        };
        QVERIFY(listed());
        // A name for each row, so a file saved by one cannot make another row's check for its
        // existence pass.
        const QString path = m_folder.filePath(QString("asked-%1.qyx").arg(QTest::currentDataTag()));
        // Set for every row, including those that must not save. The file's existence below then
        // shows whether the path was used.
        m_pathAnswer = path;
        const auto question =
            ModalAnswer::on<QyxSaveQuestion>([&](QyxSaveQuestion *box) { buttonOf(box, answer)->click(); });
        QCOMPARE(area()->closeCurrent(), closes);
        m_pathAnswer.clear();
        QVERIFY(question->answered());
        QCOMPARE(question->text(), "是否保存对作品“未命名”的修改？");
        QCOMPARE(area()->currentWork() == nullptr, closes);
        QCOMPARE(QFileInfo::exists(path), saves);
        // A draft that is kept is listed for as long as it has no document; one given up is not.
        QCOMPARE(listed(), !closes);
        // The cancelled row still has its work open, changes and all, and closes it here so that
        // the next row starts without one.
        if (!closes) {
            QVERIFY(area()->currentWork()->isModified());
            QCOMPARE(area()->tabBar()->tabs().size(), 2);
            saveAndClose();
        }
    }

    void aCancelledExitKeepsTheProgram()
    {
        QVERIFY(newPaintedWork());
        const auto question =
            ModalAnswer::on<QyxSaveQuestion>([](QyxSaveQuestion *box) { buttonOf(box, "取消")->click(); });
        // Emitted as a request to quit would be. The question is answered inside the emit, so the
        // results can be checked directly after it.
        emit appSetting()->runTime.exitApp();
        QVERIFY(question->answered());
        QVERIFY(m_window->isVisible());
        QVERIFY(area()->currentWork());
        saveAndClose();
    }

    void aMissingDraftIsReportedDamaged()
    {
        const auto notice = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) { buttonOf(box, "确定")->click(); });
        // Null stands for a draft that could not be brought back. It has to end in the box and not
        // in a work.
        area()->openDraft(nullptr);
        QVERIFY(notice->answered());
        QCOMPARE(notice->text(), "草稿已损坏，打开草稿失败！");
        QVERIFY(!area()->currentWork());
    }

    void networkErrorsShowOneBoxAtATime()
    {
        int boxes = 0;
        // Runs while the first box is up. The second error is sent from in here, and the visible
        // boxes are counted before this one is closed; a second box would make the count 2.
        const auto notice = ModalAnswer::on<QyxMessageBox>([&](QyxMessageBox *box) {
            // A second failure while the box is up adds none.
            emit appSetting()->runTime.netError();
            for (QWidget *window : QApplication::topLevelWidgets())
                boxes += qobject_cast<QyxMessageBox *>(window) && window->isVisible();
            box->accept();
        });
        emit appSetting()->runTime.netError();
        QVERIFY(notice->answered());
        QCOMPARE(notice->text(), "网络请求错误！请检查网络是否链接！");
        QCOMPARE(boxes, 1);
    }

    // Four parts follow each other on one animated work: targets that cannot be written, a video
    // held after its first frame, files checked with outside programs, and a missing media
    // library.
    void exportsPicturesAndAnimations()
    {
        QVERIFY(newPaintedWork());
        EngineWork *work = area()->currentWork();
        work->animationCallbacks()->openAnimation();
        QCOMPARE(work->frameList().size(), 1);
        // The folder is never created, so writing any file in it fails.
        const QString missingFolder = m_folder.filePath("missing");

        // A file that cannot be written: a picture's export says so in a box, and an animation's box closes on the
        // canvas's failure toast.
        m_suggestions.clear();
        m_pathAnswer = missingFolder + "/work.psd";
        const auto notice = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) { buttonOf(box, "确定")->click(); });
        area()->exportAs("psd");
        QVERIFY(notice->answered());
        QCOMPARE(notice->text(), "导出图片失败！");
        {
            ToastSpy toasts;
            m_pathAnswer = missingFolder + "/work.gif";
            area()->exportAs("gif");
            QCOMPARE(toasts.take(), QStringList{"GIF生成失败"});
            // The waiting box must be closed and the canvas out of its exporting state after the
            // failure, or the exports further down could not start.
            QVERIFY(!QApplication::activeModalWidget());
            QVERIFY(!work->canvas()->isExporting());
        }

        // The box of a video counts its frames: two for an animation of one frame.
        {
            // The encoder takes one frame and then holds until it is allowed more. That keeps the
            // box at its first count long enough to be read.
            PullingEncoder::Installed encoder(1);
            ToastSpy toasts;
            QString heldText;
            QTimer poll;
            // exportAs does not return before the video is done, so the box is watched from a
            // timer. The frame is released once the encoder has one frame and the box shows 1/2;
            // the empty heldText makes sure that this happens a single time.
            connect(&poll, &QTimer::timeout, [&] {
                auto *box = qobject_cast<WaitingDialog *>(QApplication::activeModalWidget());
                if (box && heldText.isEmpty() && encoder.pulled().frames.size() == 1
                    && box->text() == "正在导出... 1/2") {
                    heldText = box->text();
                    encoder.allow(1);
                }
            });
            poll.start(10);
            m_pathAnswer = m_folder.filePath("work.mp4");
            QVERIFY(area()->exportAs("mp4", m_pathAnswer));
            QCOMPARE(heldText, "正在导出... 1/2");
            // The two frames were pulled as numbers 1 and 2, in order and without a repeat,
            // although the animation has one.
            QCOMPARE(encoder.pulled().indexes, (std::vector<int>{1, 2}));
            QCOMPARE(toasts.take(), QStringList{"视频生成成功"});
            QVERIFY(!QApplication::activeModalWidget());
        }
        // Two suggestions, for the PSD and the GIF. The video was given its path directly and
        // therefore did not ask. A suggestion is made of the work's name and the format's suffix.
        QCOMPARE(m_suggestions.size(), 2);
        QVERIFY2(m_suggestions[0].endsWith("/未命名.psd"), qPrintable(m_suggestions[0]));
        QVERIFY2(m_suggestions[1].endsWith("/未命名.gif"), qPrintable(m_suggestions[1]));

        // Written where they can be, the files open in other programs: the layered picture at the canvas's size, a
        // GIF of the animation's one frame, shown for a tenth of a second and looping for ever, and a video of two
        // frames at ten a second.
        {
            ToastSpy toasts;
            QString error;
            const QString psd = m_folder.filePath("written.psd");
            QVERIFY(area()->exportAs("psd", psd));
            // Identify prints one line for each picture that it finds in the layered file, hence
            // the split. The first line is the one compared with the canvas, 400x300 here.
            const QStringList pictures =
                QString::fromUtf8(OutsideTools::run(OutsideTools::Identify, {"-format", "%wx%h\\n", psd}, error))
                    .split('\n', Qt::SkipEmptyParts);
            QVERIFY2(!pictures.isEmpty(), qPrintable(error));
            QCOMPARE(pictures.first(),
                     QString("%1x%2").arg(work->canvas()->canvasWidth()).arg(work->canvas()->canvasHeight()));

            const QString gif = m_folder.filePath("written.gif");
            QVERIFY(area()->exportAs("gif", gif));
            QCOMPARE(toasts.take(), QStringList{"GIF生成成功"});
            // Pillow reads the GIF independently of the program's own code and returns what it
            // finds as one JSON object. An empty object means that the script failed, and error
            // then says why.
            const QJsonObject read = OutsideTools::runPython(R"(
import json, sys
from PIL import Image
im = Image.open(sys.argv[1])
print(json.dumps({"frames": im.n_frames, "size": list(im.size), "loop": im.info.get("loop"),
                  "duration": im.info.get("duration")}))
)",
                                                             {gif}, error);
            QVERIFY2(!read.isEmpty(), qPrintable(error));
            const QSize gifSize = work->canvas()->exportFrameSize(true);
            QCOMPARE(read["frames"].toInt(), 1);
            QCOMPARE(read["size"].toArray(), (QJsonArray{gifSize.width(), gifSize.height()}));
            // The default of -1 matters: a GIF without loop information would otherwise read as 0,
            // which is the value for looping without end.
            QCOMPARE(read["loop"].toInt(-1), 0);
            QCOMPARE(read["duration"].toInt(), 100);

            const QString video = m_folder.filePath("written.mp4");
            QVERIFY(area()->exportAs("mp4", video));
            QCOMPARE(toasts.take(), QStringList{"视频生成成功"});
            const QJsonObject stream = OutsideTools::probeVideo(video, error);
            QVERIFY2(!stream.isEmpty(), qPrintable(error));
            const QSize videoSize = work->canvas()->exportFrameSize(false);
            QCOMPARE(stream["codec_name"].toString(), "h264");
            QCOMPARE(stream["pix_fmt"].toString(), "yuv420p");
            QCOMPARE(stream["r_frame_rate"].toString(), "10/1");
            // The probe gives its numbers as text, so the frame count is compared with a string.
            QCOMPARE(stream["nb_read_frames"].toString(), "2");
            QCOMPARE(QSize(stream["width"].toInt(), stream["height"].toInt()), videoSize);
            // Both sides must be multiples of 16, the size of the blocks in which H.264 codes a
            // picture.
            QCOMPARE(videoSize.width() % 16, 0);
            QCOMPARE(videoSize.height() % 16, 0);
        }

        // Without the media library there is no video to make, and nothing is asked.
        const QString library = FFMpegHelper::libraryPath();
        // The path is a setting of the whole program, so the old one is kept above and put back
        // after the block.
        FFMpegHelper::setLibraryPath(missingFolder + "/library.so");
        {
            ToastSpy toasts;
            m_questions.clear();
            area()->exportAs("mp4");
            // No file question and no message: the export ends before either.
            QCOMPARE(m_questions, QList<QyxWorkArea::PathQuestion>());
            QCOMPARE(toasts.take(), QStringList());
        }
        FFMpegHelper::setLibraryPath(library);
        m_pathAnswer.clear();
        saveAndClose();
    }

    void theBrushPanelAndThePenBarSetTheSizeThatIsPainted()
    {
        clickNew(area()->startPage());
        CoreFunctionWidget *canvas = readyCanvas();
        QVERIFY(canvas);
        QCOMPARE(appTools()->currentTool(), Tool::Pen);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

        // 铅笔 chosen in the brush panel, as the user picks it.
        PanelPen *panel = m_window->penPanel();
        UIPenButton *pencil = nullptr;
        UIFoldablePenBox *pencilBox = nullptr;
        // The pencil is looked up by name through all boxes, and the first match is kept. Its box
        // is kept too, because a folded box has to be opened before the button can be clicked.
        for (UIFoldablePenBox *box : panel->penBoxGroup()->boxes()) {
            for (UIPenButton *button : box->buttons()) {
                if (!pencil && button->name() == "铅笔") {
                    pencil = button;
                    pencilBox = box;
                }
            }
        }
        QVERIFY(pencil);
        // Remembered so that the brush can be put back at the end; it is shared with the other
        // tests.
        UIPenButton *before = panel->penBoxGroup()->currentPenButton();
        if (!pencilBox->isOpen())
            QTest::mouseClick(pencilBox->header(), Qt::LeftButton);
        QTest::mouseClick(pencil, Qt::LeftButton);
        QCOMPARE(panel->penBoxGroup()->checkedButton(), pencil);
        // The brush behind the button, read directly below, so that the controls are compared with
        // the value that is painted with and not just with one another.
        const Brush *brush = pencil->brush()->brush();

        // The same size has three controls: one on the panel's first page, one on its settings
        // page and one in the bar above the canvas. A change in one has to reach the other two.
        auto *quickSize = panel->pages()->widget(0)->findChild<UISliderItem *>("width");
        auto *settingsSize = panel->pages()->widget(1)->findChild<UISliderItem *>("penWidth");
        UISliderItem *barSize = m_window->toolbars()->penBar()->sizeSlider();
        QVERIFY(quickSize && settingsSize && barSize);
        QVERIFY(barSize->isVisible());
        // Every control shows the chosen brush's size from the start.
        QCOMPARE(barSize->editor()->value(), quickSize->editor()->value());
        QCOMPARE(barSize->editor()->maximum(), quickSize->editor()->maximum());

        // A failed QCOMPARE leaves this lambda alone and not the test, so the callers ask
        // currentTestFailed before they go on to paint.
        const auto sizeEverywhere = [&](int size) {
            QCOMPARE(quickSize->editor()->value(), size);
            QCOMPARE(settingsSize->editor()->value(), size);
            QCOMPARE(barSize->editor()->value(), size);
            QCOMPARE(qRound(brush->width()), size);
        };
        // What a round dab of that size leaves; a soft brush's faint rim may miss a pixel on either side.
        const auto paintsAt = [&](int size) {
            // Allows 2 px and a tenth of the size more or less: 34 to 46 px for size 40, and 7 to
            // 13 px for size 10. These ranges do not overlap, so a size that was not taken up is
            // noticed.
            const int painted = paintedWidth(canvas);
            QVERIFY2(qAbs(painted - size) <= 2 + size / 10,
                     qPrintable(QString("%1 px wide for the size %2").arg(painted).arg(size)));
        };

        typeInto(quickSize->editor(), "40");
        sizeEverywhere(40);
        if (QTest::currentTestFailed())
            return;
        paintsAt(40);

        typeInto(barSize->editor(), "10");
        sizeEverywhere(10);
        if (QTest::currentTestFailed())
            return;
        paintsAt(10);

        // The resulting value is read back rather than expected exactly, as it depends on the
        // slider's width and scale. It just has to be above the 40 set before and below 200.
        dragSlider(barSize->slider(), 0.3);
        const int dragged = barSize->editor()->value();
        QVERIFY2(dragged > 40 && dragged < 200, qPrintable(QString::number(dragged)));
        sizeEverywhere(dragged);
        if (QTest::currentTestFailed())
            return;
        paintsAt(dragged);

        dragSlider(quickSize->slider(), 0.2);
        const int draggedInPanel = quickSize->editor()->value();
        // Were the two values equal, the checks that follow would pass even if the drag had done
        // nothing.
        QVERIFY(draggedInPanel != dragged);
        sizeEverywhere(draggedInPanel);
        if (QTest::currentTestFailed())
            return;
        paintsAt(draggedInPanel);

        // The eraser's bar does the same for the eraser's brush, and the pen keeps its size meanwhile.
        QTest::mouseClick(m_window->toolStrip()->button(Tool::Eraser), Qt::LeftButton);
        UISliderItem *eraserSize = m_window->toolbars()->eraserBar()->sizeSlider();
        QVERIFY(eraserSize->isVisible());
        // The panel has changed over to the eraser's brush, so its size control now follows the
        // eraser's bar.
        QCOMPARE(eraserSize->editor()->value(), quickSize->editor()->value());
        typeInto(eraserSize->editor(), "30");
        QCOMPARE(quickSize->editor()->value(), 30);
        QVERIFY(BrushPkgManager::currentPenBrush()->eraser());
        QCOMPARE(BrushPkgManager::currentPenBrush()->width(), 30.0f);
        QTest::mouseClick(m_window->toolStrip()->button(Tool::Pen), Qt::LeftButton);
        // The 30 went to the eraser's brush alone: back at the pen, the controls and the pencil
        // show the size from before.
        sizeEverywhere(draggedInPanel);

        drag(canvas, QPolygonF() << QPointF(60, 80) << QPointF(200, 220) << QPointF(340, 80));
        QVERIFY(m_window->grab().save(TestEnvironment::artifactPath("work-brushsize.png")));

        // Back to the brush the other tests paint with.
        if (before && before != pencil) {
            // Picked by a click like the pencil, so that the panel and the current brush change
            // together.
            QTest::mouseClick(before, Qt::LeftButton);
            QCOMPARE(panel->penBoxGroup()->checkedButton(), before);
        }
        saveAndClose();
    }

    void aStartedInstallerEndsTheProgramAfterTheSaveQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("goesDown");
        QTest::newRow("cancel") << "取消" << false;
        // Last, because the program goes down.
        QTest::newRow("discard") << "不保存" << true;
    }

    // Replaces the web service and the start of the installer by local functions, so the whole
    // path from the menu row to the end of the program runs without a network and without starting
    // anything.
    void aStartedInstallerEndsTheProgramAfterTheSaveQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(bool, goesDown);

        // The web service offers a newer version whose installer verifies.
        const QByteArray installer = QByteArray("#!/bin/sh\nexit 0\n") + QByteArray(1000, 'x');
        // Computed from the very bytes that the download returns, so the check of the installer
        // succeeds.
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Md5).toHex());
        // Begins with the real set of services and exchanges three of them: the check, the
        // download and the folder. The functions hold copies of their data, since they stay
        // installed after this test function has returned.
        Upgrade::Services services = webUpdateServices();
        services.check = [md5](QObject *owner, quint32 code, Upgrade::Services::Reply done) {
            // One more than the version number that the program sends, so the offer is newer
            // whatever that number is.
            const QJsonObject offer{{"status", 1},
                                    {"update_ver_code", double(code + 1)},
                                    {"update_ver_name", "9.9.9"},
                                    {"update_url", "https://127.0.0.1/setup"},
                                    {"update_md5", md5}};
            // Answers from the event loop, as a network reply would, and not inside the request.
            // With owner as the timer's context, no answer comes when the owner is already gone.
            QTimer::singleShot(0, owner, [done, offer] { done(true, offer); });
        };
        services.download = [installer](QObject *owner, const QString &, Upgrade::Services::Body done) {
            QTimer::singleShot(0, owner, [done, installer] { done(true, installer); });
        };
        services.downloadFolder = [this] { return m_folder.filePath("downloads"); };
        appUpgrade()->setServices(services);
        // The list outlives a row, so it is emptied for the count of one below.
        m_startedInstallers.clear();
        // Notes the path and reports success; no process is started.
        appUpgrade()->setStarter([this](const QString &path) {
            m_startedInstallers << path;
            return true;
        });

        QVERIFY(newPaintedWork());
        QAction *update = menuRow(m_window->menuBar()->helpMenu(), "更新");
        QVERIFY(update);
        const auto offer = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) { buttonOf(box, "确定")->click(); });
        // Both answers are ready before the row is triggered, because the save question follows
        // the accepted offer without a return to this function.
        const auto question =
            ModalAnswer::on<QyxSaveQuestion>([answer](QyxSaveQuestion *box) { buttonOf(box, answer)->click(); });
        update->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(question->answered(), TimeoutMs);
        QCOMPARE(offer->text(), "发现新版本 9.9.9，是否现在更新？");
        // The installer runs first; the program then ends the way the user ends it, asking about the changed work.
        QCOMPARE(m_startedInstallers.size(), 1);
        QCOMPARE(question->text(), "是否保存对作品“未命名”的修改？");
        if (goesDown) {
            // The window goes away some time after the answer, so this is polled. It is not shown
            // again, and that is why the row stands last.
            QTRY_VERIFY(!m_window->isVisible());
            QVERIFY(!area()->currentWork());
        } else {
            // Kept: the work stays open with its changes, beside the installer, which tells the user to close
            // the program first.
            QVERIFY(m_window->isVisible());
            QVERIFY(area()->currentWork());
            QVERIFY(area()->currentWork()->isModified());
            saveAndClose();
        }
    }

private:
    // The paths given to the installer's starter, in the order of their starting.
    QStringList m_startedInstallers;
    // The window asks for a login on its first show unless an account is stored.
    SignedIn m_account;
    // Home of nearly all files the tests write, removed with its content when the object is
    // destroyed. It is declared before m_window and so outlives it.
    QTemporaryDir m_folder;
    // The paths that the window proposed in its file questions. Questions add to it and a test
    // empties it before it counts.
    QStringList m_suggestions;
    // The document saved in initTestCase with a dot at (50, 250). Several tests open it, and none
    // writes to it, so that dot can be relied on.
    QString m_document;
    // Null until initTestCase creates the window, and again after cleanupTestCase.
    std::unique_ptr<QyxMainWin> m_window;
    // What the next file question receives. Empty means cancelled, which is the state between the
    // tests' own uses.
    QString m_pathAnswer;
    // The kinds of file question asked so far. Tests clear it right before the action they watch,
    // and an empty list afterwards proves that nothing was asked.
    QList<QyxWorkArea::PathQuestion> m_questions;
};

// The moc include behind this line is needed because the class with Q_OBJECT is declared in a
// source file and not in a header.
MORVATELLE_TEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
