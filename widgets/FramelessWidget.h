#pragma once

#include <QMainWindow>

/// The base of the program's top-level windows: frameless, resized by dragging its edges. It watches its own events
/// through eventFilter; a subclass that filters them too passes every event on to FramelessWidget::eventFilter.
class FramelessWidget : public QMainWindow
{
    Q_OBJECT

public:
    explicit FramelessWidget(QWidget *parent = nullptr);

    void setContentWidget(QWidget *widget);

    /// Covers the window with a mask that shows the text and keeps the pointer from what lies beneath.
    void showWaiting(const QString &text);
    void hideWaiting();

    /// The width of the edge that resizes the window.
    static constexpr int ResizeEdge = 5;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Qt::Edges edgesAt(const QPoint &position) const;
    void updateEdge();

    QWidget *m_waitingMask = nullptr;
    Qt::Edges m_resizing;
    QRect m_startGeometry;
    QPoint m_startPointer;
};
