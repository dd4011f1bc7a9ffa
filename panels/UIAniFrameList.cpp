/*
 * Shows the work's frames as records, one per column, and turns clicks and drags on the columns
 * into requests to the work. The selection is a set of positions, which are translated to frame
 * ids before they go to the work, except for a move, which is asked for by position. The work's
 * gifRefresh signal leads back to onReloadFrames, which either rebuilds the records or refreshes
 * the existing ones. A drag runs through onDragFrame, onDragEnter, onDropAt and onDragOver, and
 * the move is made only in the last of these.
 */
#include "panels/UIAniFrameList.h"

#include "engine/EngineWork.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/AnimationFrameCallbacks.h"

#include <algorithm>

UIAniFrameList::UIAniFrameList(EngineWork *work, QWidget *parent)
    : QyxListViewH(this, parent)
    , m_work(work)
{
    if (work)
        connect(work, &EngineWork::gifRefresh, this, &UIAniFrameList::onReloadFrames);
}

QyxListViewItem *UIAniFrameList::createItem()
{
    auto *item = new UIAnimationItem(m_work, nullptr);
    connect(item, &UIAnimationItem::clicked, this, &UIAniFrameList::onItemClicked);
    connect(item, &UIAnimationItem::drag, this, &UIAniFrameList::onDragFrame);
    connect(item, &UIAnimationItem::dragEnter, this, &UIAniFrameList::onDragEnter);
    connect(item, &UIAnimationItem::dragLeave, this, &UIAniFrameList::onDragLeave);
    connect(item, &UIAnimationItem::dropAt, this, &UIAniFrameList::onDropAt);
    connect(item, &UIAnimationItem::dragOver, this, &UIAniFrameList::onDragOver);
    return item;
}

int UIAniFrameList::frameIdAt(int position) const
{
    return itemData(position).value(AniFrameRole::FrameId).toInt();
}

QList<int> UIAniFrameList::selectedFrameIds() const
{
    // A QSet has no order, so the positions are sorted first: with five frames, a selection of 4,
    // 1 and 2 gives the ids of frames 1, 2 and 4.
    QList<int> positions = m_selection.values();
    std::sort(positions.begin(), positions.end());
    QList<int> ids;
    for (const int position : positions) {
        if (isPosition(position))
            ids.append(frameIdAt(position));
    }
    return ids;
}

void UIAniFrameList::reloadFrames()
{
    // A selection of several frames does not survive a rebuild: only the work's current frame is
    // selected afterwards, or nothing if it is not in the list. A drag still running at this point
    // loses its start position, so onDragOver ends it without a move.
    clear();
    // Positions from before the rebuild name other frames now.
    m_dropped = false;
    m_draggedPosition = -1;
    m_gapLeft = m_gapRight = -1;
    QSet<int> selection;
    if (m_work) {
        const int current = m_work->selectedFrameId();
        const auto &frames = m_work->frameList();
        for (int i = 0; i < frames.size(); ++i) {
            const int id = frames.Get(i).id();
            Record record;
            record.insert(AniFrameRole::FrameId, id);
            record.insert(AniFrameRole::Position, i);
            record.insert(AniFrameRole::Selected, id == current);
            if (id == current)
                selection.insert(i);
            // The columns in view are laid out once, after the last.
            setItemsData(record, i == frames.size() - 1);
        }
    }
    m_selection = selection;
}

void UIAniFrameList::refreshItems(bool refreshThumb)
{
    QSet<int> selectedIds;
    // While locked, only the work's current frame is marked.
    if (!m_locked) {
        for (const int position : qAsConst(m_selection)) {
            if (isPosition(position))
                selectedIds.insert(frameIdAt(position));
        }
    }
    const int current = m_work ? m_work->selectedFrameId() : 0;
    QVector<Record> &records = itemsData();
    for (Record &record : records) {
        const int id = record.value(AniFrameRole::FrameId).toInt();
        record.insert(AniFrameRole::Selected, id == current || selectedIds.contains(id));
    }
    for (int column = 0; column < count(); ++column) {
        // Columns out of view have no widget; for them the updated record is enough.
        if (!itemWidget(column))
            continue;
        Record record = itemData(column);
        record.insert(AniFrameRole::RefreshThumb, refreshThumb);
        setItemData(column, record);
        // The request holds for this one hand-over. Left in the stored record, it would fetch the
        // thumbnail again at each later update, such as a drop mark.
        itemsData()[column].remove(AniFrameRole::RefreshThumb);
    }
}

void UIAniFrameList::onReloadFrames(bool reload, bool refreshThumb, bool scrollToCurrSelItem)
{
    if (reload)
        reloadFrames();
    else
        refreshItems(refreshThumb);
    // Runs after the rebuild, so the search sees the new records. refreshThumb matters only when
    // nothing is rebuilt.
    if (scrollToCurrSelItem && m_work) {
        const int current = m_work->selectedFrameId();
        for (int column = 0; column < count(); ++column) {
            if (frameIdAt(column) == current) {
                scrollToColumn(column);
                break;
            }
        }
    }
}

void UIAniFrameList::setLocked(bool on)
{
    m_locked = on;
    if (on)
        m_selection.clear();
    else
        selectCurrentFrame();
}

