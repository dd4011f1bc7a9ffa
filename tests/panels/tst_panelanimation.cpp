/*
 * Runs the animation timeline against a live engine and checks that panel, frame model,
 * application settings and page stay in step. Timeline builds a work with its panel and a chosen
 * number of frames; the tests press its buttons or trigger its menu rows and read the result back
 * from the work. Playback is watched from outside: StepCounter counts the work's refresh signals
 * and a QSignalSpy records the playing signal of the settings. Those settings are shared by the
 * whole run, so a test has to leave playback stopped. Two tests build whole pages instead, and in
 * one of them FrontPage decides which page counts as current.
 */
#include "app/QyxWorkBook.h"
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/FramePreview.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/AnimationFrameCallbacks.h"
#include "engine/render/AnimationFrames.h"
#include "panels/PanelAnimation.h"
#include "panels/UIAniFrameList.h"
#include "services/Setting.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestMain.h"
#include "widgets/CustomMenu.h"
#include "widgets/UI.h"
#include "widgets/UIMenuItem.h"
#include "widgets/Workspace.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidgetAction>

#include <memory>
#include <optional>

namespace {

// Upper limit for a wait, in milliseconds. The QTRY macros go on as soon as their condition holds,
// so the full time is spent only when a check fails.
constexpr int WaitMs = 20000;

/// A work on the screen with its timeline below it, as its page shows them, and `frames` frames.
class Timeline
{
public:
    // Opening the animation gives the work its first frame, so the loop starts at 1 and adds only
    // the rest: Timeline(3) clicks the button twice. A count below 1 still leaves one frame.
    explicit Timeline(int frames)
    {
        work.mouseStroke(QPolygonF() << QPointF(30, 170) << QPointF(150, 30) << QPointF(270, 170));
        panel = new PanelAnimation(work.work());
        panel->setWindowTitle("timeline");
        panel->resize(900, 120);
        panel->move(0, 400);
        panel->show();
        // QVERIFY would only return from this constructor and let the test run on with a panel
        // that never appeared; qFatal ends the program.
        if (!QTest::qWaitForWindowExposed(panel))
            qFatal("The timeline did not come up");
        hooks().openAnimation();
        for (int i = 1; i < frames; ++i)
            panel->newFrameButton()->click();
    }
    // The body runs before the members are destroyed, so the panel goes while the work it was
    // built on is still alive.
    ~Timeline() { delete panel; }
    Q_DISABLE_COPY_MOVE(Timeline)

    const AnimationFrameCallbacks &hooks() const { return *work.work()->animationCallbacks(); }
    AnimationFrames *frames() const { return work.work()->animationFrames(); }
    int frameCount() const { return work.work()->frameList().size(); }
    // Finds the selected frame's id in the list and gives its position counted from 0. The result
    // is -1 when no frame has that id, which includes an empty list.
    int current() const
    {
        const auto &list = work.work()->frameList();
        for (int i = 0; i < list.size(); ++i) {
            if (list.Get(i).id() == work.work()->selectedFrameId())
                return i;
        }
        return -1;
    }

    /// The menu row with that text.
    QAction *row(const QString &text) const
    {
        // An entry that holds no UIMenuItem ends with a null item and is passed over; the check on
        // widgetAction keeps defaultWidget() from being called on null.
        for (QAction *action : panel->menu()->actions()) {
            auto *widgetAction = qobject_cast<QWidgetAction *>(action);
            auto *item = widgetAction ? qobject_cast<UIMenuItem *>(widgetAction->defaultWidget()) : nullptr;
            if (item && item->mainLabel()->text() == text)
                return action;
        }
        // Ending the program here lets callers trigger the result without a null check.
        qFatal("No such menu row");
    }

    /// The six controls that a running preview disables.
    QList<QWidget *> controls() const
    {
        // The play button is left out because it must stay enabled to stop a preview;
        // foreverPlaysUntilStopped() checks it separately.
        return {panel->frameRateBox(), panel->loopBox(),    panel->newFrameButton(),
                panel->deleteButton(), panel->moreButton(), panel->frameList()};
    }

