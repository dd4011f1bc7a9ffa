/*
 * Drives a real brush panel in a shown window against a running engine, through clicks, typed
 * values and signals, and compares three places after each action: the widgets, the panel's
 * parameter mirror and the brush message held by the engine. The engine, its brushes and the
 * settings live for the whole run, while each test gets a fresh panel from init(). What a test
 * does to the user's group or to the remembered open groups therefore carries over, which is why
 * tests set their own ranges and remove the brushes and groups they add. Modal dialogs are
 * answered by helper objects that must exist before the command that opens the dialog.
 */
#include "app/Startup.h"
#include "engine/BrushPkgManager.h"
#include "engine/EngineBrush.h"
#include "engine/EngineRuntime.h"
#include "engine/Params.h"
#include "engine/protobuf/BrushModel.pb.h"
#include "panels/DecryptPenTexRunnable.h"
#include "panels/PanelPen.h"
#include "panels/UIFoldablePenBox.h"
#include "panels/UIFoldablePenBoxGroup.h"
#include "panels/UIPenButton.h"
#include "panels/UIPenDialog.h"
#include "panels/UIPenShape.h"
#include "panels/UIPenShapeItem.h"
#include "panels/UISettingItemBox.h"
#include "services/Setting.h"
#include "services/SettingStorage.h"
#include "tests/panels/WindowAnswer.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/TestMain.h"
#include "widgets/ImageWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/RadioGroup.h"
#include "widgets/SwitchButton.h"
#include "widgets/Tools.h"
#include "widgets/UI.h"
#include "widgets/UIMenuItem.h"
#include "widgets/UISliderItem.h"
#include "widgets/Workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <functional>
#include <memory>

namespace {

// The three names are lookup keys: boxNamed() and buttonNamed() return the first match. The
// suggested name of a copy, "细笔-复制", is also built from the brush name, so changing one here means
// changing the literals in groupAndBrushCommands().
constexpr char UserGroup[] = "我的画笔";
constexpr char FineBrush[] = "细笔";
constexpr char ThickBrush[] = "粗笔";
// Bounds the wait for pictures that are loaded on worker threads; the wait ends as soon as the
// icon is there.
constexpr int TimeoutMs = 20000;
/// The settings reach the disk through a writer that syncs the file and its folder, which on a disk busy with the
/// other tests' documents has been seen to take more than 20 s.
constexpr int DiskTimeoutMs = 60000;

/// No work is open; the brush list only listens to the signals.
class QuietWorkspace : public Workspace
{
public:
    // With no tab, book or work to report, the commands below do nothing, and the close and save
    // calls report success so that no caller sees a refusal.
    bool hasCurrentTab() const override { return false; }
    QObject *currentBook() const override { return nullptr; }
    EngineWork *currentWork() const override { return nullptr; }
    bool isTeamBook(QObject *) const override { return false; }
    void newWork(const QString &, int, int, int) override { }
    void open() override { }
    bool closeCurrent() override { return true; }
    bool saveCurrent() override { return true; }
    bool saveCurrentAs() override { return true; }
    void importPicture() override { }
    void exportAs(const QString &) override { }
    void openDraft(EngineDraft *) override { }
    void openFile(const QString &) override { }

    // Gives the tests a way to send the signal that precedes drawing without any canvas; the brush
    // list answers it by selecting a brush.
    void announceDrawing() { emit prepareToDraw(); }
};

/// Answers the message boxes that come up one after another, "确定" or "取消" in the planned order, and keeps their
/// texts. Boxes beyond the plan are answered "确定".
class MessageAnswers
{
public:
    // An empty plan means "确定" for whatever comes up, which suits boxes that only report
    // something. The object has to live across the call that opens the box, as its timer does the
    // answering.
    explicit MessageAnswers(QList<bool> plan = {})
        : m_plan(std::move(plan))
    {
        // A modal box keeps its caller waiting in a nested event loop, so the answer has to come
        // from a timer that goes on firing inside that loop. The timer is a member, so the
        // connection ends with this object and the captured pointer cannot outlive it.
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QyxMessageBox *>(QApplication::activeModalWidget());
            // A box that was already answered can still be the active modal widget at the next
            // tick, and one that has no exposed window yet is not ready for a click. Both are left
            // for a later tick.
            if (!box || box->property("answered").toBool() || !box->windowHandle() || !box->windowHandle()->isExposed())
                return;
            // Marked before the click, because the click may run events and let the timer fire
            // again for the same box.
            box->setProperty("answered", true);
            // The text is read before the click, which closes the box.
            m_texts << box->findChild<QLabel *>("message-text")->text();
            // Each box uses up one entry. With the plan {true}, the first box takes that entry and
            // a second one finds the plan empty, which counts as true again.
            const bool ok = m_plan.isEmpty() ? true : m_plan.takeFirst();
            // A box without a cancel button can only be acknowledged, so it gets "确定" even where
            // the plan says false, and the entry is used up all the same.
            if (ok || !box->cancelButton())
                box->okButton()->click();
            else
                box->cancelButton()->click();
        });
        // Polling every 20 ms starts with construction, so the object may be created well before
        // the box appears.
        m_poll.start(20);
    }

    QStringList texts() const { return m_texts; }

private:
    QTimer m_poll;
    QList<bool> m_plan;
    QStringList m_texts;
};

// Turns a menu into a flat list of labels, with "|" for a separator, so that a test can compare
// content and order in one step.
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            texts << "|";
            continue;
        }
        // The cast takes it for granted that each action besides the separators is a
        // QWidgetAction. The visible label sits in the row widget, and the action's own text is
        // used only if that widget is of another type.
        auto *row = qobject_cast<UIMenuItem *>(static_cast<QWidgetAction *>(action)->defaultWidget());
        texts << (row ? row->mainLabel()->text() : action->text());
    }
    return texts;
}

/// Types the text into the dialog's name field and accepts.
std::function<void(UIPenDialog *)> typeAndAccept(const QString &text, QString *shown = nullptr)
{
    // The text is captured by value, but shown is a bare pointer, so the caller's string must live
    // until the dialog has been answered.
    return [text, shown](UIPenDialog *dialog) {
        auto *field = dialog->findChild<QLineEdit *>();
        // Reads the suggested name before the next step overwrites it.
        if (shown)
            *shown = field->text();
        field->setText(text);
        dialog->okButton()->click();
    };
}

/// A field of the engine's brush as a number.
using Field = std::function<double(const Brush &)>;

} // namespace

// The fixture for the panel tests. Qt Test runs the private slots in the order they are declared,
// with init() and cleanup() around each test and each data row, so a panel never passes from one
// row to the next but the brushes' values do.
class TestPanelPen : public QObject
{
    Q_OBJECT

    QuietWorkspace m_workspace;
    // Holds the exported, damaged and cut brush files; the folder is deleted together with the
    // test object.
    QTemporaryDir m_files;
    // Owns the panel through the widget tree. m_panel is only a borrowed pointer into it and is
    // dead once the window is reset.
    std::unique_ptr<QWidget> m_window;
    PanelPen *m_panel = nullptr;

    // Asks m_panel at every call, so after a second makePanel() it gives the group of the new
    // panel, not the one a test started with.
    UIFoldablePenBoxGroup *group() const { return m_panel->penBoxGroup(); }
    // The parameter set that the controls edit. Changes made to it reach the engine's brush while
    // a brush is selected, so tests use it in place of moving a slider.
    Params *mirror() const { return m_panel->brushParams(); }

