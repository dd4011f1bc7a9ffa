#pragma once

#include "widgets/CustomWidget.h"

#include <QMap>
#include <QPoint>
#include <QVariant>

/// One row (or column) widget of a QyxListView. The list reuses it for other rows, so all it shows comes from setData.
class QyxListViewItem : public CustomWidget
{
    Q_OBJECT

public:
    explicit QyxListViewItem(QWidget *parent = nullptr);

    /// The record of the row the widget shows now; keys start at Qt::UserRole.
    virtual void setData(const QMap<int, QVariant> &record) = 0;
    /// The widget leaves the screen and waits in the pool; it lets go of what its row held.
    virtual void onRecycled();

protected:
    /// Called once per press, when the pointer has moved the drag distance from `pressPos` with the left button down.
    virtual void startDrag(const QPoint &pressPos);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint m_pressPos;
    bool m_dragArmed = false;
};

/// What a list asks of its owner: new row widgets, and their size.
class IQyxListViewItemCreator
{
public:
    virtual ~IQyxListViewItemCreator() = default;

    virtual QyxListViewItem *createItem() = 0;
    /// The width of a column of a horizontal list; 0 takes the widget's size hint.
    virtual int itemWidth() { return 0; }
    /// The height of a row of a vertical list; 0 takes the widget's size hint.
    virtual int itemHeight() { return 0; }
};
