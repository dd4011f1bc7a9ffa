/*
 * Builds the member panel of a room and turns room events and button presses into changes of the
 * shared team settings, the seat rows and web requests. The first room data creates the rows and
 * the bottom buttons; later data only refills them and swaps the buttons when the owner changes.
 * Checking a row passes through onOnePlaceChecked(), which keeps a single row checked and
 * announces its layers. Requests are sent without a reply callback, so control changes show up
 * only when a room event reaches one of the onWs handlers. The rows point into room data they do
 * not own, and message boxes run events, so values needed after a box are copied before it opens.
 */
#include "team/UITeamPlaces.h"

#include "engine/EngineWork.h"
#include "engine/canvas/RoomRecords.h"
#include "net/QyxApi.h"
#include "panels/PanelTeamLayerImpl.h"
#include "services/Setting.h"
#include "team/TeaPaintHelper.h"
#include "team/TeamDialog.h"
#include "team/UITeamPlace.h"
#include "widgets/ImageWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"
#include "widgets/Workspace.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QPushButton *rowButton(const QString &text, const QString &objectName, int width, QHBoxLayout *row)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setFixedSize(width, 24);
    row->addWidget(button);
    return button;
}

/// What the layer panel needs of a place; the place's member belongs to the room data.
std::optional<PanelTeamLayerImpl::Seat> seatOf(UITeamPlace *place)
{
    // A seat without a person still counts if it has a member record, as its layer id is valid for
    // the panel; only a missing place or record gives nothing.
    const RoomMember *member = place ? place->member() : nullptr;
    if (!member)
        return std::nullopt;
    return PanelTeamLayerImpl::Seat{member->layerId, member->memberId, member->nick};
}

/// The name a page gives a floor: its member's nick, or the floor's number for an empty seat.
QString floorName(const RoomMember *member, int floorNo)
{
    // An empty seat on floor 3 is called "3楼".
    return member && member->memberId >= 1 ? member->nick : QString("%1楼").arg(floorNo);
}

} // namespace

UITeamPlaces::UITeamPlaces(QWidget *parent)
    : CustomWidget(parent)
{
    m_column = UI::vbox(0, 0, this);
    QHBoxLayout *title = UI::hbox(10, 0, 10, 0, 0);
    auto *name = new QLabel("房间成员");
    name->setObjectName("panel-title");
    title->addWidget(name);
    title->addSpacerItem(new QSpacerItem(1, 38, QSizePolicy::Minimum, QSizePolicy::Minimum));
    title->addStretch(1);
    auto *people = new ImageWidget(":/rc/svgs/rentou.svg");
    people->setFixedSize(18, 18);
    title->addWidget(people);
    m_countLabel = new QLabel("0/0");
    title->addWidget(m_countLabel);
    m_column->addLayout(title);

    // Registered ahead of the early return below, so the layer panel has its reader even without a
    // room. seatOf() keeps no state and does not depend on this widget's lifetime.
    PanelTeamLayerImpl::setSeatReader(&seatOf);

    m_work = appWorkspace() ? appWorkspace()->currentWork() : nullptr;
    TeaPaintHelper *helper = TeaPaintHelper::of(m_work);
    // Without a room handler the panel stays a bare title: rows and buttons are created only by
    // onWsUpdateRoomInfo().
    if (!helper)
        return;
    connect(helper, &TeaPaintHelper::updateRoomInfo, this, &UITeamPlaces::onWsUpdateRoomInfo);
    connect(helper, &TeaPaintHelper::youAreKicked, this, &UITeamPlaces::onWsYouAreKicked);
    connect(helper, &TeaPaintHelper::youAreKickedOff, this, &UITeamPlaces::onWsYouAreKickedOff);
    connect(helper, &TeaPaintHelper::showRequestControlApplyDialog, this,
            &UITeamPlaces::onWsShowRequestControlApplyDialog);
    connect(helper, &TeaPaintHelper::showApplyControlRet, this, &UITeamPlaces::onWsShowApplyControlRet);
    connect(helper, &TeaPaintHelper::recieveMsgFromServer, this, &UITeamPlaces::onWsRecieveMsgFromServer);
    connect(helper, &TeaPaintHelper::checkShowControlView, this, &UITeamPlaces::onWsCheckShowControlView);
    connect(helper, &TeaPaintHelper::setRoomLeftTimerTicker, this, &UITeamPlaces::onSetRoomLeftTimerTicker);
    // The handler goes first when the canvas does, and with the canvas the room data the places point into.
    connect(helper, &QObject::destroyed, this, &UITeamPlaces::forgetMembers);
}

