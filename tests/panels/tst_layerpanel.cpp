/*
 * Drives a real layer panel with real painting works and checks its rows, controls, drags, dialogs
 * and room floors against the state and history of the works. A fake workspace stands in for the
 * tabs: opening, fronting or closing a page emits the signals by which the panel creates, switches
 * and drops the controls of a work. The workspace lives as long as the test object, while a fresh
 * panel is made around each test, before any work opens. Settings, tools and the drag and colour
 * hooks are shared by the whole process, so a test that changes them has to put them back.
 */
#include "app/Startup.h"
#include "engine/EngineLayer.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/RoomRecords.h"
#include "engine/history/HistoryEntry.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/ActionPacking.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/Layer.h"
#include "panels/PanelLayer.h"
#include "panels/PanelLayerImpl.h"
#include "panels/PanelTeamLayerImpl.h"
#include "panels/UILayerListItem.h"
#include "panels/UILayerListView.h"
#include "services/Setting.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/FontFaces.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"
#include "widgets/ImageWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/QyxSlider.h"
#include "widgets/Tools.h"
#include "widgets/UI.h"

#include <QComboBox>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>

#include <memory>
#include <optional>

namespace {

/// The open works as the panel sees them: pages in tabs, one of them in front.
class TabbedWorkspace : public FakeWorkspace
{
public:
    // One tab. The book is a plain QObject made by add() and deleted by close(); the work is only
    // pointed to here and belongs to whoever opened the tab.
    struct Page
    {
        QObject *book;
        EngineWork *work;
        bool team;
    };

    // An index of -1 means that no page is in front, and then the book and the work are both null.
    // Any other value has to be a valid index into m_pages, since the getters below do not check
    // the upper bound.
    bool hasCurrentTab() const override { return m_current >= 0; }
    QObject *currentBook() const override { return m_current >= 0 ? m_pages[m_current].book : nullptr; }
    EngineWork *currentWork() const override { return m_current >= 0 ? m_pages[m_current].work : nullptr; }
    // Searches all pages, not just the one in front, so a room in the background is still
    // recognised. A null or already closed book matches no page and counts as not a team book.
    bool isTeamBook(QObject *book) const override
    {
        for (const Page &page : m_pages) {
            if (page.book == book)
                return page.team;
        }
        return false;
    }
    // The flag belongs to the workspace, not to a page: with two works open, the answer is true
    // for the one in front alone and moves along when another tab comes forward.
    bool isAnimationBook(QObject *book) const override { return animation && book == currentBook(); }

    /// A new tab for the work, in front.
    QObject *add(EngineWork *work, bool team = false)
    {
        auto *book = new QObject(this);
        m_pages << Page{book, work, team};
        // The index is set before the signal, so a listener that asks for the current book or work
        // already gets the new page. The signal carries true for a newly added page and false for
        // every other change of tab.
        m_current = m_pages.size() - 1;
        emit currentWorkChanged(true);
        return book;
    }
    void bringToFront(QObject *book)
    {
        // A book without a page gives -1 here, which has the same effect as showing the start
        // page.
        m_current = indexOf(book);
        emit currentWorkChanged(false);
    }
    /// Only the start page left in front.
    void showStartPage()
    {
        m_current = -1;
        emit currentWorkChanged(false);
    }
    void close(QObject *book)
    {
        const int index = indexOf(book);
        // Makes a second close of the same book a no-op. A test may close the tab in the middle of
        // a dialog and the OpenWork destructor closes it again later; the stale pointer is then
        // compared but not followed.
        if (index < 0)
            return;
        // Announced while the page is still listed and the book still alive, so listeners can look
        // up what belongs to it. The order of the next steps matters too: the page leaves the list
        // before the book is deleted, and the change of tab is told last.
        emit prepareCloseWork(book);
        m_pages.removeAt(index);
        delete book;
        // The first remaining page comes to the front, whichever one was there before. With pages
        // A, B, C and C in front, closing B leaves A in front.
        m_current = m_pages.isEmpty() ? -1 : 0;
        emit currentWorkChanged(false);
    }

    bool animation = false;

private:
    int indexOf(QObject *book) const
    {
        for (int i = 0; i < m_pages.size(); ++i) {
            if (m_pages[i].book == book)
                return i;
        }
        return -1;
    }

    QList<Page> m_pages;
    int m_current = -1;
};

// The cast is valid only between initTestCase() and cleanupTestCase(), while the installed
// workspace is the test's own TabbedWorkspace.
TabbedWorkspace *fakeWorkspace()
{
    return static_cast<TabbedWorkspace *>(appWorkspace());
}

/// A real work in a tab of its own; the tab closes before the work goes.
struct OpenWork
{
    // Members are initialised in the order of their declaration, so `shown` is complete when its
    // work is handed to the workspace. Adding the tab emits a signal, and the panel builds its
    // controls during this constructor.
    explicit OpenWork(bool team = false)
        : book(fakeWorkspace()->add(shown.work(), team))
    {
    }
    /// A work that paints in a room.
    explicit OpenWork(EngineWork *roomWork)
        : shown(roomWork)
        , book(fakeWorkspace()->add(shown.work(), true))
    {
    }
    // The body of a destructor runs before the members are destroyed, so the panel lets go of the
    // work while `shown` still holds it.
    ~OpenWork() { fakeWorkspace()->close(book); }
    // Two objects with the same book would let the first one destroyed close the tab under the
    // other.
    Q_DISABLE_COPY_MOVE(OpenWork)

    EngineWork *work() const { return shown.work(); }
    // Index 0 is the topmost layer and the last index the bottom one, which matches the row
    // numbers of the list. The key is the current floor of the work, so layers of other room
    // members are not included.
    QList<EngineLayer *> layers() const { return shown.work()->layersFor(shown.work()->currentKey()); }
    // Counts the undo list of the canvas's own key, so changes by other room members do not show
    // up in the number.
    int historySize() const
    {
        CoreFunctionWidget *canvas = shown.canvas();
        return int(canvas->history()->memberHistory(canvas->ownKey()).undoList.size());
    }
    /// Every step recorded, also those that cannot be undone.
    int journalSize() const
    {
        CoreFunctionWidget *canvas = shown.canvas();
        return int(canvas->history()->memberHistory(canvas->ownKey()).journal.size());
    }

