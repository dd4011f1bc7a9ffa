/*
 * Lets a window without a system frame be resized by its own border. Content margins leave a strip
 * around the central widget, so the pointer events there reach the window, which filters its own
 * events: a left press on the strip stores the edges, geometry and pointer, moves compute a new
 * geometry from them, and the release clears m_resizing. A non-empty m_resizing means a drag is
 * under way. Maximised or full screen, the strip disappears. A waiting mask can be laid over
 * everything.
 */
#include "widgets/FramelessWidget.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

FramelessWidget::FramelessWidget(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // The edge belongs to the window itself, so its pointer events come here and not to the content.
    setMouseTracking(true);
    updateEdge();
    installEventFilter(this);
}

void FramelessWidget::setContentWidget(QWidget *widget)
{
    setCentralWidget(widget);
    // Children take the window's cursor; the content tells when the pointer has left the edge for it.
    if (widget)
        widget->installEventFilter(this);
    // A newly added child is stacked on top, so the mask has to be lifted above it again.
    if (m_waitingMask)
        m_waitingMask->raise();
}

void FramelessWidget::showWaiting(const QString &text)
{
    // Keeps at most one mask; a second call replaces the text of the first.
    hideWaiting();
    m_waitingMask = new QWidget(this);
    // The mask covers the resizing strip too. Without this attribute a press on it would propagate
    // to the window and could start a resize.
    m_waitingMask->setAttribute(Qt::WA_NoMousePropagation);
    m_waitingMask->setCursor(Qt::BusyCursor);

    auto *label = new QLabel(text);
    label->setObjectName("lb-waiting");
    label->setStyleSheet("background:rgba(0,0,0,180);border-radius:6px;color:#FFFFFF;font-size:14px;");
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(160, 80);
    (new QVBoxLayout(m_waitingMask))->addWidget(label, 0, Qt::AlignCenter);

    m_waitingMask->setGeometry(rect());
    m_waitingMask->show();
}

void FramelessWidget::hideWaiting()
{
    // The member is null before the delete runs, and without a mask this does nothing.
    delete std::exchange(m_waitingMask, nullptr);
}

void FramelessWidget::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The mask is in no layout, so it has to follow the window's size by hand.
    if (m_waitingMask)
        m_waitingMask->setGeometry(rect());
}

void FramelessWidget::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        updateEdge();
}

void FramelessWidget::updateEdge()
{
    const bool fills = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const int edge = fills ? 0 : ResizeEdge;
    setContentsMargins(edge, edge, edge, edge);
    if (fills) {
        // A drag interrupted by maximising must not go on with the old start geometry.
        m_resizing = {};
        unsetCursor();
    }
}

Qt::Edges FramelessWidget::edgesAt(const QPoint &position) const
{
    Qt::Edges edges;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return edges;
    if (position.x() < ResizeEdge)
        edges |= Qt::LeftEdge;
    // In a window 800 wide, x from 0 to 4 is the left edge and 795 to 799 the right. A corner
    // yields two edges, as (2, 2) gives left and top.
    if (position.x() >= width() - ResizeEdge)
        edges |= Qt::RightEdge;
    if (position.y() < ResizeEdge)
        edges |= Qt::TopEdge;
    if (position.y() >= height() - ResizeEdge)
        edges |= Qt::BottomEdge;
    return edges;
}

namespace {
Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    // Top left and bottom right share one diagonal, the other two corners the opposite one.
    // Callers pass at least one edge; an empty set would come out as the vertical cursor.
    if (horizontal && vertical)
        return edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge) ? Qt::SizeFDiagCursor
                                                                                                  : Qt::SizeBDiagCursor;
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}
} // namespace

bool FramelessWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this) {
        // During a drag the pointer may cross the content, and the resize cursor has to stay.
        if (watched == centralWidget() && event->type() == QEvent::Enter && !m_resizing)
            unsetCursor();
        return QMainWindow::eventFilter(watched, event);
    }

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const Qt::Edges edges = edgesAt(mouse->pos());
        if (mouse->button() != Qt::LeftButton || !edges)
            break;
        m_resizing = edges;
        m_startGeometry = geometry();
        m_startPointer = mouse->globalPos();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_resizing) {
            const Qt::Edges edges = edgesAt(mouse->pos());
            if (edges)
                setCursor(cursorFor(edges));
            else
                unsetCursor();
            // Only the cursor changes here; the move still goes on to the window's normal
            // handling.
            break;
        }
        const QPoint shift = mouse->globalPos() - m_startPointer;
        // Each move starts from the geometry at the press, not the current one, so movement past
        // the smallest size does not add up.
        QRect target = m_startGeometry;
        // The floor of 10 by 10 leaves room for two opposite edges of 5 pixels even if no minimum
        // is set.
        const QSize least =
            minimumSize().expandedTo(minimumSizeHint()).expandedTo(QSize(2 * ResizeEdge, 2 * ResizeEdge));
        // The edge that is not dragged stays put, also when the window reaches its smallest size.
        if (m_resizing & Qt::LeftEdge)
            target.setLeft(std::min(target.left() + shift.x(), target.right() + 1 - least.width()));
        // With left at 100, right at 399 and a least width of 200, a shift of -150 gives max(249,
        // 299) = 299, which is exactly 200 wide.
        if (m_resizing & Qt::RightEdge)
            target.setRight(std::max(target.right() + shift.x(), target.left() - 1 + least.width()));
        if (m_resizing & Qt::TopEdge)
            target.setTop(std::min(target.top() + shift.y(), target.bottom() + 1 - least.height()));
        if (m_resizing & Qt::BottomEdge)
            target.setBottom(std::max(target.bottom() + shift.y(), target.top() - 1 + least.height()));
        setGeometry(target);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_resizing && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_resizing = {};
            return true;
        }
        break;
    case QEvent::Leave:
        if (!m_resizing)
            unsetCursor();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}