// Builds the buttons for the role the user has at this moment, so it must be called again after
// the owner changes. m_kickButton serves both roles: it removes a member in the owner's row and
// leaves the room in a guest's.
QWidget *UITeamPlaces::makeBottomRow()
{
    auto *bottom = CustomWidget::create("bottom");
    bottom->setFixedHeight(35);
    QHBoxLayout *row = UI::hbox(10, 0, 10, 0, 0, bottom);
    // Cleared first because the former buttons go away with the old row. A null pointer afterwards
    // means that this role has no such button, which is what the other methods test.
    m_controlButton = m_kickButton = m_transferButton = nullptr;
    if (appSetting()->team.isMaster()) {
        m_controlButton = rowButton("控制", "btn-normal", 72, row);
        connect(m_controlButton, &QPushButton::clicked, this, &UITeamPlaces::onControlClicked);
        row->addStretch(1);
        m_kickButton = rowButton("移出", "btn-normal", 46, row);
        connect(m_kickButton, &QPushButton::clicked, this, &UITeamPlaces::onRemoveClicked);
        row->addStretch(1);
        m_transferButton = rowButton("转让", "btn-normal", 46, row);
        connect(m_transferButton, &QPushButton::clicked, this, &UITeamPlaces::onChangeMaster);
    } else {
        m_kickButton = rowButton("退出房间", "btn-normal", 90, row);
        connect(m_kickButton, &QPushButton::clicked, this, &UITeamPlaces::onExitRoomClicked);
    }
    row->addStretch(1);
    m_reportButton = rowButton("举报", "tip-off", 46, row);
    connect(m_reportButton, &QPushButton::clicked, this, &UITeamPlaces::onTipOff);
    return bottom;
}

UITeamPlace *UITeamPlaces::checkedPlace() const
{
    // The index is -1 until a row has been checked, so callers must expect null.
    return m_checkedIndex >= 0 && m_checkedIndex < m_places.size() ? m_places.at(m_checkedIndex) : nullptr;
}

void UITeamPlaces::renewEndTime()
{
    qint64 secs = m_lastSecond;
    const QDateTime now = QDateTime::currentDateTime();
    // The remaining seconds were counted at the tick, so the time passed since then is taken off.
    // With 600 seconds left at the tick and 10 seconds gone, the room ends 590 seconds from now.
    // Without a tick the count starts now.
    if (m_roomTickSecs > 0)
        secs -= now.toSecsSinceEpoch() - m_roomTickSecs;
    appSetting()->team.endTime = now.addSecs(secs);
}

void UITeamPlaces::forgetMembers()
{
    // The rows stay, as empty seats, and m_checkedIndex is kept; the press handlers therefore have
    // to cope with a checked place that has no member.
    m_work = nullptr;
    for (UITeamPlace *place : qAsConst(m_places))
        place->setMember(nullptr);
}

