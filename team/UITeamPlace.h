#pragma once

#include "widgets/CustomWidget.h"

#include <QPointer>

class EngineWork;
class ImageWidget;
class QLabel;
class QPushButton;
struct RoomMember;

/// One seat of a room in the member panel, which is one floor of the shared canvas: an eye button with the floor
/// number that shows or hides the floor's layers, and beside it the member's state (offline, owner), nick and the
/// brush mark of the floor the user paints on. A press on the right part checks the row.
class UITeamPlace : public CustomWidget
{
    Q_OBJECT

public:
    UITeamPlace(EngineWork *work, int floorNo, QWidget *parent = nullptr);

    /// The member is the room data's; null shows an empty seat.
    void setMember(RoomMember *member);
    /// The member shown, or null.
    RoomMember *member() const { return m_member; }
    int floorNo() const { return m_floorNo; }

    void setFloorVisible(bool visible);
    bool isFloorVisible() const { return m_visible; }
    /// Checking emits checked(); unchecking is silent.
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    void refresh();

    QPushButton *floorButton() const { return m_floorButton; }
    CustomWidget *rightPart() const { return m_rightPart; }
    ImageWidget *offlineIcon() const { return m_offlineIcon; }
    QPushButton *masterMark() const { return m_masterMark; }
    QLabel *nickLabel() const { return m_nickLabel; }
    ImageWidget *brushIcon() const { return m_brushIcon; }
    /// The pictures the eye button, the offline mark and the brush mark show now.
    QString floorImage() const { return m_floorImage; }
    QString offlineImage() const { return m_offlineImage; }
    QString brushImage() const { return m_brushImage; }

signals:
    void checked(UITeamPlace *place);

public slots:
    void onVisibleClicked();
    void onRightClicked();

private:
    QPointer<EngineWork> m_work;
    RoomMember *m_member = nullptr;
    QPushButton *m_floorButton;
    CustomWidget *m_rightPart;
    ImageWidget *m_offlineIcon;
    QPushButton *m_masterMark;
    QLabel *m_nickLabel;
    ImageWidget *m_brushIcon;
    bool m_visible = true;
    bool m_checked = false;
    int m_floorNo;
    QString m_floorImage;
    QString m_offlineImage;
    QString m_brushImage;
};
