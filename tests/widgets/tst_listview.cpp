/*
 * Puts records into the vertical and the horizontal list in shown windows and compares what the
 * row widgets display with those records. Creator makes the widgets and counts them, and
 * CountingItem notes the calls the list makes on it, so a reused widget can be told from a new
 * one. The list tests feed records, move a scroll bar or change the data, then read the list back
 * through onScreen() and checkRows(). The last test needs no list and sends mouse events to a
 * single row.
 */
#include "tests/support/TestMain.h"
#include "widgets/QyxListView.h"
#include "widgets/QyxListViewH.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>

namespace {
constexpr int TextKey = Qt::UserRole;

QMap<int, QVariant> record(const QString &text)
{
    return {{TextKey, text}};
}

class CountingItem : public QyxListViewItem
{
public:
    QString shown;
    int recycled = 0;
    int dataCalls = 0;
    QList<QPoint> drags;

    void setData(const QMap<int, QVariant> &data) override
    {
        shown = data.value(TextKey).toString();
        ++dataCalls;
    }
    /// What the list goes by where the creator gives no size.
    QSize sizeHint() const override { return QSize(80, 25); }
    // The text is wiped so that a widget reused without fresh data shows nothing and fails
    // checkRows(), instead of passing on an old text.
    void onRecycled() override
    {
        ++recycled;
        shown.clear();
    }

protected:
    void startDrag(const QPoint &pressPos) override { drags.append(pressPos); }
};

// A height left at 0 gives none, and a vertical list then goes by the widget's sizeHint(), as the
// clear test does: rows of 25, so 4 in a window of 100.
class Creator : public IQyxListViewItemCreator
{
public:
    int width = 0;
    int height = 0;
    int created = 0;

    QyxListViewItem *createItem() override
    {
        ++created;
        return new CountingItem;
    }
    int itemWidth() override { return width; }
    int itemHeight() override { return height; }
};

// A row out of view has no widget and is left out. The cast relies on Creator, which makes nothing
// but CountingItem.
QList<CountingItem *> onScreen(const QyxListViewBase &list)
{
    QList<CountingItem *> items;
    for (int index = 0; index < list.count(); ++index)
        if (auto *item = static_cast<CountingItem *>(list.itemWidget(index)))
            items.append(item);
    return items;
}

/// Every widget on screen shows its own row, and knows which it is.
void checkRows(const QyxListViewBase &list)
{
    for (int index = 0; index < list.count(); ++index) {
        auto *item = static_cast<CountingItem *>(list.itemWidget(index));
        if (!item)
            continue;
        // A failed check leaves only this helper; the calling test is marked as failed but runs
        // on.
        QVERIFY(item->isVisible());
        QCOMPARE(item->property("row").toInt(), index);
        QCOMPARE(item->shown, QString("row %1").arg(index));
    }
}
} // namespace

class TestListView : public QObject
{
    Q_OBJECT

private slots:
    void createsWidgetsOnlyForVisibleRows()
    {
        Creator creator;
        creator.height = 30;
        QyxListView list(&creator);
        list.setNoMoreVisible(false);
        list.resize(200, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int i = 0; i < 1000; ++i)
            list.setItemsData(record(QString("row %1").arg(i)), i == 999);

        QCOMPARE(list.widget()->height(), 30000);
        const QList<CountingItem *> first = onScreen(list);
        // 300 / 30 = 10 rows fill the window, and no spare widgets are made ahead.
        QCOMPARE(first.size(), 10);
        QCOMPARE(creator.created, 10);
        QCOMPARE(first.first()->geometry(), QRect(0, 0, list.viewport()->width(), 30));
        checkRows(list);

        // Scrolling by half a row shows one more row; a whole screen further on, the old rows are pooled and reused.
        list.verticalScrollBar()->setValue(15);
        QCOMPARE(onScreen(list).size(), 11);
        checkRows(list);
        list.verticalScrollBar()->setValue(315);
        checkRows(list);
        // At 315 the view runs from 315 to 615, rows 10 to 20, so rows 0 to 9 have gone. Pooled
        // widgets stay children of the content widget, which is why findChildren() reaches them
        // too.
        int recycled = 0;
        for (CountingItem *item : list.widget()->findChildren<CountingItem *>())
            recycled += item->recycled;
        QVERIFY(recycled >= 10);
        // Steps of 137 cut the top row at changing places, and the last, 199 * 137 = 27263, still
        // lies below the end of the range at 30000 - 300 = 29700.
        for (int step = 0; step < 200; ++step) {
            list.verticalScrollBar()->setValue(step * 137 % 29700);
            checkRows(list);
        }
        // The bound is two screens of 11 rows; without reuse the 200 jumps would make far more.
        QVERIFY(creator.created <= 22);
        QCOMPARE(list.widgetCount(), creator.created);
        // A pooled widget still carries the number of its last row, so it must be hidden exactly
        // when the list names another widget, or none, for that row.
        for (CountingItem *item : list.widget()->findChildren<CountingItem *>())
            QCOMPARE(item->isVisible(), list.itemWidget(item->property("row").toInt()) == item);
    }

