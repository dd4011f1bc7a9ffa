/*
 * Draws one row of the layer list and turns clicks and drags on it into calls on the layer or the
 * work and into signals for the list. A row is reused: setData() binds it to the object whose
 * address stands in the record, onRecycled() lets go of it, and refreshLook() draws what is bound.
 * In a drag the source row emits drag, waits in the runner and then emits dragOver; in between,
 * the rows under the cursor check the payload and emit dragEnter, dragLeave and dropAt. The rows
 * only report a drag and move no layer themselves.
 */
#include "panels/UILayerListItem.h"

#include "engine/EngineLayer.h"
#include "engine/EngineWork.h"
#include "engine/render/Layer.h"
#include "services/SmallServices.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"
#include "widgets/Workspace.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSpacerItem>

const QString UILayerListItem::MimeType = QStringLiteral("qyx/layer");

namespace {
constexpr int RowHeight = 52;
/// Layer ids are UUID texts; anything much longer is no id of ours.
constexpr int MaxPayloadLength = 64;

// Created on first use and empty until setColorChooser() fills it, so it has to be tested before
// it is called.
UILayerListItem::ColorChooser &colorChooser()
{
    static UILayerListItem::ColorChooser chooser;
    return chooser;
}

UILayerListItem::DragRunner &dragRunner()
{
    static UILayerListItem::DragRunner runner = [](QDrag *drag) { return drag->exec(Qt::MoveAction); };
    return runner;
}

// The white variant is a file of its own with the colour in its name: "suo" gives
// ":/rc/svgs/suo.svg", or ":/rc/svgs/suo#ffffff.svg" when `white`.
QString icon(const QString &name, bool white)
{
    return QString(":/rc/svgs/%1%2.svg").arg(name, white ? "#ffffff" : "");
}

// %1 takes the border with the drop line, %2 the background shared by the eye and the right part,
// %3 the text colour; applyStyle() passes them in this order.
const char *const RowStyle =
    "UILayerListItem{ %1 background:transparent;}#visible-btn{ border:none; border-radius:0px; "
    "border-top-left-radius:4px; border-bottom-left-radius:4px; background:%2;}#split{ background:#F0F0F1;}#thumb{ "
    "background:#F9F9FA;}QLabel{ font-size:12px; font-family:SimSun; font-weight:400; color:%3;}#right-wg{  "
    "border:none;  border-radius:0px;  border-top-right-radius:4px;  border-bottom-right-radius:4px;  background:%2;}";
} // namespace

void UILayerListItem::setColorChooser(ColorChooser chooser)
{
    colorChooser() = std::move(chooser);
}

// Hands back the runner that was in force, so that the caller can install it again later.
UILayerListItem::DragRunner UILayerListItem::setDragRunner(DragRunner runner)
{
    DragRunner before = dragRunner();
    dragRunner() = std::move(runner);
    return before;
}

