#pragma once

#include "panels/UIAnimationItem.h"
#include "widgets/QyxListViewH.h"

#include <QList>
#include <QPointer>
#include <QSet>

class EngineWork;

/// The strip of a work's animation frames, one 60 px column per frame. Clicks select (Ctrl adds, Shift extends),
/// the selection is copied, pasted and deleted, and a frame is moved by dropping it into the gap between two others.
/// Every change goes through the work, whose gifRefresh brings the list up to date.
class UIAniFrameList : public QyxListViewH, public IQyxListViewItemCreator
{
    Q_OBJECT

public:
    explicit UIAniFrameList(EngineWork *work, QWidget *parent = nullptr);

    QyxListViewItem *createItem() override;
    int itemWidth() override { return 60; }

    /// Locking empties the selection; unlocking selects the current frame again.
    void setLocked(bool on);
    bool isLocked() const { return m_locked; }
    /// Hands every on-screen column its record again, with the thumbnail fetched anew when asked.
    void refreshItems(bool refreshThumb);

    /// The selected positions.
    const QSet<int> &selection() const { return m_selection; }
    /// The ids of the selected frames, in frame order.
    QList<int> selectedFrameIds() const;

public slots:
    void onCopyFrames();
    void onPasteFrames();
    void onDeleteFrames();
    void onItemClicked(int index, bool shift, bool ctrl);
    void onReloadFrames(bool reload, bool refreshThumb, bool scrollToCurrSelItem);
    void onDragFrame(UIAnimationItem *item);
    void onDragEnter(UIAnimationItem *item, bool atLeft);
    void onDragLeave(UIAnimationItem *item);
    void onDropAt(UIAnimationItem *item, bool atLeft);
    void onDragOver(UIAnimationItem *item);

private:
    void reloadFrames();
    void selectCurrentFrame();
    int frameIdAt(int position) const;
    bool isPosition(int position) const { return position >= 0 && position < count(); }
    void setDropMarks(int position, bool left, bool right);
    void clearDropMarks();

    QPointer<EngineWork> m_work;
    QSet<int> m_selection;
    bool m_locked = false;
    bool m_dropped = false;
    QPointer<UIAnimationItem> m_draggedItem;
    /// The dragged frame's position when its drag began.
    int m_draggedPosition = -1;
    int m_gapLeft = -1;
    int m_gapRight = -1;
};
