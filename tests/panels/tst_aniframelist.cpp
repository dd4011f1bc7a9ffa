/*
 * Drives a real frame list with clicks, drags and direct calls, and checks that the work and the
 * list agree afterwards. Each test that needs a list builds its own Strip, which holds a work, the
 * list on it and the window they are shown in. Input goes in through the items or the native
 * window, and results are read back from the work's frame order, the list's selection and what the
 * items draw. Frame ids count from 1 and columns from 0, so in a new strip column 2 holds frame 3.
 * The engine must be running before the first Strip is made, which initTestCase() sees to.
 */
#include "app/Startup.h"
#include "engine/EngineWork.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/AnimationFrameCallbacks.h"
#include "engine/render/AnimationFrames.h"
#include "panels/Panel.h"
#include "panels/UIAniFrameList.h"
#include "panels/UIAnimationItem.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"
#include "widgets/UI.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

/// A work with frames 1 to `count`, in that order, and its frame list on the screen beside it.
class Strip
{
public:
    // Opening the animation accounts for the first frame, so the loop adds count - 1 more:
    // Strip(4) calls addFrame() three times and ends with the ids 1 2 3 4.
    explicit Strip(int count)
    {
        m_window.setWindowTitle("frames");
        // Something for the thumbnails to show.
        work.mouseStroke(QPolygonF() << QPointF(20, 150) << QPointF(150, 40) << QPointF(280, 160));
        list = new UIAniFrameList(work.work(), &m_window);
        list->setListMargins(12, 0, 12, 0);
        list->setGeometry(0, 0, 640, 80);
        m_window.resize(640, 80);
        m_window.move(0, 400);
        m_window.show();
        // Clicks and drags need a window that is really up. A failed QVERIFY would only leave the
        // constructor and let the test go on with half a strip, so this ends the run instead.
        if (!QTest::qWaitForWindowExposed(&m_window))
            qFatal("The frame list did not come up");
        hooks().openAnimation();
        for (int i = 1; i < count; ++i)
            hooks().addFrame();
        // Adding a frame makes it the current one. The click takes the current frame and the
        // selection back to column 0, where the tests expect to start.
        if (count > 0)
            click(0);
    }

    const AnimationFrameCallbacks &hooks() const { return *work.work()->animationCallbacks(); }

    // Null where the list has no item widget for the column. shownSelected() and marks() check for
    // that; click(), onItem() and dragTo() do not, so the column they are given must exist.
    UIAnimationItem *item(int column) const { return qobject_cast<UIAnimationItem *>(list->itemWidget(column)); }

    void click(int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::mouseClick(item(column), Qt::LeftButton, modifiers, QPoint(30, 30));
    }

    // The order as the work has it, not as the list draws it; comparing it with the items'
    // frameId() tells whether the list has followed. A new frame takes the next id, so 1 2 3 5 4
    // shows where the fifth frame was put in.
    QList<int> frameIds() const
    {
        QList<int> ids;
        for (const GifFrameData &frame : work.work()->frameList())
            ids << frame.id();
        return ids;
    }

    /// The position of the work's current frame.
    int current() const { return frameIds().indexOf(work.work()->selectedFrameId()); }

    // The positions the list itself holds as selected, sorted so that a comparison does not depend
    // on the order in which the container yields them.
    QList<int> selection() const
    {
        QList<int> positions = list->selection().values();
        std::sort(positions.begin(), positions.end());
        return positions;
    }

    /// The columns drawn as selected.
    QList<int> shownSelected() const
    {
        // Asks the items rather than the list, so a selection that was changed but not drawn shows
        // up as a difference from selection().
        QList<int> positions;
        for (int column = 0; column < list->count(); ++column) {
            if (item(column) && item(column)->isSelected())
                positions << column;
        }
        return positions;
    }

    /// The columns whose border shows an insertion mark, as "<column>L" or "<column>R".
    QStringList marks() const
    {
        QStringList shown;
        for (int column = 0; column < list->count(); ++column) {
            if (!item(column))
                continue;
            // The texts have to match the items' style sheets to the letter. Both begin with the
            // grey border, so the blue border of a selected column is no mark, and they part at
            // the colour of border-left, so a right mark is not taken for a left one.
            const QString border = item(column)->borderButton()->styleSheet();
            if (border.contains("border:1px solid #E6E6E6;border-left:1px solid #297CFF"))
                shown << QString::number(column) + "L";
            if (border.contains(
                    "border:1px solid #E6E6E6;border-left:1px solid #E6E6E6;border-right:1px solid #297CFF"))
                shown << QString::number(column) + "R";
        }
        return shown;
    }

