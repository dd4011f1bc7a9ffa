/*
 * Draws one frame column from the record it is given and reports presses and drags by signals,
 * without changing the selection or the frame order itself. setData takes over the whole state of
 * the column, and onRecycled prepares the widget for another frame. A drag started here carries
 * the frame's position as text, and the column under the pointer checks that text before it
 * accepts. The drop mark set while the pointer moves is later confirmed or cleared by the list
 * through a new record.
 */
#include "panels/UIAnimationItem.h"

#include "engine/EngineWork.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "widgets/CustomWidget.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char *Plain = "#E6E6E6";
constexpr const char *Marked = "#297CFF";

} // namespace

UIAnimationItem::UIAnimationItem(EngineWork *work, QWidget *parent)
    : QyxListViewItem(parent)
    , m_work(work)
    , m_border(new QPushButton(this))
    , m_overlay(new CustomWidget(this))
    , m_thumb(new ImageWidget(QString(), this, false))
    , m_number(new QLabel)
    , m_cover(new QPushButton("封面"))
{
    setFixedSize(60, 60);
    setAcceptDrops(true);

    // The border button only draws; the presses belong to the item.
    m_border->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_border->setFocusPolicy(Qt::NoFocus);

    m_overlay->setObjectName("anim-layer0");
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    QVBoxLayout *layout = UI::vbox(1, 0, m_overlay);
    m_number->setObjectName("anim-idx");
    m_number->setMinimumWidth(15);
    m_number->setFixedHeight(15);
    m_number->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_number, 0, Qt::AlignLeft | Qt::AlignTop);
    m_cover->setObjectName("anim-cover-flg");
    m_cover->setFixedSize(30, 15);
    m_cover->setCheckable(true);
    m_cover->setEnabled(false);
    m_cover->setVisible(false);
    // The flag shows the selection; the user cannot change it.
    connect(m_cover, &QPushButton::clicked, this, [this] { m_cover->setChecked(m_selected); });
    layout->addStretch(1);
    layout->addWidget(m_cover, 0, Qt::AlignRight | Qt::AlignBottom);

    m_thumb->setObjectName("frame-thumb");
    m_thumb->setFocusPolicy(Qt::NoFocus);
    m_thumb->setIconMargin(2);

    // The final order is border, thumbnail, overlay from bottom to top, so that number and cover
    // flag stay visible over the picture.
    m_thumb->raise();
    m_overlay->raise();
    updateBorder();
}

void UIAnimationItem::setData(const QMap<int, QVariant> &record)
{
    // Kept for the comparison below: the thumbnail is fetched only for another frame or on
    // request, not for each change of a mark.
    const int oldFrameId = m_frameId;
    m_frameId = record.value(AniFrameRole::FrameId).toInt();
    m_position = record.value(AniFrameRole::Position).toInt();
    m_selected = record.value(AniFrameRole::Selected).toBool();
    // The left mark wins if a record holds both. A role that is absent reads as false or 0.
    if (record.value(AniFrameRole::DropLeft).toBool())
        m_dropMark = 1;
    else if (record.value(AniFrameRole::DropRight).toBool())
        m_dropMark = 0;
    else
        m_dropMark = -1;

    m_number->setText(QString::number(m_position + 1));
    m_cover->setVisible(m_work && m_work->coverFrameIndex() == m_position);
    m_cover->setChecked(m_selected);
    updateBorder();

    if (m_work && (record.value(AniFrameRole::RefreshThumb).toBool() || m_frameId != oldFrameId)) {
        const QImage thumbnail = m_work->frameThumbnail(m_position);
        // Without a picture the old one stays.
        if (!thumbnail.isNull())
            m_thumb->setImageData(thumbnail);
    }
}

void UIAnimationItem::onRecycled()
{
    // The next record always fetches its thumbnail.
    m_frameId = -1;
    m_position = -1;
}