    ShownWork work;
    // Has no parent widget, so this object owns it and deletes it in the destructor.
    PanelAnimation *panel;
};

/// The work area as the pages see it: one page in front.
class FrontPage : public FakeWorkspace
{
public:
    // Not owned. Null stands for no open page, and the overrides below all answer from this
    // pointer.
    QObject *front = nullptr;

    bool hasCurrentTab() const override { return front; }
    QObject *currentBook() const override { return front; }
    EngineWork *currentWork() const override
    {
        // qobject_cast gives null for a null pointer as well as for another type, so both cases
        // report no work.
        auto *book = qobject_cast<QyxWorkBook *>(front);
        return book ? book->work() : nullptr;
    }
};

/// A page with a new work, on the screen and ready.
QyxWorkBook *shownPage(const QString &title, QPoint at)
{
    // The caller owns the page and has to delete it.
    auto *book = new QyxWorkBook(appEngineRuntime()->createWork(title, 300, 200, 300));
    book->resize(700, 500);
    book->move(at);
    book->show();
    // The canvas is asked about loading only once the window is up, since the second wait is
    // skipped when the first fails. Either failure ends the program, so a returned page can be
    // used at once.
    if (!QTest::qWaitForWindowExposed(book)
        || !QTest::qWaitFor([book] { return !book->work()->canvas()->isLoading(); }))
        qFatal("The page did not come up");
    return book;
}

/// Counts the frames that a preview shows.
class StepCounter : public QObject
{
public:
    explicit StepCounter(EngineWork *work)
    {
        // A preview step is recognised by all three arguments being false; a refresh that asks for
        // a reload, thumbnails or scrolling is not counted. The counter is the receiver, so the
        // connection ends with it.
        connect(work, &EngineWork::gifRefresh, this, [this](bool reload, bool thumbs, bool scroll) {
            if (!reload && !thumbs && !scroll)
                ++steps;
        });
    }
    int steps = 0;
};

} // namespace

// The engine, the style and the data folder are set up once for all tests, so a change to the
// application settings carries over to the next test unless it is put back.
class TestPanelAnimation : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;