    // Has to stay declared before `book`, whose initialiser uses it.
    ShownWork shown;
    QObject *book;
};

// Pending layout requests are delivered first, so the geometry is current when the remaining
// events run. Tests call it before they look up rows, sizes or marks that a change may have
// rebuilt. It may run queued slots, so pointers to rows taken earlier may be stale afterwards.
void settleUi()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

void sendMouse(QWidget *widget, QEvent::Type type, QPoint position)
{
    // Follows Qt's convention: a move names no button of its own but reports the left one as held,
    // and a release names the left button but reports none as held. A move without the held button
    // would not count as part of a drag.
    QMouseEvent event(type, position, widget->mapToGlobal(position),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Comparing names instead of pointers makes a failed check readable, and it tells an order apart
// as long as the names within one work differ.
QStringList namesOf(const QList<EngineLayer *> &layers)
{
    QStringList names;
    for (EngineLayer *layer : layers)
        names << layer->name();
    return names;
}

/// The drop line a row draws: 1 along its top edge, 0 along its bottom edge, -1 none.
int lineOf(const QWidget *row)
{
    // Matches the exact text of the style sheet, so a change of width or colour in the row's style
    // reads as -1 until the strings here are changed as well.
    const QString style = row->styleSheet();
    return style.contains("border-top:1px solid #297CFF")      ? 1
           : style.contains("border-bottom:1px solid #297CFF") ? 0
                                                               : -1;
}

/// One step of a drag as the window system delivers it: over a row at a height, or a drop there.
struct Hover
{
    // The height is in the row's own coordinates. In the tables below, 10 lies in the upper half
    // of a row and 30 and 40 in the lower half.
    int row;
    int y;
};

/// The changes of one kind among history entries, oldest first.
template <typename Action>
QList<Action> changesIn(const HistoryEntries &entries)
{
    QList<Action> changes;
    for (const HistoryEntryPtr &entry : entries) {
        // The wrapper around the recorded action is taken off first. An entry of another kind then
        // unpacks to nothing and is skipped, so the size of the result is the number of changes of
        // exactly this kind.
        if (const std::optional<Action> change = unpackMessage<Action>(unwrapAction(entry->action()).action))
            changes << *change;
    }
    return changes;
}

} // namespace

// Lets a QVariant carry the type, which the table columns of QList<Hover> need. The macro has to
// stand at global scope, outside the unnamed namespace that holds the struct.
Q_DECLARE_METATYPE(Hover)

class TestLayerPanel : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;
    // Installed as the application's workspace for the whole run, so it has to be uninstalled
    // before this object is destroyed.
    TabbedWorkspace m_workspace;
    // Valid from init() to cleanup(), so it is a different panel for each test and each table row.
    PanelLayer *m_panel = nullptr;
    // The runner that was in place before the tests. Each simulated drag replaces it and puts this
    // one back.
    UILayerListItem::DragRunner m_systemDrag;

    // Looks the controls up anew on each call, because the answer changes with the page in front.
    // Keep the returned pointer when the controls of a particular work are meant.
    PanelLayerImpl *controls() const { return m_panel->controlsOf(m_workspace.currentBook()); }
    UILayerListView *list() const { return controls()->layerList(); }
    // Events are settled first because adding or moving a layer may rebuild the list. The pointer
    // holds until the next reload, so the tests ask again after each change instead of keeping it.
    UILayerListItem *row(int index) const
    {
        settleUi();
        return static_cast<UILayerListItem *>(list()->itemWidget(index));
    }
    // Hits the middle of the row's right part. On a layer row this picks the layer; on the paper
    // row it leads to the colour chooser.
    void click(int index) const { QTest::mouseClick(row(index)->rightPart(), Qt::LeftButton); }

    /// Drags the row over the hovered rows in turn and drops it on the last one, or lets it go outside the list.
    void dragRow(int from, const QList<Hover> &path, bool drop)
    {
        // Takes the place of the blocking system drag. The row calls it from within its mouse move
        // handler and gets back the action the drag ended with. It captures locals by reference,
        // so it must not stay installed after this function returns.
        UILayerListItem::setDragRunner([&](QDrag *drag) {
            QWidget *previous = nullptr;
            for (const Hover &step : path) {
                QWidget *target = row(step.row);
                const QPoint at(40, step.y);
                // Enter and leave are sent on a change of row only, as a pointer would cause them.
                // The path {1,40}, {2,10}, {2,30} gives enter and move on row 1, leave on row 1,
                // enter on row 2, and moves there at 10 and then at 30.
                if (target != previous) {
                    if (previous) {
                        QDragLeaveEvent leave;
                        QApplication::sendEvent(previous, &leave);
                    }
                    QDragEnterEvent enter(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(target, &enter);
                    previous = target;
                }
                QDragMoveEvent move(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &move);
            }
            // Without any step there is no row under the pointer, so nothing can be dropped and
            // the drag ends as ignored.
            if (drop && previous) {
                QDropEvent dropped(QPointF(40, path.last().y), Qt::MoveAction, drag->mimeData(), Qt::LeftButton,
                                   Qt::NoModifier);
                QApplication::sendEvent(previous, &dropped);
                // Reports what a system drag would: a move if the row accepted the drop, otherwise
                // nothing.
                return dropped.isAccepted() ? Qt::MoveAction : Qt::IgnoreAction;
            }
            // Letting go outside the list is seen by the last row as a leave, which is its one
            // chance to clear the drop line.
            if (previous) {
                QDragLeaveEvent leave;
                QApplication::sendEvent(previous, &leave);
            }
            return Qt::IgnoreAction;
        });
        QWidget *right = row(from)->rightPart();
        sendMouse(right, QEvent::MouseButtonPress, QPoint(40, 20));
        // The move has to exceed the system's drag distance or the row takes it for a click. With
        // a distance of 10 it goes from y 20 to y 32, and the whole drag runs inside this one
        // call.
        sendMouse(right, QEvent::MouseMove, QPoint(40, 20 + QApplication::startDragDistance() + 2));
        sendMouse(right, QEvent::MouseButtonRelease, QPoint(40, 20 + QApplication::startDragDistance() + 2));
        UILayerListItem::setDragRunner(m_systemDrag);
        settleUi();
    }

    // Saves a picture for a person to look at; no pixels are compared. A failed save marks the
    // test as failed, but the QVERIFY returns from this helper only and the calling test goes on.
    void lookAt(QWidget *widget, const QString &name)
    {
        settleUi();
        QVERIFY(widget->grab().save(TestEnvironment::artifactPath(name)));
    }

private slots:
    void initTestCase()
    {
        startEngine(1);
        CanvasDriver::resetTools();
        UI::applyStyle(qApp);
        useFreshDataFolder(m_folder);
        setAppWorkspace(&m_workspace);
        // The current runner can be read only by replacing it, so an empty one is set for a moment
        // and the old one is put straight back.
        m_systemDrag = UILayerListItem::setDragRunner({});
        UILayerListItem::setDragRunner(m_systemDrag);
    }

    void cleanupTestCase() { setAppWorkspace(nullptr); }

    void init()
    {
        // The settings and the workspace outlive a test, so a test that stopped early could
        // otherwise leave the next panel disabled or with an animation row.
        appSetting()->runTime.isPlayingAnimation = false;
        m_workspace.animation = false;
        // The panel has to exist before a test opens its works, because it makes controls for a
        // work at the moment its tab is added.
        m_panel = new PanelLayer;
        setAppLayerPanel(m_panel);
        m_panel->resize(220, 640);
        m_panel->show();
        // The tests ask whether marks and rows are visible, and in Qt a child counts as visible
        // only inside a window that is shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    }

    void cleanup()
    {
        delete m_panel;
        m_panel = nullptr;
        // Nothing here resets the application's pointer by hand, so this checks that the panel
        // unregisters itself when it is deleted.
        QCOMPARE(appLayerPanel(), nullptr);
    }

    void rowsShowTheLayersTopmostFirst()
    {
        OpenWork open;
        open.work()->addLayer();
        open.work()->addLayer();
        settleUi();
        const QList<EngineLayer *> layers = open.layers();
        QCOMPARE(layers.size(), 3);
        // A new work starts with one layer, so two more make three, and the paper adds the fourth
        // row at the bottom.
        QCOMPARE(list()->count(), 4);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(row(i)->layer(), layers[i]);
            QCOMPARE(row(i)->nameLabel()->text(), layers[i]->name());
            QVERIFY(!row(i)->isBackground());
        }
        QVERIFY(row(3)->isBackground());
        QCOMPARE(row(3)->nameLabel()->text(), "背景");
        QVERIFY(!row(3)->lockMark()->isVisible());
        // The newest layer is the active one, and only its row is drawn as such.
        QVERIFY(layers[0]->isActive());
        QCOMPARE(list()->currentLayer(), layers[0]);
        QVERIFY(row(0)->styleSheet().contains("background:#297CFF"));
        QVERIFY(row(1)->styleSheet().contains("background:#DEDEE0"));

        // Only the bottom layer is announced as the last one.
        QSignalSpy announced(list(), &UILayerListView::layerActive);
        // Starts at the bottom because row 0 is already active and a click there would change
        // nothing. The last click leaves the top layer active for the checks that follow.
        for (int i : {2, 1, 0}) {
            click(i);
            QVERIFY(!announced.isEmpty());
            // One click may be announced more than once, so each announcement is checked instead
            // of their number. Taking them all out also leaves the spy empty for the next click.
            while (!announced.isEmpty()) {
                const QList<QVariant> said = announced.takeFirst();
                QCOMPARE(said.at(0).value<EngineLayer *>(), layers[i]);
                QCOMPARE(said.at(1).toBool(), i == 2);
            }
            QVERIFY(layers[i]->isActive());
            QCOMPARE(list()->currentRow(), i);
        }
        // The paper row is no layer to pick.
        click(3);
        QCOMPARE(announced.size(), 0);
        QCOMPARE(list()->currentLayer(), layers[0]);

        // A stroke shows in the thumbnail of its layer's row at once.
        const QImage before = row(0)->thumbnail()->icon().pixmap(42, 42).toImage();
        // Kept to show that a stroke on the active layer leaves the picture of the other row
        // exactly as it was.
        const QImage other = row(1)->thumbnail()->icon().pixmap(42, 42).toImage();
        open.shown.mouseStroke(QPolygonF() << QPointF(10, 100) << QPointF(290, 100));
        QVERIFY(row(0)->thumbnail()->icon().pixmap(42, 42).toImage() != before);
        QCOMPARE(row(1)->thumbnail()->icon().pixmap(42, 42).toImage(), other);
    }

    void activationShowsTheLayerInTheControls()
    {
        OpenWork open;
        open.work()->addLayer();
        settleUi();
        QList<EngineLayer *> layers = open.layers();
        // The bottom layer: half transparent, multiplied and alpha-locked.
        click(1);
        // The value is chosen to tell rounding from cutting off: 0.555 is 55.5 percent, and the
        // controls are expected to show 55, not 56.
        layers[1]->previewOpacity(0.555f);
        // The argument is the opacity the change started from, not the new one: the layer keeps
        // the previewed 0.555, as the value shown later confirms.
        layers[1]->commitOpacity(1.0f);
        layers[1]->setBlendMode(1);
        layers[1]->setLockAlpha(true);
        // Leaves the changed layer, so that the later click on row 1 is a real change of layer and
        // has to fill the controls anew.
        click(0);
        open.shown.settle();
        // The baseline is taken after settling, so that steps from the preparation are not counted
        // as caused by showing the layer.
        const int steps = open.historySize();

        PanelLayerImpl *impl = controls();
        QCOMPARE(impl->blendCombo()->currentIndex(), 0);
        QCOMPARE(impl->opacitySpin()->value(), 100);
        QVERIFY(impl->clipButton()->isEnabled());
        click(1);
        QCOMPARE(impl->opacitySpin()->value(), 55);
        QCOMPARE(impl->opacitySlider()->value(), 55);
        QCOMPARE(impl->blendCombo()->currentIndex(), 1);
        QVERIFY(impl->alphaLockButton()->isChecked());
        QVERIFY(!impl->lockButton()->isChecked());
        // The bottom layer has nothing below it to clip onto.
        QVERIFY(!impl->clipButton()->isEnabled());
        QVERIFY(!impl->clipButton()->isChecked());
        QVERIFY(row(1)->alphaLockMark()->isVisible());
        QVERIFY(!row(0)->alphaLockMark()->isVisible());
        // Showing a layer records nothing.
        open.shown.settle();
        // Filling the combo box, the spin box and the slider makes them emit their change signals.
        // If those were taken for input by the user, the history would grow here.
        QCOMPARE(open.historySize(), steps);
        QCOMPARE(layers[1]->blendMode(), 1);
        QCOMPARE(layers[0]->blendMode(), 0);
    }

    void layerButtonsChangeTheCurrentLayer_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addRow("alpha lock") << "alpha";
        QTest::addRow("lock") << "lock";
        QTest::addRow("clip") << "clip";
    }

    void layerButtonsChangeTheCurrentLayer()
    {
        QFETCH(QString, button);
        OpenWork open;
        // The clip case needs a layer below the current one, since the clip button is disabled for
        // the bottom layer.
        open.work()->addLayer();
        settleUi();
        EngineLayer *top = open.layers()[0];
        PanelLayerImpl *impl = controls();
        QPushButton *pressed = button == "alpha"  ? impl->alphaLockButton()
                               : button == "lock" ? impl->lockButton()
                                                  : impl->clipButton();
        auto state = [&] {
            return button == "alpha" ? top->isLockAlpha() : button == "lock" ? top->isLocked() : top->isClipped();
        };
        // Asks for the row each time, because the click may have replaced the row that an earlier
        // call returned.
        auto mark = [&]() -> QWidget * {
            return button == "alpha"  ? row(0)->alphaLockMark()
                   : button == "lock" ? row(0)->lockMark()
                                      : row(0)->clipMark();
        };
        QVERIFY(!state());
        QVERIFY(!mark()->isVisible());
        pressed->click();
        settleUi();
        QVERIFY(state());
        QVERIFY(pressed->isChecked());
        QVERIFY(mark()->isVisible());
        // A clipped row keeps a little room after its clip mark.
        QCOMPARE(row(0)->hasClipSpacer(), button == "clip");
        pressed->click();
        settleUi();
        QVERIFY(!state());
        QVERIFY(!mark()->isVisible());
        QVERIFY(!row(0)->hasClipSpacer());
    }

    void visibilityOfLayersAndPaper()
    {
        OpenWork open;
        open.work()->addLayer();
        settleUi();
        EngineLayer *bottom = open.layers()[1];
        open.shown.settle();
        // The journal is counted instead of the undo list, so the check holds whether or not
        // hiding a layer can be undone.
        const int steps = open.journalSize();
        row(1)->eyeButton()->click();
        open.shown.settle();
        QVERIFY(!bottom->isVisible());
        QCOMPARE(open.journalSize(), steps + 1);
        // Two things select the picture: the name follows the visibility, and the #ffffff ending
        // is added for the active row. Row 0 is active here, so its picture is white and that of
        // the hidden row 1 is not.
        QCOMPARE(row(1)->eyeIcon(), ":/rc/svgs/yincang.svg");
        QCOMPARE(row(0)->eyeIcon(), ":/rc/svgs/xianshi#ffffff.svg");
        // The active row shows the white pictures.
        click(1);
        QCOMPARE(row(1)->eyeIcon(), ":/rc/svgs/yincang#ffffff.svg");
        QCOMPARE(row(0)->eyeIcon(), ":/rc/svgs/xianshi.svg");
        row(1)->eyeButton()->click();
        QVERIFY(bottom->isVisible());
        QCOMPARE(row(1)->eyeIcon(), ":/rc/svgs/xianshi#ffffff.svg");

        QVERIFY(open.work()->isBackgroundVisible());
        // With two layers the paper is row 2. Its eye acts on the work's background, not on a
        // layer.
        row(2)->eyeButton()->click();
        QVERIFY(!open.work()->isBackgroundVisible());
        QCOMPARE(row(2)->eyeIcon(), ":/rc/svgs/yincang.svg");
        row(2)->eyeButton()->click();
        QCOMPARE(row(2)->eyeIcon(), ":/rc/svgs/xianshi.svg");
        QVERIFY(open.work()->isBackgroundVisible());
    }

    void paperColourIsPicked_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addRow("accepted") << true;
        QTest::addRow("cancelled") << false;
    }

