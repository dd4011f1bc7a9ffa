/*
 * Lists the server's rooms page by page, with a search text and a no-password filter, and opens
 * the create-room page. onSearch() empties the list and starts the requests; their static reply
 * handlers get the dialog back as context and lead to takePage(), which appends the rows. Without
 * a search text the user's joined rooms are fetched first and put on top. m_loading marks a
 * request under way and keeps another from starting, while m_pageNo and m_hasMore steer
 * onLoadMore().
 */
#include "team/TeamRoomsDialog.h"

#include "net/QyxApi.h"
#include "services/Setting.h"
#include "team/TeamDialog.h"
#include "team/TeamRoomItem.h"
#include "widgets/QyxListView.h"
#include "widgets/UI.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const char *const DialogStyle =
    "#dialog-title-bar{background:#F5F5F5;}"
    "QLineEdit#search-bar{background:#E5E5E5;border:none;border-top-left-radius:6px;border-bottom-left-radius:6px;"
    "padding-left:10px;font-size:14px;font-family:\"Microsoft YaHei\";font-weight:400;color:#333333;}"
    "QPushButton#search-btn{background:#E5E5E5;border:none;border-top-right-radius:6px;"
    "border-bottom-right-radius:6px;font-size:14px;font-family:\"Microsoft YaHei\";color:#333333;}"
    "QPushButton#refresh{background:#E5E5E5;border:none;border-radius:6px;font-size:14px;"
    "font-family:\"Microsoft YaHei\";color:#333333;}"
    "QPushButton#create-room{background:#377BF6;border:none;border-radius:6px;font-size:15px;"
    "font-family:\"Microsoft YaHei\";color:#F5F5F5;}"
    "#col-head-wg{background:#FCFCFC;border-bottom:1px solid #F5F5F5;}"
    "QLabel#col-head{font-size:15px;font-weight:bold;font-family:\"Microsoft YaHei\";color:#444444;}";

const char LoadingText[] = "正在加载数据...";
const char MoreText[] = "正在加载更多数据...";
const char EndText[] = "没有更多数据了";
// How many joined rooms onSearch() asks for to head the list when there is no search text.
constexpr int JoinedListed = 3;

// The status must be present: toInt() gives 0 for a missing one, so an empty reply would pass as
// success.
bool succeeded(bool ok, const QJsonObject &reply)
{
    return ok && reply.contains("status") && reply.value("status").toInt() == 0;
}

QPushButton *barButton(const QString &text, const char *objectName, int width)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setFixedSize(width, 40);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *columnHead(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName("col-head");
    return label;
}

// Builds the record that RoomItem::setData() reads, under the keys RoomItem defines.
QyxListViewBase::Record rowOf(const QJsonObject &room, bool recent)
{
    QyxListViewBase::Record record;
    record.insert(RoomItem::RoomRole, room);
    record.insert(RoomItem::RecentRole, recent);
    return record;
}

} // namespace

