#pragma once

#include <QMap>
#include <QScrollArea>
#include <QVariant>
#include <QVector>

class IQyxListViewItemCreator;
class QLabel;
class QyxListViewItem;

/// What the vertical and the horizontal list share: one record per entry, widgets only for the entries in view.
///
/// Widgets that leave the view are told through onRecycled, hidden and kept for the next entry that comes into view,
/// so a list of thousands of rows holds about a screenful of widgets. Each widget on screen carries its entry's index
/// in the dynamic property "row".
class QyxListViewBase : public QScrollArea
{
    Q_OBJECT

public:
    using Record = QMap<int, QVariant>;

    /// Drops every record; the widgets are deleted later.
    void clear();
    /// Appends one record; with `relayout` the entries in view are laid out again at the present scroll position.
    void setItemsData(const Record &record, bool relayout);
    /// Replaces the record and shows it when its entry is on screen.
    void setItemData(int index, const Record &record);
    /// Hands every on-screen entry its record again.
    void refresh();
    void setListMargins(int left, int top, int right, int bottom);
    /// Lays the entries in view out again, after records were appended without it.
    void relayout();

    int count() const { return m_records.size(); }
    Record itemData(int index) const { return m_records.value(index); }
    /// For reading and changing in place; refresh shows the changes.
    QVector<Record> &itemsData() { return m_records; }
    /// The widget that shows the entry now, null when it is off screen.
    QyxListViewItem *itemWidget(int index) const { return m_active.value(index); }
    /// Every widget the list holds, on screen or pooled.
    int widgetCount() const { return m_active.size() + m_pool.size(); }

    void setNoMoreText(const QString &text);
    /// The label below the last row; shown while it has a text.
    void setNoMoreVisible(bool visible);

signals:
    /// The user scrolled near the end of the entries. Said once until entries are added or the user scrolls back.
    void loadMore();

protected:
    QyxListViewBase(Qt::Orientation orientation, IQyxListViewItemCreator *creator, QWidget *parent);

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int itemExtent();
    int viewExtent() const;
    QyxListViewItem *obtain();
    void recycle(QyxListViewItem *item);
    void layoutItems();
    void onScrolled();
    bool noMoreShown() const;

    Qt::Orientation m_orientation;
    IQyxListViewItemCreator *m_creator;
    QWidget *m_content;
    QLabel *m_noMore;
    bool m_noMoreVisible = true;
    QVector<Record> m_records;
    QMap<int, QyxListViewItem *> m_active;
    QVector<QyxListViewItem *> m_pool;
    QMargins m_margins;
    /// The creator's size, or the first widget's size hint where the creator gives none.
    int m_extent = 0;
    bool m_loadMoreArmed = true;
};
