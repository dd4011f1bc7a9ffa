#include "widgets/QyxListViewBase.h"

#include "widgets/QyxListViewItem.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>

namespace {
constexpr int NoMoreHeight = 40;
/// For a row widget that tells nothing of its size.
constexpr int FallbackExtent = 30;
/// How close to the end, in entries, the view comes before more are asked for.
constexpr int LoadMoreEntries = 2;
} // namespace

QyxListViewBase::QyxListViewBase(Qt::Orientation orientation, IQyxListViewItemCreator *creator, QWidget *parent)
    : QScrollArea(parent)
    , m_orientation(orientation)
    , m_creator(creator)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    if (orientation == Qt::Vertical) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    m_content = new QWidget;
    m_content->setObjectName("list-content");
    m_content->resize(0, 0);
    m_noMore = new QLabel(m_content);
    m_noMore->setObjectName("lb-12-4-9");
    m_noMore->setAlignment(Qt::AlignCenter);
    m_noMore->hide();
    setWidget(m_content);
    viewport()->installEventFilter(this);

    QScrollBar *bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &QyxListViewBase::onScrolled);
}

void QyxListViewBase::clear()
{
    m_records.clear();
    for (QyxListViewItem *item : qAsConst(m_active)) {
        item->hide();
        item->deleteLater();
    }
    for (QyxListViewItem *item : qAsConst(m_pool)) {
        item->hide();
        item->deleteLater();
    }
    m_active.clear();
    m_pool.clear();
    m_loadMoreArmed = true;
    layoutItems();
}

void QyxListViewBase::setItemsData(const Record &record, bool relayout)
{
    m_records.append(record);
    m_loadMoreArmed = true;
    if (relayout)
        layoutItems();
}

void QyxListViewBase::setItemData(int index, const Record &record)
{
    if (index < 0 || index >= m_records.size())
        return;
    m_records[index] = record;
    if (QyxListViewItem *item = m_active.value(index))
        item->setData(record);
}

void QyxListViewBase::refresh()
{
    for (auto it = m_active.cbegin(); it != m_active.cend(); ++it)
        it.value()->setData(m_records[it.key()]);
}

void QyxListViewBase::setListMargins(int left, int top, int right, int bottom)
{
    m_margins = QMargins(left, top, right, bottom);
    layoutItems();
}

void QyxListViewBase::relayout()
{
    layoutItems();
}

void QyxListViewBase::setNoMoreText(const QString &text)
{
    m_noMore->setText(text);
    layoutItems();
}

void QyxListViewBase::setNoMoreVisible(bool visible)
{
    m_noMoreVisible = visible;
    layoutItems();
}

bool QyxListViewBase::noMoreShown() const
{
    return m_orientation == Qt::Vertical && m_noMoreVisible && !m_noMore->text().isEmpty();
}

void QyxListViewBase::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    layoutItems();
}

bool QyxListViewBase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && event->type() == QEvent::Resize)
        layoutItems();
    return QScrollArea::eventFilter(watched, event);
}

int QyxListViewBase::itemExtent()
{
    if (m_extent > 0)
        return m_extent;
    const int given = m_orientation == Qt::Vertical ? m_creator->itemHeight() : m_creator->itemWidth();
    if (given > 0)
        return given;
    QyxListViewItem *probe = obtain();
    const QSize hint = probe->sizeHint().expandedTo(probe->minimumSize());
    m_pool.append(probe);
    const int hinted = m_orientation == Qt::Vertical ? hint.height() : hint.width();
    m_extent = hinted > 0 ? hinted : FallbackExtent;
    return m_extent;
}

int QyxListViewBase::viewExtent() const
{
    return m_orientation == Qt::Vertical ? viewport()->height() : viewport()->width();
}

QyxListViewItem *QyxListViewBase::obtain()
{
    if (!m_pool.isEmpty())
        return m_pool.takeLast();
    QyxListViewItem *item = m_creator->createItem();
    item->hide();
    item->setParent(m_content);
    return item;
}

void QyxListViewBase::recycle(QyxListViewItem *item)
{
    item->onRecycled();
    item->hide();
    m_pool.append(item);
}

void QyxListViewBase::layoutItems()
{
    const bool vertical = m_orientation == Qt::Vertical;
    const int count = m_records.size();
    const int extent = count > 0 ? itemExtent() : qMax(1, m_extent);
    const int lead = vertical ? m_margins.top() : m_margins.left();
    const int trail = vertical ? m_margins.bottom() : m_margins.right();
    const int across = vertical ? viewport()->width() - m_margins.left() - m_margins.right()
                                : viewport()->height() - m_margins.top() - m_margins.bottom();
    const int itemsEnd = count > 0 ? lead + count * extent + trail : 0;
    const bool noMore = noMoreShown();
    const int length = itemsEnd + (noMore ? NoMoreHeight : 0);

    if (vertical)
        m_content->resize(viewport()->width(), length);
    else
        m_content->resize(length, viewport()->height());
    m_noMore->setVisible(noMore);
    if (noMore)
        m_noMore->setGeometry(0, itemsEnd, viewport()->width(), NoMoreHeight);

    const QScrollBar *bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    const int position = bar->value();
    int first = 0;
    int last = -1;
    if (count > 0 && viewExtent() > 0) {
        first = qBound(0, (position - lead) / extent, count - 1);
        last = qBound(-1, (position + viewExtent() - 1 - lead) / extent, count - 1);
    }

    for (auto it = m_active.begin(); it != m_active.end();) {
        if (it.key() < first || it.key() > last) {
            recycle(it.value());
            it = m_active.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = first; index <= last; ++index) {
        QyxListViewItem *item = m_active.value(index);
        if (!item) {
            item = obtain();
            m_active.insert(index, item);
            item->setProperty("row", index);
            item->setData(m_records[index]);
        }
        const int start = lead + index * extent;
        if (vertical)
            item->setGeometry(m_margins.left(), start, qMax(0, across), extent);
        else
            item->setGeometry(start, m_margins.top(), extent, qMax(0, across));
        item->show();
    }
}

void QyxListViewBase::onScrolled()
{
    layoutItems();
    if (m_records.isEmpty())
        return;
    const QScrollBar *bar = m_orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    const int lead = m_orientation == Qt::Vertical ? m_margins.top() : m_margins.left();
    const int itemsEnd = lead + m_records.size() * itemExtent();
    const bool nearEnd = bar->value() + viewExtent() >= itemsEnd - LoadMoreEntries * itemExtent();
    if (!nearEnd) {
        m_loadMoreArmed = true;
        return;
    }
    if (m_loadMoreArmed) {
        m_loadMoreArmed = false;
        emit loadMore();
    }
}