private slots:
    void initTestCase()
    {
        startEngine(1);
        CanvasDriver::resetTools();
        UI::applyStyle(qApp);
        // The folder is held in a member because a QTemporaryDir removes its directory when it is
        // destroyed, and it has to last for the whole run.
        useFreshDataFolder(m_folder);
    }

    // By now the test function has returned and its local Timeline is gone, so the check also
    // covers what deleting a panel does to the flag.
    void cleanup()
    {
        // A failed check must not leave the next test with a playing flag.
        QVERIFY(!appSetting()->runTime.isPlayingAnimation);
    }

    void aNewWorkShowsItsRateAndOnePass()
    {
        Timeline timeline(1);
        QComboBox *rate = timeline.panel->frameRateBox();
        QCOMPARE(rate->objectName(), "frame-speed");
        QCOMPARE(rate->count(), 24);
        // Index and rate differ by one: index 0 is 1 frame per second and index 23 is 24. Later
        // tests pick their rate by index on this footing.
        for (int i = 0; i < 24; ++i) {
            QCOMPARE(rate->itemText(i), QString("%1帧/秒").arg(i + 1));
            QCOMPARE(rate->itemData(i).toInt(), i + 1);
        }
        QCOMPARE(rate->currentText(), "10帧/秒");
        QComboBox *loops = timeline.panel->loopBox();
        QCOMPARE(loops->objectName(), "keep");
        QCOMPARE(loops->count(), 3);
        QCOMPARE(loops->itemText(2), "永远");
        QCOMPARE(loops->currentText(), "1次");
        QCOMPARE(timeline.panel->height(), 120);
        QCOMPARE(timeline.panel->frameList()->height(), 80);

        // Separators are written as a bar, so the comparison covers the grouping of the rows as
        // well as their order.
        QStringList rows;
        for (QAction *action : timeline.panel->menu()->actions()) {
            auto *widgetAction = qobject_cast<QWidgetAction *>(action);
            rows << (action->isSeparator()
                         ? "|"
                         : qobject_cast<UIMenuItem *>(widgetAction->defaultWidget())->mainLabel()->text());
        }
        // In English: new frame, delete frame, delete animation | copy frame, paste frame | frames
        // from layers, set as animation cover | close. The other tests find rows by these exact
        // texts through row().
        QCOMPARE(rows.join(' '), "新建帧 删除帧 删除动画 | 复制帧 粘贴帧 | 从图层建立帧 设为动画封面 | 关闭");
        QCOMPARE(timeline.row("复制帧")->shortcut(), QKeySequence("ctrl+c"));
        QCOMPARE(timeline.row("粘贴帧")->shortcut(), QKeySequence("ctrl+v"));
    }

    void aRateOutsideTheListLeavesTheBoxEmpty()
    {
        ShownWork work;
        // The rate has to be in the model before the panel is built, which is why Timeline is not
        // used here.
        work.work()->animationFrames()->setFrameRate(30);
        PanelAnimation panel(work.work());
        // The list ends at 24, so 30 matches no entry and the box has no current index.
        QCOMPARE(panel.frameRateBox()->currentIndex(), -1);
        // Building the box told the model nothing.
        QCOMPARE(work.work()->animationFrames()->frameRate(), 30);
    }

    void theRateGoesIntoTheModel_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("interval");
        // The interval is 1000 ms divided by the rate with the fraction dropped: 1000 / 3 gives
        // 333, and 1000 / 24 = 41.67 gives 41, not 42.
        QTest::newRow("3 per second") << 2 << 3 << 333;
        QTest::newRow("1 per second") << 0 << 1 << 1000;
        QTest::newRow("24 per second") << 23 << 24 << 41;
    }

    void theRateGoesIntoTheModel()
    {
        QFETCH(int, index);
        QFETCH(int, rate);
        QFETCH(int, interval);
        Timeline timeline(2);
        // No row uses index 9, the default of 10 per second, so the index really changes each
        // time; a QComboBox does not signal when the same index is set again.
        timeline.panel->frameRateBox()->setCurrentIndex(index);
        QCOMPARE(timeline.frames()->frameRate(), rate);
        QCOMPARE(FramePreview::intervalMs(timeline.frames()->frameRate()), interval);
    }

    void thePreviewPlaysItsPasses_data()
    {
        QTest::addColumn<QString>("loops");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("steps");
        // Three frames; each showing of the last counts a pass, but not the first showing of a start there.
        QTest::newRow("once from the first") << "1次" << 0 << 3;
        // The frames shown are 0, 1, 2, 0, 1, 2, and the second showing of frame 2 completes the
        // second pass.
        QTest::newRow("twice from the first") << "2次" << 0 << 6;
        // Only 1 and 2 are shown: a pass ends at the last frame, however late it began.
        QTest::newRow("once from the middle") << "1次" << 1 << 2;
        // Frames 2, 0, 1, 2 make four steps, since the opening 2 does not count as a pass. A
        // second pass adds 0, 1, 2 and gives the seven of the next row.
        QTest::newRow("once from the last") << "1次" << 2 << 4;
        QTest::newRow("twice from the last") << "2次" << 2 << 7;
    }

    void thePreviewPlaysItsPasses()
    {
        QFETCH(QString, loops);
        QFETCH(int, start);
        QFETCH(int, steps);
        Timeline timeline(3);
        // The highest rate in the list, 41 ms a step, keeps even the seven-step row at about 0.3
        // s.
        timeline.panel->frameRateBox()->setCurrentIndex(23);
        timeline.panel->loopBox()->setCurrentText(loops);
        timeline.hooks().selectFrame(timeline.work.work()->frameList().Get(start).id());
        // Counter and spy are attached after the frame has been selected, so nothing emitted
        // during the preparation is counted.
        StepCounter counter(timeline.work.work());
        QSignalSpy playing(&appSetting()->runTime, &setting::RunTime::animationPlaying);

        timeline.panel->playButton()->click();
        QVERIFY(timeline.panel->isPlaying());
        QCOMPARE(playing.count(), 1);
        QCOMPARE(playing.at(0).at(0).toBool(), true);
        QVERIFY(appSetting()->runTime.isPlayingAnimation);

        // The preview stops by itself, and the panel with it as though its button was pressed.
        QTRY_VERIFY_WITH_TIMEOUT(!timeline.panel->isPlaying(), WaitMs);
        QCOMPARE(counter.steps, steps);
        // One signal for the start and one for the end; a stop announced twice would show up here.
        QCOMPARE(playing.count(), 2);
        QCOMPARE(playing.at(1).at(0).toBool(), false);
        QVERIFY(!appSetting()->runTime.isPlayingAnimation);
        for (QWidget *control : timeline.controls())
            QVERIFY(control->isEnabled());
        // The last frame stays.
        QCOMPARE(timeline.current(), 2);
        // The list has no selection while it plays, as foreverPlaysUntilStopped() checks, so this
        // also shows that the selection comes back on the frame where the preview ended.
        QCOMPARE(timeline.panel->frameList()->selection(), QSet<int>({2}));
    }

    void foreverPlaysUntilStopped()
    {
        Timeline timeline(3);
        timeline.panel->frameRateBox()->setCurrentIndex(23);
        timeline.panel->loopBox()->setCurrentText("永远");
        StepCounter counter(timeline.work.work());
        QSignalSpy playing(&appSetting()->runTime, &setting::RunTime::animationPlaying);
        timeline.panel->playButton()->click();

        // Past two passes it still plays, with everything but the play button shut.
        QTRY_VERIFY_WITH_TIMEOUT(counter.steps >= 8, WaitMs);
        QVERIFY(timeline.panel->isPlaying());
        QCOMPARE(playing.count(), 1);
        // With three frames, eight steps lie beyond the six that two passes need, so the controls
        // are checked well into the third pass.
        for (QWidget *control : timeline.controls())
            QVERIFY(!control->isEnabled());
        QVERIFY(timeline.panel->playButton()->isEnabled());
        QVERIFY(timeline.panel->frameList()->isLocked());
        QVERIFY(timeline.panel->frameList()->selection().isEmpty());
        QVERIFY(timeline.panel->grab().save(TestEnvironment::artifactPath("panelanimation-playing.png")));

        timeline.panel->playButton()->click();
        // The panel leaves the playing state within the click, although the preview itself is
        // still waiting for its next step.
        QVERIFY(!timeline.panel->isPlaying());
        QCOMPARE(playing.count(), 2);
        QVERIFY(!appSetting()->runTime.isPlayingAnimation);
        for (QWidget *control : timeline.controls())
            QVERIFY(control->isEnabled());
        QVERIFY(!timeline.panel->frameList()->isLocked());
        // The stopped preview ends at its next step and calls nobody.
        QTRY_VERIFY_WITH_TIMEOUT(!timeline.frames()->isPreviewing(), WaitMs);
        const int stepsAtStop = counter.steps;
        // 200 ms is more than four intervals of 41 ms, so a preview that still ran would have
        // moved the counter.
        QTest::qWait(200);
        QCOMPARE(counter.steps, stepsAtStop);
        // The late end of the preview must not be announced as another stop.
        QCOMPARE(playing.count(), 2);
    }

    void playingWithoutFramesOnlySwitchesTheState()
    {
        Timeline timeline(2);
        timeline.row("删除动画")->trigger();
        QCOMPARE(timeline.frameCount(), 0);
        QCOMPARE(timeline.panel->frameList()->count(), 0);
        // An empty frame list does not make the button refuse: the panel still goes into its
        // playing state, disables its controls and sets the shared flag, and the second click
        // takes that back.
        timeline.panel->playButton()->click();
        QVERIFY(timeline.panel->isPlaying());
        QVERIFY(!timeline.panel->moreButton()->isEnabled());
        QVERIFY(appSetting()->runTime.isPlayingAnimation);
        timeline.panel->playButton()->click();
        QVERIFY(!timeline.panel->isPlaying());
        QVERIFY(timeline.panel->moreButton()->isEnabled());
    }

    void theFrameCommands()
    {
        Timeline timeline(3);
        UIAniFrameList *list = timeline.panel->frameList();
        QCOMPARE(timeline.frameCount(), 3);
        // Each new frame is the only one selected.
        QCOMPARE(list->selection(), QSet<int>({2}));
        // Makes frame 0 current, so that the new frame goes in behind it at position 1 and not at
        // the end.
        QTest::mouseClick(list->itemWidget(0), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
        timeline.row("新建帧")->trigger();
        QCOMPARE(timeline.frameCount(), 4);
        QCOMPARE(timeline.current(), 1);
        QCOMPARE(list->selection(), QSet<int>({1}));

        // The count goes from 4 to 5 with the paste, back to 4 with the menu row and to 3 with the
        // delete button.
        timeline.row("复制帧")->trigger();
        timeline.row("粘贴帧")->trigger();
        QCOMPARE(timeline.frameCount(), 5);
        timeline.row("删除帧")->trigger();
        QCOMPARE(timeline.frameCount(), 4);
        timeline.panel->deleteButton()->click();
        QCOMPARE(timeline.frameCount(), 3);

        // One frame for each layer, after the current one.
        timeline.work.work()->addLayer();
        QTest::mouseClick(list->itemWidget(2), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
        // The added layer makes two layers, so the three frames become five.
        timeline.row("从图层建立帧")->trigger();
        QCOMPARE(timeline.frameCount(), 5);
        QCOMPARE(list->count(), 5);
        // Panel and work each keep their own idea of the chosen frame; comparing the two shows
        // that they agree wherever the new frames went.
        QCOMPARE(list->selection(), QSet<int>({timeline.current()}));

        timeline.row("删除动画")->trigger();
        QCOMPARE(timeline.frameCount(), 0);
        QCOMPARE(list->count(), 0);
    }

    void theCoverMovesWithoutHistory()
    {
        Timeline timeline(3);
        UIAniFrameList *list = timeline.panel->frameList();
        QTest::mouseClick(list->itemWidget(1), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
        // A copy, compared below in serialized form because protobuf messages have no equality
        // operator. An action recorded for the cover would make the two differ.
        const Any before = timeline.work.lastAction();
        timeline.row("设为动画封面")->trigger();
        QCOMPARE(timeline.work.work()->coverFrameIndex(), 1);
        for (int column = 0; column < 3; ++column) {
            const auto *item = qobject_cast<UIAnimationItem *>(list->itemWidget(column));
            // isHidden() tells the state of the flag itself, whereas isVisible() would also depend
            // on the widgets around it.
            QCOMPARE(!item->coverFlag()->isHidden(), column == 1);
        }
        QCOMPARE(timeline.work.lastAction().SerializeAsString(), before.SerializeAsString());
        QVERIFY(timeline.panel->grab().save(TestEnvironment::artifactPath("panelanimation.png")));
        // popup() returns at once, where exec() would block until someone closed the menu.
        timeline.panel->menu()->popup(timeline.panel->moreButton()->mapToGlobal(QPoint(0, 25)));
        QVERIFY(QTest::qWaitForWindowExposed(timeline.panel->menu()));
        QVERIFY(timeline.panel->menu()->grab().save(TestEnvironment::artifactPath("panelanimation-menu.png")));
        timeline.panel->menu()->hide();
    }

    void closeClearsTheOpenFlag()
    {
        Timeline timeline(1);
        setting::Menu &menu = appSetting()->menu;
        // Set before the spy is attached, so the one signal counted below comes from the menu row.
        menu.showAnimation = true;
        QSignalSpy changed(&menu, &setting::Menu::animationChanged);
        timeline.row("关闭")->trigger();
        QVERIFY(!menu.showAnimation);
        QCOMPARE(changed.count(), 1);
    }

    void thePageMakesItsTimelineOnce()
    {
        QyxWorkBook *book = shownPage("page", QPoint(0, 0));
        EngineWork *work = book->work();
        // The panel does not exist until the page's animation is first opened.
        QVERIFY(!book->animationPanel());
        QVERIFY(!book->isAnimationMode());

        book->onShouldOpenGif(true);
        PanelAnimation *panel = book->animationPanel();
        QVERIFY(panel);
        QVERIFY(appSetting()->menu.showAnimation);
        QVERIFY(book->isAnimationMode());
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), WaitMs);
        QCOMPARE(work->frameList().size(), 1);
        QCOMPARE(panel->frameList()->count(), 1);

        book->onShouldOpenGif(false);
        QVERIFY(!panel->isVisible());
        QVERIFY(!book->isAnimationMode());
        book->onShouldOpenGif(true);
        // The same pointer and still one frame: closing only hid the panel, and opening again
        // neither builds another nor adds a frame.
        QCOMPARE(book->animationPanel(), panel);
        QCOMPARE(work->frameList().size(), 1);
        QVERIFY(book->grab().save(TestEnvironment::artifactPath("panelanimation-page.png")));

        // Closing the work while its animation plays leaves nothing that believes it still plays.
        panel->newFrameButton()->click();
        // Endless playback over two frames cannot finish by itself before the page is deleted.
        panel->loopBox()->setCurrentText("永远");
        panel->playButton()->click();
        QVERIFY(appSetting()->runTime.isPlayingAnimation);
        // Attached after playback has begun, so the single signal expected below is the stop.
        QSignalSpy playing(&appSetting()->runTime, &setting::RunTime::animationPlaying);
        // QPointer turns null when its object is destroyed, which shows that the panel goes with
        // its page.
        const QPointer<PanelAnimation> guard(panel);
        delete book;
        QVERIFY(!guard);
        QVERIFY(!appSetting()->runTime.isPlayingAnimation);
        QCOMPARE(playing.count(), 1);
        QCOMPARE(playing.at(0).at(0).toBool(), false);
        // Opening the page set this flag, and it is put back for the tests that follow.
        appSetting()->menu.showAnimation = false;
    }

    void onlyThePageInFrontOpensItsAnimation()
    {
        FrontPage workspace;
        setAppWorkspace(&workspace);
        std::unique_ptr<QyxWorkBook> front(shownPage("front", QPoint(0, 0)));
        // The first page is 700 wide, so x = 720 places this one beside it and neither covers the
        // other.
        std::unique_ptr<QyxWorkBook> behind(shownPage("behind", QPoint(720, 0)));
        workspace.front = front.get();

        // The menu bar opens the animation of the work in front.
        setting::Menu &menu = appSetting()->menu;
        menu.showAnimation = true;
        emit menu.animationChanged();
        QVERIFY(front->animationPanel());
        QCOMPARE(front->work()->frameList().size(), 1);
        QVERIFY(!behind->animationPanel());
        QCOMPARE(behind->work()->frameList().size(), 0);

        // Once the other page is in front, it opens its own.
        workspace.front = behind.get();
        // The flag is still true from before; the same signal now has a different effect only
        // because another page is in front. The first page already has its panel.
        emit menu.animationChanged();
        QVERIFY(behind->animationPanel());
        QCOMPARE(behind->work()->frameList().size(), 1);

        // Closing hides both.
        menu.showAnimation = false;
        emit menu.animationChanged();
        QVERIFY(front->animationPanel()->isHidden());
        QVERIFY(behind->animationPanel()->isHidden());
        // Left to the end of the scope, the pages would be destroyed after the workspace had been
        // withdrawn.
        behind.reset();
        front.reset();
        // The workspace is a local object, so the application must let go of it before it goes out
        // of scope.
        setAppWorkspace(nullptr);
    }

    void aTimelineThatGoesWhilePlayingStopsThePreview()
    {
        ShownWork work;
        // Timeline does not fit here, because the work has to outlive its panel. The panel is
        // never shown either, and playing works all the same.
        work.work()->animationCallbacks()->openAnimation();
        auto *panel = new PanelAnimation(work.work());
        panel->newFrameButton()->click();
        panel->frameRateBox()->setCurrentIndex(23);
        panel->playButton()->click();
        QVERIFY(work.work()->animationFrames()->isPreviewing());
        QSignalSpy playing(&appSetting()->runTime, &setting::RunTime::animationPlaying);
        delete panel;
        // Deleting the panel announces the stop at once, while the work's preview still has a step
        // to come.
        QCOMPARE(playing.count(), 1);
        QVERIFY(!appSetting()->runTime.isPlayingAnimation);
        // The preview's next step ends it and calls back no one.
        QTRY_VERIFY_WITH_TIMEOUT(!work.work()->animationFrames()->isPreviewing(), WaitMs);
        QCOMPARE(playing.count(), 1);
    }
};

MORVATELLE_TEST_MAIN(TestPanelAnimation)
#include "tst_panelanimation.moc"