    /// Drags the frame at `from` as the user does: a press, a move beyond the drag distance, then, while the drag
    /// runs, the pointer over `target` and a release there. `target` is a global position.
    void dragTo(int from, const std::function<QPoint()> &target, QStringList *marksOnTheWay = nullptr)
    {
        UIAnimationItem *source = item(from);
        const QPoint press(30, 30);
        QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, press);
        bool ran = false;
        // The drag runs its own event loop inside the delivery of the move sent further down,
        // which returns only when the drag is over. The rest of the gesture is therefore queued
        // beforehand and runs within that loop, while the locals captured by reference are still
        // there.
        QTimer::singleShot(0, [&] {
            ran = true;
            // Asked for only now that the drag is running, so a test can use the call to send
            // moves of its own or to change the frames in mid-drag.
            const QPoint end = target();
            const QPoint begin = source->mapToGlobal(press);
            for (int step = 1; step <= 4; ++step) {
                // Four even steps: from x 30 to x 350 the pointer passes 110, 190 and 270, and the
                // fourth step lands exactly on the end.
                const QPoint at = begin + (end - begin) * step / 4;
                QMouseEvent move(QEvent::MouseMove, m_window.mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                // Sent to the native window, not to an item: during a drag it is Qt that turns the
                // pointer's moves into drag events for the widget underneath.
                QApplication::sendEvent(m_window.windowHandle(), &move);
            }
            // Read before the release, since the drop takes the marks away again.
            if (marksOnTheWay)
                *marksOnTheWay = marks();
            QMouseEvent release(QEvent::MouseButtonRelease, m_window.mapFromGlobal(end), end, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(m_window.windowHandle(), &release);
        });
        // Qt's drag distance is a setting, so the move is measured from it: with a distance of 10
        // the pointer goes from x 30 to x 42.
        const QPoint beyond = press + QPoint(QApplication::startDragDistance() + 2, 0);
        QMouseEvent move(QEvent::MouseMove, beyond, source->mapToGlobal(beyond), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(source, &move);
        // A move that starts no drag returns at once, before the timer has had a chance to fire,
        // and is caught here.
        QVERIFY(ran);
    }

    /// A point in the left or the right half of the column's item.
    QPoint onItem(int column, bool right) const { return item(column)->mapToGlobal(QPoint(right ? 45 : 14, 30)); }

    ShownWork work;
    // Owned by m_window, its parent widget.
    UIAniFrameList *list;

private:
    // Members are destroyed in reverse order, so the window goes first and takes the list with it
    // while the work that the list shows still exists. Moving this above the work would turn that
    // round.
    Panel m_window;
};

// Joins the numbers with spaces, as in "0 2", so that data rows can give a selection as plain
// text; an empty list gives an empty text.
QString positions(const QList<int> &list)
{
    QStringList texts;
    for (const int value : list)
        texts << QString::number(value);
    return texts.join(' ');
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name, which runs once for each
// row.
class TestAniFrameList : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;

private slots:
    // Qt Test runs this once before the other slots. The folder is a member, so the temporary
    // directory lasts as long as the test object.
    void initTestCase()
    {
        startEngine(1);
        CanvasDriver::resetTools();
        UI::applyStyle(qApp);
        useFreshDataFolder(m_folder);
    }

    void aRebuildSelectsTheCurrentFrame()
    {
        Strip strip(4);
        QCOMPARE(strip.list->count(), 4);
        QCOMPARE(strip.frameIds(), QList<int>({1, 2, 3, 4}));
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(strip.item(column)->position(), column);
            QCOMPARE(strip.item(column)->frameId(), column + 1);
            QCOMPARE(strip.item(column)->numberLabel()->text(), QString::number(column + 1));
        }
        // Selecting goes through the work, which redraws the list.
        QCOMPARE(strip.current(), 0);
        QCOMPARE(positions(strip.selection()), "0");
        QCOMPARE(positions(strip.shownSelected()), "0");
        strip.click(2, Qt::ControlModifier);
        QCOMPARE(positions(strip.shownSelected()), "0 2");
        // A new frame after the current one rebuilds the list, which then selects only the new frame.
        strip.hooks().addFrame();
        // The Ctrl click left column 2, the highest selected one, as the current frame. Frame 5
        // goes in right behind it, at position 3, and pushes frame 4 to the end.
        QCOMPARE(strip.frameIds(), QList<int>({1, 2, 3, 5, 4}));
        QCOMPARE(strip.current(), 3);
        QCOMPARE(positions(strip.selection()), "3");
        QCOMPARE(positions(strip.shownSelected()), "3");
    }

    // In each row the current frame is the highest selected column, whichever was clicked last: "3
    // s1" selects 1 to 3, and 3 stays current.
    void clicksSelect_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("current");
        // A click is its column, after "s" with Shift, "c" with Ctrl, "cs" with both.
        QTest::newRow("plain") << "3"
                               << "3" << 3;
        QTest::newRow("shift extends to the right") << "2 s5"
                                                    << "2 3 4 5" << 5;
        QTest::newRow("ctrl adds, the highest is current") << "2 s5 c0"
                                                           << "0 2 3 4 5" << 5;
        QTest::newRow("shift extends to the left") << "3 s1"
                                                   << "1 2 3" << 3;
        QTest::newRow("ctrl on a selected column keeps it") << "1 c3 c3"
                                                            << "1 3" << 3;
        // The clicked column lies inside the selection 1 and 4, so the range runs from the lowest
        // to the highest of them and fills in 2 and 3.
        QTest::newRow("shift spans every selected column") << "1 c4 s2"
                                                           << "1 2 3 4" << 4;
        QTest::newRow("shift wins over ctrl") << "5 cs3"
                                              << "3 4 5" << 5;
        QTest::newRow("a plain click starts again") << "0 s4 2"
                                                    << "2" << 2;
    }