void UITeamPlaces::onWsUpdateRoomInfo(RoomInitData *roomInfo)
{
    if (!roomInfo || !roomInfo->room)
        return;
    setting::Team &team = appSetting()->team;
    const RoomInfo &room = *roomInfo->room;
    // Taken before anything below can check a row. If no seat matches this time, the index stays
    // -1 and the next room data tries again.
    const bool first = m_checkedIndex == -1;

    if (room.currOwnerId != team.ownerId) {
        // Stored before the rows are refilled below, because each row compares its member with it
        // to show the owner mark.
        team.ownerId = room.currOwnerId;
        emit team.masterChanged();
        if (m_bottomRow) {
            // Later: a press in the old row may still be on the stack, under a box it opened.
            QWidget *old = m_bottomRow;
            // The new row is inserted while the old one is still in the layout, since the old
            // one's index gives the position.
            m_bottomRow = makeBottomRow();
            m_column->insertWidget(m_column->indexOf(old), m_bottomRow);
            m_column->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }

    // Has to be set before renewEndTime(), which calculates from it.
    m_lastSecond = room.lastSecond;
    renewEndTime();

    // Once: a room keeps the seats of its first data. Building them again would only stack more rows.
    if (m_places.isEmpty() && room.userLimit > 0) {
        QVBoxLayout *seats = UI::vbox(10, 0, 10, 8, 2);
        // Floors count from 1 but the list from 0, so floor n is m_places.at(n - 1).
        // onControlClicked() relies on this.
        for (int n = 1; n <= room.userLimit; ++n) {
            auto *place = new UITeamPlace(m_work, n);
            connect(place, &UITeamPlace::checked, this, &UITeamPlaces::onOnePlaceChecked);
            seats->addWidget(place);
            m_places.append(place);
        }
        m_column->insertLayout(m_bottomRow ? m_column->indexOf(m_bottomRow) : m_column->count(), seats);
    }
    // Needed apart from the owner change above, which only replaces a row that exists already.
    if (!m_bottomRow) {
        m_bottomRow = makeBottomRow();
        m_column->addWidget(m_bottomRow);
    }

    const int me = currentUserId();
    int seated = 0;
    // Members and rows are paired by position. Both bounds are checked, because the member list
    // and the seat limit of the first data may differ in length.
    for (int i = 0; i < roomInfo->members.size() && i < m_places.size(); ++i) {
        RoomMember *member = roomInfo->members.at(i);
        m_places.at(i)->setMember(member);
        if (!member)
            continue;
        if (member->memberId == me)
            team.myLayerId = member->layerId;
        // Empty seats have records too but are not counted: four records with two people in them
        // show "2/4".
        if (member->memberId > 0)
            ++seated;
    }
    m_countLabel->setText(QString("%1/%2").arg(seated).arg(roomInfo->members.size()));
    team.seatedCount = seated;

    // Later data must not move the user's choice of row, so only the first run goes on to check
    // one.
    if (!first)
        return;
    // Comes before the loop because it sets controlLayerId, by which the row is chosen. It emits
    // controlChanged() only on a difference, hence the unconditional emit that follows.
    onWsCheckShowControlView(roomInfo);
    emit team.controlChanged();
    for (UITeamPlace *place : qAsConst(m_places)) {
        const RoomMember *member = place->member();
        if (!member)
            continue;
        // With controlLayerId -1 the user's own seat is chosen; with 3 it is the seat of layer 3.
        const bool match = team.controlLayerId < 0 ? member->memberId >= 1 && member->memberId == me
                                                   : member->layerId == team.controlLayerId;
        if (!match)
            continue;
        // setChecked(true) reaches onOnePlaceChecked() through the signal, while a row checked
        // already is passed on directly. Either way m_checkedIndex is set, which ends the
        // first-time handling.
        if (place->isChecked())
            onOnePlaceChecked(place);
        else
            place->setChecked(true);
        break;
    }
}

void UITeamPlaces::renewButtons()
{
    const UITeamPlace *place = checkedPlace();
    if (!place)
        return;
    const setting::Team &team = appSetting()->team;
    // An empty seat counts as member 0 and so as somebody else: its buttons stay enabled, and
    // pressing remove or transfer then explains that nobody sits there.
    const int chosen = place->member() ? place->member()->memberId : 0;
    const bool notMe = chosen != currentUserId();
    // On the user's own row there is nothing to take control of, but while controlling another
    // floor the same button ends that control and must stay enabled.
    if (m_controlButton)
        m_controlButton->setEnabled(team.controlLayerId >= 0 || notMe);
    // The transfer button exists only in the owner's row. In a guest's row m_kickButton is the
    // exit button, which is left enabled whatever row is checked.
    if (m_transferButton) {
        // The owner's row: there the remove button goes with the control button.
        m_kickButton->setEnabled(team.controlLayerId >= 0 || notMe);
        m_transferButton->setEnabled(notMe);
    }
    if (m_reportButton)
        m_reportButton->setEnabled(notMe);
}

// Works like a radio group. Unchecking emits nothing, so the loop does not call back into this
// method. The index is set before renewButtons(), which looks up the checked place through it.
void UITeamPlaces::onOnePlaceChecked(UITeamPlace *place)
{
    for (UITeamPlace *other : qAsConst(m_places)) {
        if (other != place && other->isChecked())
            other->setChecked(false);
    }
    m_checkedIndex = m_places.indexOf(place);
    renewButtons();
    emit appSetting()->team.showLayers(place);
}

void UITeamPlaces::onControlClicked()
{
    const setting::Team &team = appSetting()->team;
    const int roomId = team.roomId;
    // The dialog runs events, in which this widget may be destroyed; the guard is tested before
    // anything of it is used again.
    const QPointer<UITeamPlaces> self(this);
    // One button does both jobs: a negative controlLayerId asks for control of the checked floor,
    // otherwise the present control is ended.
    if (team.controlLayerId < 0) {
        UITeamPlace *place = checkedPlace();
        if (!place)
            return;
        const RoomMember *member = place->member();
        // A place without a member record falls back to its floor number as the layer id.
        const int layerId = member ? member->layerId : place->floorNo();
        TeamDialog page;
        if (page.execApplyControl(floorName(member, place->floorNo())) == 1 && self)
            apiFor(this)->applyControl(roomId, layerId, nullptr, false, nullptr);
        return;
    }
    // Copied, so that the floor released is the one the question named, even if the setting
    // changes while the dialog is open. Layer 3 is looked up as m_places.at(2), hence the range
    // check.
    const int floor = team.controlLayerId;
    if (floor < 1 || floor > m_places.size())
        return;
    TeamDialog page;
    if (page.execStopControl(floorName(m_places.at(floor - 1)->member(), floor)) == 1 && self)
        apiFor(this)->releaseControl(roomId, floor, nullptr, false, nullptr);
}

// Shared first step of removing a member and handing over the room. It returns null without a word
// for no checked row or the user's own, and after a box for an empty seat. The result points into
// the room data, so callers copy what they need before they open a box.
const RoomMember *UITeamPlaces::checkedOtherMember(const char *emptySeat)
{
    UITeamPlace *place = checkedPlace();
    if (!place)
        return nullptr;
    const RoomMember *member = place->member();
    const int memberId = member ? member->memberId : 0;
    // The test for memberId >= 1 lets an empty seat reach the message below even if the user id is
    // 0.
    if (memberId >= 1 && memberId == currentUserId())
        return nullptr;
    if (memberId < 1) {
        QyxMessageBox(emptySeat, "茶绘").exec();
        return nullptr;
    }
    return member;
}

void UITeamPlaces::onRemoveClicked()
{
    const RoomMember *member = checkedOtherMember("此楼没有成员，无法踢出！");
    if (!member)
        return;
    // The member may be gone or replaced once the box closes, so the id is taken now and the
    // request goes to the person named in the question.
    const int memberId = member->memberId;
    const int roomId = appSetting()->team.roomId;
    const QPointer<UITeamPlaces> self(this);
    // Neither removing a member nor handing the room over can be taken back, so both questions offer 取消.
    if (QyxMessageBox(QString("确定要将“%1”踢出房间吗？").arg(member->nick), "提示", true).exec() == 1 && self)
        apiFor(this)->kickMember(roomId, memberId, nullptr, false, nullptr);
}

void UITeamPlaces::onChangeMaster()
{
    const RoomMember *member = checkedOtherMember("此楼没有成员，无法转让！");
    if (!member)
        return;
    // Copied before the box for the same reason as in onRemoveClicked().
    const int memberId = member->memberId;
    const int roomId = appSetting()->team.roomId;
    const QPointer<UITeamPlaces> self(this);
    if (QyxMessageBox(QString("确定要把房主转让给“%1”吗？").arg(member->nick), "提示", true).exec() == 1 && self)
        apiFor(this)->changeOwner(roomId, memberId, nullptr, false, nullptr);
}

void UITeamPlaces::onTipOff()
{
    UITeamPlace *place = checkedPlace();
    const RoomMember *member = place ? place->member() : nullptr;
    // An empty seat has nobody to report.
    if (!member || member->memberId < 1 || member->memberId == currentUserId())
        return;
    // Nothing of this widget is used after the dialog, so no guard is needed here.
    TeamDialog page;
    page.execReport(member->memberId, member->nick);
}

void UITeamPlaces::onExitRoomClicked()
{
    const QString text = appSetting()->team.isMaster()
                             ? "您是房主，确定要退出房间吗？超过10分钟无人的房间将被回收。"
                             : "确定要退出房间吗？本房间位置仍会为您保留10分钟，除非房主将您移出房间。";
    // Only 1 confirms. After the box just the application-wide settings are used, not this widget.
    if (QyxMessageBox(text, "茶绘", true).exec() == 1)
        appSetting()->team.exitRoom(false);
}

// Derives both control flags anew from the list. If user 7 controls the floor of user 9 on layer
// 3, user 7 gets controlLayerId 3 while user 9 gets floorControlled. With null data or no matching
// entry the flags fall back to false and -1.
void UITeamPlaces::onWsCheckShowControlView(RoomInitData *roomInfo)
{
    setting::Team &team = appSetting()->team;
    const int me = currentUserId();
    bool controlled = false;
    int controlling = -1;
    if (roomInfo) {
        for (const LayerControl *control : qAsConst(roomInfo->controls)) {
            if (!control)
                continue;
            if (control->targetUser && control->targetUser->id == me)
                controlled = true;
            if (control->user && control->user->id == me)
                controlling = control->layerId;
        }
    }
    // Room data that repeats the known state emits nothing, so receivers are told only of real
    // changes.
    if (controlled != team.floorControlled || controlling != team.controlLayerId) {
        team.floorControlled = controlled;
        team.controlLayerId = controlling;
        // Controlling or not decides what the buttons may do with the user's own place.
        renewButtons();
        emit team.controlChanged();
    }
    for (UITeamPlace *place : qAsConst(m_places))
        place->refresh();
    // Guests have no such button. The owner reads "控制" at -1 and "控制3楼中" while controlling layer
    // 3.
    if (m_controlButton)
        m_controlButton->setText(team.controlLayerId < 0 ? QString("控制")
                                                         : QString("控制%1楼中").arg(team.controlLayerId));
}

void UITeamPlaces::onWsShowApplyControlRet(ControlRet *controlRet, bool isAgree, bool imController)
{
    // The answer concerns only the one who asked for control; for others it is ignored.
    if (!controlRet || !imController)
        return;
    setting::Team &team = appSetting()->team;
    if (!isAgree) {
        const QString nick = controlRet->answerUser ? controlRet->answerUser->nick : QString();
        QyxMessageBox(QString("%1 拒绝了您的控制申请").arg(nick), "茶绘").exec();
        return;
    }
    // This control has been applied already, so the row checks and the signal are not repeated.
    if (controlRet->layerId == team.controlLayerId)
        return;
    // Set before any row is checked, because setChecked() runs renewButtons() and emits
    // showLayers(), and the buttons depend on this value.
    team.controlLayerId = controlRet->layerId;
    for (UITeamPlace *place : qAsConst(m_places)) {
        if (!place->member() || place->member()->layerId != team.controlLayerId)
            continue;
        if (!place->isChecked())
            place->setChecked(true);
        // A floor taken under control is shown even if its eye was closed. setFloorVisible() does
        // not redraw the row; the refresh loop below does.
        if (!place->isFloorVisible())
            place->setFloorVisible(true);
    }
    for (UITeamPlace *place : qAsConst(m_places))
        place->refresh();
    if (m_controlButton)
        m_controlButton->setText(QString("控制%1楼中").arg(team.controlLayerId));
    // Called here as well because a controlled row that was checked already did not pass through
    // onOnePlaceChecked().
    renewButtons();
    emit team.controlChanged();
}

void UITeamPlaces::onWsShowRequestControlApplyDialog(ReqControlNotice *notice)
{
    if (!notice)
        return;
    // The notice is the handler's, and the box runs events: take what the answer needs first.
    const QString nick = notice->user ? notice->user->nick : QString();
    const int roomId = notice->roomId;
    const int applyId = notice->applyId;
    const QPointer<UITeamPlaces> self(this);
    TeamDialog page;
    // Any result other than 1 is sent as a refusal, so closing the dialog also answers the
    // request.
    const bool accepted = page.execAnswerControl(nick) == 1;
    if (self)
        apiFor(this)->dealControl(roomId, applyId, accepted, nullptr, false, nullptr);
}

void UITeamPlaces::leaveRemoved(const QString &text)
{
    setting::Team &team = appSetting()->team;
    // Raised before the box, so the flag already stands for whatever runs while the box is open;
    // the room is left only after it closes.
    team.leaving = true;
    QyxMessageBox(text, "茶绘").exec();
    team.exitRoom(false);
}

void UITeamPlaces::onWsYouAreKicked()
{
    leaveRemoved("您已被房主移出了房间");
}

void UITeamPlaces::onWsYouAreKickedOff()
{
    leaveRemoved("您的账号在其他设备进入茶绘");
}

void UITeamPlaces::onWsRecieveMsgFromServer(QString msg)
{
    QyxMessageBox(msg, "茶绘").exec();
}

void UITeamPlaces::onSetRoomLeftTimerTicker(qlonglong initMillSec)
{
    // The tick comes in milliseconds, while renewEndTime() calculates in seconds: 5500 becomes 5.
    // If no room data has arrived yet, the value waits here until onWsUpdateRoomInfo() uses it.
    m_roomTickSecs = initMillSec / 1000;
    // The remaining seconds of the room data count from this moment, also when it came just before.
    if (m_lastSecond >= 0)
        renewEndTime();
}
