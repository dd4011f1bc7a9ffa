/*
 * Draws one seat row and holds its state: the member, the checked flag and the eye flag.
 * setMember() and setChecked() store their value and call refresh(), which rebuilds pictures,
 * marks and style from that state and the shared team settings; setFloorVisible() leaves the
 * redraw to its caller. Presses on the eye button or the right part end in these setters, and a
 * check goes out as checked(). The member pointer is borrowed, so setMember(nullptr) has to be
 * called when the room data goes.
 */
#include "team/UITeamPlace.h"

#include "engine/EngineWork.h"
#include "engine/canvas/RoomRecords.h"
#include "services/Setting.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

/// The whole look of a row, set again on every renewal so that a changed object name is picked up.
QString rowStyle(bool checked)
{
    const QString blue = "#297CFF";
    const QString grey = "#DEDEE0";
    const QString font = "font-family:SimSun;font-size:12px;font-weight:400;";
    QString style;
    style += "UITeamPlace{border:none;border-top:1px solid #CACACC;border-radius:4px;background:transparent;}";
    style += "#visible-btn{border:none;border-radius:0px;border-top-left-radius:4px;border-bottom-left-radius:4px;"
             + font + QString("background:%1;color:%2;}").arg(checked ? blue : grey, checked ? "#FFFFFF" : "#333333");
    style += "#right-wg{border:none;border-radius:0px;border-top-right-radius:4px;border-bottom-right-radius:4px;"
             + QString("background:%1;}").arg(checked ? blue : grey);
    style += "#master{border:none;border-radius:4px;background:#222222;" + font + "color:#FEFEFE;}";
    // Both nick rules give white on the blue checked row; only an unchecked row tells a connected
    // member from an empty or offline seat.
    style += "#nick{" + font + QString("color:%1;}").arg(checked ? "#FFFFFF" : "#333333");
    style += "#nick-gray{" + font + QString("color:%1;}").arg(checked ? "#FFFFFF" : "#888888");
    return style;
}

/// The white variant of a picture, for the checked row.
QString variant(const QString &name, bool white)
{
    // For example, variant("huabi", true) gives ":/rc/svgs/huabi#ffffff.svg" and variant("huabi",
    // false) gives ":/rc/svgs/huabi.svg".
    return QString(":/rc/svgs/%1%2.svg").arg(name, white ? "#ffffff" : "");
}

} // namespace

UITeamPlace::UITeamPlace(EngineWork *work, int floorNo, QWidget *parent)
    : CustomWidget(parent)
    , m_work(work)
    , m_floorNo(floorNo)
{
    setFixedHeight(36);
    QHBoxLayout *row = UI::hbox(0, 0, this);

    // Only a first picture: m_visible starts as true, so the refresh() at the end replaces it with
    // the open eye.
    m_floorImage = variant("yincang", false);
    m_floorButton = new QPushButton(QIcon(m_floorImage), QString::number(floorNo));
    m_floorButton->setObjectName("visible-btn");
    m_floorButton->setFixedSize(45, 36);
    connect(m_floorButton, &QPushButton::clicked, this, &UITeamPlace::onVisibleClicked);
    row->addWidget(m_floorButton);
    row->addSpacing(1);

    m_rightPart = CustomWidget::create("right-wg");
    m_rightPart->setFixedHeight(36);
    connect(m_rightPart, &CustomWidget::mousePressed, this, &UITeamPlace::onRightClicked);
    row->addWidget(m_rightPart, 1);
    QHBoxLayout *right = UI::hbox(12, 0, 12, 0, 0, m_rightPart);
    m_offlineIcon = new ImageWidget;
    m_offlineIcon->setFixedSize(18, 18);
    right->addWidget(m_offlineIcon);
    m_masterMark = new QPushButton("房主");
    m_masterMark->setObjectName("master");
    m_masterMark->setFixedSize(30, 16);
    // A mark, not a button: a press on it checks the row like one beside it.
    m_masterMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_masterMark->setFocusPolicy(Qt::NoFocus);
    right->addWidget(m_masterMark);
    right->addSpacing(5);
    // Nicks are other people's text: never read as markup.
    m_nickLabel = new QLabel("空位置");
    m_nickLabel->setTextFormat(Qt::PlainText);
    m_nickLabel->setObjectName("nick-gray");
    right->addWidget(m_nickLabel, 1);
    m_brushIcon = new ImageWidget;
    m_brushIcon->setFixedSize(18, 18);
    right->addWidget(m_brushIcon);

    m_masterMark->hide();
    m_offlineIcon->hide();
    // refresh() does not show or hide this mark for a row without a member unless the floor is
    // controlled, so it has to start hidden.
    m_brushIcon->hide();
    refresh();
}