    void replacedRecordsReachTheScreen()
    {
        Creator creator;
        creator.height = 50;
        QyxListView list(&creator);
        list.setListMargins(10, 8, 0, 8);
        list.resize(200, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int i = 0; i < 20; ++i)
            list.setItemsData(record(QString("row %1").arg(i)), true);
        auto *second = static_cast<CountingItem *>(list.itemWidget(1));
        QVERIFY(second);
        // The left margin of 10 shifts the row and narrows it; the top margin of 8 and one row of
        // 50 put it at 58.
        QCOMPARE(second->geometry(), QRect(10, 58, list.viewport()->width() - 10, 50));

        list.setItemData(1, record("renamed"));
        QCOMPARE(second->shown, QString("renamed"));
        list.setItemData(15, record("far away"));
        QCOMPARE(list.itemData(15).value(TextKey).toString(), QString("far away"));
        QVERIFY(!list.itemWidget(15));

        // An edit through the reference passes the list by, so refresh() is called to bring it to
        // the screen.
        list.itemsData()[0][TextKey] = "changed in place";
        const int calls = second->dataCalls;
        list.refresh();
        QCOMPARE(static_cast<CountingItem *>(list.itemWidget(0))->shown, QString("changed in place"));
        QCOMPARE(second->dataCalls, calls + 1);
    }

    void asksForMoreNearTheEnd()
    {
        Creator creator;
        creator.height = 40;
        QyxListView list(&creator);
        list.setNoMoreText("正在加载数据...");
        list.resize(200, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int i = 0; i < 30; ++i)
            list.setItemsData(record(QString("row %1").arg(i)), i == 29);
        auto *label = list.widget()->findChild<QLabel *>();
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->text(), QString("正在加载数据..."));
        QCOMPARE(label->y(), 1200);

        QSignalSpy more(&list, &QyxListView::loadMore);
        QScrollBar *bar = list.verticalScrollBar();
        bar->setValue(500);
        // At 500 the lower edge of the view is at 700, still 500 pixels before the end of the
        // rows, which is too far to ask.
        QVERIFY(more.isEmpty());
        bar->setValue(1200 - 200 - 80); // two rows from the end
        QCOMPARE(more.size(), 1);
        bar->setValue(bar->maximum());
        QCOMPARE(more.size(), 1);

        // New rows arm it again.
        for (int i = 30; i < 40; ++i)
            list.setItemsData(record(QString("row %1").arg(i)), i == 39);
        bar->setValue(bar->maximum());
        QCOMPARE(more.size(), 2);
        checkRows(list);
    }

    void clearDropsRecordsAndWidgets()
    {
        Creator creator; // no height: the widget's size hint gives it
        QyxListView list(&creator);
        list.resize(200, 100);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int i = 0; i < 10; ++i)
            list.setItemsData(record(QString("row %1").arg(i)), true);
        QCOMPARE(onScreen(list).size(), 4);
        QPointer<QyxListViewItem> old = list.itemWidget(0);

        list.verticalScrollBar()->setValue(50);
        list.clear();
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.widgetCount(), 0);
        QCOMPARE(list.widget()->height(), 0);
        // Widgets released with deleteLater() go only when this event is handled, and no event
        // loop runs here to do it. The QPointer then turns null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);

        // The list was scrolled to 50 when it was cleared, and the first new row must still come
        // into view.
        list.setItemsData(record("row 0"), true);
        QCOMPARE(onScreen(list).size(), 1);
        checkRows(list);
    }

    void horizontalListShowsColumnsInView()
    {
        Creator creator;
        creator.width = 60;
        QyxListViewH list(&creator);
        list.resize(300, 80);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int i = 0; i < 100; ++i)
            list.setItemsData(record(QString("row %1").arg(i)), i == 99);
        QCOMPARE(onScreen(list).size(), 5);
        QCOMPARE(list.itemWidget(2)->geometry(), QRect(120, 0, 60, list.viewport()->height()));
        checkRows(list);

        const int before = list.horizontalScrollBar()->value();
        list.scrollToColumn(50);
        QCOMPARE(list.horizontalScrollBar()->value(), before);

        list.horizontalScrollBar()->setValue(3000);
        checkRows(list);
        QVERIFY(list.itemWidget(50));
        QVERIFY(!list.itemWidget(0));
        // A view of 300 touches six columns of 60 when it cuts two of them, so 12 is two screens.
        QVERIFY(creator.created <= 12);
    }

    void rowStartsADragOncePerPress()
    {
        CountingItem item;
        item.resize(100, 30);
        const int distance = QApplication::startDragDistance();
        // The event goes straight to the row with the buttons given here, so the real pointer
        // plays no part.
        auto move = [&](const QPoint &to, Qt::MouseButtons buttons) {
            QMouseEvent event(QEvent::MouseMove, to, Qt::NoButton, buttons, {});
            QCoreApplication::sendEvent(&item, &event);
        };
        QTest::mousePress(&item, Qt::LeftButton, {}, QPoint(10, 10));
        // With a distance of 10 this is 9 sideways, one short; the next move adds 1 down and
        // reaches 10.
        move(QPoint(10 + distance - 1, 10), Qt::LeftButton);
        QVERIFY(item.drags.isEmpty());
        // Sideways and down together count.
        move(QPoint(10 + distance - 1, 11), Qt::LeftButton);
        // The drag gets the point of the press, not the point where the distance was reached.
        QCOMPARE(item.drags, QList<QPoint>{QPoint(10, 10)});
        move(QPoint(60, 20), Qt::LeftButton);
        QCOMPARE(item.drags.size(), 1);
        QTest::mouseRelease(&item, Qt::LeftButton, {}, QPoint(60, 20));

        // After a release, a move does nothing; a right press does not arm.
        move(QPoint(90, 20), Qt::LeftButton);
        QTest::mousePress(&item, Qt::RightButton, {}, QPoint(10, 10));
        move(QPoint(90, 20), Qt::RightButton);
        QCOMPARE(item.drags.size(), 1);
    }
};

MORVATELLE_TEST_MAIN(TestListView)
#include "tst_listview.moc"
