/*
 * Keeps one layer list per floor in a stacked widget and lets the editing operations through only
 * while the user's own list is on show. Team signals drive it: a picked seat passes through the
 * installed reader into showSeat, and a control change decides which floor counts as the own one.
 * Picks and control changes that arrive before loading is over are kept as floor ids and take
 * effect in onTeamLoadOver. The own list in m_list has to be settled before lists and controls are
 * enabled, because both are compared against it.
 */
#include "panels/PanelTeamLayerImpl.h"

#include "engine/EngineWork.h"
#include "panels/UILayerListView.h"
#include "services/Setting.h"
#include "widgets/QyxMessageBox.h"

#include <QBoxLayout>
#include <QLabel>
#include <QStackedWidget>

namespace {
PanelTeamLayerImpl::SeatReader &seatReader()
{
    // One reader serves every panel. It is looked up at each pick, so it may be installed before
    // or after a panel is built.
    static PanelTeamLayerImpl::SeatReader reader;
    return reader;
}
} // namespace

void PanelTeamLayerImpl::setSeatReader(SeatReader reader)
{
    seatReader() = std::move(reader);
}

PanelTeamLayerImpl::PanelTeamLayerImpl(QObject *book, EngineWork *work, QWidget *parent)
    : PanelLayerImpl(book, work, parent)
{
}

void PanelTeamLayerImpl::buildLayerList(QBoxLayout *layout)
{
    m_title->setText("我的图层");
    m_floors = new QStackedWidget;
    layout->addWidget(m_floors, 1);
    setting::Team &team = appSetting()->team;
    // By name: the seat type is only declared here, and a typed connection would need all of it.
    connect(&team, SIGNAL(showLayers(UITeamPlace *)), this, SLOT(onShowLayers(UITeamPlace *)));
    connect(&team, &setting::Team::controlChanged, this, &PanelTeamLayerImpl::onControlChanged);
    connect(&team, &setting::Team::masterChanged, this, &PanelTeamLayerImpl::onMasterChanged);
    if (m_work)
        connect(m_work, &EngineWork::teamLoadOver, this, &PanelTeamLayerImpl::onTeamLoadOver);
}

void PanelTeamLayerImpl::ensureFloorList(int layerId)
{
    // No list exists before loading is over, so callers look it up in the map afterwards and must
    // expect null.
    if (!m_loaded || m_floorLists.contains(layerId))
        return;
    auto *list = new UILayerListView(m_work, layerId, nullptr);
    list->setProperty("key", layerId);
    list->setListMargins(10, 8, 0, 8);
    m_floorLists.insert(layerId, list);
    // The stack takes ownership of the list, and the first one added becomes its current page at
    // once.
    m_floors->addWidget(list);
    // Every list answers each change of any active layer; only the floor on show may set what the controls show
    // and start from, or its values would be taken for the own layer's.
    connect(list, &UILayerListView::layerActive, this, [this, list](EngineLayer *layer, bool isLast) {
        if (m_floors->currentWidget() == list)
            onLayerActive(layer, isLast);
    });
}

bool PanelTeamLayerImpl::showsOwnFloor() const
{
    return m_floors && m_floors->currentWidget() == static_cast<QWidget *>(m_list.data());
}

EngineLayer *PanelTeamLayerImpl::currentLayer() const
{
    return showsOwnFloor() ? PanelLayerImpl::currentLayer() : nullptr;
}

void PanelTeamLayerImpl::announceShownFloor()
{
    if (auto *shown = qobject_cast<UILayerListView *>(m_floors->currentWidget()))
        shown->announceCurrentLayer();
}

void PanelTeamLayerImpl::renewListStates()
{
    const bool isOwner = appSetting()->team.ownerId == currentUserId();
    for (UILayerListView *list : qAsConst(m_floorLists)) {
        list->setBackgroundEditable(isOwner);
        list->setEnabled(list == m_list.data());
    }
}

bool PanelTeamLayerImpl::mayEditOwnFloor()
{
    const setting::Team &team = appSetting()->team;
    // A floor the user controls is the user's to edit, even while another member controls the own one.
    return team.controlLayerId >= 0 || !team.floorControlled;
}