    UIFoldablePenBox *boxNamed(const QString &name) const
    {
        for (UIFoldablePenBox *box : group()->boxes()) {
            if (box->name() == name)
                return box;
        }
        // qFatal ends the program, so callers never have to handle a null box.
        qFatal("No group is named %s", qPrintable(name));
    }

    // Searches the groups in order and takes the first match. Imported copies bear the same names
    // but are appended behind the originals, so the originals are still the ones found.
    UIPenButton *buttonNamed(const QString &name) const
    {
        for (UIFoldablePenBox *box : group()->boxes()) {
            for (UIPenButton *button : box->buttons()) {
                if (button->name() == name)
                    return button;
            }
        }
        qFatal("No brush is named %s", qPrintable(name));
    }

    /// Unfolds the group with presses on its header, as the user does.
    void unfold(UIFoldablePenBox *box)
    {
        // A press on an open header folds the group, so the press is made only when it is closed.
        if (!box->isOpen())
            QTest::mouseClick(box->header(), Qt::LeftButton);
        QVERIFY(box->isOpen());
        // Delivers the pending layout requests now, so that the buttons have their real positions
        // before anything clicks them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    // Selects one of the two brushes in the user's group. Only that group is unfolded, so brushes
    // of other groups need unfold() and a click of their own.
    void choose(const QString &brush)
    {
        UIPenButton *button = buttonNamed(brush);
        unfold(boxNamed(UserGroup));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(group()->checkedButton(), button);
    }

    // Finds a control by its object name, which is the parameter key. The page is needed because a
    // key such as "alpha" has a slider on both pages: 0 is the brush list and 1 the settings.
    template <typename Control>
    Control *control(int page, const QString &key) const
    {
        auto *found = m_panel->pages()->widget(page)->findChild<Control *>(key);
        if (!found)
            qFatal("No control for %s", qPrintable(key));
        return found;
    }

    // Also called in the middle of a test to see what a new panel restores. The assignment
    // destroys the former window, so pointers to its boxes and buttons must not be used
    // afterwards.
    void makePanel()
    {
        m_window = std::make_unique<QWidget>();
        // The name limits the style sheet to this window, so the background colour does not spread
        // to the widgets inside it.
        m_window->setObjectName("panel-window");
        m_window->setStyleSheet("#panel-window{background:#F0F0F1;}");
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_panel = new PanelPen;
        layout->addWidget(m_panel);
        // A low, narrow window keeps the settings column taller than its view;
        // jumpBarFollowsTheColumn() needs more than 100 pixels to scroll.
        m_window->resize(240, 780);
        m_window->show();
        // Waits for the window to be on screen, since grabs and visibility checks need a shown
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Saves a picture of the widget as an artifact. Only the saving is checked, never the
    // picture's content.
    void lookAt(QWidget *widget, const QString &name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Picture loads run in the global pool. Waiting for the workers and then processing events
        // lets their results reach the widgets before the grab.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(widget->grab().save(TestEnvironment::artifactPath(name)));
    }

private slots:
    // Runs once for all tests. The engine and the workspace have to be in place before the first
    // panel is built in init().
    void initTestCase()
    {
        startEngine(1);
        UI::applyStyle(qApp);
        // The file dialogs of the desktop are not the program's to drive.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        setAppWorkspace(&m_workspace);
        // A group of the user's own beside the built-in ones, with two brushes copied from the first built-in one.
        EngineRuntime *runtime = appEngineRuntime();
        EngineBrush *model = runtime->penBoxes().front().brushes.first();
        // The id is copied out of the new group at once, so nothing here depends on how long the
        // returned pointer stays valid.
        const QString id = runtime->addPenBox(UserGroup)->id;
        // The fine brush goes in before the thick one, and exportAndImportBrushFiles() compares
        // the button names in exactly this order.
        QVERIFY(runtime->addPen(FineBrush, id, model));
        QVERIFY(runtime->addPen(ThickBrush, id, model));
    }

    // The workspace is a member of this object, so the global pointer is cleared before the object
    // goes away.
    void cleanupTestCase() { setAppWorkspace(nullptr); }

    void init()
    {
        // Set before the panel is built, so that it starts in pen mode.
        appTools()->switchTool(Tool::Pen);
        makePanel();
    }

    // Qt Test also calls this after a failed test, so a test that stops while the eraser is active
    // still hands the pen on to the next one.
    void cleanup()
    {
        m_window.reset();
        m_panel = nullptr;
        appTools()->switchTool(Tool::Pen);
    }

    void drawingSelectsTheRememberedBrush()
    {
        // A new panel has nothing selected; it takes the signal that drawing is about to start to
        // pick a brush.
        QVERIFY(!group()->checkedButton());
        m_workspace.announceDrawing();
        UIPenButton *current = group()->checkedButton();
        QVERIFY(current);
        QCOMPARE(group()->currentPenButton(), current);
        // The global current brush must be the very same object as the button's, not an equal
        // copy, so this compares pointers.
        QCOMPARE(BrushPkgManager::currentPenBrush(), current->brush()->brush());
        // The mirror holds the brush's parameters.
        QCOMPARE(mirror()->getF("alpha"), current->brush()->getF("alpha"));
        QCOMPARE(mirror()->getS("name"), current->brush()->getS("name"));
    }

    void penAndEraserKeepTheirOwnBrush()
    {
        choose(FineBrush);
        UIPenButton *fine = buttonNamed(FineBrush);
        UIPenButton *thick = buttonNamed(ThickBrush);
        QCOMPARE(BrushPkgManager::currentPenBrush(), fine->brush()->brush());
        QCOMPARE(BrushPkgManager::lastBrushId(), fine->brush()->id());
        // The selection is either one brush or one group, so choosing a brush unchecks the group
        // around it.
        QVERIFY(!boxNamed(UserGroup)->isChecked());

        // May be null when no eraser brush has been used yet; the check after the switch allows
        // for both cases.
        UIPenButton *eraserBefore = group()->currentEraserButton();
        QVERIFY(appTools()->switchTool(Tool::Eraser));
        QVERIFY(!group()->isPenMode());
        // Switching the tool flips the eraser mark on the brushes of all groups, not only on the
        // selected one.
        for (UIFoldablePenBox *box : group()->boxes()) {
            for (UIPenButton *button : box->buttons())
                QVERIFY2(button->brush()->isEraser(), qPrintable(button->name()));
        }
        // Without a remembered eraser brush, the pen's brush stays selected and serves as the
        // eraser.
        QCOMPARE(group()->checkedButton(), eraserBefore ? eraserBefore : fine);
        QVERIFY(BrushPkgManager::currentPenBrush()->eraser());

        // A click in eraser mode moves only the eraser's choice. The pen still remembers the fine
        // brush, which comes back with the tool below.
        QTest::mouseClick(thick, Qt::LeftButton);
        QCOMPARE(group()->currentEraserButton(), thick);
        QCOMPARE(group()->currentPenButton(), fine);
        QCOMPARE(BrushPkgManager::lastEraserId(), thick->brush()->id());
        QCOMPARE(BrushPkgManager::currentPenBrush(), thick->brush()->brush());

        QVERIFY(appTools()->switchTool(Tool::Pen));
        QCOMPARE(group()->checkedButton(), fine);
        QVERIFY(!fine->brush()->isEraser());
        QCOMPARE(BrushPkgManager::currentPenBrush(), fine->brush()->brush());
        // The mirror has to be loaded again on the way back, otherwise it would still hold the
        // thick brush's width.
        QCOMPARE(mirror()->getF("width"), double(fine->brush()->brush()->width()));
    }

    // The amount depends on the present width and only the sign of the step counts: a step of 5
    // adds 1 at a width of 5, while a step of 1 adds 25 at 100. The rows show 1 below 10, 5 from
    // 10, 10 at 50, 25 at 100, 50 at 200 and 100 at 300.
    void sizeKeysStepWithinTheRange_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("expected");
        QTest::newRow("below ten") << 5.0 << 5 << 6.0;
        QTest::newRow("fraction below ten") << 9.5 << 5 << 10.5;
        QTest::newRow("ten") << 10.0 << 5 << 15.0;
        QTest::newRow("below fifty down") << 49.0 << -5 << 44.0;
        QTest::newRow("fifty") << 50.0 << 5 << 60.0;
        QTest::newRow("hundred") << 100.0 << 1 << 125.0;
        QTest::newRow("two hundred down") << 200.0 << -1 << 150.0;
        QTest::newRow("three hundred") << 300.0 << 5 << 400.0;
        // The test sets a largest size of 500.7, which counts as 500. 450 plus 100 would be 550
        // and is cut to that.
        QTest::newRow("stops at the whole maximum") << 450.0 << 5 << 500.0;
        QTest::newRow("at the maximum") << 500.0 << 5 << 500.0;
        // The smallest size of 1.6 counts as 1, so 1.8 minus 1 gives 0.8 and is raised to 1.
        QTest::newRow("stops at the whole minimum") << 1.8 << -5 << 1.0;
        QTest::newRow("at the minimum") << 1.0 << -5 << 1.0;
    }

    void sizeKeysStepWithinTheRange()
    {
        QFETCH(double, width);
        QFETCH(int, step);
        QFETCH(double, expected);
        choose(FineBrush);
        EngineBrush *brush = buttonNamed(FineBrush)->brush();
        // In percentage mode a new width leaves the minimum size alone, so only the width is in
        // play here.
        mirror()->setI("pressUsePercent", 1);
        mirror()->setF("minWidth", 1.6);
        mirror()->setF("maxWidth", 500.7);
        mirror()->setF("width", width);

        // Sends the signal directly, as the size keys would, so no key press or shortcut is
        // involved.
        emit appSetting()->runTime.incBrushSize(step);
        // "width" and "penWidth" are two keys for one size and must stay equal. The values are
        // compared as floats because that is how the brush stores them.
        QCOMPARE(float(mirror()->getF("width")), float(expected));
        QCOMPARE(float(mirror()->getF("penWidth")), float(expected));
        QCOMPARE(brush->brush()->width(), float(expected));
    }

    void sizeKeysNeedASelectedBrush()
    {
        choose(FineBrush);
        // Set while the brush is still selected, so the 20 also reaches the brush and gives both
        // checks below a known start.
        mirror()->setF("width", 20);
        // Selecting the group leaves no brush selected.
        QTest::mouseClick(boxNamed(UserGroup)->header(), Qt::LeftButton);
        QVERIFY(!group()->checkedButton());
        emit appSetting()->runTime.incBrushSize(5);
        QCOMPARE(mirror()->getF("width"), 20.0);
        QCOMPARE(buttonNamed(FineBrush)->brush()->brush()->width(), 20.0f);
    }

    // In absolute mode the quick size scales the minimum size along with it, while the settings
    // size and percentage mode leave it alone. The last two columns are the expected width and
    // minimum size.
    void widthAndMinimumSize_data()
    {
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("minWidth");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("small");
        // From a width of 20 and a minimum size of 10; -1: not looked at.
        QTest::newRow("quick size, absolute") << true << "width" << 1.0 << 100.0 << 40.0 << 40.0 << 20.0;
        QTest::newRow("quick size shrinks") << true << "width" << 1.0 << 100.0 << 10.0 << 10.0 << 5.0;
        QTest::newRow("settings size, absolute") << true << "penWidth" << 1.0 << 100.0 << 40.0 << 40.0 << 10.0;
        QTest::newRow("quick size, percentage") << false << "width" << 1.0 << 100.0 << 40.0 << 40.0 << 10.0;
        // In proportion, 22 out of 20 would lift the minimum size to 11, but with a largest size
        // of 25 the row expects it to stay at 10.
        QTest::newRow("largest size 25") << true << "width" << 1.0 << 25.0 << 22.0 << 22.0 << 10.0;
        // From 20 to 1 would take the minimum size from 10 to 0.5, which is raised to the smallest
        // size of 1.
        QTest::newRow("minimum size stays in range") << true << "width" << 1.0 << 100.0 << 1.0 << 1.0 << 1.0;
        // Only the quick size in absolute mode lifts a width of 0.4 to 1. The two rows below keep
        // 0.4 under the same range.
        QTest::newRow("width below one raised") << true << "width" << 0.0 << 100.0 << 0.4 << 1.0 << -1.0;
        QTest::newRow("settings size below one kept") << true << "penWidth" << 0.0 << 100.0 << 0.4 << 0.4 << 10.0;
        QTest::newRow("percentage below one kept") << false << "width" << 0.0 << 100.0 << 0.4 << 0.4 << 10.0;
    }

    void widthAndMinimumSize()
    {
        QFETCH(bool, absolute);
        QFETCH(QString, key);
        QFETCH(double, minWidth);
        QFETCH(double, maxWidth);
        QFETCH(double, value);
        QFETCH(double, width);
        QFETCH(double, small);
        choose(FineBrush);
        // A reference to the engine's own message, so each later read sees the value as it is at
        // that moment.
        const Brush &brush = *buttonNamed(FineBrush)->brush()->brush();
        // The start values are set in percentage mode, where a width of 20 does not scale the
        // minimum size. The row's real mode is switched on only after both are in place.
        mirror()->setI("pressUsePercent", 1);
        mirror()->setF("minWidth", minWidth);
        mirror()->setF("maxWidth", maxWidth);
        mirror()->setF("width", 20);
        mirror()->setF("smallWidth", 10);
        mirror()->setI("pressUsePercent", absolute ? 0 : 1);

        mirror()->setF(key, value);
        QCOMPARE(float(mirror()->getF("width")), float(width));
        QCOMPARE(float(mirror()->getF("penWidth")), float(width));
        QCOMPARE(brush.width(), float(width));
        if (small >= 0) {
            QCOMPARE(float(mirror()->getF("smallWidth")), float(small));
            QCOMPARE(brush.smallwidth(), float(small));
        }
        // Holds in every row, including the one whose minimum size is marked as not looked at.
        QVERIFY(brush.smallwidth() >= float(minWidth));
    }

    void settingsPageEditsTheBrushLive()
    {
        choose(FineBrush);
        // A range of 1 to 200 leaves room for the sizes of 30 and 60 entered below.
        mirror()->setF("minWidth", 1);
        mirror()->setF("maxWidth", 200);
        const Brush &brush = *buttonNamed(FineBrush)->brush()->brush();

        struct Slider
        {
            const char *key;
            // What the spin box shows, against what is stored: percentage sliders divide by 100,
            // so 50 becomes 0.5 and 200 becomes 2, while angles, sizes, depth and contrast are
            // stored as typed.
            int typed;
            double stored;
            // Reads the value from the engine's message, so a change that stops at the mirror is
            // noticed.
            Field field;
        };
        const Slider sliders[] = {
            {"penWidth", 30, 30, [](const Brush &b) { return b.width(); }},
            {"alpha", 50, 0.5, [](const Brush &b) { return b.alpha(); }},
            {"brushFlow", 40, 0.4, [](const Brush &b) { return b.brushflow(); }},
            {"spacing", 80, 0.8, [](const Brush &b) { return b.spacing(); }},
            {"dynamicSpa", 120, 1.2, [](const Brush &b) { return b.dynamicspa(); }},
            {"rotation", 90, 90, [](const Brush &b) { return b.rotation(); }},
            {"dynamicrot", 45, 45, [](const Brush &b) { return b.dynamicrot(); }},
            {"hardness", 70, 0.7, [](const Brush &b) { return b.hardness(); }},
            {"hollowVal", 30, 0.3, [](const Brush &b) { return b.hollowval(); }},
            {"smallWidthPercent", 25, 0.25, [](const Brush &b) { return b.smallwidthpercent(); }},
            {"smallWidth", 5, 5, [](const Brush &b) { return b.smallwidth(); }},
            {"dynamicWidth", 60, 0.6, [](const Brush &b) { return b.dynamicwidth(); }},
            {"smallBrushFlowPercent", 35, 0.35, [](const Brush &b) { return b.smallbrushflowpercent(); }},
            {"smallBrushFlow", 45, 0.45, [](const Brush &b) { return b.smallbrushflow(); }},
            {"dynamicBrushFlow", 55, 0.55, [](const Brush &b) { return b.dynamicbrushflow(); }},
            {"texScale", 200, 2, [](const Brush &b) { return b.texscale(); }},
            {"depth", 50, 50, [](const Brush &b) { return b.depth(); }},
            {"contrast", -30, -30, [](const Brush &b) { return b.contrast(); }},
        };
        for (const Slider &slider : sliders) {
            QSpinBox *editor = control<UISliderItem>(1, slider.key)->editor();
            // Setting a spin box to the value it already has sends no signal, and the checks would
            // then pass without testing anything.
            QVERIFY2(editor->value() != slider.typed, slider.key);
            editor->setValue(slider.typed);
            // The small tolerance is for float storage: 0.4 kept as a float is not exactly the
            // double 0.4.
            QVERIFY2(qAbs(mirror()->getF(slider.key) - slider.stored) < 1e-5, slider.key);
            QVERIFY2(qAbs(slider.field(brush) - slider.stored) < 1e-5, slider.key);
        }

        struct Switch
        {
            const char *key;
            // Decides which widget type is looked up and how it is pressed: click() for a check
            // box, a mouse press for a SwitchButton.
            bool isCheckBox;
            Field field;
        };
        const Switch switches[] = {
            {"rotFlowFinger", true, [](const Brush &b) { return b.rotflowfinger(); }},
            {"square", true, [](const Brush &b) { return b.square(); }},
            {"transmit", true, [](const Brush &b) { return b.transmit(); }},
            {"shapecolor", true, [](const Brush &b) { return b.shapecolor(); }},
            {"reverseshape", true, [](const Brush &b) { return b.reverseshape(); }},
            {"rgbToAlpha", true, [](const Brush &b) { return b.rgbtoalpha().value(); }},
            {"useTexOffset", true, [](const Brush &b) { return b.usetexoffset(); }},
            {"reverseTex", true, [](const Brush &b) { return b.reversetex(); }},
            {"supportPressure", false, [](const Brush &b) { return b.supportpressure(); }},
            {"useshape", false, [](const Brush &b) { return b.useshape(); }},
            {"useTex", false, [](const Brush &b) { return b.usetex(); }},
        };
        for (const Switch &each : switches) {
            // Two rounds test both directions and leave the switch as it was, so later tests find
            // the brush's switches unchanged.
            for (int round = 0; round < 2; ++round) {
                const bool before = each.field(brush) > 0;
                if (each.isCheckBox)
                    control<QCheckBox>(1, each.key)->click();
                else
                    QTest::mouseClick(control<SwitchButton>(1, each.key), Qt::LeftButton);
                // A press stores exactly 0 or 1, whatever the value was before.
                QVERIFY2(mirror()->getF(each.key) == (before ? 0 : 1), each.key);
                QVERIFY2((each.field(brush) > 0) == !before, each.key);
            }
        }

        auto *method = control<QComboBox>(1, "pressUsePercent");
        // Entries are found by their text, so the order in the combo box does not matter here.
        method->setCurrentIndex(method->findText("绝对值"));
        QVERIFY(!brush.pressusepercent());
        method->setCurrentIndex(method->findText("百分比"));
        QVERIFY(brush.pressusepercent());

        // The quick sliders of the list page reach the same brush.
        control<UISliderItem>(0, "alpha")->editor()->setValue(80);
        QCOMPARE(brush.alpha(), 0.8f);
        // The slider on the other page must follow, although only the one on the list page was
        // touched.
        QCOMPARE(control<UISliderItem>(1, "alpha")->editor()->value(), 80);
        // The size is called "width" on the list page and "penWidth" on the settings page.
        control<UISliderItem>(0, "width")->editor()->setValue(60);
        QCOMPARE(brush.width(), 60.0f);
        QCOMPARE(control<UISliderItem>(1, "penWidth")->editor()->value(), 60);

        // Another brush brings its own values into every control.
        choose(ThickBrush);
        const Brush &thick = *buttonNamed(ThickBrush)->brush()->brush();
        QCOMPARE(control<UISliderItem>(1, "alpha")->editor()->value(), int(thick.alpha() * 100));
        QCOMPARE(control<QCheckBox>(1, "square")->isChecked(), thick.square());
        // Loading the thick brush into the controls must not write its values back into the brush
        // that was left.
        QCOMPARE(brush.alpha(), 0.8f);
    }

    // Choosing a brush fills the mirror and the controls, and these changes must not count as
    // edits of the brush. Otherwise merely selecting a brush could round or alter its stored
    // values.
    void loadingABrushForwardsNothing()
    {
        choose(FineBrush);
        EngineBrush *thick = buttonNamed(ThickBrush)->brush();
        // The serialized message covers all its fields, so it also catches a change that sends no
        // signal.
        const std::string before = thick->brush()->SerializeAsString();
        QSignalSpy brushChanges(thick, &Params::changedF);
        choose(ThickBrush);
        QCOMPARE(brushChanges.count(), 0);
        QCOMPARE(thick->brush()->SerializeAsString(), before);
    }

    // Stored values need not be 0 or 1. The switches are on for anything above 0, while the size
    // method takes a value next to 0 as absolute: 1e-13 shows the switches on but the method as
    // "绝对值", and -1 shows them off with "百分比".
    void controlsShowStoredValues_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("absolute");
        QTest::newRow("zero") << 0.0 << false << true;
        QTest::newRow("one") << 1.0 << true << false;
        QTest::newRow("two") << 2.0 << true << false;
        QTest::newRow("negative") << -1.0 << false << false;
        QTest::newRow("tiny") << 1e-13 << true << true;
    }

