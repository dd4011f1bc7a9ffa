#pragma once

#include "widgets/CustomWidget.h"

#include <QPointer>

/// A title bar: dragging it with the left button moves its target window.
class DragableWidget : public CustomWidget
{
    Q_OBJECT

public:
    explicit DragableWidget(QWidget *parent = nullptr);

    /// With maximizeOnDoubleClick a double click toggles the window between maximised and normal; the margin insets
    /// the area that reacts, so the window's own resizing edge stays reachable.
    void setTarget(QWidget *window, bool maximizeOnDoubleClick = false, int margin = 0);

signals:
    /// The target was maximised or restored by a double click.
    void stateChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool reacts(const QPoint &position) const;

    QPointer<QWidget> m_target;
    bool m_maximizeOnDoubleClick = false;
    int m_margin = 0;
    bool m_dragging = false;
    QPoint m_grab; // the pointer's place relative to the window's top left when the drag began
};
