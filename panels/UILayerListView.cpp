/*
 * Fills the list with one record per layer of the work and, as the last row, one for the paper,
 * and keeps track of the row of the active layer. Reloads rebuild the records, while refreshes and
 * clicks on rows only move m_currentRow and announce the layer. During a drag the signals of the
 * rows arrive as onDragLayer, onDragEnter or onDragLeave, onDropAt and at last onDragOver, which
 * alone moves the layer. The gap to drop into is held as the pair m_markAbove and m_markBelow, two
 * neighbouring rows, or -1 for both when there is none.
 */
#include "panels/UILayerListView.h"

#include "engine/EngineLayer.h"
#include "engine/EngineWork.h"
#include "panels/UILayerListItem.h"

namespace {
// UILayerListItem::setData() reads these records by the bare numbers, so both places must change
// together.
enum Key { IsBackground = 256, BackgroundEditable = 257, Object = 258, LineAbove = 259, LineBelow = 260 };

QVariant objectValue(const void *object)
{
    return QVariant::fromValue(quint64(reinterpret_cast<quintptr>(object)));
}
} // namespace

UILayerListView::UILayerListView(EngineWork *work, int key, QWidget *parent)
    : QyxListView(this, parent)
    , m_work(work)
    , m_key(key)
{
    setNoMoreVisible(false);
    if (work) {
        connect(work, &EngineWork::reloadLayers, this, &UILayerListView::onReloadLayers);
        connect(work, &EngineWork::refreshLayers, this, &UILayerListView::onRefreshLayers);
        connect(work, &EngineWork::teamBgChanged, this, &UILayerListView::onBgChanged);
        // The records name the work and its layers, which go with it.
        connect(work, &QObject::destroyed, this, [this] {
            clear();
            m_currentRow = -1;
        });
    }
    // The first fill; without a work it leaves the list empty.
    onReloadLayers(key);
}

QyxListViewItem *UILayerListView::createItem()
{
    auto *item = new UILayerListItem;
    connect(item, &UILayerListItem::checked, this, &UILayerListView::onLayerChecked);
    connect(item, &UILayerListItem::drag, this, &UILayerListView::onDragLayer);
    connect(item, &UILayerListItem::dragEnter, this, &UILayerListView::onDragEnter);
    connect(item, &UILayerListItem::dragLeave, this, &UILayerListView::onDragLeave);
    connect(item, &UILayerListItem::dropAt, this, &UILayerListView::onDropAt);
    connect(item, &UILayerListItem::dragOver, this, &UILayerListView::onDragOver);
    return item;
}

EngineLayer *UILayerListView::layerAt(int row) const
{
    // The last row is the paper: with three layers count() is 4 and rows 0 to 2 are layers. An
    // empty list and row -1 give null as well.
    if (row < 0 || row >= count() - 1)
        return nullptr;
    return reinterpret_cast<EngineLayer *>(quintptr(itemData(row).value(Object).toULongLong()));
}

EngineLayer *UILayerListView::currentLayer() const
{
    return layerAt(m_currentRow);
}

void UILayerListView::onReloadLayers(int key)
{
    // A reload meant for another key leaves this list alone.
    if (key != m_key)
        return;
    clear();
    m_currentRow = -1;
    if (m_work) {
        const QList<EngineLayer *> layers = m_work->layersFor(key);
        for (int i = 0; i < layers.size(); ++i) {
            if (layers[i]->isActive())
                m_currentRow = i;
            setItemsData(
                {{IsBackground, false}, {Object, objectValue(layers[i])}, {LineAbove, false}, {LineBelow, false}},
                false);
        }
        setItemsData({{IsBackground, true},
                      {BackgroundEditable, m_backgroundEditable},
                      {Object, objectValue(m_work.data())},
                      {LineAbove, false},
                      {LineBelow, false}},
                     true);
    }
    announceCurrentLayer();
    // Rows of the drag that ran before the reload are gone; what is left of it moves nothing.
    m_draggedItem = nullptr;
    m_draggedPayload.clear();
    m_markAbove = -1;
    m_markBelow = -1;
}

void UILayerListView::announceCurrentLayer()
{
    // More than one row means that there is at least one layer. If none is active, the topmost is
    // activated, and its unchanged record is set again because the row reads the layer's state
    // from it.
    if (m_currentRow == -1 && count() > 1) {
        m_currentRow = 0;
        if (EngineLayer *layer = layerAt(0))
            layer->activate();
        setItemData(0, itemData(0));
    }
    // The flag tells whether this is the lowest layer, right above the paper: with three layers
    // count() is 4, so it is true for row 2.
    if (EngineLayer *layer = layerAt(m_currentRow))
        emit layerActive(layer, count() == m_currentRow + 2);
}

void UILayerListView::onRefreshLayers()
{
    refresh();
    // When no layer is active, the current row stays as it was and nothing is announced.
    for (int row = 0; row < count() - 1; ++row) {
        EngineLayer *layer = layerAt(row);
        if (layer && layer->isActive()) {
            m_currentRow = row;
            emit layerActive(layer, count() == row + 2);
            return;
        }
    }
}