    void controlsShowStoredValues()
    {
        QFETCH(double, value);
        QFETCH(bool, on);
        QFETCH(bool, absolute);
        choose(FineBrush);
        mirror()->setF("square", value);
        mirror()->setF("useTex", value);
        mirror()->setF("pressUsePercent", value);
        QCOMPARE(control<QCheckBox>(1, "square")->isChecked(), on);
        QCOMPARE(control<SwitchButton>(1, "useTex")->isOn(), on);
        QCOMPARE(control<QComboBox>(1, "pressUsePercent")->currentText(), absolute ? "绝对值" : "百分比");
        // isHidden() is asked because the settings page is not the current one here, and
        // isVisible() would be false for all four boxes.
        QCOMPARE(m_panel->smallWidthBox()->isHidden(), !absolute);
        QCOMPARE(m_panel->smallBrushFlowBox()->isHidden(), !absolute);
        QCOMPARE(m_panel->smallWidthPercentBox()->isHidden(), absolute);
        QCOMPARE(m_panel->smallBrushFlowPercentBox()->isHidden(), absolute);
    }

    void menuFollowsTheBrushAndThePage()
    {
        // A built-in brush offers no renaming, no deleting and no new initial parameters, and its
        // menu is the same on both pages.
        const QStringList builtIn = {"重置画笔", "新建画笔", "新建画笔组", "导出选中的画笔", "导入画笔"};
        const QStringList settings = {"存为初始参数", "重置画笔", "更改画笔名称", "|",       "新建画笔",
                                      "新建画笔组",   "删除画笔", "导出画笔",     "导入画笔"};
        const QStringList list = {"新建画笔", "新建画笔组", "删除选中的画笔", "导出选中的画笔", "导入画笔"};

        UIFoldablePenBox *builtInBox = group()->boxes().first();
        QVERIFY(builtInBox->isBuiltIn());
        unfold(builtInBox);
        QTest::mouseClick(builtInBox->buttons().first(), Qt::LeftButton);
        QCOMPARE(menuTexts(m_panel->menuButton()->menu()), builtIn);
        // -1 means the other page: it leads from 0 to 1 here and from 1 back to 0 further down.
        m_panel->switchPageTo(-1);
        QCOMPARE(m_panel->pages()->currentIndex(), 1);
        QCOMPARE(m_panel->pageGroup()->current(), 1);
        QVERIFY(m_panel->findChild<QPushButton *>("btn-page-right")->isChecked());
        QVERIFY(!m_panel->findChild<QPushButton *>("btn-page-left")->isChecked());
        QCOMPARE(menuTexts(m_panel->menuButton()->menu()), builtIn);

        // The settings page stays current while the brush changes, so the menu has to follow the
        // selection without a page switch.
        choose(FineBrush);
        QCOMPARE(menuTexts(m_panel->menuButton()->menu()), settings);
        m_panel->switchPageTo(-1);
        QCOMPARE(m_panel->pages()->currentIndex(), 0);
        QVERIFY(m_panel->findChild<QPushButton *>("btn-page-left")->isChecked());
        QCOMPARE(menuTexts(m_panel->menuButton()->menu()), list);

        // The page buttons switch pages too.
        m_panel->findChild<QPushButton *>("btn-page-right")->click();
        QCOMPARE(m_panel->pages()->currentIndex(), 1);
        QCOMPARE(menuTexts(m_panel->menuButton()->menu()), settings);
    }