TeamRoomsDialog::TeamRoomsDialog(QWidget *parent)
    : FramelessDialog(parent)
    , m_searchEdit(new QLineEdit)
    , m_noPasswordBox(new QCheckBox("无密码"))
    , m_listView(nullptr)
{
    setStyleSheet(DialogStyle);
    setTitle("茶绘房间", false, true);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen an area of 1920 by 1080 is assumed, which leads to the large size.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // QRect::right() is left plus width less 1, so the difference is one below the width: 1400
    // available pixels give 1399 and the large dialog, 1399 give 1398 and the small one.
    if (available.right() - available.left() > 1398) {
        setFixedSize(1220, 880);
        m_scale = 1.0;
    } else {
        setFixedSize(820, 620);
        // The float quotient lies slightly above two thirds, so the list width computed below
        // comes out just over 754 and int() cuts it to 754, not 753.
        m_scale = double(2.0f / 3.0f);
    }

    QVBoxLayout *column = UI::vbox(30, 0, 0, 30, 0);
    contentLayout()->addLayout(column);

    auto *bar = new QWidget;
    bar->setFixedHeight(90);
    QHBoxLayout *barRow = UI::hbox(0, 0, 30, 0, 0, bar);
    m_searchEdit->setObjectName("search-bar");
    m_searchEdit->setFixedSize(240, 40);
    barRow->addWidget(m_searchEdit, 0, Qt::AlignVCenter);
    barRow->addSpacing(2);
    QPushButton *search = barButton("搜索", "search-btn", 60);
    barRow->addWidget(search, 0, Qt::AlignVCenter);
    barRow->addSpacing(23);
    QPushButton *refresh = barButton("刷新", "refresh", 80);
    refresh->setIcon(QIcon(":/rc/svgs/shuaxin.svg"));
    refresh->setIconSize(QSize(20, 20));
    barRow->addWidget(refresh, 0, Qt::AlignVCenter);
    barRow->addSpacing(25);
    m_noPasswordBox->setFixedHeight(20);
    barRow->addWidget(m_noPasswordBox, 0, Qt::AlignVCenter);
    barRow->addStretch(1);
    QPushButton *create = barButton("创建房间", "create-room", 100);
    barRow->addWidget(create, 0, Qt::AlignVCenter);
    column->addWidget(bar);

    auto *head = new QWidget;
    head->setObjectName("col-head-wg");
    head->setAttribute(Qt::WA_StyledBackground);
    // width() is already 1220 or 820 because the size was fixed above; the head becomes 1140 or
    // 740 wide.
    head->setFixedSize(width() - 80, 41);
    QHBoxLayout *headRow = UI::hbox(0, 0, head);
    // Repeats the columns of RoomItem's row. The fixed parts add up to 434, so the small dialog
    // leaves 306 for name and owner to share by their stretches of 7 and 5.
    headRow->addSpacing(54);
    headRow->addWidget(columnHead("房间名称"), 7);
    headRow->addWidget(columnHead("房主"), 5);
    for (const auto &[text, cellWidth] :
         {std::pair<const char *, int>{"剩余时间", 100}, {"人数", 80}, {"房主公告", 100}}) {
        QLabel *label = columnHead(QString::fromUtf8(text));
        label->setFixedWidth(cellWidth);
        label->setAlignment(Qt::AlignCenter);
        headRow->addWidget(label);
    }
    // Stands for the column of the enter button, which has no heading.
    headRow->addSpacing(100);
    column->addWidget(head, 0, Qt::AlignLeft);

    m_listView = new QyxListView(this, nullptr);
    // 1154 in the large dialog and 754 in the small one, both 14 more than the head row, so a
    // change to one width calls for a change to the other.
    m_listView->setFixedWidth(int(m_scale * 1200 - 60 + 14));
    column->addWidget(m_listView, 1, Qt::AlignLeft);

    connect(search, &QPushButton::clicked, this, &TeamRoomsDialog::onSearch);
    connect(refresh, &QPushButton::clicked, this, &TeamRoomsDialog::onRefresh);
    // The filter is an argument of the room request, so a change means loading again from the
    // first page.
    connect(m_noPasswordBox, &QCheckBox::clicked, this, &TeamRoomsDialog::onRefresh);
    connect(create, &QPushButton::clicked, this, &TeamRoomsDialog::onCreateRoom);
    connect(m_listView, &QyxListView::loadMore, this, &TeamRoomsDialog::onLoadMore);
    // The dialog closes on the signal for entering team mode, so neither onCreateRoom() nor the
    // rows have to close it.
    connect(&appSetting()->team, &setting::Team::enterTeamMode, this, &QWidget::close);
    // Starts the first load, and comes after the list view is made because it clears it.
    onSearch();
}

// A new row shows placeholders until its setData() gets a record.
QyxListViewItem *TeamRoomsDialog::createItem()
{
    return new RoomItem;
}

int TeamRoomsDialog::itemHeight()
{
    return 61;
}

void TeamRoomsDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // The list stays open until it is closed or a room is entered.
        event->accept();
        return;
    // QDialog would press its default button on Enter; taken here, the key starts a search
    // instead.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        onSearch();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool TeamRoomsDialog::noPasswordType() const
{
    return m_noPasswordBox->isChecked();
}

// Rooms are compared by id, because the joined list and a search page deliver separate objects for
// the same room.
bool TeamRoomsDialog::isJoined(const QJsonObject &room) const
{
    const int id = room.value("id").toInt();
    for (const QJsonObject &joined : m_joinedRooms) {
        if (joined.value("id").toInt() == id)
            return true;
    }
    return false;
}