void UIAniFrameList::selectCurrentFrame()
{
    if (!m_work)
        return;
    const int current = m_work->selectedFrameId();
    for (int column = 0; column < count(); ++column) {
        if (frameIdAt(column) == current) {
            m_selection.insert(column);
            return;
        }
    }
}

// Shift takes precedence over Ctrl. Of several selected frames, the one furthest to the right
// becomes the work's current frame.
void UIAniFrameList::onItemClicked(int index, bool shift, bool ctrl)
{
    if (!isPosition(index))
        return;
    int current = index;
    if (shift) {
        int low = index;
        int high = index;
        // The range reaches from the clicked frame over the whole old selection and never shrinks
        // it: with 2 and 5 selected, a Shift click on 3 selects 2 to 5 and makes 5 current.
        for (const int position : qAsConst(m_selection)) {
            low = std::min(low, position);
            high = std::max(high, position);
        }
        m_selection.clear();
        for (int position = low; position <= high; ++position)
            m_selection.insert(position);
        current = high;
    } else if (ctrl) {
        // Ctrl only adds; a click on a frame already selected leaves the set as it is.
        m_selection.insert(index);
        current = *std::max_element(m_selection.cbegin(), m_selection.cend());
    } else {
        m_selection = {index};
    }
    // Positions are valid: every rebuild replaces the set.
    const AnimationFrameCallbacks *hooks = m_work ? m_work->animationCallbacks() : nullptr;
    if (hooks && hooks->selectFrame && isPosition(current))
        hooks->selectFrame(frameIdAt(current));
}

void UIAniFrameList::onCopyFrames()
{
    if (m_work)
        m_work->copyFrames(selectedFrameIds());
}

void UIAniFrameList::onPasteFrames()
{
    // Read before the selection is cleared below. Without a selection, position 0 is used, and in
    // an empty list that fails the next check.
    const int position = m_selection.isEmpty() ? 0 : *std::max_element(m_selection.cbegin(), m_selection.cend());
    if (!isPosition(position) || !m_work)
        return;
    m_locked = true;
    m_selection.clear();
    m_work->pasteFrames(frameIdAt(position));
    m_locked = false;
    selectCurrentFrame();
}

void UIAniFrameList::onDeleteFrames()
{
    // The ids have to be collected before the selection is cleared. Without a selection the hook
    // still runs, with an empty list.
    const QList<int> ids = selectedFrameIds();
    m_locked = true;
    m_selection.clear();
    const AnimationFrameCallbacks *hooks = m_work ? m_work->animationCallbacks() : nullptr;
    if (hooks && hooks->deleteFrames)
        hooks->deleteFrames(ids);
    m_locked = false;
    selectCurrentFrame();
}

void UIAniFrameList::setDropMarks(int position, bool left, bool right)
{
    Record record = itemData(position);
    record.insert(AniFrameRole::DropLeft, left);
    record.insert(AniFrameRole::DropRight, right);
    setItemData(position, record);
}

void UIAniFrameList::clearDropMarks()
{
    for (const int position : {m_gapLeft, m_gapRight}) {
        if (isPosition(position))
            setDropMarks(position, false, false);
    }
    m_gapLeft = m_gapRight = -1;
}

void UIAniFrameList::onDragFrame(UIAnimationItem *item)
{
    m_draggedItem = item;
    m_draggedPosition = item ? item->position() : -1;
    m_dropped = false;
}

void UIAniFrameList::onDragEnter(UIAnimationItem *item, bool atLeft)
{
    clearDropMarks();
    const int target = item->position();
    const int dragged = m_draggedPosition;
    if (atLeft) {
        // Left of the frame right after the dragged one is where the dragged one already is.
        if (dragged + 1 != target) {
            m_gapLeft = target - 1;
            m_gapRight = target;
        }
    } else if (dragged - 1 != target) {
        m_gapLeft = target;
        m_gapRight = target + 1;
    }
    if (isPosition(m_gapLeft))
        setDropMarks(m_gapLeft, false, true);
    if (isPosition(m_gapRight))
        setDropMarks(m_gapRight, true, false);
}

void UIAniFrameList::onDragLeave(UIAnimationItem *)
{
    clearDropMarks();
}

void UIAniFrameList::onDropAt(UIAnimationItem *, bool)
{
    m_dropped = true;
}

void UIAniFrameList::onDragOver(UIAnimationItem *)
{
    // Copied first, because clearDropMarks resets both. They are still set after a drop, since Qt
    // sends a drop instead of a leave event.
    const int left = m_gapLeft;
    const int right = m_gapRight;
    clearDropMarks();
    const int from = m_draggedPosition;
    m_draggedItem = nullptr;
    m_draggedPosition = -1;
    if (!m_dropped)
        return;
    if ((!isPosition(left) && !isPosition(right)) || !isPosition(from))
        return;
    const AnimationFrameCallbacks *hooks = m_work ? m_work->animationCallbacks() : nullptr;
    if (hooks && hooks->moveFrame) {
        // Taking the dragged frame out shifts the later ones down by one. With from 1 and the gap
        // between 3 and 4, the target is 3; with from 3 and the gap between 0 and 1, it is 1.
        const int to = left > from ? left : right;
        if (isPosition(to))
            hooks->moveFrame(from, to);
    }
    reloadFrames();
}
