#pragma once

#include "widgets/CustomWidget.h"

#include <QList>
#include <QPointer>

struct ControlRet;
class EngineWork;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
struct ReqControlNotice;
class TeaPaintHelper;
class UITeamPlace;
struct RoomInitData;
struct RoomMember;

/// The members of a room, one place per seat, and below them the buttons of the user's role: the owner controls,
/// removes and hands the room over; everybody reports; members leave. It listens to the room message handler of the
/// current work for the room's state, removals, control requests and answers and the server's notices.
class UITeamPlaces : public CustomWidget
{
    Q_OBJECT

public:
    /// Binds to the room message handler of the work in front; without one the places stay empty.
    explicit UITeamPlaces(QWidget *parent = nullptr);

    QLabel *countLabel() const { return m_countLabel; }
    const QList<UITeamPlace *> &places() const { return m_places; }
    int checkedIndex() const { return m_checkedIndex; }
    QWidget *bottomRow() const { return m_bottomRow; }
    /// The buttons of the row on show; null when the user's role has none of the kind.
    QPushButton *controlButton() const { return m_controlButton; }
    QPushButton *kickButton() const { return m_kickButton; }
    QPushButton *transferButton() const { return m_transferButton; }
    QPushButton *reportButton() const { return m_reportButton; }
    qint64 roomTickSecs() const { return m_roomTickSecs; }

public slots:
    void onControlClicked();
    void onRemoveClicked();
    void onChangeMaster();
    void onTipOff();
    /// Asks the owner's or the member's question, whichever the user is now, and leaves the room on yes.
    static void onExitRoomClicked();
    void onOnePlaceChecked(UITeamPlace *place);

    void onWsUpdateRoomInfo(RoomInitData *roomInfo);
    void onWsYouAreKicked();
    void onWsYouAreKickedOff();
    void onWsShowRequestControlApplyDialog(ReqControlNotice *notice);
    void onWsShowApplyControlRet(ControlRet *controlRet, bool isAgree, bool imController);
    void onWsRecieveMsgFromServer(QString msg);
    void onWsCheckShowControlView(RoomInitData *roomInfo);
    void onSetRoomLeftTimerTicker(qlonglong initMillSec);

private:
    /// The button row for the role the user has now.
    QWidget *makeBottomRow();
    /// What the buttons may do with the checked place.
    void renewButtons();
    /// The place that is checked; null while none is.
    UITeamPlace *checkedPlace() const;
    /// The member of the checked place when it is somebody else; for an empty seat the box says `emptySeat`.
    const RoomMember *checkedOtherMember(const char *emptySeat);
    /// The end of the room from its remaining seconds, counted from the latest room data.
    void renewEndTime();
    /// Shows the notice and leaves the room, once removed from it.
    void leaveRemoved(const QString &text);
    /// The members are the room data's: they go when the work's canvas does.
    void forgetMembers();

    QPointer<EngineWork> m_work;
    QLabel *m_countLabel = nullptr;
    QList<UITeamPlace *> m_places;
    int m_checkedIndex = -1;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_bottomRow = nullptr;
    QPushButton *m_controlButton = nullptr;
    QPushButton *m_kickButton = nullptr;
    QPushButton *m_transferButton = nullptr;
    QPushButton *m_reportButton = nullptr;
    qint64 m_roomTickSecs = 0;
    /// The remaining seconds of the latest room data, -1 before the first.
    qint64 m_lastSecond = -1;
};