void TeamRoomsDialog::onSearch()
{
    // Pages count from 1, and 0 means that none has been asked for; the number is raised just
    // before a page is requested.
    m_pageNo = 0;
    m_listView->clear();
    m_joinedRooms.clear();
    m_listView->setNoMoreText(LoadingText);
    // The reply of the request under way fills the emptied list.
    if (m_loading)
        return;
    // Stays set across both requests of the joined-rooms path, so onLoadMore() cannot slip a page
    // in between them.
    m_loading = true;
    const QString text = m_searchEdit->text();
    if (text.isEmpty()) {
        apiFor(this)->getJoinedRooms(1, JoinedListed, 1, &TeamRoomsDialog::onJoinedRoomsReply, false, this);
    } else {
        m_pageNo += 1;
        apiFor(this)->searchRooms(text, noPasswordType(), m_pageNo, m_pageSize, &TeamRoomsDialog::onSearchReply, false,
                                  this);
    }
}

void TeamRoomsDialog::onRefresh()
{
    onSearch();
}

// The result is not needed, since the page enters the new room itself.
void TeamRoomsDialog::onCreateRoom()
{
    TeamDialog dialog;
    dialog.execCreateRoom();
}

void TeamRoomsDialog::onLoadMore()
{
    // m_hasMore comes from the last page taken: after an empty or failed one, scrolling asks for
    // nothing more until a new search brings rooms.
    if (!m_hasMore || m_loading)
        return;
    m_pageNo += 1;
    apiFor(this)->searchRooms(m_searchEdit->text(), noPasswordType(), m_pageNo, m_pageSize,
                              &TeamRoomsDialog::onMoreReply, false, this);
    m_loading = true;
}

// The second step of a load without search text. A failed reply is not reported: no joined rooms
// are added, and the first page is requested all the same.
void TeamRoomsDialog::onJoinedRoomsReply(bool ok, QJsonObject reply, void *context)
{
    auto *dialog = static_cast<TeamRoomsDialog *>(context);
    if (succeeded(ok, reply)) {
        for (const QJsonValue &room : reply.value("data").toArray())
            dialog->m_joinedRooms.append(room.toObject());
    }
    dialog->m_pageNo += 1;
    apiFor(dialog)->searchRooms(dialog->m_searchEdit->text(), dialog->noPasswordType(), dialog->m_pageNo,
                                dialog->m_pageSize, &TeamRoomsDialog::onFirstPageReply, false, dialog);
}

// Joined rooms go on top, marked as recent, and are left out of the page below so that they do not
// show twice.
void TeamRoomsDialog::onFirstPageReply(bool ok, QJsonObject reply, void *context)
{
    static_cast<TeamRoomsDialog *>(context)->takePage(ok, reply, true, true);
}

// A text search lists each match the server returns, joined or not, since no joined rooms are put
// on top.
void TeamRoomsDialog::onSearchReply(bool ok, QJsonObject reply, void *context)
{
    static_cast<TeamRoomsDialog *>(context)->takePage(ok, reply, false, false);
}

// Later pages leave out the joined rooms that already head the list. The text search path fetches
// no joined rooms, so there nothing is dropped.
void TeamRoomsDialog::onMoreReply(bool ok, QJsonObject reply, void *context)
{
    static_cast<TeamRoomsDialog *>(context)->takePage(ok, reply, false, true);
}

void TeamRoomsDialog::takePage(bool ok, const QJsonObject &reply, bool withJoined, bool leaveOutJoined)
{
    if (succeeded(ok, reply)) {
        // Rows are gathered first because the last one has to be flagged, and which one that is
        // depends on the rooms left out. With 3 joined rooms and a first page of 10 that repeats 2
        // of them, 11 rows are added and index 10 carries true.
        QList<QyxListViewBase::Record> rows;
        if (withJoined) {
            for (const QJsonObject &room : m_joinedRooms)
                rows.append(rowOf(room, true));
        }
        const QJsonArray rooms = reply.value("data").toArray();
        for (const QJsonValue &value : rooms) {
            const QJsonObject room = value.toObject();
            if (!leaveOutJoined || !isJoined(room))
                rows.append(rowOf(room, false));
        }
        for (int index = 0; index < rows.size(); ++index)
            m_listView->setItemsData(rows.at(index), index == rows.size() - 1);
        // Looks at the server's page, not at the rows: a page of nothing but joined rooms may add
        // no row, yet more can follow. The end is known only when a page comes back empty.
        m_hasMore = !rooms.isEmpty();
    } else {
        m_hasMore = false;
    }
    // Cleared on failure too; otherwise neither onSearch() nor onLoadMore() could send a request
    // again.
    m_loading = false;
    m_listView->setNoMoreText(m_hasMore ? MoreText : EndText);
}