bool UILayerListItem::isWellFormedPayload(const QByteArray &payload)
{
    if (payload.isEmpty() || payload.size() > MaxPayloadLength)
        return false;
    for (const char c : payload) {
        // Only '!' to '~' pass. Bytes above 127 fail whether char is signed or not, being negative
        // in the one case and above '~' in the other.
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

UILayerListItem::UILayerListItem(QWidget *parent)
    : QyxListViewItem(parent)
{
    setFixedHeight(RowHeight);
    setCursor(Qt::PointingHandCursor);
    setAcceptDrops(true);

    QHBoxLayout *row = UI::hbox(0, 1, 0, 1, 0, this);
    m_eye = new QPushButton;
    m_eye->setObjectName("visible-btn");
    m_eye->setFixedSize(30, 50);
    m_eye->setIconSize(QSize(18, 18));
    row->addWidget(m_eye);
    CustomWidget *split = CustomWidget::create("split");
    split->setFixedWidth(1);
    row->addWidget(split);
    m_right = CustomWidget::create("right-wg");
    m_right->setFixedHeight(50);
    row->addWidget(m_right, 1);

    m_rightLayout = UI::hbox(6, 0, 6, 0, 0, m_right);
    m_clipMark = new ImageWidget;
    m_clipMark->setFixedSize(18, 18);
    m_rightLayout->addWidget(m_clipMark);
    // Stays outside the layout until showClipSpacer() inserts it; for that long the row has to
    // delete it itself.
    m_clipSpacer = new QSpacerItem(6, 1, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_thumb = new ImageWidget;
    m_thumb->setObjectName("thumb");
    m_thumb->setFixedSize(42, 42);
    m_rightLayout->addWidget(m_thumb);
    m_rightLayout->addSpacing(6);
    m_name = new QLabel;
    m_name->setMargin(0);
    m_rightLayout->addWidget(m_name, 1);
    m_lockMark = new ImageWidget;
    m_lockMark->setFixedSize(18, 18);
    m_rightLayout->addWidget(m_lockMark);
    m_alphaLockMark = new ImageWidget;
    m_alphaLockMark->setFixedSize(18, 18);
    m_rightLayout->addWidget(m_alphaLockMark);

    connect(m_eye, &QPushButton::clicked, this, &UILayerListItem::onVisibleBtnClicked);
    connect(m_right, &CustomWidget::mousePressed, this, &UILayerListItem::onRightWidgetPressed);
    connect(m_right, &CustomWidget::mouseReleased, this, &UILayerListItem::onRightWidgetReleased);
    connect(m_right, &CustomWidget::mouseDoubleClick, this, [this] {
        // The dialog runs after the click is through: a reload in its loop may take this row away.
        QMetaObject::invokeMethod(
            this,
            [] {
                if (LayerCommands *panel = appLayerPanel())
                    panel->onRenameLayer();
            },
            Qt::QueuedConnection);
    });
    applyStyle(false);
}

UILayerListItem::~UILayerListItem()
{
    // Once in the layout, the spacer belongs to it.
    if (!m_spacerShown)
        delete m_clipSpacer;
}

// Has to run before m_layer is pointed elsewhere, or the former layer would go on redrawing this
// row. If the layer has been destroyed, m_layer is null and its connections went with it.
void UILayerListItem::disconnectLayer()
{
    if (m_layer)
        disconnect(m_layer, nullptr, this, nullptr);
}

void UILayerListItem::setData(const QMap<int, QVariant> &record)
{
    disconnectLayer();
    // The line marks of the record become the drop half: 259 gives 1, 260 gives 0, neither gives
    // -1; with both set, 259 wins. It must be known before refreshLook() builds the style.
    m_dropHalf = record.value(259).toBool() ? 1 : record.value(260).toBool() ? 0 : -1;
    // The row may have shown a paper that was not editable, which left it disabled.
    setEnabled(true);
    m_isBackground = record.value(256).toBool();
    // The address must be that of a living object, since it is put into a QPointer and connected
    // to right away. A record without one yields 0 and thus a null pointer.
    const quintptr address = quintptr(record.value(258).toULongLong());
    if (m_isBackground) {
        m_layer = nullptr;
        m_work = reinterpret_cast<EngineWork *>(address);
        // Disabling the row disables its children too, so neither the eye nor the colour of the
        // paper can be clicked.
        if (!record.value(257).toBool())
            setEnabled(false);
    } else {
        m_work = nullptr;
        m_layer = reinterpret_cast<EngineLayer *>(address);
        if (m_layer) {
            connect(m_layer, &EngineLayer::layerContentChanged, this, &UILayerListItem::onRefreshThumb);
            connect(m_layer, &EngineLayer::layerVisibleChanged, this, &UILayerListItem::onLayerVisibleChanged);
            connect(m_layer, &EngineLayer::layerParamsChanged, this, &UILayerListItem::onLayerParamsChanged);
        }
    }
    refreshLook(false);
}

// Without this a row put aside would still answer the signals of the layer it showed last. The
// look is left as it is, because setData() redraws it all.
void UILayerListItem::onRecycled()
{
    disconnectLayer();
    m_layer = nullptr;
    m_work = nullptr;
}

void UILayerListItem::applyStyle(bool active)
{
    const QString edge = m_dropHalf == 1   ? "border:none;border-top:1px solid #297CFF;"
                         : m_dropHalf == 0 ? "border:none;border-bottom:1px solid #297CFF;"
                                           : "border:none;";
    setStyleSheet(QString(RowStyle).arg(edge, active ? "#297CFF" : "#DEDEE0", active ? "#EDEDF0" : "#222222"));
}

void UILayerListItem::setEyeIcon(bool visible, bool active)
{
    m_eyeIcon = icon(visible ? "xianshi" : "yincang", active);
    m_eye->setIcon(QIcon(m_eyeIcon));
}

// The early return keeps the spacer from being inserted twice. removeItem() does not delete it, so
// ownership goes back to the row, which is what m_spacerShown tells the destructor.
void UILayerListItem::showClipSpacer(bool shown)
{
    if (shown == m_spacerShown)
        return;
    if (shown)
        m_rightLayout->insertItem(m_rightLayout->indexOf(m_clipMark) + 1, m_clipSpacer);
    else
        m_rightLayout->removeItem(m_clipSpacer);
    m_spacerShown = shown;
    m_rightLayout->invalidate();
}

void UILayerListItem::refreshLook(bool iconsOnly)
{
    if (m_isBackground) {
        m_thumb->setImageData(QImage());
        // The paper has no picture; its colour shows as the background of the empty thumbnail,
        // white when the work is gone.
        m_thumb->setStyleSheet(
            QString("background:%1;").arg(colorToHex(m_work ? m_work->backgroundColor() : Qt::white)));
        if (!iconsOnly) {
            setEyeIcon(!m_work || m_work->isBackgroundVisible(), false);
            m_clipMark->hide();
            showClipSpacer(false);
            m_name->setText("背景");
            m_lockMark->hide();
            m_alphaLockMark->hide();
            applyStyle(false);
        }
        return;
    }
    // A layer that is gone is drawn as hidden and inactive, without marks, name or thumbnail.
    const bool active = m_layer && m_layer->isActive();
    const bool visible = m_layer && m_layer->isVisible();
    setEyeIcon(visible, active);
    m_clipMark->setImage(icon("jianqiemengban", active));
    m_lockMark->setImage(icon("suo", active));
    m_alphaLockMark->setImage(icon("suoding", active));
    applyStyle(active);
    const bool clipped = m_layer && m_layer->isClipped();
    m_clipMark->setVisible(clipped);
    showClipSpacer(clipped);
    m_lockMark->setVisible(m_layer && m_layer->isLocked());
    m_alphaLockMark->setVisible(m_layer && m_layer->isLockAlpha());
    // Removes the paper colour that an earlier record may have left on this thumbnail.
    m_thumb->setStyleSheet(QString());
    if (!iconsOnly) {
        m_name->setText(m_layer ? m_layer->name() : QString());
        m_thumb->setImageData(m_layer ? m_layer->thumbnail() : QImage());
    }
}

void UILayerListItem::onRightWidgetPressed()
{
    // Pressing the active layer again does nothing, so no needless `checked` reaches the list.
    if (m_isBackground || !m_layer || m_layer->isActive())
        return;
    m_layer->activate();
    refreshLook(true);
    emit checked(this);
}

void UILayerListItem::onRightWidgetReleased()
{
    if (!m_isBackground || !m_work || !colorChooser())
        return;
    // The dialog runs after the release is through, as it runs its own loop, in which the row may be handed another
    // record or go.
    const QPointer<EngineWork> work(m_work);
    // With `this` as context, Qt drops the queued call if the row is destroyed before it runs.
    QMetaObject::invokeMethod(
        this,
        [this, work] {
            // The row may have been bound to another record between the release and this call;
            // then the colour is not asked for.
            if (!work || m_work != work || !colorChooser())
                return;
            const QPointer<UILayerListItem> self(this);
            QColor colour = work->backgroundColor();
            if (!colorChooser()("设置背景色", colour) || !work)
                return;
            // The colour goes to the work it was asked for, even if the row has gone or shows
            // something else by now; only the redraw depends on the row.
            work->setBackgroundColor(colour);
            if (self && self->m_work == work)
                refreshLook(true);
        },
        Qt::QueuedConnection);
}

void UILayerListItem::onVisibleBtnClicked()
{
    if (m_isBackground) {
        if (!m_work)
            return;
        m_work->setBackgroundVisible(!m_work->isBackgroundVisible());
        setEyeIcon(m_work->isBackgroundVisible(), false);
        return;
    }
    // The eye is not changed here but in onLayerVisibleChanged(), so it follows the layer whoever
    // hides or shows it.
    if (m_layer)
        m_layer->setVisible(!m_layer->isVisible());
}

void UILayerListItem::onLayerVisibleChanged(bool show)
{
    setEyeIcon(show, m_layer && m_layer->isActive());
}

void UILayerListItem::onRefreshThumb()
{
    if (m_layer)
        m_thumb->setImageData(m_layer->thumbnail());
}

// Only the row of the active layer reacts. The repeated `checked` makes the list announce the
// layer again, so that listeners learn of the new parameters.
void UILayerListItem::onLayerParamsChanged()
{
    if (!m_layer || !m_layer->isActive())
        return;
    refreshLook(true);
    emit checked(this);
}

// An empty result also means that the row can't be dragged, since startDrag() gives up on it.
QByteArray UILayerListItem::dragPayload() const
{
    if (m_isBackground || !m_layer || !m_layer->layer())
        return {};
    return QByteArray::fromStdString(m_layer->layer()->id());
}

void UILayerListItem::startDrag(const QPoint &pressPos)
{
    const QByteArray payload = dragPayload();
    if (payload.isEmpty())
        return;
    auto *mime = new QMimeData;
    mime->setData(MimeType, payload);
    auto *dragging = new QDrag(this);
    dragging->setMimeData(mime);
    dragging->setPixmap(grab());
    dragging->setHotSpot(pressPos);
    // Must come before the runner: the list notes the dragged row and its payload here and
    // compares the hovering rows with them.
    emit drag(this);
    // The drag runs its own loop; a reload of the list meanwhile may take the row away.
    const QPointer<UILayerListItem> self(this);
    const QPointer<QDrag> guard(dragging);
    dragRunner()(dragging);
    if (guard)
        guard->deleteLater();
    // If the row went during the drag, no dragOver follows; the list drops its drag state on a
    // reload instead.
    if (self)
        emit dragOver(this);
}

void UILayerListItem::dragEnterEvent(QDragEnterEvent *event)
{
    m_hovering.clear();
    if (m_isBackground || !event->mimeData()->hasFormat(MimeType)) {
        event->ignore();
        return;
    }
    const QByteArray payload = event->mimeData()->data(MimeType);
    // Only the form is checked here; whether the id belongs to the list's own drag is for the list
    // to decide. A row refuses its own payload, so a layer can't be dropped on itself.
    if (!isWellFormedPayload(payload) || payload == dragPayload()) {
        event->ignore();
        return;
    }
    // A non-empty m_hovering is the sign by which the move and drop handlers know that this drag
    // was accepted.
    m_hovering = payload;
    event->acceptProposedAction();
}

void UILayerListItem::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_hovering.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const int y = qRound(event->posF().y());
    // With a height of 52, y from 0 to 25 is the top half and from 26 on the bottom half: 2 * 25 =
    // 50 is not above 51, 2 * 26 = 52 is.
    const bool top = !(2 * y > height() - 1);
    const int half = top ? 1 : 0;
    // Signals only when the cursor changes halves, not on each move, as the list rewrites records
    // in answer.
    if (half != m_dropHalf) {
        m_dropHalf = half;
        emit dragEnter(this, top);
    }
}

void UILayerListItem::dragLeaveEvent(QDragLeaveEvent *)
{
    m_hovering.clear();
    m_dropHalf = -1;
    emit dragLeave(this);
}

void UILayerListItem::dropEvent(QDropEvent *event)
{
    if (m_hovering.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The list compares hoveringPayload() with its drag during this signal, so m_hovering may be
    // cleared only afterwards.
    emit dropAt(this, m_dropHalf != 0);
    // No leave follows a drop; the next drag over the row starts afresh.
    m_hovering.clear();
    m_dropHalf = -1;
}