    void foldingIsSaved()
    {
        UIFoldablePenBox *box = boxNamed(UserGroup);
        const QString id = box->id();
        setting::PenPanel &memory = appSetting()->penPanel;
        // A remembered open state from earlier tests is folded away first, so that the single
        // press below starts from a closed group.
        if (box->isOpen())
            QTest::mouseClick(box->header(), Qt::LeftButton);
        QVERIFY(!box->isOpen());
        QVERIFY(!memory.openedGroupIds.contains(id));

        // One press on a folded group selects it and unfolds it.
        QTest::mouseClick(box->header(), Qt::LeftButton);
        QVERIFY(box->isChecked());
        QCOMPARE(group()->checkedBox(), box);
        QVERIFY(box->isOpen());
        QVERIFY(memory.openedGroupIds.contains(id));
        // Reads the settings file afresh at each call. The settings in memory change at once, so
        // only this shows that the change has reached the disk.
        const auto storedIds = [] {
            const QString folder = QFileInfo(appSetting()->filePath()).absolutePath();
            const QJsonObject document = SettingStorage::load(folder).document;
            return document.value("PenPanel").toObject().value("openedGroupIds").toArray().toVariantList();
        };
        // Writing happens apart from the click, so the file is read again and again until the id
        // turns up.
        QTRY_VERIFY_WITH_TIMEOUT(storedIds().contains(id), DiskTimeoutMs);

        // A new list restores it.
        makePanel();
        // The box pointer from before belonged to the destroyed panel, so the group is looked up
        // by name from here on.
        QVERIFY(boxNamed(UserGroup)->isOpen());

        // The restored group is open but not selected; one press folds it and selects it.
        QTest::mouseClick(boxNamed(UserGroup)->header(), Qt::LeftButton);
        QVERIFY(!boxNamed(UserGroup)->isOpen());
        QVERIFY(boxNamed(UserGroup)->isChecked());
        QVERIFY(!memory.openedGroupIds.contains(id));
        QTRY_VERIFY_WITH_TIMEOUT(!storedIds().contains(id), DiskTimeoutMs);
        makePanel();
        QVERIFY(!boxNamed(UserGroup)->isOpen());
    }