void PanelTeamLayerImpl::onTeamLoadOver()
{
    // Has to come first, since ensureFloorList does nothing while this is false.
    m_loaded = true;
    ensureFloorList(m_ownFloor);
    m_list = mayEditOwnFloor() ? m_floorLists.value(m_ownFloor) : nullptr;
    ensureFloorList(m_shownFloor);
    UILayerListView *shown = m_floorLists.value(m_shownFloor);
    if (shown)
        m_floors->setCurrentWidget(shown);
    // Without the null test a missing list would equal a null m_list and switch the controls on.
    setControlsEnabled(shown && shown == m_list.data());
    renewListStates();
    announceShownFloor();
}

void PanelTeamLayerImpl::onControlChanged()
{
    const setting::Team &team = appSetting()->team;
    // With myLayerId 2, taking control of floor 5 makes 5 the own floor, and giving it back
    // (controlLayerId -1) returns to 2.
    m_ownFloor = team.controlLayerId >= 0 ? team.controlLayerId : team.myLayerId;
    ensureFloorList(m_ownFloor);
    if (!mayEditOwnFloor()) {
        // Another member paints on the own floor now: nothing of it is the user's to change until it is released.
        m_list = nullptr;
    } else if (UILayerListView *own = m_floorLists.value(m_ownFloor)) {
        m_list = own;
        own->announceCurrentLayer();
    }
    // Taken or given back, the floor on show may have become editable or stopped being so.
    if (m_shownSeat)
        showSeat(*m_shownSeat);
    else
        renewListStates();
}

void PanelTeamLayerImpl::onShowLayers(UITeamPlace *place)
{
    // Calling an empty std::function throws, so a missing reader ends the pick here.
    if (!place || !seatReader())
        return;
    if (const std::optional<Seat> seat = seatReader()(place))
        showSeat(*seat);
}

void PanelTeamLayerImpl::showSeat(const Seat &seat)
{
    // onControlChanged passes the content of m_shownSeat itself. It is then assigned to itself,
    // and the reference stays valid for the lines below.
    m_shownSeat = seat;
    m_shownFloor = seat.layerId;
    ensureFloorList(m_shownFloor);
    if (seat.memberId == currentUserId())
        m_title->setText(appSetting()->team.floorControlled ? "我的图层（他人控制中）" : "我的图层");
    else if (seat.memberId <= 0)
        m_title->setText(QString::number(seat.layerId) + "楼的图层");
    else
        m_title->setText(seat.nick + "的图层");
    if (UILayerListView *list = m_floorLists.value(m_shownFloor)) {
        m_floors->setCurrentWidget(list);
        setControlsEnabled(list == m_list.data());
        announceShownFloor();
    } else {
        // Reached only before loading is over; onTeamLoadOver later shows the floor remembered in
        // m_shownFloor.
        setControlsEnabled(false);
    }
    renewListStates();
}

void PanelTeamLayerImpl::onMasterChanged()
{
    renewListStates();
}

bool PanelTeamLayerImpl::guardOwnFloor()
{
    if (showsOwnFloor())
        return true;
    QyxMessageBox box("您无法操作当前楼层的图层", "茶绘", false);
    box.exec();
    return false;
}

// This and the overrides below ask the guard first, then call the base version by its qualified
// name, as a plain call would recurse. An editing operation without such an override would run
// whichever floor is on show.
void PanelTeamLayerImpl::createNewLayer()
{
    if (guardOwnFloor())
        PanelLayerImpl::createNewLayer();
}

void PanelTeamLayerImpl::copyLayer()
{
    if (guardOwnFloor())
        PanelLayerImpl::copyLayer();
}

void PanelTeamLayerImpl::deleteLayer()
{
    if (guardOwnFloor())
        PanelLayerImpl::deleteLayer();
}

void PanelTeamLayerImpl::clearLayer()
{
    if (guardOwnFloor())
        PanelLayerImpl::clearLayer();
}

void PanelTeamLayerImpl::mergeLayer()
{
    if (guardOwnFloor())
        PanelLayerImpl::mergeLayer();
}

void PanelTeamLayerImpl::autoChange()
{
    if (guardOwnFloor())
        PanelLayerImpl::autoChange();
}

void PanelTeamLayerImpl::flipH()
{
    if (guardOwnFloor())
        PanelLayerImpl::flipH();
}

void PanelTeamLayerImpl::flipV()
{
    if (guardOwnFloor())
        PanelLayerImpl::flipV();
}

void PanelTeamLayerImpl::renameLayer()
{
    if (guardOwnFloor())
        PanelLayerImpl::renameLayer();
}