    void paperColourIsPicked()
    {
        QFETCH(bool, accept);
        OpenWork open;
        const QColor before = open.work()->backgroundColor();
        QString askedTitle;
        QColor offered;
        // Stands in for the colour dialog. The colour comes in as the present one and goes out by
        // reference; the return value says whether it was accepted. The captured locals require
        // the chooser to be removed before the test ends.
        UILayerListItem::setColorChooser([&](const QString &title, QColor &colour) -> bool {
            askedTitle = title;
            offered = colour;
            if (accept)
                colour = QColor(0x12, 0x34, 0x56);
            return accept;
        });
        // With a single layer the paper is row 1.
        click(1);
        // Pending events run while the chooser is still installed, so a choice that is opened from
        // the event loop also reaches it.
        settleUi();
        UILayerListItem::setColorChooser({});
        QCOMPARE(askedTitle, "设置背景色");
        QCOMPARE(offered, before);
        QCOMPARE(open.work()->backgroundColor(), accept ? QColor(0x12, 0x34, 0x56) : before);
        QCOMPARE(row(1)->thumbnail()->styleSheet(),
                 accept ? QString("background:#123456;") : QString("background:%1;").arg(before.name()));
    }

    void whatGoesDuringADialogIsLeftAlone()
    {
        auto open = std::make_unique<OpenWork>();
        // The paper colour is still given to the work when its row went while the colour was being chosen.
        UILayerListItem::setColorChooser([&](const QString &, QColor &colour) -> bool {
            list()->onReloadLayers(list()->key());
            // Objects waiting for deletion are deleted right here, without a return to the event
            // loop. The row that started the choice is therefore gone while its own handler is
            // still on the stack.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            colour = QColor(0x20, 0x40, 0x60);
            return true;
        });
        // Turns null when the row is destroyed, which proves below that the reload really replaced
        // it.
        const QPointer<UILayerListItem> paper(row(1));
        click(1);
        settleUi();
        UILayerListItem::setColorChooser({});
        QVERIFY(!paper);
        QCOMPARE(open->work()->backgroundColor(), QColor(0x20, 0x40, 0x60));
        QCOMPARE(row(1)->thumbnail()->styleSheet(), "background:#204060;");

        // A drag whose row goes with a reload moves nothing, and the next drag works as ever.
        open->work()->addLayer();
        settleUi();
        const QStringList names = namesOf(open->layers());
        UILayerListItem::setDragRunner([&](QDrag *) {
            list()->onReloadLayers(list()->key());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Claims a completed move although no row saw a drop. The order must come from a drop,
            // not from this return value.
            return Qt::MoveAction;
        });
        QWidget *right = row(0)->rightPart();
        sendMouse(right, QEvent::MouseButtonPress, QPoint(40, 20));
        // No release follows, because the row that took the press has been deleted during this
        // call.
        sendMouse(right, QEvent::MouseMove, QPoint(40, 20 + QApplication::startDragDistance() + 2));
        UILayerListItem::setDragRunner(m_systemDrag);
        settleUi();
        QCOMPARE(namesOf(open->layers()), names);
        // The lower half of row 1 is below the last layer, so the top layer goes to the bottom and
        // the two names swap.
        dragRow(0, {{1, 40}}, true);
        QCOMPARE(namesOf(open->layers()), QStringList({names[1], names[0]}));

        // The work closes while its layer is being renamed.
        const QPointer<PanelLayerImpl> closing(controls());
        // Has to be set up before the command, which does not return until its dialog is closed.
        // The callback runs inside that dialog's own event loop.
        auto answer = ModalAnswer::on<FramelessDialog>([&](FramelessDialog *dialog) {
            // Destroys the controls that opened the dialog. The confirmation below then arrives
            // with a new name for a panel part that no longer exists.
            fakeWorkspace()->close(open->book);
            dialog->findChild<QLineEdit *>()->setText("迟到的名字");
            dialog->okButton()->click();
        });
        m_panel->onRenameLayer();
        QVERIFY(answer->answered());
        QVERIFY(!closing);
        QCOMPARE(m_panel->controlsCount(), 0);
        // The layers can still be read, because closing the tab removes the page and the controls
        // while OpenWork keeps the work itself.
        for (EngineLayer *layer : open->layers())
            QVERIFY(layer->name() != "迟到的名字");
        // The destructor closes the tab once more; the book is no longer listed, so nothing
        // happens.
        open.reset();
    }

    void blendModeIsOneStep()
    {
        OpenWork open;
        open.shown.settle();
        const int steps = open.historySize();
        controls()->blendCombo()->setCurrentIndex(2);
        open.shown.settle();
        QCOMPARE(open.layers()[0]->blendMode(), 2);
        QCOMPARE(open.historySize(), steps + 1);
        const auto action = unpackMessage<ChangeLayerBlendModelAction>(open.shown.lastAction());
        QVERIFY(action);
        // A change records both ends, which is what lets undo go back from 2 to the normal mode 0.
        QCOMPARE(action->srcblendmode(), 0);
        QCOMPARE(action->dstblendmode(), 2);
    }

