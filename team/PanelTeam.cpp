#include "team/PanelTeam.h"

#include "net/QyxApi.h"
#include "services/Setting.h"
#include "team/TeamRoomItem.h"
#include "team/UITeamPlaces.h"
#include "team/UITeamTim.h"
#include "widgets/CustomMenu.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"
#include "widgets/UIMenuItem.h"
#include "widgets/Workspace.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

/// Longer notices get the taller information area and the button that opens it further.
constexpr int ShortNoticeLength = 28;

/// Whole seconds left until the room's end; 0 or less once it has passed.
qint64 secondsLeft()
{
    const QDateTime end = appSetting()->team.endTime;
    return end.isValid() ? QDateTime::currentDateTime().secsTo(end) : 0;
}

} // namespace

PanelTeam::PanelTeam(QWidget *parent)
    : Panel(parent)
{
    const setting::Team &team = appSetting()->team;
    setFixedWidth(220);
    QVBoxLayout *column = UI::vbox(0, 0, this);

    auto *titleBar = new CustomWidget;
    titleBar->setFixedHeight(32);
    QHBoxLayout *title = UI::hbox(10, 0, 10, 0, 0, titleBar);
    auto *titleText = new QLabel("房主公告");
    titleText->setObjectName("lb-12-4-2");
    title->addWidget(titleText);
    title->addStretch(1);
    m_menuButton = new QPushButton(QIcon(":/rc/svgs/gengduo.svg"), QString());
    m_menuButton->setFixedSize(25, 25);
    m_menuButton->setIconSize(QSize(18, 18));
    m_menuButton->setObjectName("btn-menu");
    m_menuButton->setMenu(makeMenu());
    title->addWidget(m_menuButton);
    connect(&appSetting()->team, &setting::Team::masterChanged, this, &PanelTeam::onMasterChanged);
    column->addWidget(titleBar);

    const bool longNotice = team.notice.size() > ShortNoticeLength;
    m_info = CustomWidget::create("info-wg");
    m_info->setFixedHeight(longNotice ? 100 : 80);
    QVBoxLayout *info = UI::vbox(10, 0, 10, 0, 0, m_info);
    m_leftTime = new QPushButton;
    m_leftTime->setObjectName("left-time");
    m_leftTime->setFixedHeight(30);
    connect(m_leftTime, &QPushButton::clicked, this, &PanelTeam::onExtendTime);
    info->addWidget(m_leftTime);
    tick();
    startTimer(1000, Qt::CoarseTimer);

    // The owner's text: shown as it was typed, never read as markup.
    auto *notice = new QLabel(team.notice);
    notice->setTextFormat(Qt::PlainText);
    notice->setObjectName("lb-12-4-2");
    notice->setWordWrap(true);
    notice->setScaledContents(false);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notice->setContentsMargins(6, 16, 6, 0);
    info->addWidget(notice, 1);
    if (longNotice) {
        QHBoxLayout *row = UI::hbox(0, 0, 4, 8, 0);
        row->addStretch(1);
        m_expand = new QPushButton(QIcon(":/rc/svgs/jiantou.svg"), QString());
        m_expand->setObjectName("btn-normal");
        m_expand->setFixedSize(25, 18);
        m_expand->setIconSize(QSize(18, 18));
        connect(m_expand, &QPushButton::clicked, this, &PanelTeam::onExpandClicked);
        row->addWidget(m_expand);
        info->addLayout(row);
    }
    column->addWidget(m_info);

    m_chat = new UITeamTim;
    column->addWidget(m_chat, 1);
    auto *line = new CustomWidget;
    line->setFixedHeight(1);
    line->setStyleSheet("background:#CACACC;");
    column->addWidget(line);
    m_places = new UITeamPlaces;
    column->addWidget(m_places, 0);
}