    void withoutRecordOnlyTheFirstGroupOpens()
    {
        // An empty record stands for a first start, and the panel built next has to choose for
        // itself which group to open.
        appSetting()->penPanel.openedGroupIds.clear();
        makePanel();
        const QList<UIFoldablePenBox *> &boxes = group()->boxes();
        QVERIFY(boxes.size() >= 2);
        QVERIFY(boxes.first()->isOpen());
        for (int index = 1; index < boxes.size(); ++index)
            QVERIFY(!boxes[index]->isOpen());
        // The default is written into the record as well, as if the user had opened the group.
        QCOMPARE(appSetting()->penPanel.openedGroupIds, QSet<QString>({boxes.first()->id()}));
    }

    void exportAndImportBrushFiles()
    {
        UIFoldablePenBox *box = boxNamed(UserGroup);
        unfold(box);
        // The press that selects the group can also fold it, so the open state is checked again
        // afterwards and a second press made if needed.
        if (!box->isChecked())
            QTest::mouseClick(box->header(), Qt::LeftButton);
        if (!box->isOpen())
            QTest::mouseClick(box->header(), Qt::LeftButton);
        QCOMPARE(group()->checkedBox(), box);
        const QStringList names = {FineBrush, ThickBrush};
        const auto buttonNames = [box] {
            QStringList texts;
            for (UIPenButton *button : box->buttons())
                texts << button->name();
            return texts;
        };
        // Imported brushes are appended, so this count is also the index of the first imported
        // one.
        const int before = box->buttons().size();

        // The selected group exports all its brushes.
        const QString file = m_files.filePath("mine.bru");
        {
            // Made before the command, so that it is ready when the file dialog appears.
            FileAnswer saving(file);
            group()->exportPen();
            QVERIFY(saving.answered());
        }
        QVERIFY(QFile::exists(file));

        {
            // The question names the group the brushes would go to, and declining must leave that
            // group as it was.
            MessageAnswers declined({false});
            group()->importPenFromFile(file);
            QCOMPARE(declined.texts(), QStringList({QString("导入画笔到画笔组《%1》?").arg(UserGroup)}));
            QCOMPARE(box->buttons().size(), before);
        }
        {
            MessageAnswers accepted({true});
            group()->importPenFromFile(file);
            // One text means that only the question came up; a successful import reports nothing
            // more.
            QCOMPARE(accepted.texts().size(), 1);
        }
        QCOMPARE(buttonNames().mid(before), names);
        QCOMPARE(group()->checkedBox(), box);

        {
            FileAnswer opening(file);
            group()->importPen();
            QVERIFY(opening.answered());
        }
        // The second import adds the same two names again behind the first two, so names need not
        // be unique within a group.
        QCOMPARE(buttonNames().mid(before + 2), names);
        // The engine's list is counted apart from the buttons. With 2 brushes at the start and two
        // imports of 2, it has to hold 6.
        int inRuntime = 0;
        for (const PenBoxInfo &info : appEngineRuntime()->penBoxes()) {
            if (info.id == box->id())
                inRuntime = info.brushes.size();
        }
        QCOMPARE(inRuntime, before + 4);

        // An imported brush has no preview yet; it is drawn once the brush is current, and its button shows it.
        UIPenButton *last = box->buttons().last();
        auto *preview = last->findChild<ImageWidget *>();
        const auto shown = [preview] { return !preview->icon().pixmap(preview->size()).isNull(); };
        QVERIFY(!shown());
        QTest::mouseClick(last, Qt::LeftButton);
        QCOMPARE(group()->checkedButton(), last);
        // The preview is not there right after the click, so the check is repeated until it has
        // been drawn.
        QTRY_VERIFY(shown());
        lookAt(m_panel, "panelpen-imported.png");

        // Remove the copies again, the selected ones one after another.
        for (int index = box->buttons().size() - 1; index >= before; --index) {
            // Going from the last button to the first imported one keeps the remaining indexes
            // valid, as each removal shortens the list at its end.
            QTest::mouseClick(box->buttons()[index], Qt::LeftButton);
            MessageAnswers confirm({true});
            group()->removePen();
            QCOMPARE(confirm.texts(), QStringList({"确定要删除选中画笔吗？"}));
        }
        // Later tests count on the group holding just the fine and the thick brush.
        QCOMPARE(buttonNames(), names);
    }