    void clicksSelect()
    {
        QFETCH(QString, clicks);
        QFETCH(QString, selected);
        QFETCH(int, current);
        Strip strip(6);
        for (const QString &click : clicks.split(' ')) {
            Qt::KeyboardModifiers modifiers;
            if (click.contains('s'))
                modifiers |= Qt::ShiftModifier;
            if (click.contains('c'))
                modifiers |= Qt::ControlModifier;
            // remove() changes the string in place, hence the copy. Without its letters "cs3"
            // leaves 3.
            strip.click(QString(click).remove('s').remove('c').toInt(), modifiers);
        }
        // The same outcome is read in three places: the list's own selection, the work's current
        // frame and what the items draw.
        QCOMPARE(positions(strip.selection()), selected);
        QCOMPARE(strip.current(), current);
        QCOMPARE(positions(strip.shownSelected()), selected);
        // The border tells the selected columns from the others.
        QVERIFY(strip.item(current)->borderButton()->styleSheet().contains("border:1px solid #297CFF"));
    }

    void copiesArePastedAfterTheLastSelected()
    {
        Strip strip(5);
        ToastSpy toasts;
        strip.click(0);
        strip.click(4, Qt::ControlModifier);
        strip.list->onCopyFrames();
        QCOMPARE(toasts.take(), QStringList("已复制"));
        // Pasting lands after the highest selected frame, whichever columns are selected by then.
        strip.list->onPasteFrames();
        // The copies of frames 1 and 5 become 6 and 7 and stay together behind column 4, the
        // highest selected, although the originals were apart.
        QCOMPARE(strip.frameIds(), QList<int>({1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(toasts.take(), QStringList("已粘贴"));
        QCOMPARE(strip.list->count(), 7);
        QCOMPARE(positions(strip.selection()), QString::number(strip.current()));

        strip.click(1);
        strip.click(2, Qt::ControlModifier);
        strip.list->onCopyFrames();
        strip.click(0);
        strip.list->onPasteFrames();
        // Frames 2 and 3 were copied, but by now only column 0 is selected, so their copies 8 and
        // 9 land right behind frame 1.
        QCOMPARE(strip.frameIds(), QList<int>({1, 8, 9, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(positions(strip.selection()), QString::number(strip.current()));
        QCOMPARE(strip.shownSelected(), QList<int>({strip.current()}));
    }

    void deletingRemovesTheSelectedFrames()
    {
        Strip strip(5);
        strip.click(1);
        strip.click(3, Qt::ControlModifier);
        QCOMPARE(strip.list->selectedFrameIds(), QList<int>({2, 4}));
        strip.list->onDeleteFrames();
        QCOMPARE(strip.frameIds(), QList<int>({1, 3, 5}));
        QCOMPARE(strip.list->count(), 3);
        QCOMPARE(positions(strip.selection()), QString::number(strip.current()));
        QCOMPARE(strip.shownSelected(), QList<int>({strip.current()}));

        // Every frame may go.
        strip.click(0);
        // Three frames are left, so the range from column 0 to column 2 covers the whole list.
        strip.click(2, Qt::ShiftModifier);
        strip.list->onDeleteFrames();
        QCOMPARE(strip.list->count(), 0);
        QVERIFY(strip.selection().isEmpty());
        // Nothing selected: nothing to paste after.
        strip.list->onPasteFrames();
        QCOMPARE(strip.list->count(), 0);
    }

    // The half of the item under the pointer chooses the gap before or after it. An inner gap is
    // marked from both sides, as "3R 4L"; the gaps at the two ends have one neighbour and one
    // mark.
    void dragsReorder_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<bool>("rightHalf");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<QList<int>>("order");
        const QList<int> unchanged{1, 2, 3, 4, 5};
        // Both gaps next to the dragged frame would leave it where it is, so they show no mark and
        // the order stays.
        QTest::newRow("beside itself on the left of the next") << 0 << 1 << false << "" << unchanged;
        QTest::newRow("beside itself on the right of the previous") << 3 << 2 << true << "" << unchanged;
        // Frame 1 is dropped in the gap between columns 3 and 4, that is between frames 4 and 5,
        // which gives 2 3 4 1 5.
        QTest::newRow("to the right") << 0 << 3 << true << "3R 4L" << QList<int>({2, 3, 4, 1, 5});
        QTest::newRow("to the left") << 4 << 1 << false << "0R 1L" << QList<int>({1, 5, 2, 3, 4});
        QTest::newRow("to the front") << 2 << 0 << false << "0L" << QList<int>({3, 1, 2, 4, 5});
        QTest::newRow("to the end") << 1 << 4 << true << "4R" << QList<int>({1, 3, 4, 5, 2});
    }

    void dragsReorder()
    {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(bool, rightHalf);
        QFETCH(QString, marks);
        QFETCH(QList<int>, order);
        Strip strip(5);
        QStringList seen;
        strip.dragTo(
            from, [&] { return strip.onItem(onto, rightHalf); }, &seen);
        QCOMPARE(seen.join(' '), marks);
        QCOMPARE(strip.frameIds(), order);
        QCOMPARE(strip.marks(), QStringList());
        for (int column = 0; column < strip.list->count(); ++column)
            QCOMPARE(strip.item(column)->frameId(), order[column]);
    }

    void aDragThatEndsOutsideMovesNothing()
    {
        Strip strip(5);
        QStringList seen;
        strip.dragTo(
            0,
            [&] {
                // Over the column at 3 first, then away from every item.
                QMouseEvent over(QEvent::MouseMove, QPointF(), strip.onItem(3, true), Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(strip.list->window()->windowHandle(), &over);
                // The window is 80 high, so y 200 lies well below it.
                return strip.list->window()->mapToGlobal(QPoint(320, 200));
            },
            &seen);
        // The move over column 3 came before the pointer left, so a mark put up there must have
        // been taken down by the leaving, not by the drop.
        QCOMPARE(seen, QStringList());
        QCOMPARE(strip.frameIds(), QList<int>({1, 2, 3, 4, 5}));
        QCOMPARE(strip.marks(), QStringList());
    }

    void aRebuildDuringTheDragMovesNothing()
    {
        Strip strip(5);
        QStringList seen;
        strip.dragTo(
            0,
            [&] {
                QMouseEvent over(QEvent::MouseMove, QPointF(), strip.onItem(3, true), Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(strip.list->window()->windowHandle(), &over);
                // The work changes its frames under the drag: the positions it started with name others now.
                strip.hooks().addFrame();
                return strip.onItem(3, true);
            },
            &seen);
        // Carries out pending deleteLater() calls now instead of at some later turn of the event
        // loop, so the checks below run after those objects have gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Only the insertion shows in the order; frame 1, the one being dragged, is still at the
        // front.
        QCOMPARE(strip.frameIds(), QList<int>({1, 6, 2, 3, 4, 5}));
        QCOMPARE(strip.marks(), QStringList());
        QCOMPARE(strip.list->count(), 6);
    }

    // A payload is a position in plain decimal digits. With 20 frames 0 to 19 are valid, so "20"
    // is the first one refused, and a refusal is reported as -1.
    void payloadsAreCheckedBeforeUse_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("decoded");
        QTest::newRow("one digit") << QByteArray("3") << 3;
        QTest::newRow("two digits") << QByteArray("12") << 12;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("past the frames") << QByteArray("20") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("negative") << QByteArray("-1") << -1;
        // QByteArray::toInt() would accept this one and the one with a leading space, so a
        // successful conversion is not enough to let a payload through.
        QTest::newRow("signed") << QByteArray("+2") << -1;
        QTest::newRow("spaced") << QByteArray(" 2") << -1;
        QTest::newRow("hexadecimal") << QByteArray("0x2") << -1;
        QTest::newRow("overflowing") << QByteArray("99999999999999999999") << -1;
        QTest::newRow("an address") << QByteArray::number(quintptr(this)) << -1;
    }

    void payloadsAreCheckedBeforeUse()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, decoded);
        QCOMPARE(UIAnimationItem::decodePosition(payload, 20), decoded);
    }

    // The drag enters the item at column 2 of three. The layer row carries a position that would
    // be valid for a frame, so only its format can be the reason for refusing it.
    void itemsTakeOnlyDragsOfOtherFrames_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("another frame") << "qyx/frame" << QByteArray("0") << true;
        QTest::newRow("its own frame") << "qyx/frame" << QByteArray("2") << false;
        QTest::newRow("no such frame") << "qyx/frame" << QByteArray("3") << false;
        QTest::newRow("a layer") << "qyx/layer" << QByteArray("0") << false;
        QTest::newRow("garbage") << "qyx/frame" << QByteArray("1;rm") << false;
    }

    void itemsTakeOnlyDragsOfOtherFrames()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, payload);
        QFETCH(bool, accepted);
        Strip strip(3);
        QMimeData data;
        data.setData(format, payload);
        // Qt creates a drag enter event as ignored, so it counts as accepted only if a widget has
        // said so.
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip.item(2), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
    }

    void paintingShowsInTheCurrentFramesThumbnail_data()
    {
        QTest::addColumn<bool>("fill");
        QTest::newRow("stroke") << false;
        QTest::newRow("bucket fill") << true;
    }

    void paintingShowsInTheCurrentFramesThumbnail()
    {
        QFETCH(bool, fill);
        Strip strip(2);
        const QImage before = strip.item(0)->grab().toImage();
        if (fill)
            strip.work.bucketFill(QPointF(280, 20));
        else
            strip.work.mouseStroke(QPolygonF() << QPointF(40, 110) << QPointF(260, 110));
        // The stroke or fill has to be finished, and the events it posted delivered, before the
        // item can show the new thumbnail.
        strip.work.settle();
        QCoreApplication::processEvents();
        const QImage shown = strip.item(0)->grab().toImage();
        QVERIFY(shown.save(TestEnvironment::artifactPath(QString("aniframelist-painted-%1.png").arg(fill))));

        // What the column shows is what it shows when asked to fetch the thumbnail again.
        strip.list->refreshItems(true);
        const QImage fetched = strip.item(0)->grab().toImage();
        // Without this check the comparison below would also hold if the painting had never
        // reached the thumbnail at all.
        QVERIFY(fetched != before);
        QCOMPARE(shown, fetched);
    }

    void theCoverIsFlagged()
    {
        Strip strip(3);
        // One letter for each column: "-" for a hidden flag, "S" for one that is shown and
        // checked, "C" for one that is shown but not checked.
        const auto flagged = [&] {
            QString shown;
            for (int column = 0; column < 3; ++column) {
                const QPushButton *flag = strip.item(column)->coverFlag();
                shown += flag->isHidden() ? "-" : flag->isChecked() ? "S" : "C";
            }
            return shown;
        };
        // A new animation has its cover at the front.
        QCOMPARE(flagged(), "S--");
        strip.click(1);
        // Makes the current frame, just set to column 1 by the click, the cover. The refresh that
        // follows brings the flags up to date without asking for the thumbnails again.
        strip.work.work()->animationFrames()->updateCoverPos();
        strip.list->refreshItems(false);
        QCOMPARE(flagged(), "-S-");
        QCOMPARE(strip.item(1)->numberLabel()->text(), "2");
        strip.click(2);
        // Selecting another frame leaves the cover where it is; its flag only goes from checked to
        // unchecked.
        QCOMPARE(flagged(), "-C-");
        QVERIFY(strip.list->window()->grab().save(TestEnvironment::artifactPath("aniframelist.png")));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a source file and not
// in a header.
MORVATELLE_TEST_MAIN(TestAniFrameList)
#include "tst_aniframelist.moc"