    void opacityDragIsOneStep()
    {
        OpenWork open;
        open.shown.settle();
        const int steps = open.historySize();
        EngineLayer *layer = open.layers()[0];
        PanelLayerImpl *impl = controls();
        QyxSlider *slider = impl->opacitySlider();
        const int y = slider->height() / 2;
        sendMouse(slider, QEvent::MouseButtonPress, QPoint(slider->width() - 2, y));
        QList<int> seen;
        // Moves left in steps of 7 pixels. On a slider 100 pixels wide x runs 98, 91 and so on
        // down to 42, which is nine moves and well above the six the check below asks for.
        for (int x = slider->width() - 2; x >= slider->width() * 2 / 5; x -= 7) {
            sendMouse(slider, QEvent::MouseMove, QPoint(x, y));
            // Every step shows on the canvas and in the spin box at once.
            QCOMPARE(impl->opacitySpin()->value(), slider->value());
            QCOMPARE(int(layer->opacity() * 100 + 0.5f), slider->value());
            seen << slider->value();
        }
        QVERIFY(seen.size() > 5);
        open.shown.settle();
        // While the button is held the layer is only previewed, so the history must not have grown
        // yet.
        QCOMPARE(open.historySize(), steps);
        sendMouse(slider, QEvent::MouseButtonRelease, QPoint(slider->width() * 2 / 5, y));
        // Read after the release, which may itself move the slider, so that it is compared with
        // the value that was recorded.
        const int final = slider->value();
        QVERIFY(final < 100);
        open.shown.settle();
        QCOMPARE(open.historySize(), steps + 1);
        const auto action = unpackMessage<ChangeLayerOpacityAction>(open.shown.lastAction());
        QVERIFY(action);
        QCOMPARE(action->srcopacity(), 1.0f);
        QCOMPARE(qRound(action->opacity() * 100), final);

        // The next drag starts where this one ended.
        sendMouse(slider, QEvent::MouseButtonPress, QPoint(slider->width() - 2, y));
        // A press at the right end already sets the value and the release records it, so a plain
        // click without a move is a step as well.
        sendMouse(slider, QEvent::MouseButtonRelease, QPoint(slider->width() - 2, y));
        open.shown.settle();
        QCOMPARE(open.historySize(), steps + 2);
        const auto second = unpackMessage<ChangeLayerOpacityAction>(open.shown.lastAction());
        // If the start value were not renewed after a drag, this would still be 100 and undo would
        // skip the value the first drag left.
        QCOMPARE(qRound(second->srcopacity() * 100), final);
        // The first undo returns to the end of the first drag, the second to the full opacity the
        // layer began with.
        QVERIFY(open.shown.undo());
        QVERIFY(open.shown.undo());
        QCOMPARE(layer->opacity(), 1.0f);
    }

    void typedOpacityIsAStepPerValue()
    {
        OpenWork open;
        open.shown.settle();
        const int steps = open.historySize();
        EngineLayer *layer = open.layers()[0];
        QSpinBox *spin = controls()->opacitySpin();
        spin->setFocus();
        // The selection makes the first key replace the shown 100 instead of adding to it.
        spin->selectAll();
        QTest::keyClicks(spin, "4");
        QCOMPARE(controls()->opacitySlider()->value(), 4);
        QTest::keyClicks(spin, "5");
        open.shown.settle();
        QCOMPARE(spin->value(), 45);
        QCOMPARE(controls()->opacitySlider()->value(), 45);
        QCOMPARE(layer->opacity(), 0.45f);
        // Each key that changes the value is a step: 100 to 4 after the first key, then 4 to 45
        // after the second.
        QCOMPARE(open.historySize(), steps + 2);
        const auto action = unpackMessage<ChangeLayerOpacityAction>(open.shown.lastAction());
        QCOMPARE(qRound(action->srcopacity() * 100), 4);
        QCOMPARE(qRound(action->opacity() * 100), 45);
    }

    void undoIsFollowedByTheControls()
    {
        OpenWork open;
        controls()->blendCombo()->setCurrentIndex(3);
        controls()->lockButton()->click();
        // One undo takes back the blend mode although the lock was clicked later, so locking is
        // not a step in the undo list. The combo box returns to 0 and the lock button stays down.
        QVERIFY(open.shown.undo());
        // The active row re-announces its layer when the layer's parameters change elsewhere.
        QCOMPARE(controls()->blendCombo()->currentIndex(), 0);
        QVERIFY(controls()->lockButton()->isChecked());
    }

