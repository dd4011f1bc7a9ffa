/*
 * Shows one room as a row of the list, counts down to its end and takes the user into it.
 * setData() fills the widgets from a record and starts the timer, and onRecycled() stops it.
 * Entering runs from onEnter(), through the password page if the room needs one, to join() and on
 * to onJoinReply(), which gets the row back as its context pointer. On success the server address
 * from the reply and the details copied by join() go into the shared team settings, and enter() is
 * called on them.
 */
#include "team/TeamRoomItem.h"

#include "engine/EngineRuntime.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "team/TeamDialog.h"
#include "widgets/ImageWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>

namespace {

// The selectors match the class name and the object names set below, so a renamed class or widget
// loses its look without any error.
const char *const RowStyle =
    "RoomItem{background:#FCFCFC;border-bottom:1px solid #F5F5F5;}"
    "QLabel#recent-join{background:#38D24E;border-radius:4px;font-size:12px;font-family:SimSun;font-weight:400;"
    "color:#FFFFFF;}"
    "QLabel#room-name,QLabel#room-master{font-size:14px;font-family:\"Microsoft YaHei\";font-weight:400;"
    "color:#333333;}"
    "QLabel#left-time,QLabel#member{font-size:14px;font-family:\"Microsoft YaHei\";font-weight:400;color:#999999;}"
    "QPushButton#open-rule{background:transparent;border:none;font-size:14px;font-family:\"Microsoft YaHei\";"
    "color:#444444;}"
    "QPushButton#enter-room{background:transparent;border:1px solid #CACACC;border-radius:15px;font-size:14px;"
    "font-family:\"Microsoft YaHei\";color:#444444;}"
    "QPushButton#enter-room:checked{background:#377BF6;border:none;color:#FFFFFF;}";

// The text carries no time zone, so QDateTime reads it as local time, which is also what the
// countdown compares it with.
const char *const TimeFormat = "yyyy-MM-dd hh:mm:ss";
// The room "type" that asks for a password; onEnter() joins rooms of other types directly.
constexpr int PasswordRoom = 2;

/// Room names and nicknames are the users' own text: shown as plain text whatever they hold.
QLabel *cellLabel(const QString &text, const char *objectName)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Puts a widget that is narrower than its column in the middle of a cell as wide as the column, so
// the columns keep their places under the list's headings.
QWidget *centringCell(int width, QWidget *content)
{
    auto *cell = new QWidget;
    cell->setFixedWidth(width);
    QHBoxLayout *layout = UI::hbox(0, 0, cell);
    layout->addWidget(content, 0, Qt::AlignCenter);
    return cell;
}

} // namespace

// The label texts are placeholders until setData() replaces them, except for the tag, which keeps
// its text and is only shown or hidden.
RoomItem::RoomItem(QWidget *parent)
    : QyxListViewItem(parent)
    , m_typeIcon(new ImageWidget(QString(), nullptr, false))
    , m_recentTag(cellLabel("最近加入", "recent-join"))
    , m_nameLabel(cellLabel("房间名称", "room-name"))
    , m_ownerLabel(cellLabel("房主", "room-master"))
    , m_leftTimeLabel(cellLabel("剩余时间", "left-time"))
    , m_memberLabel(cellLabel("人数", "member"))
    , m_enterButton(new QPushButton("进入"))
{
    // TeamRoomsDialog::itemHeight() returns the same 61; the two have to change together.
    setFixedHeight(61);
    setStyleSheet(RowStyle);
    QHBoxLayout *row = UI::hbox(0, 0, this);

    m_typeIcon->setFixedSize(24, 24);
    m_typeIcon->setFocusPolicy(Qt::NoFocus);
    // The column widths and stretches have to match the head row in TeamRoomsDialog: 54 here, then
    // shares of 7 and 5, then 100, 80, 100 and 100.
    row->addWidget(centringCell(54, m_typeIcon));

    QHBoxLayout *nameCell = UI::hbox(0, 8);
    m_recentTag->setFixedSize(60, 20);
    m_recentTag->setAlignment(Qt::AlignCenter);
    nameCell->addWidget(m_recentTag);
    nameCell->addWidget(m_nameLabel, 1);
    row->addLayout(nameCell, 7);

    row->addWidget(m_ownerLabel, 5);
    m_leftTimeLabel->setFixedWidth(100);
    m_leftTimeLabel->setAlignment(Qt::AlignCenter);
    row->addWidget(m_leftTimeLabel);
    m_memberLabel->setFixedWidth(80);
    m_memberLabel->setAlignment(Qt::AlignCenter);
    row->addWidget(m_memberLabel);

    auto *rule = new QPushButton("公告");
    rule->setObjectName("open-rule");
    rule->setCursor(Qt::PointingHandCursor);
    row->addWidget(centringCell(100, rule));
    connect(rule, &QPushButton::clicked, this, &RoomItem::onOpenRule);

    m_enterButton->setCheckable(true);
    m_enterButton->setObjectName("enter-room");
    m_enterButton->setFixedSize(72, 30);
    row->addWidget(centringCell(100, m_enterButton));
    connect(m_enterButton, &QPushButton::clicked, this, &RoomItem::onEnter);
}