void UIAnimationItem::updateBorder()
{
    const char *all = Plain;
    const char *left = Plain;
    const char *right = Plain;
    // A drop mark goes before the selection: a selected column with a mark shows only the marked
    // edge in blue until the mark is gone.
    if (m_dropMark == 1) {
        left = Marked;
    } else if (m_dropMark == 0) {
        right = Marked;
    } else if (m_selected) {
        all = left = right = Marked;
    }
    // The left and right rules follow the general border rule because the later ones override it;
    // top and bottom keep the first colour.
    m_border->setStyleSheet(QString("background:transparent;border:1px solid %1;border-left:1px solid %2;"
                                    "border-right:1px solid %3;border-radius:0px;")
                                .arg(all, left, right));
}

int UIAnimationItem::decodePosition(const QByteArray &payload, int frameCount)
{
    // Digits only, and few enough that they cannot overflow.
    if (payload.isEmpty() || payload.size() > 9)
        return -1;
    for (const char digit : payload) {
        if (digit < '0' || digit > '9')
            return -1;
    }
    const int position = payload.toInt();
    // With 20 frames "19" gives 19 and "20" gives -1; with no frames every payload gives -1.
    return position < frameCount ? position : -1;
}

void UIAnimationItem::startDrag(const QPoint &pressPos)
{
    // The list may rebuild itself while the drag runs and delete this item, so the drag belongs to the list's
    // content, and the end is reported only by an item that is still there.
    QPointer<UIAnimationItem> self(this);
    auto *drag = new QDrag(parentWidget() ? static_cast<QObject *>(parentWidget()) : this);
    auto *data = new QMimeData;
    data->setData(MimeType, QByteArray::number(m_position));
    drag->setMimeData(data);
    drag->setPixmap(grab());
    drag->setHotSpot(pressPos);
    // The local variable hides the signal of the same name, hence this->. The list has to learn
    // the start position before exec() begins to deliver drag events.
    emit this->drag(this);
    drag->exec(Qt::MoveAction);
    if (self)
        emit dragOver(this);
}

void UIAnimationItem::mousePressEvent(QMouseEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    QPointer<UIAnimationItem> self(this);
    // The receiver may rebuild the list and delete this item, so self is tested before anything
    // else is touched.
    emit clicked(m_position, shift, ctrl);
    // Only a plain press may start a drag.
    if (self && !shift && !ctrl)
        QyxListViewItem::mousePressEvent(event);
}

void UIAnimationItem::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click arrives here instead of in mousePressEvent. It selects in
    // the same way but is not passed to the base class, so it starts no drag.
    emit clicked(m_position, event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::ControlModifier);
}

void UIAnimationItem::resizeEvent(QResizeEvent *event)
{
    QyxListViewItem::resizeEvent(event);
    m_border->setGeometry(rect());
    m_overlay->setGeometry(rect());
    // One pixel less on each side, 58 by 58 in a column of 60, keeps the thumbnail off the border
    // lines.
    m_thumb->setGeometry(rect().adjusted(1, 1, -1, -1));
}

void UIAnimationItem::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    const int frameCount = m_work ? m_work->frameList().size() : 0;
    const int dragged = data && data->hasFormat(MimeType) ? decodePosition(data->data(MimeType), frameCount) : -1;
    // A frame cannot be dropped on itself. Refusing here also keeps the move and drop events away,
    // which is why those handlers accept without checking again.
    if (dragged >= 0 && dragged != m_position)
        event->acceptProposedAction();
    else
        event->ignore();
}

void UIAnimationItem::dragMoveEvent(QDragMoveEvent *event)
{
    const int x = qRound(event->posF().x());
    // In a column 60 pixels wide, x from 0 to 29 is the left half and 30 to 59 the right.
    const bool atLeft = !(2 * x > width() - 1);
    const int mark = atLeft ? 1 : 0;
    event->acceptProposedAction();
    // Move events come in a stream; the list hears of it only when the pointer changes halves.
    if (mark != m_dropMark) {
        m_dropMark = mark;
        emit dragEnter(this, atLeft);
    }
}

void UIAnimationItem::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropMark = -1;
    event->accept();
    emit dragLeave(this);
}

void UIAnimationItem::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    emit dropAt(this, m_dropMark != 0);
}