void UILayerListView::onBgChanged()
{
    if (count() > 0)
        setItemData(count() - 1, itemData(count() - 1));
}

void UILayerListView::setBackgroundEditable(bool editable)
{
    if (editable == m_backgroundEditable)
        return;
    // Kept in the member too, so that a paper record made by a later reload carries it.
    m_backgroundEditable = editable;
    if (count() == 0)
        return;
    Record record = itemData(count() - 1);
    record[BackgroundEditable] = editable;
    setItemData(count() - 1, record);
}

int UILayerListView::rowOf(const UILayerListItem *item) const
{
    if (!item)
        return -1;
    bool ok = false;
    const int row = item->property("row").toInt(&ok);
    // The row number stored on a widget may be out of date, so it counts only if the list shows
    // this very widget there.
    return ok && row >= 0 && row < count() && itemWidget(row) == item ? row : -1;
}

void UILayerListView::onLayerChecked(UILayerListItem *item)
{
    const int row = rowOf(item);
    if (row < 0)
        return;
    // The row that was current gets its own record again, so that it loses the look of the active
    // layer.
    if (m_currentRow >= 0 && m_currentRow < count())
        setItemData(m_currentRow, itemData(m_currentRow));
    m_currentRow = row;
    announceCurrentLayer();
}

void UILayerListView::onDragLayer(UILayerListItem *item)
{
    m_draggedItem = item;
    m_draggedPayload = item ? item->dragPayload() : QByteArray();
    m_dropped = false;
}

// The payload on the target must be the one this list noted at the start, and the dragged row must
// still be in the list. A well-formed id from anywhere else is thereby turned down.
bool UILayerListView::isOwnDrag(const UILayerListItem *target) const
{
    return m_draggedItem && !m_draggedPayload.isEmpty() && target && target->hoveringPayload() == m_draggedPayload
           && rowOf(m_draggedItem) >= 0;
}

void UILayerListView::setMarks(int row, bool above, bool below)
{
    // Callers rely on rows out of range being ignored: clearMarks() passes -1 when nothing is
    // marked.
    if (row < 0 || row >= count())
        return;
    Record record = itemData(row);
    record[LineAbove] = above;
    record[LineBelow] = below;
    setItemData(row, record);
}

void UILayerListView::clearMarks()
{
    setMarks(m_markAbove, false, false);
    setMarks(m_markBelow, false, false);
    m_markAbove = -1;
    m_markBelow = -1;
}

void UILayerListView::onDragEnter(UILayerListItem *item, bool top)
{
    clearMarks();
    if (!isOwnDrag(item))
        return;
    const int dragged = rowOf(m_draggedItem);
    const int target = rowOf(item);
    // Skips the gaps on either side of the dragged row, where a drop would change nothing: with
    // row 2 dragged, these are the bottom half of row 1 and the top half of row 3.
    if (target < 0 || (!top && dragged - 1 == target) || (top && dragged + 1 == target))
        return;
    // The top half of row 1 gives the gap 0/1, its bottom half the gap 1/2. The top half of row 0
    // gives -1/0, as no row lies above it.
    if (top) {
        m_markAbove = target - 1;
        m_markBelow = target;
    } else {
        m_markAbove = target;
        m_markBelow = target + 1;
    }
    if (m_markAbove != -1)
        setMarks(m_markAbove, false, true);
    if (m_markBelow != -1 && m_markBelow != m_markAbove)
        setMarks(m_markBelow, true, false);
}

void UILayerListView::onDragLeave(UILayerListItem *)
{
    clearMarks();
}

void UILayerListView::onDropAt(UILayerListItem *item, bool)
{
    // Only noted here; the move waits for onDragOver(), when the drag's own loop has ended.
    if (isOwnDrag(item))
        m_dropped = true;
}

void UILayerListView::onDragOver(UILayerListItem *item)
{
    const bool dropped = m_dropped;
    const int above = m_markAbove;
    const int below = m_markBelow;
    const int dragged = item == m_draggedItem ? rowOf(item) : -1;
    EngineLayer *layer = layerAt(dragged);
    // The row may have been handed another record during the drag, so its layer and id must still
    // match those noted at the start.
    const bool sameLayer = layer && item && item->layer() == layer && item->dragPayload() == m_draggedPayload;
    // The drag state is reset before any of the returns below, so that nothing of it reaches the
    // next drag.
    m_draggedItem = nullptr;
    m_draggedPayload.clear();
    m_dropped = false;
    if (!dropped || !sameLayer) {
        clearMarks();
        return;
    }
    if (above == -1 && below == -1)
        return;
    const int n = count() - 1;
    // The gap lies between two neighbouring rows, the lower one at most the paper row.
    if (above < -1 || above >= n || below != above + 1 || !m_work) {
        clearMarks();
        return;
    }
    clearMarks();
    // Rows count from the top, the positions passed on from the lowest layer as 0. With n = 4,
    // dragging row 0 into the gap 2/3 passes 3, 0 and 1. Next to the paper the position below is
    // -1, and above the top row the one above is n.
    m_work->moveLayer(layer, n - 1 - dragged, n - 1 - below, n - 1 - above);
}
