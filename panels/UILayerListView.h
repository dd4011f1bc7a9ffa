#pragma once

#include "engine/EngineWork.h"
#include "panels/UILayerListItem.h"
#include "widgets/QyxListView.h"

#include <QPointer>

/// The layers of one painter of a work, topmost first, and a last row for the paper. A click makes a layer the
/// active one, a drag onto another row moves it; the list reports the current layer through layerActive.
///
/// Row records: 256 the paper row, 257 the paper may be edited (paper row only), 258 the row's layer or the work,
/// 259 a drop line along the row's top edge, 260 along its bottom edge.
class UILayerListView : public QyxListView, public IQyxListViewItemCreator
{
    Q_OBJECT

public:
    UILayerListView(EngineWork *work, int key, QWidget *parent = nullptr);

    EngineWork *work() const { return m_work; }
    int key() const { return m_key; }
    /// Null when no row is current.
    EngineLayer *currentLayer() const;
    int currentRow() const { return m_currentRow; }
    /// The layer a row shows; null for the paper row and outside the list.
    EngineLayer *layerAt(int row) const;
    void setBackgroundEditable(bool editable);
    bool isBackgroundEditable() const { return m_backgroundEditable; }
    /// Reports the current layer; with none, the top layer becomes active first.
    void announceCurrentLayer();
    /// The rows above and below the gap that a drop would move the dragged layer into; -1 for none.
    int markAbove() const { return m_markAbove; }
    int markBelow() const { return m_markBelow; }

    QyxListViewItem *createItem() override;
    int itemHeight() override { return 52; }

signals:
    void layerActive(EngineLayer *layer, bool isLast);

public slots:
    void onRefreshLayers();
    void onReloadLayers(int key);
    void onLayerChecked(UILayerListItem *item);
    void onBgChanged();
    void onDragLayer(UILayerListItem *item);
    void onDragEnter(UILayerListItem *item, bool top);
    void onDragLeave(UILayerListItem *item);
    void onDropAt(UILayerListItem *item, bool top);
    void onDragOver(UILayerListItem *item);

private:
    /// The row the widget shows, when it is a row of this list; -1 otherwise.
    int rowOf(const UILayerListItem *item) const;
    void setMarks(int row, bool above, bool below);
    void clearMarks();
    /// The hovering drag is the one this list started.
    bool isOwnDrag(const UILayerListItem *target) const;

    QPointer<EngineWork> m_work;
    int m_key;
    int m_currentRow = -1;
    bool m_backgroundEditable = true;
    bool m_dropped = false;
    QPointer<UILayerListItem> m_draggedItem;
    /// The id of the layer being dragged, fixed when the drag starts.
    QByteArray m_draggedPayload;
    int m_markAbove = -1;
    int m_markBelow = -1;
};