    // Two tests share the table. `marks` holds the row above and the row below the gap at the last
    // step of the path, with -1 where there is none; `order` holds the result after the drag has
    // ended.
    void reorderByDragAndDrop_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<Hover>>("path");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<QList<int>>("order");
        // Four layers, rows 0 (top) to 3, the paper in row 4; `order` names the layers by their first rows.
        const QList<int> unchanged{0, 1, 2, 3};
        // The gap between rows 1 and 2 touches the dragged row itself. A drop there would change
        // nothing, so no gap is marked.
        QTest::addRow("onto the upper half of the row below")
            << 1 << QList<Hover>{{2, 10}} << true << QList<int>{-1, -1} << unchanged;
        QTest::addRow("onto the lower half of the row above")
            << 2 << QList<Hover>{{1, 40}} << true << QList<int>{-1, -1} << unchanged;
        // The paper is the lower neighbour of this gap, so a layer can go directly above the paper
        // but not below it.
        QTest::addRow("below the bottom layer")
            << 0 << QList<Hover>{{3, 40}} << true << QList<int>{3, 4} << QList<int>{1, 2, 3, 0};
        QTest::addRow("above the top layer")
            << 3 << QList<Hover>{{0, 10}} << true << QList<int>{-1, 0} << QList<int>{3, 0, 1, 2};
        // The last step decides: the lower half of row 2 is the gap between rows 2 and 3, so layer
        // 0 ends up after 1 and 2, giving 1, 2, 0, 3.
        QTest::addRow("between two rows, through others")
            << 0 << QList<Hover>{{1, 40}, {2, 10}, {2, 30}} << true << QList<int>{2, 3} << QList<int>{1, 2, 0, 3};
        QTest::addRow("down one, below the next")
            << 1 << QList<Hover>{{2, 40}} << true << QList<int>{2, 3} << QList<int>{0, 2, 1, 3};
        // The gap is marked while the pointer is over row 2, yet without a drop the order stays.
        QTest::addRow("let go outside") << 0 << QList<Hover>{{2, 40}} << false << QList<int>{2, 3} << unchanged;
        QTest::addRow("dropped on the paper") << 0 << QList<Hover>{{4, 10}} << true << QList<int>{-1, -1} << unchanged;
    }

    void reorderByDragAndDrop()
    {
        QFETCH(int, from);
        QFETCH(QList<Hover>, path);
        QFETCH(bool, drop);
        QFETCH(QList<int>, order);
        OpenWork open;
        // Three more on top of the one a work starts with gives the four rows that the table
        // counts on.
        for (int i = 0; i < 3; ++i)
            open.work()->addLayer();
        settleUi();
        const QList<EngineLayer *> before = open.layers();
        QCOMPARE(before.size(), 4);
        dragRow(from, path, drop);
        QList<EngineLayer *> expected;
        for (int index : order)
            expected << before[index];
        QCOMPARE(namesOf(open.layers()), namesOf(expected));
        QCOMPARE(list()->count(), 5);
        // No drop line stays behind.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(row(i)->dropHalf(), -1);
        // The unchanged cases are left out because their last action is still the adding of a
        // layer, and an undo would remove that layer instead.
        if (order != QList<int>{0, 1, 2, 3}) {
            QVERIFY(open.shown.lastAction().Is<ReorderLayerAction>());
            QVERIFY(open.shown.undo());
            QCOMPARE(namesOf(open.layers()), namesOf(before));
        }
    }

    // Of the shared table this test reads only `from`, `path` and `marks`; whether the drag ends
    // in a drop has no meaning here.
    void dropLinesShowTheGap_data() { reorderByDragAndDrop_data(); }

    void dropLinesShowTheGap()
    {
        QFETCH(int, from);
        QFETCH(QList<Hover>, path);
        QFETCH(QList<int>, marks);
        OpenWork open;
        for (int i = 0; i < 3; ++i)
            open.work()->addLayer();
        settleUi();
        QList<int> seenMarks;
        QList<int> lines;
        // Look at the list while the pointer rests over the last row, before the drag ends.
        const QList<Hover> steps = path;
        // Tells that the runner was called at all. If the press and move did not start a drag, the
        // lists filled inside it would stay empty.
        bool looked = false;
        // Sends the same events as dragRow(), but stops before the end of the drag to read the
        // marks and the lines, because a leave or a drop clears them.
        UILayerListItem::setDragRunner([&](QDrag *drag) {
            QWidget *previous = nullptr;
            for (const Hover &step : steps) {
                QWidget *target = row(step.row);
                const QPoint at(40, step.y);
                if (target != previous) {
                    if (previous) {
                        QDragLeaveEvent leave;
                        QApplication::sendEvent(previous, &leave);
                    }
                    QDragEnterEvent enter(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(target, &enter);
                    previous = target;
                }
                QDragMoveEvent move(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &move);
            }
            seenMarks = {list()->markAbove(), list()->markBelow()};
            for (int i = 0; i < 5; ++i)
                lines << lineOf(row(i));
            // True for one row of the table, the drop below the bottom layer, so the picture is
            // written once.
            if (path.size() == 1 && path[0].row == 3 && path[0].y == 40)
                lookAt(m_panel, "layerpanel-drop.png");
            looked = true;
            QDragLeaveEvent leave;
            QApplication::sendEvent(previous, &leave);
            return Qt::IgnoreAction;
        });
        QWidget *right = row(from)->rightPart();
        sendMouse(right, QEvent::MouseButtonPress, QPoint(40, 20));
        sendMouse(right, QEvent::MouseMove, QPoint(40, 20 + QApplication::startDragDistance() + 2));
        sendMouse(right, QEvent::MouseButtonRelease, QPoint(40, 30));
        UILayerListItem::setDragRunner(m_systemDrag);
        // Has to come before the loop over `lines`: a failure returns here, and an empty list is
        // then not indexed.
        QVERIFY(looked);
        // For the marks {2, 3}, row 2 has to give 0 for its bottom edge, row 3 has to give 1 for
        // its top edge, and the others -1. For {-1, 0} no row is above the gap, so row 0 alone
        // draws a line.
        QCOMPARE(seenMarks, marks);
        // The row above the gap draws its bottom edge, the row below it its top edge; where a drop would leave the
        // layer in place, no row draws a line.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(lines[i], i == marks[0] ? 0 : i == marks[1] ? 1 : -1);
        settleUi();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(lineOf(row(i)), -1);
        QCOMPARE(list()->markAbove(), -1);
        QCOMPARE(list()->markBelow(), -1);
    }

    // `accepted` is about the enter event only. Whatever the row answers there, the order of the
    // layers must stay the same.
    void foreignDragsMoveNothing_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("empty") << QByteArray() << false;
        QTest::addRow("a line break") << QByteArray("0x55d0c0ffee00\n") << false;
        // An address is never looked up: it is only an id no layer has, so the drop moves nothing.
        QTest::addRow("an address") << QByteArray("0x55d0c0ffee00") << true;
        QTest::addRow("too long") << QByteArray(200, 'a') << false;
        QTest::addRow("binary") << QByteArray("\x01\x02\xff", 3) << false;
        QTest::addRow("well formed but unknown") << QByteArray("not-a-layer-of-this-list") << true;
        // The words "own" and "other" are not sent as they are. The test replaces them with the
        // payloads of real rows, which are not known while the table is built.
        QTest::addRow("the row's own layer") << QByteArray("own") << false;
        QTest::addRow("another layer of the list") << QByteArray("other") << true;
    }

    void foreignDragsMoveNothing()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, accepted);
        OpenWork open;
        open.work()->addLayer();
        open.work()->addLayer();
        settleUi();
        const QStringList before = namesOf(open.layers());
        UILayerListItem *target = row(1);
        if (payload == "own")
            payload = target->dragPayload();
        else if (payload == "other")
            payload = row(0)->dragPayload();
        // A drag that did not start from a row of the list, as one from another program.
        QMimeData mime;
        // Carries the row's own type of data, so the payload alone has to tell a layer of this
        // list from anything else.
        mime.setData(UILayerListItem::MimeType, payload);
        QDragEnterEvent enter(QPoint(40, 40), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        QDragMoveEvent move(QPoint(40, 40), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        // No row of this list started the drag, so there is no source row to measure a gap from,
        // even when the payload was accepted.
        QCOMPARE(list()->markAbove(), -1);
        QCOMPARE(list()->markBelow(), -1);
        QDropEvent dropped(QPointF(40, 40), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        settleUi();
        QCOMPARE(namesOf(open.layers()), before);
        // Neither the paper row nor a drag of another kind is taken.
        QMimeData text;
        // The text equals a layer's name but comes as plain text, so the kind of data decides and
        // not what it says.
        text.setText("图层1");
        QDragEnterEvent other(QPoint(40, 40), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row(0), &other);
        QVERIFY(!other.isAccepted());
        // The well formed payloads carry this check: layer rows accept them, so a refusal here is
        // due to the paper row.
        QDragEnterEvent onPaper(QPoint(40, 40), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row(3), &onPaper);
        QVERIFY(!onPaper.isAccepted());
    }

    void layerCommands()
    {
        OpenWork open;
        ToastSpy toasts;
        QList<QPushButton *> tools = m_panel->toolButtons();
        QCOMPARE(tools.size(), 5);
        // Left to right at the right-hand end: new, copy, merge down, clear, delete.
        for (int i = 1; i < tools.size(); ++i)
            QVERIFY(tools[i]->x() > tools[i - 1]->x());
        // The last button may end up to 12 pixels before the right edge, which leaves room for a
        // margin.
        QVERIFY(tools.last()->geometry().right() >= m_panel->toolRow()->width() - 12);

        tools[0]->click();
        settleUi();
        QCOMPARE(open.layers().size(), 2);
        QCOMPARE(list()->count(), 3);
        QCOMPARE(list()->currentLayer(), open.layers()[0]);
        // Runs from (20,20) to (120,80), so its middle is (70,50), the pixel that is probed below.
        open.shown.mouseStroke(QPolygonF() << QPointF(20, 20) << QPointF(120, 80));

        tools[1]->click();
        settleUi();
        QCOMPARE(open.layers().size(), 3);
        QVERIFY(open.shown.lastAction().Is<CopyLayerAction>());

        // Merges the fresh copy into the layer it was made from. The stroke survives the merge,
        // which is why the probed pixel still has colour.
        tools[2]->click();
        settleUi();
        QCOMPARE(open.layers().size(), 2);
        QVERIFY(open.shown.lastAction().Is<MergeLayerDownAction>());

        QVERIFY(qAlpha(open.shown.layerPixel(QPoint(70, 50))) > 0);
        tools[3]->click();
        open.shown.settle();
        QCOMPARE(qAlpha(open.shown.layerPixel(QPoint(70, 50))), 0);

        tools[4]->click();
        settleUi();
        QCOMPARE(open.layers().size(), 1);
        QCOMPARE(list()->count(), 2);
        // Drops the messages of the steps before, so that the next check sees exactly the one from
        // the refused deletion.
        toasts.take();
        tools[4]->click();
        QCOMPARE(toasts.take(), QStringList{"不能删除最后图层"});
        tools[2]->click();
        QCOMPARE(toasts.take(), QStringList{"当前图层为第一图层，无法向下合并"});

        // The menu bar's commands reach the same controls.
        appLayerPanel()->onCreateNewLayer();
        settleUi();
        QCOMPARE(open.layers().size(), 2);
        // A short line near the top left corner. Mirroring sideways takes x 12 to 287, which add
        // up to 299, and mirroring upside down takes y 10 to 189, which add up to 199.
        open.shown.mouseStroke(QPolygonF() << QPointF(10, 10) << QPointF(40, 10));
        QVERIFY(qAlpha(open.shown.layerPixel(QPoint(12, 10))) > 0);
        appLayerPanel()->onFlipH();
        open.shown.settle();
        QCOMPARE(qAlpha(open.shown.layerPixel(QPoint(12, 10))), 0);
        QVERIFY(qAlpha(open.shown.layerPixel(QPoint(287, 10))) > 0);
        appLayerPanel()->onFlipV();
        open.shown.settle();
        QVERIFY(qAlpha(open.shown.layerPixel(QPoint(287, 189))) > 0);
    }

    void freeTransformLocksThePanel()
    {
        OpenWork open;
        open.shown.mouseStroke(QPolygonF() << QPointF(40, 40) << QPointF(200, 120));
        // The tools outlive this test, so the source, which refers to the local work, is taken
        // away again at the end.
        appTools()->setCurrentWorkSource([&] { return open.work(); });
        appLayerPanel()->onAutoChange();
        QCOMPARE(appTools()->currentTool(), Tool::FreeTransform);
        // The running transform holds the layer operations, and the panel with them.
        QVERIFY(open.work()->isTransformRunning());
        QVERIFY(!m_panel->toolRow()->isEnabled());
        QVERIFY(!m_panel->stack()->isEnabled());
        // Ending the transform is what must release the panel; nothing else is done between this
        // call and the check.
        open.work()->cancelTransform(false);
        QVERIFY(m_panel->toolRow()->isEnabled());
        appTools()->switchTool(Tool::Pen);
        appTools()->setCurrentWorkSource({});
    }

    void commandsWithoutAWorkDoNothing()
    {
        OpenWork open;
        // The work stays open behind the start page. A command that reached it anyway would show
        // in its number of layers.
        m_workspace.showStartPage();
        const int layers = open.layers().size();
        LayerCommands *commands = appLayerPanel();
        commands->onCreateNewLayer();
        commands->onCopyLayer();
        commands->onDeleteLayer();
        commands->onMergeLayer();
        commands->onClearLayer();
        commands->onFlipH();
        commands->onFlipV();
        commands->onRenameLayer();
        QCOMPARE(open.layers().size(), layers);
        // A rename dialog would have to be modal, so none being active shows that the command gave
        // up before it opened one.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        // A work that was open before the panel came has no controls in it, and none are made for it later.
        cleanup();
        // The second panel starts with the work already in a tab and thus gets no signal of a new
        // page for it. The framework calls cleanup() again after the test and deletes this panel.
        init();
        m_workspace.bringToFront(open.book);
        QCOMPARE(m_panel->controlsCount(), 0);
        QCOMPARE(m_panel->stack()->count(), 0);
        appLayerPanel()->onCreateNewLayer();
        appLayerPanel()->onRenameLayer();
        QCOMPARE(open.layers().size(), layers);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void rename_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("name");
        QTest::addRow("confirmed") << "线稿" << true << "线稿";
        QTest::addRow("cancelled") << "线稿" << false << "图层2";
        // An empty name is confirmed but not stored as such: the layer falls back to the name made
        // from its number.
        QTest::addRow("empty goes by its number") << "" << true << "图层2";
    }

    void rename()
    {
        QFETCH(QString, typed);
        QFETCH(bool, confirm);
        QFETCH(QString, name);
        OpenWork open;
        open.work()->addLayer();
        settleUi();
        EngineLayer *top = open.layers()[0];
        QCOMPARE(top->name(), "图层2");
        QString title;
        QString shown;
        auto answer = ModalAnswer::on<FramelessDialog>([&](FramelessDialog *dialog) {
            title = dialog->windowTitle();
            QLineEdit *field = dialog->findChild<QLineEdit *>();
            shown = field->text();
            // The pictures come from the confirmed and the cancelled case, in which the dialog
            // looks the same. The case of the empty name is left out.
            if (name == "线稿" || !confirm)
                lookAt(dialog, "layerpanel-rename.png");
            // The insertion replaces the selection, so an empty text leaves an empty field instead
            // of the old name.
            field->selectAll();
            field->insert(typed);
            (confirm ? dialog->okButton() : dialog->cancelButton())->click();
        });
        // The name area of the row opens it with a double click.
        QTest::mouseDClick(row(0)->rightPart(), Qt::LeftButton);
        settleUi();
        QVERIFY(answer->answered());
        QCOMPARE(title, "重命名图层");
        QCOMPARE(shown, "图层2");
        QCOMPARE(top->name(), name);
        QCOMPARE(row(0)->nameLabel()->text(), name);
    }

    void worksKeepTheirOwnControls()
    {
        // Held by pointer so that the works can be closed at chosen moments, the second before the
        // first.
        auto first = std::make_unique<OpenWork>();
        first->work()->addLayer();
        first->work()->addLayer();
        settleUi();
        // Picks the bottom layer, a row that a new or reset list would not have selected. Finding
        // it again later proves that the state was kept.
        click(2);
        PanelLayerImpl *firstControls = controls();
        QCOMPARE(m_panel->stack()->currentWidget(), firstControls);

        auto second = std::make_unique<OpenWork>();
        PanelLayerImpl *secondControls = controls();
        QVERIFY(secondControls != firstControls);
        QCOMPARE(m_panel->stack()->currentWidget(), secondControls);
        QCOMPARE(m_panel->controlsCount(), 2);
        QCOMPARE(list()->count(), 2);
        // Sets the controls of the second work apart from those of the first, so a mix-up shows in
        // the combo box.
        controls()->blendCombo()->setCurrentIndex(1);

        m_workspace.bringToFront(first->book);
        QCOMPARE(m_panel->stack()->currentWidget(), firstControls);
        QCOMPARE(controls(), firstControls);
        QCOMPARE(list()->currentRow(), 2);
        QCOMPARE(list()->count(), 4);
        QCOMPARE(controls()->blendCombo()->currentIndex(), 0);
        m_workspace.bringToFront(second->book);
        QCOMPARE(controls()->blendCombo()->currentIndex(), 1);

        // Closing a work drops exactly its controls.
        const QPointer<PanelLayerImpl> closed(secondControls);
        const QPointer<PanelLayerImpl> kept(firstControls);
        // Closing the page in front brings the first one forward, which the stack has to follow.
        second.reset();
        QVERIFY(!closed);
        QVERIFY(kept);
        QCOMPARE(m_panel->controlsCount(), 1);
        QCOMPARE(m_panel->stack()->count(), 1);
        QCOMPARE(m_panel->stack()->currentWidget(), firstControls);
        first.reset();
        QVERIFY(!kept);
        QCOMPARE(m_panel->stack()->count(), 0);
    }

    void enabledFollowsLockAndPlayback_data()
    {
        // Events in order: "lock", "unlock" the current work's layer operations; "play", "stop" the animation;
        // "other" to bring the other work to the front, "back" to return.
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("enabled");
        QTest::addRow("nothing") << QStringList{} << true;
        QTest::addRow("locked") << QStringList{"lock"} << false;
        QTest::addRow("unlocked") << QStringList{"lock", "unlock"} << true;
        QTest::addRow("playing") << QStringList{"play"} << false;
        // The end of the animation must not enable a panel that the lock still holds. The next row
        // checks the same the other way round.
        QTest::addRow("stopped while locked") << QStringList{"lock", "play", "stop"} << false;
        QTest::addRow("unlocked while playing") << QStringList{"play", "lock", "unlock"} << false;
        QTest::addRow("both over") << QStringList{"play", "lock", "stop", "unlock"} << true;
        // A lock belongs to one work, so another work in front is free, whereas playback disables
        // the panel for all of them.
        QTest::addRow("the other work is not locked") << QStringList{"lock", "other"} << true;
        QTest::addRow("back to the locked work") << QStringList{"lock", "other", "back"} << false;
        QTest::addRow("playing over both") << QStringList{"play", "other"} << false;
    }

    void enabledFollowsLockAndPlayback()
    {
        QFETCH(QStringList, events);
        QFETCH(bool, enabled);
        // Opened first, so that `open` ends up in front and its canvas is the one that "lock" and
        // "unlock" talk about.
        OpenWork other;
        OpenWork open;
        CoreFunctionWidget *canvas = open.shown.canvas();
        setting::RunTime &runTime = appSetting()->runTime;
        for (const QString &event : events) {
            if (event == "lock" || event == "unlock") {
                // The signal is emitted directly, without a real transform, to try the
                // combinations of lock and playback one by one.
                emit canvas->notifyLockLayerOpt(event == "lock");
            } else if (event == "play" || event == "stop") {
                // The flag is set before the signal, so that a listener gets the same answer from
                // the argument and from the setting.
                runTime.isPlayingAnimation = event == "play";
                emit runTime.animationPlaying(event == "play");
            } else {
                m_workspace.bringToFront(event == "other" ? other.book : open.book);
            }
        }
        QCOMPARE(m_panel->stack()->isEnabled(), enabled);
        QCOMPARE(m_panel->toolRow()->isEnabled(), enabled);
        // Takes back both causes, whichever of them the events left in place. The check that
        // follows holds for either work in front.
        emit canvas->notifyLockLayerOpt(false);
        runTime.isPlayingAnimation = false;
        emit runTime.animationPlaying(false);
        QVERIFY(m_panel->stack()->isEnabled());
    }

    void aNewWorkStartsEnabled()
    {
        OpenWork locked;
        // The locked work stays open behind the new one, so its lock is remembered but must not
        // spread to the next page.
        emit locked.shown.canvas()->notifyLockLayerOpt(true);
        QVERIFY(!m_panel->toolRow()->isEnabled());
        OpenWork fresh;
        QVERIFY(m_panel->toolRow()->isEnabled());
        emit locked.shown.canvas()->notifyLockLayerOpt(false);
    }

    void animationRow()
    {
        setting::LayerPanel &settings = appSetting()->layerPanel;
        // The settings and the animation flag are set before the work opens, because the controls
        // are built, and read them, at that moment.
        settings.touGuangTaiOpacity = 42;
        settings.openTouGuangTai = true;
        m_workspace.animation = true;
        OpenWork open;
        settleUi();
        PanelLayerImpl *impl = controls();
        QVERIFY(impl->animationRow());
        QVERIFY(impl->animationRow()->isVisible());
        QCOMPARE(impl->onionOpacitySpin()->value(), 42);
        QCOMPARE(impl->onionOpacitySpin()->maximum(), 99);
        QVERIFY(impl->onionButton()->isChecked());
        // It sits right above the layer list.
        QVERIFY(impl->animationRow()->geometry().bottom() < impl->layerList()->geometry().top());
        lookAt(m_panel, "layerpanel-animation.png");
        impl->onionButton()->click();
        QVERIFY(!settings.openTouGuangTai);
        impl->onionOpacitySpin()->setValue(99);
        QCOMPARE(settings.touGuangTaiOpacity, 99);
        // Beyond the maximum of 99, so the spin box keeps 99 instead of taking the value.
        impl->onionOpacitySpin()->setValue(100);
        QCOMPARE(impl->onionOpacitySpin()->value(), 99);

        m_workspace.animation = false;
        // Changing the flag alone tells nobody; on this signal the controls ask the workspace
        // again whether the book has an animation.
        emit appSetting()->menu.animationChanged();
        QVERIFY(!impl->animationRow()->isVisible());

        // A workspace that keeps no timeline record takes the settings' flag for the page in front.
        OpenWork other;
        setting::Menu &menu = appSetting()->menu;
        menu.showAnimation = true;
        // The qualified call passes by the override of the test class and runs the base version,
        // which depends on the setting and the page in front.
        QVERIFY(m_workspace.Workspace::isAnimationBook(other.book));
        QVERIFY(!m_workspace.Workspace::isAnimationBook(open.book));
        menu.showAnimation = false;
        QVERIFY(!m_workspace.Workspace::isAnimationBook(other.book));
        QVERIFY(!m_workspace.Workspace::isAnimationBook(nullptr));
        // The settings are shared by the process, so the values from this test are replaced for
        // those that follow.
        settings.touGuangTaiOpacity = 30;
        settings.openTouGuangTai = false;
    }

    void looksFinished()
    {
        OpenWork open;
        open.shown.mouseStroke(QPolygonF() << QPointF(30, 150) << QPointF(150, 40) << QPointF(270, 150));
        open.work()->addLayer();
        CanvasDriver::setColor(qRgb(0x29, 0x7C, 0xFF));
        open.shown.mouseStroke(QPolygonF() << QPointF(40, 40) << QPointF(260, 160));
        open.work()->addLayer();
        open.shown.mouseStroke(QPolygonF() << QPointF(60, 170) << QPointF(240, 30));
        // The colour belongs to the shared tools and would otherwise tint the strokes of later
        // tests.
        CanvasDriver::setColor(qRgb(0, 0, 0));
        settleUi();
        // Works on the top layer, which is active because it was added last.
        controls()->clipButton()->click();
        // The middle layer gets the remaining marks, so that one picture shows them all: clipped,
        // locked, alpha-locked and hidden.
        click(1);
        controls()->lockButton()->click();
        controls()->alphaLockButton()->click();
        row(1)->eyeButton()->click();
        click(0);
        open.layers()[2]->rename("线稿");
        // The name was changed on the layer itself and not through the panel, so the list is told
        // to read it again.
        list()->refresh();
        settleUi();
        QCOMPARE(row(2)->nameLabel()->text(), "线稿");
        // The rows ask for SimSun, which a Linux system answers with a serif face unless the program says otherwise.
        int checked = 0;
        const QStringList faults = textsOutsideSansCjk(m_panel, &checked);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // An empty list of faults would also come from a search that found no text, so at least
        // four texts must have been looked at.
        QVERIFY(checked >= 4);
        lookAt(m_panel, "layerpanel.png");
    }

    void roomFloors()
    {
        setting::Team &team = appSetting()->team;
        // A room needs a user; nobody's id 0 would make every empty seat the user's own.
        appSetting()->user.id = 1234;
        const int me = currentUserId();
        // The tab counts as a team book, which is why the panel makes the room kind of controls
        // that the cast below expects.
        OpenWork open(true);
        auto *impl = qobject_cast<PanelTeamLayerImpl *>(controls());
        QVERIFY(impl);
        QCOMPARE(impl->titleLabel()->text(), "我的图层");
        // Until the room's history is in, there are no lists and the commands go through.
        QVERIFY(!impl->layerList());
        QCOMPARE(impl->floorStack()->count(), 0);
        impl->createNewLayer();
        QCOMPARE(open.layers().size(), 2);

        const int own = open.work()->currentKey();
        // All values are in place before either signal, since the panel reads them while it
        // handles the signals. A controlled floor of -1 means that the user controls nobody
        // else's.
        team.myLayerId = own;
        team.controlLayerId = -1;
        team.ownerId = me + 1;
        emit team.controlChanged();
        emit open.work()->teamLoadOver();
        settleUi();
        QVERIFY(impl->layerList());
        QCOMPARE(impl->layerList(), impl->floorList(own));
        // The two layers made so far and the paper.
        QCOMPARE(impl->layerList()->count(), 3);
        QCOMPARE(impl->layerList()->property("key").toInt(), own);
        // Only the owner may change the paper.
        QVERIFY(!impl->layerList()->isBackgroundEditable());
        QVERIFY(!static_cast<QWidget *>(impl->layerList()->itemWidget(2))->isEnabled());

        struct Case
        {
            // Holds the floor, the member on it and the nick, in that order. A member id of 0
            // stands for an empty seat, whose title is made from the number of the floor.
            PanelTeamLayerImpl::Seat seat;
            QString title;
            bool editable;
        };
        const Case cases[] = {
            {{own + 1, me + 7, "小林"}, "小林的图层", false},
            {{own + 2, 0, QString()}, QString::number(own + 2) + "楼的图层", false},
            {{own, me, "我"}, "我的图层", true},
        };
        // The own seat comes last on purpose: after the loop the own floor is on show again and
        // new layers are allowed.
        for (const Case &c : cases) {
            impl->showSeat(c.seat);
            QCOMPARE(impl->titleLabel()->text(), c.title);
            QCOMPARE(impl->shownFloor(), c.seat.layerId);
            QCOMPARE(impl->floorStack()->currentWidget(), impl->floorList(c.seat.layerId));
            QCOMPARE(impl->blendCombo()->isEnabled(), c.editable);
            QCOMPARE(impl->opacitySlider()->isEnabled(), c.editable);
            QCOMPARE(impl->floorList(c.seat.layerId)->isEnabled(), c.editable);
            QVERIFY(!impl->floorList(c.seat.layerId)->isBackgroundEditable());
            if (c.seat.memberId > 0 && !c.editable)
                lookAt(m_panel, "layerpanel-room-other.png");
            if (!c.editable) {
                // Set up before the command, which waits until its message is closed. The box has
                // one button, as there is nothing to decide.
                auto answer = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) {
                    QCOMPARE(box->windowTitle(), "茶绘");
                    QVERIFY(!box->cancelButton());
                    box->okButton()->click();
                });
                impl->createNewLayer();
                QVERIFY(answer->answered());
                QCOMPARE(answer->text(), "您无法操作当前楼层的图层");
                QCOMPARE(open.layers().size(), 2);
            }
        }
        impl->createNewLayer();
        QCOMPARE(open.layers().size(), 3);

        // The member panel's pick arrives through the settings; how its place is read is installed by the room.
        int token = 0;
        // Serves as an identity only. The reader below compares the address and does not look at
        // what it points to.
        auto *place = reinterpret_cast<UITeamPlace *>(&token);
        PanelTeamLayerImpl::setSeatReader([&](UITeamPlace *picked) -> std::optional<PanelTeamLayerImpl::Seat> {
            if (picked != place)
                return std::nullopt;
            return PanelTeamLayerImpl::Seat{own + 1, me + 7, "小林"};
        });
        emit team.showLayers(place);
        // The reader refers to locals of this test, so it is removed as soon as the signal has
        // been handled.
        PanelTeamLayerImpl::setSeatReader({});
        QCOMPARE(impl->titleLabel()->text(), "小林的图层");
        QCOMPARE(impl->floorStack()->currentWidget(), impl->floorList(own + 1));

        // Controlling another member's floor makes that floor the one the user edits.
        team.controlLayerId = own + 1;
        emit team.controlChanged();
        QCOMPARE(impl->ownFloor(), own + 1);
        QCOMPARE(impl->layerList(), impl->floorList(own + 1));
        QVERIFY(impl->floorList(own + 1)->isEnabled());
        QVERIFY(!impl->floorList(own)->isEnabled());
        // While another floor is controlled, the user's own one can be looked at but not edited,
        // so its controls are off too.
        impl->showSeat({own, me, "我"});
        QVERIFY(!impl->blendCombo()->isEnabled());
        team.controlLayerId = -1;
        emit team.controlChanged();
        QCOMPARE(impl->layerList(), impl->floorList(own));

        // The bottom layer keeps its clip button off when the controls come back.
        settleUi();
        UILayerListView *mine = impl->layerList();
        // The paper takes the last index, so the bottom layer is at count minus 2. With three
        // layers the count is 4 and the row is 2.
        QTest::mouseClick(static_cast<UILayerListItem *>(mine->itemWidget(mine->count() - 2))->rightPart(),
                          Qt::LeftButton);
        QVERIFY(!impl->clipButton()->isEnabled());
        // The round trip turns the controls off and on again. Turning them all on alike would
        // enable the clip button for a layer with nothing below it.
        impl->showSeat({own + 1, me + 7, "小林"});
        impl->showSeat({own, me, "我"});
        QVERIFY(impl->blendCombo()->isEnabled());
        QVERIFY(!impl->clipButton()->isEnabled());
        QTest::mouseClick(static_cast<UILayerListItem *>(mine->itemWidget(0))->rightPart(), Qt::LeftButton);
        QVERIFY(impl->clipButton()->isEnabled());

        // The owner gets the paper back in every list.
        team.ownerId = me;
        // The lists of the other floors are checked too, because the right to change the paper
        // follows the owner and not the floor.
        emit team.masterChanged();
        for (int floor : {own, own + 1, own + 2})
            QVERIFY(impl->floorList(floor)->isBackgroundEditable());
        lookAt(m_panel, "layerpanel-room.png");
        team.ownerId = 0;
        team.myLayerId = -1;
        appSetting()->user.id = 0;
    }

    void anotherFloorNeverDrivesTheOwnLayer()
    {
        constexpr int roomId = 41;
        constexpr int ownFloor = 1;
        constexpr int otherFloor = 2;
        setting::Team &team = appSetting()->team;
        appSetting()->user.id = 1234;
        // Runs on every way out, including the early return of a failed check, so that the room
        // settings do not reach the next test.
        const auto leave = qScopeGuard([&team] {
            team.ownerId = 0;
            team.myLayerId = -1;
            appSetting()->user.id = 0;
        });
        const int me = currentUserId();
        const PanelTeamLayerImpl::Seat mySeat{ownFloor, me, "我"};
        const PanelTeamLayerImpl::Seat otherSeat{otherFloor, me + 7, "小林"};
        team.myLayerId = ownFloor;
        team.controlLayerId = -1;
        team.ownerId = me;

        // A room of two seats, each with its first layer, and no history yet.
        auto *room = new RoomInitData;
        room->room = new RoomInfo;
        room->room->id = roomId;
        room->room->userLimit = 2;
        room->room->paintVersion = 3;
        for (const PanelTeamLayerImpl::Seat &seat : {mySeat, otherSeat}) {
            auto *member = new RoomMember;
            member->layerId = seat.layerId;
            member->memberId = seat.memberId;
            member->nick = seat.nick;
            room->members.append(member);
        }
        OpenWork open(appEngineRuntime()->createTeamWork(roomId));
        auto *impl = qobject_cast<PanelTeamLayerImpl *>(controls());
        QVERIFY(impl);
        // The room tells which seat is the user's before its history comes.
        emit team.controlChanged();
        CoreFunctionWidget *canvas = open.shown.canvas();
        // The seats have to be known before the history is reported as loaded. The empty history
        // then completes in the background, which the wait below allows for.
        canvas->onRoomInit(room);
        canvas->onHistoryLoaded();
        QTRY_VERIFY_WITH_TIMEOUT(canvas->historyReady() && impl->isLoaded(), 120000);
        QCOMPARE(canvas->ownKey(), ownFloor);

        // The other member works on the upper of two layers, multiplied and faint, as their own changes left it.
        const CommandContext theirChange{{otherFloor, otherSeat.memberId, 0}, false, false};
        // Issued in the name of the other member, so it lands on their floor and makes the new
        // layer active there, not on the user's.
        canvas->addLayer(theirChange);
        QCOMPARE(open.work()->layersFor(otherFloor).size(), 2);
        EngineLayer *theirs = open.work()->layersFor(otherFloor).at(0);
        QVERIFY(theirs->isActive());
        // Mode 1 and opacity 0.3 differ from the own layers' 0 and 1.0, so each later check can
        // tell whose values it sees.
        canvas->setLayerBlendMode(theirChange, theirs->layer(), 1);
        canvas->setLayerOpacity(theirChange, theirs->layer(), 0.3f, false);
        // The member panel's picks of a seat.
        const auto pick = [&](const PanelTeamLayerImpl::Seat &seat) {
            // Captures the seat by value and is removed again after the signal, so that each pick
            // brings its own answer.
            PanelTeamLayerImpl::setSeatReader(
                [seat](UITeamPlace *) -> std::optional<PanelTeamLayerImpl::Seat> { return seat; });
            int token = 0;
            emit team.showLayers(reinterpret_cast<UITeamPlace *>(&token));
            PanelTeamLayerImpl::setSeatReader({});
            settleUi();
        };
        // The user makes a second layer on the own floor, looks at the other member's floor and comes back.
        pick(mySeat);
        m_panel->toolButtons().at(0)->click();
        open.shown.settle();
        QList<EngineLayer *> mine = open.layers();
        QCOMPARE(mine.size(), 2);
        pick(otherSeat);
        QCOMPARE(impl->floorStack()->currentWidget(), impl->floorList(otherFloor));
        QCOMPARE(impl->titleLabel()->text(), "小林的图层");
        // The controls show the floor on show, and none of them can be used on it.
        QCOMPARE(impl->blendCombo()->currentIndex(), 1);
        QCOMPARE(impl->opacitySpin()->value(), 30);
        for (QWidget *control :
             {static_cast<QWidget *>(impl->blendCombo()), static_cast<QWidget *>(impl->opacitySlider()),
              static_cast<QWidget *>(impl->clipButton())})
            QVERIFY(!control->isEnabled());
        lookAt(m_panel, "layerpanel-room-their-floor.png");
        pick(mySeat);
        QCOMPARE(impl->floorStack()->currentWidget(), impl->layerList());
        QCOMPARE(impl->blendCombo()->currentIndex(), 0);
        QCOMPARE(impl->opacitySpin()->value(), 100);

        // Held by reference because it has to follow the changes: it is checked as free of blend
        // changes first and as holding exactly one at the end.
        const HistoryEntries &outbox = canvas->history()->memberHistory(ownFloor).outbox;
        // Taken after the second layer was made, so that its step is not counted with the changes
        // that follow.
        const int steps = open.historySize();
        // The user picks the own bottom layer; then the other member goes to their bottom layer and back up.
        click(1);
        QVERIFY(mine[1]->isActive());
        EngineLayer *theirBottom = open.work()->layersFor(otherFloor).at(1);
        // The switch back to their upper layer offers the controls its mode 1 and opacity 30. If
        // they followed, they would show these for the own bottom layer, and might even record
        // them there.
        canvas->setActiveLayer(otherFloor, theirBottom->layer());
        canvas->setActiveLayer(otherFloor, theirs->layer());
        open.shown.settle();
        // The controls still show the own bottom layer, and nothing reached it.
        QCOMPARE(impl->blendCombo()->currentIndex(), 0);
        QCOMPARE(impl->opacitySpin()->value(), 100);
        QVERIFY(!impl->clipButton()->isEnabled());
        QCOMPARE(mine[1]->blendMode(), 0);
        QCOMPARE(open.historySize(), steps);
        QVERIFY(changesIn<ChangeLayerBlendModelAction>(outbox).isEmpty());

        // Back to the top layer, where the user changes opacity and blend mode.
        click(0);
        QVERIFY(mine[0]->isActive());
        QCOMPARE(impl->blendCombo()->currentIndex(), 0);
        QCOMPARE(impl->opacitySpin()->value(), 100);
        QVERIFY(impl->clipButton()->isEnabled());

        // A drag of the opacity slider records one change, from the own layer's opacity.
        QyxSlider *slider = impl->opacitySlider();
        const int y = slider->height() / 2;
        // Starts at the right end, where the own layer's 100 percent is, and ends in the middle.
        sendMouse(slider, QEvent::MouseButtonPress, QPoint(slider->width() - 2, y));
        sendMouse(slider, QEvent::MouseMove, QPoint(slider->width() / 2, y));
        sendMouse(slider, QEvent::MouseButtonRelease, QPoint(slider->width() / 2, y));
        const int dragged = slider->value();
        // A wide range around the middle, because the exact value depends on the size of the
        // slider. The checks below use the value it really took.
        QVERIFY(dragged < 90 && dragged > 10);
        // The blend box, opened and picked from as the user does.
        QComboBox *blend = impl->blendCombo();
        blend->showPopup();
        auto *choices = qobject_cast<QListView *>(blend->view());
        QVERIFY(choices);
        // The popup may open with a delay, and a rectangle taken before it is laid out could miss
        // the entry.
        QTRY_VERIFY(choices->isVisible());
        // The rectangle is in the coordinates of the list's viewport, which is why the click goes
        // to the viewport and not to the list.
        const QRect screen = choices->visualRect(choices->model()->index(2, 0));
        QTest::mouseClick(choices->viewport(), Qt::LeftButton, {}, screen.center());
        QTRY_VERIFY(!choices->isVisible());
        QCOMPARE(blend->currentIndex(), 2);
        open.shown.settle();

        QCOMPARE(mine[0]->blendMode(), 2);
        QCOMPARE(qRound(mine[0]->opacity() * 100), dragged);
        QCOMPARE(mine[1]->blendMode(), 0);
        QCOMPARE(mine[1]->opacity(), 1.0f);
        QCOMPARE(theirs->blendMode(), 1);
        QCOMPARE(theirs->opacity(), 0.3f);
        // One step for the whole drag and one for the choice of the blend mode.
        QCOMPARE(open.historySize(), steps + 2);
        // What goes to the room: exactly the user's two changes, from what the own layer had.
        const HistoryEntries &recorded = canvas->history()->memberHistory(ownFloor).undoList;
        // The undo list shows what the user can take back, the outbox what the room is told. Both
        // must hold the same single changes, else undo and the other members would disagree.
        for (const HistoryEntries *entries : {&recorded, &outbox}) {
            const QList<ChangeLayerBlendModelAction> blends = changesIn<ChangeLayerBlendModelAction>(*entries);
            QCOMPARE(blends.size(), 1);
            // A start value of 1 here, or of 0.3 for the opacity below, would mean that the other
            // member's layer had been taken for the own one.
            QCOMPARE(blends[0].srcblendmode(), 0);
            QCOMPARE(blends[0].dstblendmode(), 2);
            const QList<ChangeLayerOpacityAction> opacities = changesIn<ChangeLayerOpacityAction>(*entries);
            QCOMPARE(opacities.size(), 1);
            QCOMPARE(opacities[0].srcopacity(), 1.0f);
            QCOMPARE(qRound(opacities[0].opacity() * 100), dragged);
        }
        lookAt(m_panel, "layerpanel-room-own-floor.png");
    }
};

// The include that follows it brings in the generated meta-object code. It has to come after the
// class, because a class with Q_OBJECT in a source file is not covered by a header.
MORVATELLE_TEST_MAIN(TestLayerPanel)
#include "tst_layerpanel.moc"