    void damagedBrushFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a brush file") << QByteArray("PNG and nothing more");
        // The word is only a mark; the test puts half of a real export in its place.
        QTest::newRow("cut short") << QByteArray("cut");
    }

    void damagedBrushFileChangesNothing()
    {
        QFETCH(QByteArray, content);
        UIFoldablePenBox *box = boxNamed(UserGroup);
        QTest::mouseClick(box->header(), Qt::LeftButton);
        QCOMPARE(group()->checkedBox(), box);
        const QString damaged = m_files.filePath("damaged.bru");
        if (content == "cut") {
            // A real export of the group, cut in the middle of its records.
            const QString whole = m_files.filePath("whole.bru");
            QVERIFY(appEngineRuntime()->exportPens({box->buttons().first()->brush()}, whole));
            QFile in(whole);
            QVERIFY(in.open(QIODevice::ReadOnly));
            content = in.readAll();
            // Half the bytes keep the true beginning of a brush file, so the import has to notice
            // the damage further in and must not keep the brushes read before it.
            content.truncate(content.size() / 2);
        }
        QFile out(damaged);
        // The rows share one file name, so truncating removes the previous row's content, and the
        // empty row really gets a file of no length.
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        // Closing writes out the buffered bytes before the import opens the file.
        out.close();

        const int before = box->buttons().size();
        // The plan covers the question whether to import; the failure message comes after it and
        // is acknowledged because the plan is then empty.
        MessageAnswers answers({true});
        group()->importPenFromFile(damaged);
        QCOMPARE(answers.texts().size(), 2);
        QCOMPARE(answers.texts().at(1), QString("导入画笔失败，画笔文件已损坏或无法识别！"));
        QCOMPARE(box->buttons().size(), before);
        // The buttons alone would not show brushes left behind in the engine, so its group is
        // counted too.
        for (const PenBoxInfo &info : appEngineRuntime()->penBoxes()) {
            if (info.id == box->id())
                QCOMPARE(info.brushes.size(), before);
        }
    }

    void texturePickerSetsTheBrushPicture()
    {
        choose(FineBrush);
        EngineBrush *brush = buttonNamed(FineBrush)->brush();
        QCOMPARE(m_panel->textureButton()->menu(), m_panel->texturePicker());
        QCOMPARE(m_panel->shapeButton()->menu(), m_panel->shapePicker());
        // Checking an item in the picker is what sets the picture; no button of the dialog kind
        // follows.
        m_panel->texturePicker()->items()[3]->setChecked(true);
        // The reference is written at once, while the icon on the button comes later from a
        // worker, hence the waiting check below.
        const QString reference = QString::fromStdString(brush->brush()->texpath());
        QVERIFY(!reference.isEmpty());
        QCOMPARE(mirror()->getS("texPath"), reference);
        QCOMPARE(brush->getS("texPath"), reference);
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->textureButton()->icon().isNull(), TimeoutMs);

        // The shape goes into "maskTexPath", a key apart from the texture's "texPath", so neither
        // picker overwrites the other.
        m_panel->shapePicker()->items()[1]->setChecked(true);
        QCOMPARE(mirror()->getS("maskTexPath"), QString::fromStdString(brush->brush()->masktexpath()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->shapeButton()->icon().isNull(), TimeoutMs);

        m_panel->switchPageTo(1);
        m_panel->jumpButtons()[2]->click();
        lookAt(m_panel, "panelpen-settings-shape.png");
        // popup() returns at once, while exec() would wait until the menu is closed and the
        // picture could not be taken.
        m_panel->texturePicker()->popup(m_panel->textureButton()->mapToGlobal(QPoint(0, 50)));
        QVERIFY(QTest::qWaitForWindowExposed(m_panel->texturePicker()));
        lookAt(m_panel->texturePicker(), "panelpen-texture-picker.png");
        m_panel->texturePicker()->close();
    }

    void pictureLoadsAreDroppedWhenStaleOrOrphaned()
    {
        const QString picture = UIPenShape::builtInPath(false, 1);
        QPushButton button;
        DecryptPenTexRunnable::start(&button, picture);
        // Makes sure the button has an icon first, so that the empty icon checked next is the work
        // of setIconNow().
        QTRY_VERIFY_WITH_TIMEOUT(!button.icon().isNull(), TimeoutMs);

        // A plain file set afterwards wins over a picture still on its way.
        DecryptPenTexRunnable::start(&button, picture);
        // The empty path clears the icon at once and must also outdate the load started just
        // before.
        DecryptPenTexRunnable::setIconNow(&button, QString());
        // Both steps are needed before the check: the workers have to finish, and the results they
        // hand to this thread have to be delivered. A late picture would otherwise arrive
        // unnoticed.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(button.icon().isNull());

        // A button that is gone before its picture arrives is skipped.
        auto *gone = new QPushButton;
        // Eight loads make it likely that some are still waiting or running when the button is
        // deleted. There is nothing to compare afterwards; the test passes if delivering the
        // results does not touch the deleted button.
        for (int each = 0; each < 8; ++each)
            DecryptPenTexRunnable::start(gone, picture);
        delete gone;
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();

        // An unreadable file gives an empty icon.
        DecryptPenTexRunnable::start(&button, m_files.filePath("missing.jpg"));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(button.icon().isNull());
    }

    void jumpBarFollowsTheColumn()
    {
        m_panel->switchPageTo(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QScrollBar *bar = m_panel->settingScroll()->verticalScrollBar();
        QVERIFY(bar->maximum() > 100);
        // Collects all checked buttons, not just the first, so two buttons lit at once would show
        // up as a difference.
        const auto checkedIndex = [this] {
            QList<int> checked;
            for (int index = 0; index < 3; ++index) {
                if (m_panel->jumpButtons()[index]->isChecked())
                    checked << index;
            }
            return checked;
        };
        QCOMPARE(checkedIndex(), QList<int>({0}));
        const int pressY = m_panel->jumpTargets()[1]->y();
        m_panel->jumpButtons()[1]->click();
        QCOMPARE(checkedIndex(), QList<int>({1}));
        // A target near the end cannot be scrolled to the top, so the bar stops at its maximum,
        // yet the pressed button is the one that stays checked.
        QCOMPARE(bar->value(), qMin(pressY, bar->maximum()));
        // A second press on a checked button must not uncheck it.
        m_panel->jumpButtons()[1]->click();
        QCOMPARE(checkedIndex(), QList<int>({1}));

        bar->setValue(0);
        QCOMPARE(checkedIndex(), QList<int>({0}));
        bar->setValue(pressY + 1);
        // The last 19 pixels of travel belong to the third button. With a maximum of 500 the limit
        // is 481: a value of 480 still lights the second button, and 481 lights the third.
        QCOMPARE(checkedIndex(), QList<int>(pressY + 1 < bar->maximum() - 19 ? QList<int>{1} : QList<int>{2}));
        bar->setValue(bar->maximum() - 10);
        QCOMPARE(checkedIndex(), QList<int>({2}));
    }

    // The four radii run clockwise from the top left. An empty string means no style sheet, which
    // is not the same as "0 0 0 0", where the row has a background but square corners.
    void cornerStylesOfTheRows_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("radii");
        QTest::newRow("bare") << 0 << 24 << QString();
        QTest::newRow("single") << 1 << 30 << "4 4 4 4";
        QTest::newRow("first") << 2 << 30 << "4 4 0 0";
        QTest::newRow("middle") << 3 << 30 << "0 0 0 0";
        QTest::newRow("last") << 4 << 30 << "0 0 4 4";
        // A style outside 0 to 4 gets the height of an ordinary row but no style sheet.
        QTest::newRow("unknown") << 9 << 30 << QString();
    }

    void cornerStylesOfTheRows()
    {
        QFETCH(int, style);
        QFETCH(int, height);
        QFETCH(QString, radii);
        UISettingItemBox box;
        box.setCornerStyle(style);
        QCOMPARE(box.height(), height);
        QCOMPARE(box.minimumHeight(), height);
        QString expected;
        if (!radii.isEmpty()) {
            const QStringList r = radii.split(' ');
            expected = QString(".UISettingItemBox{ background:#FCFCFC; border-top-left-radius:%1px; "
                               "border-top-right-radius:%2px; border-bottom-right-radius:%3px; "
                               "border-bottom-left-radius:%4px;}")
                           .arg(r[0], r[1], r[2], r[3]);
        }
        // The sheet is compared as exact text, spaces included, so a change to the format in the
        // box has to be made here as well.
        QCOMPARE(box.styleSheet(), expected);
    }

    void groupAndBrushCommands()
    {
        const int groupsBefore = group()->boxes().size();
        QString shown;
        {
            // A name of blanks is accepted by the dialog but makes no group, while " 临时 " further
            // down loses its outer blanks and is used.
            WindowAnswer<UIPenDialog> spaces(typeAndAccept("   ", &shown));
            group()->addNewBox();
            QVERIFY(spaces.answered());
        }
        QCOMPARE(shown, QString("新建画笔组"));
        QCOMPARE(group()->boxes().size(), groupsBefore);
        {
            WindowAnswer<UIPenDialog> naming(typeAndAccept(" 临时 "));
            group()->addNewBox();
        }
        QCOMPARE(group()->boxes().size(), groupsBefore + 1);
        UIFoldablePenBox *made = group()->boxes().last();
        QCOMPARE(made->name(), QString("临时"));
        QVERIFY(!made->isBuiltIn());
        // A new group is selected, opened and recorded as open in one go, without any press on its
        // header.
        QCOMPARE(group()->checkedBox(), made);
        QVERIFY(made->isOpen());
        QVERIFY(appSetting()->penPanel.openedGroupIds.contains(made->id()));
        QVERIFY(made->buttons().isEmpty());
        // Below the other groups, above the stretch that ends the column.
        QTRY_VERIFY(made->isVisible() && made->y() > group()->boxes()[groupsBefore - 1]->y());

        // A copy of the selected brush, into the group chosen in the dialog.
        choose(FineBrush);
        const Brush &fine = *buttonNamed(FineBrush)->brush()->brush();
        // Changes the brush just before copying, so an equal hardness shows that the copy takes
        // the current values.
        mirror()->setF("hardness", 0.65);
        {
            WindowAnswer<UIPenDialog> adding([&shown](UIPenDialog *dialog) {
                shown = dialog->findChild<QLineEdit *>()->text();
                // The target group is picked by name in the dialog, as the new brush need not go
                // into the group of the brush it is copied from.
                auto *groups = dialog->findChild<QComboBox *>();
                groups->setCurrentIndex(groups->findText("临时"));
                dialog->okButton()->click();
            });
            group()->addNewPen();
            QVERIFY(adding.answered());
        }
        QCOMPARE(shown, QString("细笔-复制"));
        QCOMPARE(made->buttons().size(), 1);
        UIPenButton *copy = made->buttons().first();
        QCOMPARE(group()->checkedButton(), copy);
        QCOMPARE(group()->currentPenButton(), copy);
        QCOMPARE(copy->name(), QString("细笔-复制"));
        QCOMPARE(copy->brush()->brush()->hardness(), fine.hardness());
        // A single brush fills only the left column, so the filler takes the other half of the
        // row.
        QVERIFY(made->filler()->isVisible());

        {
            WindowAnswer<UIPenDialog> renaming(typeAndAccept("复制的笔", &shown));
            // The copy is the selected brush since it was made, so the renaming applies to it and
            // not to the original.
            group()->renameBrush();
        }
        QCOMPARE(shown, QString("细笔-复制"));
        QCOMPARE(copy->name(), QString("复制的笔"));
        QCOMPARE(copy->brush()->getS("name"), QString("复制的笔"));

        // Deleting the only brush selects its group and leaves no remembered brush.
        {
            MessageAnswers confirm({true});
            group()->removePen();
            QCOMPARE(confirm.texts(), QStringList({"确定要删除选中画笔吗？"}));
        }
        QVERIFY(made->buttons().isEmpty());
        QCOMPARE(group()->checkedBox(), made);
        // The deleted brush must not stay remembered in either role, or the next tool switch would
        // reach for a button that is gone.
        QVERIFY(!group()->currentPenButton());
        QVERIFY(!group()->currentEraserButton());
        QVERIFY(!made->filler()->isHidden());

        // Deleting the last group selects the one before it.
        UIFoldablePenBox *previous = group()->boxes()[groupsBefore - 1];
        {
            // removePen() goes by the selection: with the group selected, the same call that just
            // deleted a brush now deletes the group and asks a different question.
            MessageAnswers confirm({true});
            group()->removePen();
            QCOMPARE(confirm.texts(), QStringList({"确定要删除选中画笔组吗？"}));
        }
        QCOMPARE(group()->boxes().size(), groupsBefore);
        // The deleted group was the last one, so the selection moves up to its neighbour.
        QCOMPARE(group()->checkedBox(), previous);
        QVERIFY(previous->isChecked());

        // Built-in groups and brushes stay.
        UIFoldablePenBox *builtIn = group()->boxes().first();
        // The group and the brush are tried one after the other, as each has a refusal text of its
        // own.
        QTest::mouseClick(builtIn->header(), Qt::LeftButton);
        {
            MessageAnswers refusal;
            group()->removePen();
            QCOMPARE(refusal.texts(), QStringList({"内置画笔组不可删除！"}));
        }
        unfold(builtIn);
        QTest::mouseClick(builtIn->buttons().first(), Qt::LeftButton);
        {
            MessageAnswers refusal;
            group()->removePen();
            QCOMPARE(refusal.texts(), QStringList({"内置画笔不可删除！"}));
        }
        QCOMPARE(group()->boxes().size(), groupsBefore);

        // A brush list made afterwards leaves the deleted group out.
        makePanel();
        // The new panel builds its list from the engine, so this shows that the group was deleted
        // there and not only from the old panel.
        QCOMPARE(group()->boxes().size(), groupsBefore);
        for (UIFoldablePenBox *box : group()->boxes())
            QVERIFY(box->name() != "临时");
    }

    void resetBringsBackTheInitialParameters()
    {
        choose(FineBrush);
        const Brush &fine = *buttonNamed(FineBrush)->brush()->brush();
        mirror()->setF("alpha", 0.3);
        {
            MessageAnswers none;
            group()->saveAsDefaultParams();
            // Saving the initial parameters gives no message, unlike the reset below, which
            // reports its success.
            QVERIFY(none.texts().isEmpty());
        }
        // Moves away from the saved 0.3, so that the reset has something to undo.
        mirror()->setF("alpha", 0.9);
        QCOMPARE(fine.alpha(), 0.9f);
        {
            MessageAnswers done;
            m_panel->findChild<QPushButton *>("reset-brush")->click();
            QCOMPARE(done.texts(), QStringList({"重置成功！"}));
        }
        QCOMPARE(fine.alpha(), 0.3f);
        QCOMPARE(float(mirror()->getF("alpha")), 0.3f);
        // The reset has to reach the brush, the mirror and the slider; a stored 0.3 shows as 30.
        QCOMPARE(control<UISliderItem>(1, "alpha")->editor()->value(), 30);

        // Selecting the group leaves no brush selected, which is the state that the three commands
        // below must refuse.
        QTest::mouseClick(boxNamed(UserGroup)->header(), Qt::LeftButton);
        const auto refusals = {&UIFoldablePenBoxGroup::resetBrush, &UIFoldablePenBoxGroup::saveAsDefaultParams,
                               &UIFoldablePenBoxGroup::renameBrush};
        for (const auto command : refusals) {
            MessageAnswers refusal;
            (group()->*command)();
            QCOMPARE(refusal.texts(), QStringList({"未选中画笔！"}));
        }
    }

    // Two brushes fill a row. An odd count, or none at all, leaves the filler visible: three
    // brushes make two rows with the filler beside the third.
    void gridKeepsTwoColumns_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("filler");
        QTest::addColumn<int>("rows");
        QTest::newRow("empty") << 0 << true << 1;
        QTest::newRow("one") << 1 << true << 1;
        QTest::newRow("two") << 2 << false << 1;
        QTest::newRow("three") << 3 << false << 2;
    }

    void gridKeepsTwoColumns()
    {
        QFETCH(int, count);
        QFETCH(bool, filler);
        QFETCH(int, rows);
        // The brushes are borrowed from the panel's list; the test box only makes more buttons for
        // them.
        QList<EngineBrush *> brushes;
        for (UIFoldablePenBox *box : group()->boxes()) {
            for (UIPenButton *button : box->buttons())
                brushes << button->brush();
        }
        QWidget window;
        // The id is put on record before the box is built, so that the box starts unfolded and its
        // buttons can be visible.
        appSetting()->penPanel.openedGroupIds.insert("grid-test");
        // The window is the parent and deletes the box at the end of the test.
        auto *box = new UIFoldablePenBox("grid-test", "网格", false, &window);
        for (int index = 0; index < count; ++index)
            box->addButton(brushes[index]);
        box->relayout();
        window.resize(206, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        QCOMPARE(box->filler()->isVisible(), filler);
        // Buttons in one row share their top edge, so the number of different tops is the number
        // of rows. Three buttons give two tops.
        QSet<int> tops;
        for (UIPenButton *button : box->buttons()) {
            QVERIFY(button->isVisible());
            tops << button->y();
        }
        // Without buttons there are no tops to count, so the expected row of the empty case is not
        // compared.
        if (count > 0)
            QCOMPARE(tops.size(), rows);
        if (count == 1)
            QVERIFY(box->filler()->x() > box->buttons()[0]->x());
        if (count >= 2)
            QVERIFY(box->buttons()[1]->x() > box->buttons()[0]->x());
        if (count == 3)
            QCOMPARE(box->buttons()[2]->x(), box->buttons()[0]->x());
        // Taking a button out lays the rest out again.
        if (count == 3) {
            QVERIFY(box->removeButton(box->buttons()[1]));
            // A null button is turned down with false instead of being treated as a removal.
            QVERIFY(!box->removeButton(nullptr));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCOMPARE(box->buttons().size(), 2);
            // The third button moves up into the free place, so the two that are left share the
            // first row.
            QCOMPARE(box->buttons()[1]->y(), box->buttons()[0]->y());
        }
        // The settings outlive the test, so the made-up id is taken out again.
        appSetting()->penPanel.openedGroupIds.remove("grid-test");
    }

    void screenshots()
    {
        choose(FineBrush);
        lookAt(m_panel, "panelpen-brushes.png");
        m_panel->switchPageTo(1);
        lookAt(m_panel, "panelpen-settings.png");
        // Shown with popup(), which does not block, so the menu can be pictured and then closed
        // from here.
        m_panel->menuButton()->menu()->popup(m_panel->menuButton()->mapToGlobal(QPoint(0, 25)));
        QVERIFY(QTest::qWaitForWindowExposed(m_panel->menuButton()->menu()));
        lookAt(m_panel->menuButton()->menu(), "panelpen-settings-menu.png");
        m_panel->menuButton()->menu()->close();
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so its moc output is
// included after it; without that line the meta-object code would not be linked in.
MORVATELLE_TEST_MAIN(TestPanelPen)
#include "tst_panelpen.moc"