CustomMenu *PanelTeam::makeMenu()
{
    auto *menu = new CustomMenu(3, this);
    const auto entry = [menu](const QString &text, auto act) {
        QObject::connect(UIMenuItem::addToMenu(menu, text, QString(), UIMenuItem::PanelRow), &QAction::triggered, menu,
                         act);
    };
    if (appSetting()->team.isMaster()) {
        entry("延长房间时间", [this] { onExtendTime(); });
        entry("退出房间", &UITeamPlaces::onExitRoomClicked);
        entry("关闭房间",
              [this] { askExit("关闭房间后不能再进入此房间，请确认是否做好保存工作。确定现在关闭房间吗？", true); });
    } else {
        entry("退出房间", &UITeamPlaces::onExitRoomClicked);
    }
    return menu;
}

void PanelTeam::onMasterChanged()
{
    // Later, not now: the menu may be the one open, and its entry the one that led here.
    if (QMenu *old = m_menuButton->menu()) {
        old->hide();
        old->deleteLater();
    }
    m_menuButton->setMenu(makeMenu());
}

void PanelTeam::onExpandClicked()
{
    const bool expanded = m_expand->property("expand").toBool();
    m_expand->setProperty("expand", !expanded);
    m_expand->setIcon(QIcon(expanded ? ":/rc/svgs/jiantou.svg" : ":/rc/svgs/jiantou-t.svg"));
    m_info->setFixedHeight(expanded ? 100 : 300);
}

void PanelTeam::askExit(const QString &text, bool masterClose)
{
    if (QyxMessageBox(text, "茶绘", true).exec() == 1)
        appSetting()->team.exitRoom(masterClose);
}

void PanelTeam::timerEvent(QTimerEvent *)
{
    tick();
}

void PanelTeam::tick()
{
    // The question's box runs the events, and with them the ticks that come while it is open.
    if (m_asking)
        return;
    const setting::Team &team = appSetting()->team;
    const QDateTime now = QDateTime::currentDateTime();
    if (!team.endTime.isValid() || now < team.endTime) {
        const qint64 secs = secondsLeft();
        m_leftTime->setCheckable(secs < 600);
        m_leftTime->setChecked(secs < 600);
        m_leftTime->setText("剩余时间：" + RoomItem::leftTimeText(now, team.endTime));
        // Time that came back (an extension) can run out again.
        if (team.endTime.isValid())
            m_ended = false;
        return;
    }
    m_leftTime->setText("剩余时间：00:00:00");
    // Leaving takes a request; the ticks until it is done must not ask again and leave again.
    if (m_ended)
        return;
    m_ended = true;
    m_asking = true;
    const QPointer<PanelTeam> self(this);
    const bool save = QyxMessageBox("茶绘时间结束，是否保存为私人草稿？", "茶绘", true).exec() == 1;
    if (save && appWorkspace())
        appWorkspace()->saveCurrent();
    // Gone meanwhile: the room was left some other way.
    if (!self)
        return;
    m_asking = false;
    appSetting()->team.exitRoom(true);
}

void PanelTeam::onExtendTime()
{
    const qint64 secs = secondsLeft();
    m_leftTime->setCheckable(secs < 600);
    m_leftTime->setChecked(secs < 600);
    const setting::Team &team = appSetting()->team;
    if (!team.isMaster())
        return;
    const int roomId = team.roomId;
    const QPointer<PanelTeam> self(this);
    if (QyxMessageBox("确定要将房间剩余时间延长一小时吗？", "茶绘", true).exec() == 1 && self)
        apiFor(this)->extendRoom(roomId, &PanelTeam::onExtendReply, false, this);
}

void PanelTeam::onExtendReply(bool ok, QJsonObject reply, void *)
{
    if (ok && reply.contains("status") && reply.value("status").toInt() == 0) {
        // The server answers the new remaining time in seconds. A reply without it changes nothing: taking it for
        // 0 would end the room at the next tick.
        const QJsonValue data = reply.value("data");
        if (data.isDouble())
            appSetting()->team.endTime = QDateTime::currentDateTime().addSecs(data.toInt());
        return;
    }
    if (reply.contains("msg"))
        QyxMessageBox(reply.value("msg").toString(), "茶绘").exec();
}