void RoomItem::setData(const QMap<int, QVariant> &record)
{
    // Stops the previous room's timer first. Otherwise startTimer() below would overwrite its id,
    // and the old timer would run on with nothing left to kill it by.
    onRecycled();
    m_room = record.value(RoomRole).toJsonObject();
    m_recentTag->setVisible(record.value(RecentRole).toBool());
    m_typeIcon->setImage(m_room.value("type").toInt() == PasswordRoom ? QString(":/rc/svgs/mima.svg") : QString());
    m_nameLabel->setText(m_room.value("name").toString());
    m_ownerLabel->setText(m_room.value("nick").toString());
    m_expireTime = QDateTime::fromString(m_room.value("expireTime").toString(), TimeFormat);
    // A missing or malformed end time gives an invalid QDateTime, which does not count as later
    // than now, so the row shows zeros and starts no timer.
    if (QDateTime::currentDateTime() < m_expireTime) {
        showLeftTime();
        m_timerId = startTimer(1000, Qt::CoarseTimer);
    } else {
        m_leftTimeLabel->setText("00:00:00");
    }
    m_memberLabel->setText(
        QString("%1/%2").arg(m_room.value("joinedUserCount").toInt()).arg(m_room.value("userLimit").toInt()));
}

// May be called repeatedly: the id goes back to 0, which stands for no timer and makes
// countingDown() false.
void RoomItem::onRecycled()
{
    if (m_timerId > 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

// With 93784 seconds left the text is 26:03:04: 26 full hours leave 184 seconds, which are 3
// minutes and 4 seconds. Hours are not folded into days, so 100 hours show as 100:00:00. An
// invalid end counts as over.
QString RoomItem::leftTimeText(const QDateTime &now, const QDateTime &end)
{
    const qint64 seconds = end.isValid() ? now.secsTo(end) : 0;
    if (seconds <= 0)
        return "00:00:00";
    return QString("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg(seconds % 3600 / 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

// Works the time out from the clock at each tick instead of counting down, so late ticks of the
// coarse timer do not add up.
void RoomItem::showLeftTime()
{
    m_leftTimeLabel->setText(leftTimeText(QDateTime::currentDateTime(), m_expireTime));
}

void RoomItem::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timerId)
        showLeftTime();
    else
        QyxListViewItem::timerEvent(event);
}

void RoomItem::onOpenRule()
{
    TeamDialog dialog;
    dialog.execRule(m_room.value("desc").toString());
}

void RoomItem::onEnter()
{
    // The click has just switched the button on; it stays a plain button.
    m_enterButton->setChecked(false);
    if (m_room.value("type").toInt() != PasswordRoom) {
        join(QString());
        return;
    }
    TeamDialog dialog;
    // execPassword() runs an event loop, and a join reply can be handled inside it, so the page
    // has to be known before the call. It is taken out afterwards, so a reply that arrives once
    // the page is closed does without it.
    m_passwordPage = &dialog;
    dialog.execPassword(nullptr, [this](const QString &pwd) { join(pwd); });
    m_passwordPage = nullptr;
}

// The copies have to be taken before the request: onJoinReply() reads the owner, group, end time
// and notice from them, and only the address and room id from the reply.
void RoomItem::join(const QString &pwd)
{
    m_joiningRoom = m_room;
    m_joiningExpireTime = m_expireTime;
    apiFor(this)->joinRoom(m_joiningRoom.value("id").toInt(), pwd, EngineRuntime::paintVersion(),
                           &RoomItem::onJoinReply, false, this);
}

void RoomItem::onJoinReply(bool ok, QJsonObject reply, void *context)
{
    auto *row = static_cast<RoomItem *>(context);
    const int status = reply.value("status").toInt();
    const QJsonObject data = reply.value("data").toObject();
    QString refusal;
    // The status has to be present, because toInt() gives 0 for a missing value and would look
    // like success. 51 is accepted like 0.
    if (!(ok && reply.contains("status") && (status == 0 || status == 51) && data.contains("serverAddress")
          && data.contains("roomId")))
        refusal = reply.contains("msg") ? reply.value("msg").toString() : QString("进入房间失败！");

    const int roomId = data.value("roomId").toInt();
    const QString wsUrl = refusal.isEmpty() ? TeamDialog::roomSocketUrl(data.value("serverAddress").toString(), roomId,
                                                                        appSetting()->user.id)
                                            : QString();
    // An address that is not a plain host and port would take the connection somewhere else than a room server.
    if (refusal.isEmpty() && wsUrl.isEmpty())
        refusal = "房间服务器地址无效，无法进入房间！";
    if (!refusal.isEmpty()) {
        QyxMessageBox box(refusal, "茶绘", false);
        // Blocks until the user closes the message; only then is the page, if still open, told to
        // take another password.
        box.exec();
        if (row->m_passwordPage)
            row->m_passwordPage->passwordRefused();
        return;
    }
    // This only ends the page's event loop. execPassword() returns in onEnter() after this
    // function has finished, so the team settings are filled and enter() is called before that.
    if (row->m_passwordPage)
        row->m_passwordPage->accept();

    // All fields are stored before enter(), so that whatever it starts finds this room and not the
    // values of an earlier one.
    setting::Team &team = appSetting()->team;
    team.roomId = roomId;
    team.wsUrl = wsUrl;
    team.ownerId = row->m_joiningRoom.value("currOwnerId").toInt();
    team.imGroupId = row->m_joiningRoom.value("groupId").toString();
    team.endTime = row->m_joiningExpireTime;
    team.notice = row->m_joiningRoom.value("desc").toString();
    team.enter();
}