void UITeamPlace::setFloorVisible(bool visible)
{
    m_visible = visible;
    // The layer id comes from the member. Without one only the flag is kept, and setMember() later
    // replaces it with the canvas's own state.
    if (m_member && m_work)
        m_work->setMemberLayerVisible(m_member->layerId, visible);
}

// Redraws before emitting, so receivers find the row in its new look. Passing true emits even if
// the row was checked already; onRightClicked() filters that case out.
void UITeamPlace::setChecked(bool checked)
{
    m_checked = checked;
    refresh();
    if (checked)
        emit this->checked(this);
}

void UITeamPlace::setMember(RoomMember *member)
{
    m_member = member;
    m_nickLabel->setText(!member || member->memberId < 1 ? QString("空位置") : member->nick);
    if (member) {
        // The canvas decides whether the eye is open, not the flag the row had before. Once the
        // canvas is gone, a row that gets a member shows a closed eye.
        const bool shown = m_work && m_work->isMemberLayerVisible(member->layerId);
        if (shown != m_visible)
            setFloorVisible(shown);
    }
    refresh();
}

void UITeamPlace::onVisibleClicked()
{
    setFocus();
    setFloorVisible(!m_visible);
    refresh();
}

void UITeamPlace::onRightClicked()
{
    setFocus();
    if (!m_checked)
        setChecked(true);
}

void UITeamPlace::refresh()
{
    const setting::Team &team = appSetting()->team;
    m_floorImage = variant(m_visible ? "xianshi" : "yincang", m_checked);
    m_floorButton->setIcon(QIcon(m_floorImage));

    if (m_member) {
        // An empty seat is nobody's, also while the owner is not known yet.
        m_masterMark->setVisible(m_member->memberId >= 1 && team.ownerId == m_member->memberId);
        m_offlineImage = variant("diaoxian", m_checked);
        m_offlineIcon->setImage(m_offlineImage);
        m_offlineIcon->setVisible(m_member->memberId >= 1 && m_member->tcpStatus == 2);
    } else {
        m_masterMark->hide();
        m_offlineIcon->hide();
    }

    // A tcpStatus of 2 counts as offline, so such a member gets the grey name together with the
    // offline mark.
    const bool connected = m_member && m_member->memberId > 0 && m_member->tcpStatus != 2;
    m_nickLabel->setObjectName(connected ? "nick" : "nick-gray");

    // While someone else controls the user's floor, no row carries the brush mark.
    if (team.floorControlled) {
        m_brushIcon->hide();
    } else if (m_member) {
        m_brushImage = variant("huabi", m_checked);
        m_brushIcon->setImage(m_brushImage);
        // With controlLayerId 3 the mark sits on the seat of layer 3; with -1 it sits on the
        // user's own seat. The test for memberId >= 1 keeps an empty seat from matching a user id
        // of 0.
        m_brushIcon->setVisible(
            m_member->layerId == team.controlLayerId
            || (team.controlLayerId < 0 && m_member->memberId >= 1 && m_member->memberId == currentUserId()));
    }

    setStyleSheet(rowStyle(m_checked));
}
