/*
 * Drives the member places and the room panel of a shared painting room without a real room:
 * signals of the helper stand in for the server's messages, and a small HTTP server in the same
 * thread records what the panel sends back. A test usually fills in the team settings, builds the
 * panel, emits room data and then reads widgets, settings, signal spies and recorded requests. The
 * team settings are shared by the panel and all tests, so init() puts them back before each one.
 * Answers to modal dialogs have to be prepared before the step that opens the dialog, because that
 * step does not return until the dialog is closed. Room data is passed as plain pointers that the
 * places keep, so a test holds on to it while it still looks at the places.
 */
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/RoomRecords.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "team/PanelTeam.h"
#include "team/TeaPaintHelper.h"
#include "team/TeamDialog.h"
#include "team/TeamMessageCodec.h"
#include "team/UITeamPlace.h"
#include "team/UITeamPlaces.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/ArrivedRequest.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestMain.h"
#include "widgets/CustomMenu.h"
#include "widgets/ImageWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"
#include "widgets/UIMenuItem.h"
#include "widgets/Workspace.h"

#include <QBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimerEvent>
#include <QUrlQuery>
#include <QWidgetAction>

#include <memory>
#include <optional>

namespace {

// init() signs this id in as the user. The ids differ from each other and from 0, the id of an
// empty seat, so a check on an id can't pass for the wrong member.
constexpr int Me = 100;
constexpr int Other = 200;
constexpr int Third = 300;
constexpr int RoomId = 7;
/// Where no web API listens.
const char *const NoWebApi = "http://127.0.0.1:1/index.php";

/// The room server's HTTP side as far as the panel uses it: every request is kept, and each is answered with the
/// next queued reply or else with success without data.
class FakeRoomServer : public QObject
{
public:
    // Items of the URL's query and of the form body end up in one list, so a test needn't know
    // which of the two carries a parameter.
    struct Request
    {
        QString path;
        QUrlQuery items;
    };

    // No port is given, so the system picks a free one and parallel runs don't collide; base()
    // reads the port back.
    FakeRoomServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, &FakeRoomServer::accept);
    }

    QString base() const { return QString("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // The wait keeps the event loop running, which this server needs to accept and read at all. It
    // ends at `count` or more requests, so a test that allows no extra request compares the size
    // afterwards as well.
    bool waitForRequests(int count)
    {
        return QTest::qWaitFor([&] { return requests.size() >= count; }, 10000);
    }
    /// The first request for the path; an empty one when none came.
    Request find(const QString &path) const
    {
        // Later requests for the same path are not looked at; a test that cares about repeats has
        // to count `requests`.
        for (const Request &request : requests) {
            if (request.path == path)
                return request;
        }
        // Its path is empty, so comparing it with the expected path or item fails instead of
        // passing by chance.
        return {};
    }

    QList<Request> requests;
    /// By path; each is given once.
    QHash<QString, QJsonObject> replies;

private:
    // One newConnection signal can stand for several waiting connections, so the loop takes them
    // until none is left.
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            // The buffer goes together with its connection; otherwise a later socket at the same
            // address could start with old bytes. The socket is deleted later because this runs
            // inside one of its own signals.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    // Gathers the bytes of one connection until they make a whole request, then records it and
    // answers. A request may arrive in several pieces, each with its own readyRead; until it is
    // complete the pieces stay in the buffer and nothing is answered.
    void read(QTcpSocket *socket)
    {
        // The first access creates an empty buffer for the socket. It is a reference, so what is
        // added here is still there at the next call.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const std::optional<ArrivedRequest> arrived = arrivedRequest(buffer);
        if (!arrived)
            return;
        const QUrl url = arrived->url();
        Request request{url.path(), QUrlQuery(url.query())};
        // Body items come after those of the URL. queryItemValue() gives the first match, so for a
        // key present in both the URL's value is the one a test sees.
        for (const auto &item : QUrlQuery(QString::fromUtf8(arrived->body)).queryItems())
            request.items.addQueryItem(item.first, item.second);
        buffer.clear();
        // Recorded before the reply is written: once the panel has reacted to a reply, the request
        // behind it is in the list.
        requests.append(request);

        // take() removes the queued reply, so a second request for the same path gets the plain
        // success whose data is an empty array.
        const QJsonObject reply = replies.contains(request.path)
                                      ? replies.take(request.path)
                                      : QJsonObject{{"status", 0}, {"msg", "ok"}, {"data", QJsonArray()}};
        // The length in the header must count bytes, not characters. The JSON is turned into UTF-8
        // first and measured afterwards, as a Chinese character takes more than one byte.
        const QByteArray body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes after the written bytes have gone out, so the reply isn't cut short. This matches
        // the "Connection: close" header: one request per connection.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    // Requests may come in over several connections at once; keeping the bytes by socket stops
    // them from mixing.
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// One seat for roomData(). A seat written as {} is an empty one: member id 0 and no nick.
struct Seat
{
    int memberId = 0;
    QString nick;
    // The tests use 1 for a member who is connected and 2 for one whose place shows the offline
    // icon.
    int tcpStatus = 1;
};

// A control record: `userId` paints on floor `layerId`, which belongs to `targetUserId`. For
// example controlJson(3, Me, Third) says that the user controls Third's floor 3.
QJsonObject controlJson(int layerId, int userId, int targetUserId)
{
    return QJsonObject{{"layerId", layerId},
                       {"roomId", RoomId},
                       {"user", QJsonObject{{"id", userId}, {"nick", "u"}}},
                       {"targetUser", QJsonObject{{"id", targetUserId}, {"nick", "t"}}}};
}

/// Room data as the server sends it: seat i holds floor i + 1.
std::unique_ptr<RoomInitData> roomData(int ownerId, int userLimit, const QList<Seat> &seats, int lastSecond = 3600,
                                       const QJsonArray &controls = {})
{
    // Floors come from the position in the list: the seats {Me}, {Other}, {} get the layer ids 1,
    // 2 and 3. Tests rely on this when they turn a row into a floor number.
    QJsonArray members;
    for (int i = 0; i < seats.size(); ++i) {
        members.append(QJsonObject{{"layerId", i + 1},
                                   {"memberId", seats[i].memberId},
                                   {"nick", seats[i].nick},
                                   {"roomId", RoomId},
                                   {"tcpStatus", seats[i].tcpStatus}});
    }
    // The user limit is given apart from the number of seats, so a test can let the two differ and
    // see which one the panel goes by.
    const QJsonObject room{
        {"id", RoomId}, {"currOwnerId", ownerId}, {"userLimit", userLimit}, {"lastSecond", lastSecond}};
    // fromJson() hands out a plain pointer; the unique_ptr takes it over. The places keep pointers
    // to the member records inside, so the result must stay alive as long as a test reads them.
    return std::unique_ptr<RoomInitData>(
        RoomInitData::fromJson(QJsonObject{{"members", members}, {"room", room}, {"controls", controls}}));
}

/// The usual room: the user, another member who is offline, and two empty seats.
std::unique_ptr<RoomInitData> usualRoom(int ownerId)
{
    // The status 2 in the second seat is what makes that member offline.
    return roomData(ownerId, 4, {{Me, "我"}, {Other, "小雨", 2}, {}, {}});
}

// Searches all descendants, hidden buttons included, so a button that is present but not shown
// would turn up in the comparison as well.
QStringList buttonTexts(QWidget *row)
{
    QStringList texts;
    for (QPushButton *button : row->findChildren<QPushButton *>())
        texts << button->text();
    return texts;
}

// The entries are widgets inside the actions, so the text is on the label of the widget and not in
// the action itself. Actions that hold another kind of widget are left out.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (auto *item = qobject_cast<UIMenuItem *>(qobject_cast<QWidgetAction *>(action)->defaultWidget()))
            texts << item->mainLabel()->text();
    }
    return texts;
}

// Gives the action, so the caller can trigger it without opening the menu; null when no entry
// reads exactly `text`.
QAction *menuEntry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        auto *item = qobject_cast<UIMenuItem *>(qobject_cast<QWidgetAction *>(action)->defaultWidget());
        if (item && item->mainLabel()->text() == text)
            return action;
    }
    return nullptr;
}

/// Answers the next message box with the button that reads `button`, or closes it when `button` is empty.
std::unique_ptr<ModalAnswer> answerBox(const QString &button)
{
    // `button` is captured by value, as the handler runs after this function has returned.
    return ModalAnswer::on<QyxMessageBox>([button](QyxMessageBox *box) {
        if (button.isEmpty())
            box->reject();
        else
            buttonOf(box, button)->click();
    });
}

/// Closes any dialog that opens; for checking that none does.
std::unique_ptr<ModalAnswer> closeAnyDialog()
{
    // An unexpected dialog would otherwise stay open and block the test. Rejected like this, it
    // lets the test go on to its check that answered() is false.
    return ModalAnswer::on<QDialog>([](QDialog *dialog) { dialog->reject(); });
}

/// All the label texts of a page.
QString pageText(QWidget *page)
{
    // Joined into one string, so a test can look for a name without knowing which label of the
    // page carries it.
    QStringList texts;
    for (QLabel *label : page->findChildren<QLabel *>())
        texts << label->text();
    return texts.join('\n');
}

// Two icons can't be compared directly. Drawn at the same size, they can be compared pixel by
// pixel.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(18, 18).toImage();
}

// Hands the panel a timer event at once instead of waiting for a real one. sendEvent() returns
// after the event is handled, so a question opened by the tick is already answered by then.
void tick(QObject *panel)
{
    QTimerEvent event(0);
    QCoreApplication::sendEvent(panel, &event);
}

// Negative once the end has passed. The clock runs on between setting and reading, so tests
// compare with a little room.
qint64 secondsToEnd()
{
    return QDateTime::currentDateTime().secsTo(appSetting()->team.endTime);
}

} // namespace

// The work, the workspace and the HTTP server live through the whole run, while panels and room
// data belong to single tests. A test that puts another work in front of the workspace sets the
// shared one back itself.
class RoomPanelTest : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;
    // Holds a plain pointer to the work in front. New places bind to whichever work is set here
    // when they are built, and some tests change it just around that moment.
    FakeWorkspace m_workspace;
    // Made in initTestCase() and not with the object, since the helper, the data folder and the UI
    // have to be ready first.
    std::unique_ptr<ShownWork> m_work;
    FakeRoomServer m_server;

    // Looked up through the work on each call. A signal emitted on it reaches the places that were
    // bound to this work.
    TeaPaintHelper *helper() const { return TeaPaintHelper::of(m_work->work()); }

    /// Member places bound to the work in front, with the room data given to them.
    std::unique_ptr<UITeamPlaces> placesWith(RoomInitData *data)
    {
        // The places have to exist before the signal is emitted: they learn about the room from
        // it, and places built afterwards would have missed it. `data` stays the caller's.
        auto places = std::make_unique<UITeamPlaces>();
        emit helper()->updateRoomInfo(data);
        return places;
    }

    /// Checks the place as a press on its right part does.
    static void press(UITeamPlace *place) { QTest::mousePress(place->rightPart(), Qt::LeftButton); }

private slots:
    void initTestCase()
    {
        // Lets a signal spy record a UITeamPlace pointer as an argument and a test read it back
        // with value().
        qRegisterMetaType<UITeamPlace *>();
        // Comes before the work is made, for which helper() must find a helper below. The function
        // given here takes the bytes, sends nothing and reports success, so no socket is needed.
        TeaPaintHelper::install([](const QByteArray &) { return true; });
        useFreshDataFolder(m_folder);
        appUI();
        m_work = std::make_unique<ShownWork>();
        m_workspace.work = m_work->work();
        m_workspace.tab = true;
        // The panels reach the work through the application's workspace, so this has to be set
        // before a test builds one.
        setAppWorkspace(&m_workspace);
        QVERIFY(helper());
    }

    // The workspace still holds a pointer to the work, so the application lets go of it before the
    // work is destroyed.
    void cleanupTestCase()
    {
        setAppWorkspace(nullptr);
        m_work.reset();
    }

    // Runs before each test and each data row. A test that changes a team setting needs no
    // clean-up for the fields set here; a new setting that tests depend on should be added to the
    // list.
    void init()
    {
        setting::User &user = appSetting()->user;
        user.id = Me;
        user.token = "token";
        setting::Team &team = appSetting()->team;
        team.inTeamMode = true;
        team.roomId = RoomId;
        // Owner 0 is no member, so the first room data always counts as a change of owner and
        // masterChanged is emitted once.
        team.ownerId = 0;
        team.endTime = QDateTime::currentDateTime().addSecs(3600);
        team.notice = "欢迎";
        team.seatedCount = 0;
        // -1 means no floor; real floors start at 1.
        team.myLayerId = -1;
        team.controlLayerId = -1;
        team.floorControlled = false;
        // Being removed from the room sets this, and while it is set the panel's ticks don't ask
        // any more. Left over from one test, it would silence the question in another.
        team.leaving = false;
        // Set again each time, because the test with the loopback service points the settings
        // elsewhere.
        appSetting()->runTime.roomBase = m_server.base();
        // The room chat signs in to its group through the web API; here it finds nobody and keeps quiet.
        appSetting()->runTime.apiBase = NoWebApi;
        // Tests count requests from zero, and a reply that was queued but not used must not answer
        // a later test.
        m_server.requests.clear();
        m_server.replies.clear();
        m_workspace.calls.clear();
    }

    void placesShowTheSeats()
    {
        setting::Team &team = appSetting()->team;
        // The spies are made before the data arrives, since the signals are emitted while it is
        // being taken in.
        QSignalSpy master(&team, &setting::Team::masterChanged);
        QSignalSpy shown(&team, &setting::Team::showLayers);
        const auto data = usualRoom(Me);
        const auto panel = placesWith(data.get());
        // A reference to the panel's own list, so the checks after the second room data see the
        // current state and not a copy.
        const QList<UITeamPlace *> &places = panel->places();

        QCOMPARE(places.size(), 4);
        // Two of the four seats have a member; the empty ones count on the right side alone.
        QCOMPARE(panel->countLabel()->text(), QString("2/4"));
        QCOMPARE(team.seatedCount, 2);
        QCOMPARE(team.myLayerId, 1);
        QCOMPARE(team.ownerId, Me);
        QCOMPARE(master.count(), 1);

        // What a row must look like. `nickName` is the label's object name, which differs between
        // the grey nicks and the user's own.
        struct Row
        {
            QString nick;
            QString nickName;
            bool master;
            bool offline;
            bool brush;
        };
        // Grey applies to the offline member as well as to the empty seats, but only the offline
        // member has the icon. The brush is on the user's row because no floor is under control.
        const QList<Row> rows{{"我", "nick", true, false, true},
                              {"小雨", "nick-gray", false, true, false},
                              {"空位置", "nick-gray", false, false, false},
                              {"空位置", "nick-gray", false, false, false}};
        for (int i = 0; i < rows.size(); ++i) {
            UITeamPlace *place = places[i];
            QCOMPARE(place->floorButton()->text(), QString::number(i + 1));
            QCOMPARE(place->nickLabel()->text(), rows[i].nick);
            QCOMPARE(place->nickLabel()->objectName(), rows[i].nickName);
            // isHidden() and not isVisible(): the panel is never shown here, so isVisible() would
            // be false for every icon.
            QCOMPARE(!place->masterMark()->isHidden(), rows[i].master);
            QCOMPARE(!place->offlineIcon()->isHidden(), rows[i].offline);
            QCOMPARE(!place->brushIcon()->isHidden(), rows[i].brush);
        }
        QCOMPARE(places[1]->offlineImage(), QString(":/rc/svgs/diaoxian.svg"));

        // The user's own place is checked at first, and the layer panel told so.
        QCOMPARE(panel->checkedIndex(), 0);
        QVERIFY(places[0]->isChecked());
        QCOMPARE(places[0]->brushImage(), QString(":/rc/svgs/huabi#ffffff.svg"));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().value<UITeamPlace *>(), places[0]);

        // Fewer members later: the remaining place keeps its member; the seats stay those of the first data.
        const auto later = roomData(Me, 6, {{Me, "我"}, {Third, "阿木"}});
        // Two members now, with a user limit of 6. The rows stay at four, while the label goes by
        // the members in the new data: it reads 2/2, not 2/6 and not 2/4.
        emit helper()->updateRoomInfo(later.get());
        QCOMPARE(places.size(), 4);
        QCOMPARE(places[1]->nickLabel()->text(), QString("阿木"));
        // The new data has no third member, so this place still points into the first data. That
        // is why `data` is kept to the end of the test.
        QCOMPARE(places[2]->member(), data->members[2]);
        QCOMPARE(panel->countLabel()->text(), QString("2/2"));
        // The owner is the same as before, so the second data announces no change.
        QCOMPARE(master.count(), 1);
    }

    void seatsAreBuiltOnce()
    {
        // Without a place of the user's, nothing gets checked; the next data must not stack a second set of rows.
        const auto first = roomData(Other, 3, {{Other, "小雨"}, {}, {}});
        const auto panel = placesWith(first.get());
        QCOMPARE(panel->checkedIndex(), -1);
        const auto second = roomData(Other, 3, {{Other, "小雨"}, {Me, "我"}, {}});
        emit helper()->updateRoomInfo(second.get());
        QCOMPARE(panel->places().size(), 3);
        // Counts the widgets too: the list alone could say 3 while a forgotten first set of rows
        // is still in the panel.
        QCOMPARE(panel->findChildren<UITeamPlace *>().size(), 3);
        QCOMPARE(panel->places()[1]->nickLabel()->text(), QString("我"));
        // Null room data is ignored; the places stay as they were.
        emit helper()->updateRoomInfo(nullptr);
        QCOMPARE(panel->places().size(), 3);
    }

    void rowFollowsTheOwner()
    {
        const auto data = usualRoom(Other);
        const auto panel = placesWith(data.get());
        QWidget *memberRow = panel->bottomRow();
        QCOMPARE(buttonTexts(memberRow), QStringList({"退出房间", "举报"}));
        // Remembered so that the row that replaces this one can be checked to sit in the same spot
        // of the layout and not at its end.
        const int position = panel->layout()->indexOf(memberRow);

        // Made after the first data, so it counts the handover alone.
        QSignalSpy master(&appSetting()->team, &setting::Team::masterChanged);
        const auto handedOver = usualRoom(Me);
        emit helper()->updateRoomInfo(handedOver.get());
        QCOMPARE(master.count(), 1);
        // Another owner means a new row of buttons, not the old one with other texts. The old
        // pointer is just compared, never followed, since its row may be gone.
        QVERIFY(panel->bottomRow() != memberRow);
        QCOMPARE(buttonTexts(panel->bottomRow()), QStringList({"控制", "移出", "转让", "举报"}));
        QCOMPARE(panel->layout()->indexOf(panel->bottomRow()), position);
        for (QPushButton *button : panel->bottomRow()->findChildren<QPushButton *>())
            QVERIFY(button->isEnabled());
        // The button accessors must lead to the new row after the swap.
        QCOMPARE(panel->bottomRow()->findChild<QPushButton *>("tip-off"), panel->reportButton());
    }

    void buttonsFollowTheCheckedPlace_data()
    {
        // The controlled floor, or -1 for none. `row` counts from 0, so row 1 is floor 2.
        QTest::addColumn<int>("controlling");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("control");
        QTest::addColumn<bool>("transfer");
        QTest::addColumn<bool>("report");
        QTest::newRow("own place") << -1 << 0 << false << false << false;
        QTest::newRow("another member") << -1 << 1 << true << true << true;
        // The buttons stay enabled for an empty place: a press on remove or transfer then explains
        // that nobody is there, as removeAndHandOver() checks.
        QTest::newRow("empty place") << -1 << 2 << true << true << true;
        // While a floor is under control, the control button is the way to end that, so it has to
        // work with the user's own place checked. Handing over to or reporting oneself stays off.
        QTest::newRow("own place while controlling") << 2 << 0 << true << false << false;
    }

    void buttonsFollowTheCheckedPlace()
    {
        QFETCH(int, controlling);
        QFETCH(int, row);
        const auto data = usualRoom(Me);
        const auto panel = placesWith(data.get());
        // Set directly, without a signal, so the buttons don't follow yet. The presses below make
        // the panel work out their state again.
        appSetting()->team.controlLayerId = controlling;
        // Away and back, so that every row starts from the same check.
        press(panel->places()[3]);
        // Made after the first press, so exactly one signal is expected for the second.
        QSignalSpy shown(&appSetting()->team, &setting::Team::showLayers);
        press(panel->places()[row]);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(panel->checkedIndex(), row);
        for (int i = 0; i < panel->places().size(); ++i)
            QCOMPARE(panel->places()[i]->isChecked(), i == row);
        QTEST(panel->controlButton()->isEnabled(), "control");
        // Shares the column with the control button: the two are enabled and disabled together.
        QTEST(panel->kickButton()->isEnabled(), "control");
        QTEST(panel->transferButton()->isEnabled(), "transfer");
        QTEST(panel->reportButton()->isEnabled(), "report");

        // A press on the row that is checked already changes nothing.
        press(panel->places()[row]);
        QCOMPARE(shown.count(), 1);
    }

    // `path` and `key` are empty where nothing may be sent. `offered` lists the buttons of the
    // box: a question has two, a plain message one.
    void removeAndHandOver_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        const QString kick = QString("/room/%1/kick").arg(RoomId);
        const QString owner = QString("/room/%1/changeOwner").arg(RoomId);
        const QStringList asked{"取消", "确定"};
        const QStringList told{"确定"};
        QTest::newRow("remove a member") << "移出" << 1 << "确定"
                                         << "确定要将“小雨”踢出房间吗？" << asked << kick << "kickedUserId";
        QTest::newRow("remove, cancelled") << "移出" << 1 << "取消"
                                           << "确定要将“小雨”踢出房间吗？" << asked << ""
                                           << "";
        // An empty answer closes the box without a button, which must count as cancelling.
        QTest::newRow("remove, closed") << "移出" << 1 << ""
                                        << "确定要将“小雨”踢出房间吗？" << asked << ""
                                        << "";
        // Row 2 is an empty seat: the box is a message, and confirming it sends nothing.
        QTest::newRow("remove nobody") << "移出" << 2 << "确定"
                                       << "此楼没有成员，无法踢出！" << told << ""
                                       << "";
        QTest::newRow("hand over") << "转让" << 1 << "确定"
                                   << "确定要把房主转让给“小雨”吗？" << asked << owner << "changeTo";
        QTest::newRow("hand over, cancelled") << "转让" << 1 << "取消"
                                              << "确定要把房主转让给“小雨”吗？" << asked << ""
                                              << "";
        QTest::newRow("hand over to nobody") << "转让" << 3 << "确定"
                                             << "此楼没有成员，无法转让！" << told << ""
                                             << "";
    }

    void removeAndHandOver()
    {
        QFETCH(QString, button);
        QFETCH(int, row);
        QFETCH(QString, answer);
        QFETCH(QString, path);
        QFETCH(QString, key);
        const auto data = usualRoom(Me);
        const auto panel = placesWith(data.get());
        press(panel->places()[row]);
        QStringList offered;
        // Reads the buttons while the box is open, as they can't be relied on after it has closed.
        const auto box = ModalAnswer::on<QyxMessageBox>([&](QyxMessageBox *shown) {
            // Leaves out hidden buttons and the close button of the title bar, so that the choices
            // a user is offered remain.
            for (QPushButton *choice : shown->findChildren<QPushButton *>()) {
                if (choice->isVisibleTo(shown) && choice->objectName() != "dialog-close")
                    offered << choice->text();
            }
            // Each question has one cancelled row, so one picture is saved of each and neither
            // overwrites the other.
            if (answer == "取消")
                shown->grab().save(TestEnvironment::artifactPath(
                    QString("roompanel-%1-question.png").arg(button == "转让" ? "handover" : "remove")));
            // If the expected button is missing, the box is still closed; the test then fails on
            // its comparisons instead of hanging.
            if (QPushButton *chosen = answer.isEmpty() ? nullptr : findButton(shown, answer))
                chosen->click();
            else
                shown->reject();
        });
        buttonOf(panel->bottomRow(), button)->click();
        QVERIFY(box->answered());
        QTEST(box->text(), "question");
        QTEST(offered, "offered");
        // A request of the test's own follows whatever the button sent.
        apiFor(panel.get())->quitRoom(RoomId, nullptr, false, nullptr);
        // With a path, two requests are due: the button's and the test's own. Without one, just
        // the test's own. The equality below also catches a request too many.
        QVERIFY(m_server.waitForRequests(path.isEmpty() ? 1 : 2));
        QCOMPARE(m_server.requests.size(), path.isEmpty() ? 1 : 2);
        if (!path.isEmpty())
            QCOMPARE(m_server.find(path).items.queryItemValue(key), QString::number(Other));
    }

    void ownPlaceIsLeftAlone()
    {
        const auto data = usualRoom(Me);
        const auto panel = placesWith(data.get());
        const auto any = closeAnyDialog();
        // Enabled while controlling, but the user is not removed from the own room.
        appSetting()->team.controlLayerId = 2;
        // The user's place is checked from the start, and a press on a checked row does nothing.
        // Going away and back makes the buttons take the new control floor into account.
        press(panel->places()[1]);
        press(panel->places()[0]);
        // The three slots are called directly, since some of their buttons are disabled for the
        // own place. Each slot has to refuse by itself, whatever state its button is in.
        panel->onRemoveClicked();
        panel->onChangeMaster();
        panel->onTipOff();
        QVERIFY(!any->answered());
        // A request of the test's own is the only one the server gets: none of the three sent anything.
        apiFor(panel.get())->quitRoom(RoomId, nullptr, false, nullptr);
        QVERIFY(m_server.waitForRequests(1));
        QCOMPARE(m_server.requests.size(), 1);
    }

    void controlPagesNameTheFloor_data()
    {
        QTest::addColumn<int>("controlling");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        // An empty floor has no nick, so the page names it by number: row 2 is floor 3. With a
        // member, the page shows the nick, but the path still carries the floor number.
        QTest::newRow("apply for an empty floor") << -1 << 2 << "3楼"
                                                  << "control/apply/3";
        QTest::newRow("apply for a member's floor") << -1 << 1 << "小雨"
                                                    << "control/apply/2";
        // While a floor is under control, the page and the request are about that floor and not
        // about the checked row: here row 0 is checked and floor 5 is released.
        QTest::newRow("stop controlling an empty floor") << 5 << 0 << "5楼"
                                                         << "control/release/5";
        QTest::newRow("stop controlling a member") << 2 << 3 << "小雨"
                                                   << "control/release/2";
    }

    void controlPagesNameTheFloor()
    {
        QFETCH(int, controlling);
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(QString, path);
        // Six seats, so that floor 5 exists and is empty.
        const auto data = roomData(Me, 6, {{Me, "我"}, {Other, "小雨"}, {}, {}, {}, {}});
        const auto panel = placesWith(data.get());
        appSetting()->team.controlLayerId = controlling;
        // The buttons take their state from the place checked after the control changed.
        press(panel->places()[row == 5 ? 4 : 5]);
        press(panel->places()[row]);
        QString shown;
        // The text is read before the click, because the click closes the dialog.
        const auto page = ModalAnswer::on<TeamDialog>([&shown](TeamDialog *dialog) {
            shown = pageText(dialog);
            buttonOf(dialog, "确定")->click();
        });
        panel->controlButton()->click();
        QVERIFY(page->answered());
        QVERIFY2(shown.contains(name), qPrintable(shown));
        QVERIFY(m_server.waitForRequests(1));
        QCOMPARE(m_server.requests.first().path, QString("/room/%1/%2").arg(RoomId).arg(path));
        // The request names the one who asks, not the member whose floor it is.
        QCOMPARE(m_server.requests.first().items.queryItemValue("userId"), QString::number(Me));
    }

    void answersControlRequests_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("action");
        QTest::newRow("agreed") << "同意"
                                << "1";
        QTest::newRow("refused") << "拒绝"
                                 << "2";
        // Closing the page without an answer is sent as a refusal, so the other side isn't left
        // waiting.
        QTest::newRow("closed") << ""
                                << "2";
    }

    void answersControlRequests()
    {
        QFETCH(QString, button);
        const auto data = usualRoom(Other);
        const auto panel = placesWith(data.get());
        // Other asks for floor 1, which is the user's. The notice is given as a plain pointer and
        // stays the test's; it lives past the signal and the dialog.
        const std::unique_ptr<ReqControlNotice> notice(
            ReqControlNotice::fromJson(QJsonObject{{"applyId", 33},
                                                   {"layerId", 1},
                                                   {"roomId", RoomId},
                                                   {"user", QJsonObject{{"id", Other}, {"nick", "小雨"}}}}));
        QString shown;
        const auto page = ModalAnswer::on<TeamDialog>([&](TeamDialog *dialog) {
            shown = pageText(dialog);
            if (button.isEmpty())
                dialog->reject();
            else
                buttonOf(dialog, button)->click();
        });
        emit helper()->showRequestControlApplyDialog(notice.get());
        QVERIFY(page->answered());
        QVERIFY2(shown.contains("小雨"), qPrintable(shown));
        QVERIFY(m_server.waitForRequests(1));
        // The path carries the id of the application, 33, and not the floor or the member.
        QCOMPARE(m_server.requests.first().path, QString("/room/%1/control/deal/33").arg(RoomId));
        QTEST(m_server.requests.first().items.queryItemValue("action"), "action");
    }

    void controlAnswers()
    {
        const auto data = roomData(Me, 4, {{Me, "我"}, {Other, "小雨"}, {Third, "阿木"}, {}});
        const auto panel = placesWith(data.get());
        UITeamPlace *third = panel->places()[2];
        // Hidden on purpose: gaining control has to bring the floor back into view, which the
        // check further down would not prove for a floor already visible.
        third->setFloorVisible(false);
        // An answer by Third to the user's application for floor 3.
        const std::unique_ptr<ControlRet> ret(
            ControlRet::fromJson(QJsonObject{{"layerId", 3},
                                             {"roomId", RoomId},
                                             {"applyUser", QJsonObject{{"id", Me}, {"nick", "我"}}},
                                             {"answerUser", QJsonObject{{"id", Third}, {"nick", "阿木"}}}}));
        setting::Team &team = appSetting()->team;

        {
            // Answers for another applicant show nothing and change nothing.
            const auto any = closeAnyDialog();
            // The first flag says whether the application was granted, the second whether the user
            // is the one who applied.
            emit helper()->showApplyControlRet(ret.get(), false, false);
            emit helper()->showApplyControlRet(ret.get(), true, false);
            QVERIFY(!any->answered());
            QCOMPARE(team.controlLayerId, -1);
        }
        {
            const auto box = answerBox("确定");
            // A refusal is told to the applicant and leaves the control as it was.
            emit helper()->showApplyControlRet(ret.get(), false, true);
            QVERIFY(box->answered());
            QCOMPARE(box->text(), QString("阿木 拒绝了您的控制申请"));
            QCOMPARE(team.controlLayerId, -1);
        }

        QSignalSpy changed(&team, &setting::Team::controlChanged);
        // A grant opens no question; it shows in the settings and the places. Floor 3 becomes the
        // controlled floor, and its place, index 2, gets checked.
        emit helper()->showApplyControlRet(ret.get(), true, true);
        QCOMPARE(team.controlLayerId, 3);
        QCOMPARE(changed.count(), 1);
        QVERIFY(third->isChecked());
        QCOMPARE(panel->checkedIndex(), 2);
        QVERIFY(third->isFloorVisible());
        QCOMPARE(panel->controlButton()->text(), QString("控制3楼中"));
        // The brush marks the floor the user paints on. It has moved from the own place to the
        // controlled one, and no other place may show it.
        for (UITeamPlace *place : panel->places())
            QCOMPARE(!place->brushIcon()->isHidden(), place == third);
    }

    void controlViewFromTheControls_data()
    {
        QTest::addColumn<QJsonArray>("controls");
        QTest::addColumn<bool>("controlled");
        QTest::addColumn<int>("controlling");
        // The place that shows the brush, or -1 for none.
        QTest::addColumn<int>("brushRow");
        QTest::addColumn<QString>("buttonText");
        QTest::newRow("none") << QJsonArray() << false << -1 << 0 << "控制";
        // Somebody else paints on the user's floor and the user controls no other, so the brush is
        // nowhere.
        QTest::newRow("my floor is controlled") << QJsonArray{controlJson(1, Other, Me)} << true << -1 << -1 << "控制";
        QTest::newRow("I control floor 3") << QJsonArray{controlJson(3, Me, Third)} << false << 3 << 2 << "控制3楼中";
        // Two records name the user as the one in control, of floors 2 and 3. The later one in the
        // list wins, so the controlled floor is 3 and the brush is at row 2.
        QTest::newRow("the last of mine counts")
            << QJsonArray{controlJson(2, Me, Other), controlJson(3, Me, Third)} << false << 3 << 2 << "控制3楼中";
    }

    void controlViewFromTheControls()
    {
        QFETCH(QJsonArray, controls);
        QFETCH(int, brushRow);
        const auto data = roomData(Me, 4, {{Me, "我"}, {Other, "小雨"}, {Third, "阿木"}, {}}, 3600, controls);
        const auto panel = placesWith(data.get());
        // Room data alone doesn't bring the control view up to date in this test; that comes with
        // this second signal, which is given the same data.
        emit helper()->checkShowControlView(data.get());
        const setting::Team &team = appSetting()->team;
        QTEST(team.floorControlled, "controlled");
        QTEST(team.controlLayerId, "controlling");
        QTEST(panel->controlButton()->text(), "buttonText");
        for (int i = 0; i < panel->places().size(); ++i)
            QCOMPARE(!panel->places()[i]->brushIcon()->isHidden(), i == brushRow);

        // Released again: a change of state is told, the same state is not.
        QSignalSpy changed(&appSetting()->team, &setting::Team::controlChanged);
        // The same room without control records, which means that all control has ended.
        const auto released = roomData(Me, 4, {{Me, "我"}, {Other, "小雨"}, {Third, "阿木"}, {}});
        emit helper()->checkShowControlView(released.get());
        emit helper()->checkShowControlView(released.get());
        // Sent twice, but told at most once. Row 0 has the brush just in the "none" case, where
        // nothing was controlled and so nothing changes.
        QCOMPARE(changed.count(), brushRow == 0 ? 0 : 1);
        QCOMPARE(team.controlLayerId, -1);
        QVERIFY(!team.floorControlled);
    }

    void buttonsFollowTheControl()
    {
        const auto data = usualRoom(Me);
        const auto panel = placesWith(data.get());
        QCOMPARE(panel->checkedIndex(), 0);
        QVERIFY(!panel->controlButton()->isEnabled());
        const auto controlling =
            roomData(Me, 4, {{Me, "我"}, {Other, "小雨"}, {}, {}}, 3600, QJsonArray{controlJson(2, Me, Other)});
        // No place is pressed here: the buttons have to follow the change of control by themselves
        // while the own place stays checked.
        emit helper()->checkShowControlView(controlling.get());
        QVERIFY(panel->controlButton()->isEnabled());
        QVERIFY(panel->kickButton()->isEnabled());
        // Control of another floor doesn't make the own place one to hand the room to.
        QVERIFY(!panel->transferButton()->isEnabled());
        // Released: the own place is no floor to ask control of.
        emit helper()->checkShowControlView(data.get());
        QVERIFY(!panel->controlButton()->isEnabled());
        QVERIFY(!panel->kickButton()->isEnabled());
    }

    void removedFromTheRoom_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<QString>("text");
        QTest::newRow("by the owner") << false << "您已被房主移出了房间";
        QTest::newRow("on another device") << true << "您的账号在其他设备进入茶绘";
    }

    void removedFromTheRoom()
    {
        QFETCH(bool, elsewhere);
        const auto data = usualRoom(Other);
        const auto panel = placesWith(data.get());
        setting::Team &team = appSetting()->team;
        QSignalSpy exits(&team, &setting::Team::prepareExitRoom);
        // Noted while the box is still open: the room has to count as being left before the
        // message is answered, not after.
        bool leavingWhileShown = false;
        const auto box = ModalAnswer::on<QyxMessageBox>([&](QyxMessageBox *shown) {
            leavingWhileShown = appSetting()->team.leaving;
            buttonOf(shown, "确定")->click();
        });
        if (elsewhere)
            emit helper()->youAreKickedOff();
        else
            emit helper()->youAreKicked();
        QVERIFY(box->answered());
        QTEST(box->text(), "text");
        QVERIFY(leavingWhileShown);
        QCOMPARE(exits.count(), 1);
        // The argument is false when the user just goes; it is true when the owner closes the room
        // or the time has run out.
        QCOMPARE(exits.first().first().toBool(), false);
    }

    void membersLeaveFromTheirRow_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("exits");
        QTest::newRow("confirmed") << "确定" << 1;
        QTest::newRow("cancelled") << "取消" << 0;
    }

    void membersLeaveFromTheirRow()
    {
        QFETCH(QString, answer);
        // Other owns the room, so the bottom row is the member's, which has the button for
        // leaving.
        const auto data = usualRoom(Other);
        const auto panel = placesWith(data.get());
        QSignalSpy exits(&appSetting()->team, &setting::Team::prepareExitRoom);
        const auto box = answerBox(answer);
        buttonOf(panel->bottomRow(), "退出房间")->click();
        QVERIFY(box->answered());
        QCOMPARE(box->text(), QString("确定要退出房间吗？本房间位置仍会为您保留10分钟，除非房主将您移出房间。"));
        QTEST(int(exits.count()), "exits");
        if (!exits.isEmpty())
            QCOMPARE(exits.first().first().toBool(), false);
    }

    void otherPeoplesTextIsNotMarkup()
    {
        // A nick is whatever its owner typed. It has to appear letter by letter, tags included,
        // and not as bold text.
        const QString nick = "<b>小雨</b>";
        const auto data = roomData(Me, 2, {{Me, "我"}, {Other, nick}});
        const auto panel = placesWith(data.get());
        QLabel *label = panel->places()[1]->nickLabel();
        QCOMPARE(label->text(), nick);
        QCOMPARE(label->textFormat(), Qt::PlainText);

        const auto box = answerBox("确定");
        // The server's message takes the same care: the box must show the tag as text and not try
        // to load a picture.
        emit helper()->recieveMsgFromServer("<img src='x'>维护中");
        QVERIFY(box->answered());
        QCOMPARE(box->text(), QString("<img src='x'>维护中"));

        // Set before the panel is made, because the panel takes the notice from the settings when
        // it is built.
        appSetting()->team.notice = "<a href='x'>点我</a>";
        PanelTeam room;
        QLabel *notice = nullptr;
        // Goes through all labels and keeps the one whose text is the raw notice; if none matches,
        // the check below fails.
        for (QLabel *shown : room.infoWidget()->findChildren<QLabel *>())
            notice = shown->text() == appSetting()->team.notice ? shown : notice;
        QVERIFY(notice);
        QCOMPARE(notice->textFormat(), Qt::PlainText);
    }

    void endTimeCountsFromTheLatestData_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<int>("left");
        // Steps: a positive number is room data with that many seconds left, a negative one or 0 the time of the
        // room data that many seconds ago.
        QTest::newRow("first data") << QList<int>{3600, 0} << 3600;
        // The time comes before the data here: the data was made 600 s ago with 3600 s left, so
        // 3000 s remain.
        QTest::newRow("data 600 s old") << QList<int>{-600, 3600} << 3000;
        // After the first two steps 3000 s remain. The new data and its time of now must give the
        // full 3600 again, with nothing left of the old 600 s.
        QTest::newRow("renewed, time after the data") << QList<int>{3600, -600, 3600, 0} << 3600;
        // The same renewal with the two signals the other way round. Either order has to end at
        // 3600.
        QTest::newRow("renewed, time before the data") << QList<int>{3600, -600, 0, 3600} << 3600;
    }

    void endTimeCountsFromTheLatestData()
    {
        QFETCH(QList<int>, steps);
        UITeamPlaces panel;
        // Keeps all the room data of the steps, as the places may still point into an earlier one.
        std::vector<std::unique_ptr<RoomInitData>> kept;
        for (int step : steps) {
            if (step > 0) {
                kept.push_back(roomData(Me, 2, {{Me, "我"}, {}}, step));
                emit helper()->updateRoomInfo(kept.back().get());
            } else {
                // A step of -600 becomes the moment ten minutes ago in milliseconds, and 0 becomes
                // now.
                emit helper()->setRoomLeftTimerTicker(QDateTime::currentMSecsSinceEpoch() + qint64(step) * 1000);
            }
        }
        QFETCH(int, left);
        // Two seconds of room for the time the steps take and for rounding to whole seconds.
        QVERIFY2(qAbs(secondsToEnd() - left) <= 2, qPrintable(QString::number(secondsToEnd())));
    }

    void timeDisplay_data()
    {
        QTest::addColumn<qint64>("secs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("highlighted");
        // The highlight starts below ten minutes: exactly 600 s is still plain, 599 s is not.
        QTest::newRow("600 s") << qint64(600) << "剩余时间：00:10:00" << false;
        QTest::newRow("599 s") << qint64(599) << "剩余时间：00:09:59" << true;
        // 3725 s are one hour (3600), two minutes (120) and five seconds.
        QTest::newRow("3725 s") << qint64(3725) << "剩余时间：01:02:05" << false;
        // Hours are not turned into days, and they may take three digits.
        QTest::newRow("100 h") << qint64(360000) << "剩余时间：100:00:00" << false;
    }

    void timeDisplay()
    {
        QFETCH(qint64, secs);
        QFETCH(bool, highlighted);
        // Most of a second on top, so that the whole seconds read the same while the panel is made.
        appSetting()->team.endTime = QDateTime::currentDateTime().addMSecs(secs * 1000 + 900);
        PanelTeam panel;
        QTEST(panel.leftTime()->text(), "text");
        // The highlight is the button's checked state. Outside it the button isn't even checkable,
        // so a click can't switch it on.
        QCOMPARE(panel.leftTime()->isCheckable(), highlighted);
        QCOMPARE(panel.leftTime()->isChecked(), highlighted);
    }

    void noticeHeights_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("height");
        // 28 characters are the most that fit the low box. One more makes it higher and adds the
        // button that expands it.
        QTest::newRow("28 characters") << 28 << 80;
        QTest::newRow("29 characters") << 29 << 100;
    }

    void noticeHeights()
    {
        QFETCH(int, length);
        QFETCH(int, height);
        // One wide character repeated, so the length alone decides and not the width of particular
        // letters.
        appSetting()->team.notice = QString(length, QChar(0x8336));
        PanelTeam panel;
        QCOMPARE(panel.infoWidget()->minimumHeight(), height);
        QCOMPARE(panel.infoWidget()->maximumHeight(), height);
        QCOMPARE(panel.expandButton() != nullptr, length > 28);
        if (!panel.expandButton())
            return;
        QPushButton *expand = panel.expandButton();
        const QImage down = iconImage(QIcon(":/rc/svgs/jiantou.svg"));
        const QImage up = iconImage(QIcon(":/rc/svgs/jiantou-t.svg"));
        // Makes sure the two arrows differ when drawn. If they looked the same, for instance
        // because neither was found, the icon checks below would prove nothing.
        QVERIFY(down != up);
        QCOMPARE(iconImage(expand->icon()), down);
        expand->click();
        QCOMPARE(panel.infoWidget()->minimumHeight(), 300);
        QCOMPARE(iconImage(expand->icon()), up);
        expand->click();
        // Folding goes back to the height of a long notice, 100, and not to the 80 of a short one.
        QCOMPARE(panel.infoWidget()->minimumHeight(), 100);
        QCOMPARE(iconImage(expand->icon()), down);
    }

    void roomMenuFollowsTheOwner()
    {
        setting::Team &team = appSetting()->team;
        // The panel reads the owner when it is built, so this has to come first.
        team.ownerId = Me;
        PanelTeam panel;
        QMenu *menu = panel.menuButton()->menu();
        QVERIFY(qobject_cast<CustomMenu *>(menu));
        QCOMPARE(menuTexts(menu), QStringList({"延长房间时间", "退出房间", "关闭房间"}));

        // The owner changes with the room data: the menu is the member's at once.
        const auto data = usualRoom(Other);
        // The panel is not rebuilt. The menu is asked for again after each change, because the
        // button may have been given a new one and `menu` may then be out of date.
        emit helper()->updateRoomInfo(data.get());
        QCOMPARE(menuTexts(panel.menuButton()->menu()), QStringList({"退出房间"}));
        const auto back = usualRoom(Me);
        emit helper()->updateRoomInfo(back.get());
        QCOMPARE(menuTexts(panel.menuButton()->menu()), QStringList({"延长房间时间", "退出房间", "关闭房间"}));
    }

    void menuEntriesAsk_data()
    {
        QTest::addColumn<int>("owner");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("question");
        // How often leaving must be started; `closes` is the argument expected with it and isn't
        // looked at when there is no exit.
        QTest::addColumn<int>("exits");
        QTest::addColumn<bool>("closes");
        // Owner and member are asked different things for the same entry, since an empty room is
        // given up while a member's seat is kept for a while.
        const QString ownerLeaves = "您是房主，确定要退出房间吗？超过10分钟无人的房间将被回收。";
        const QString closes = "关闭房间后不能再进入此房间，请确认是否做好保存工作。确定现在关闭房间吗？";
        const QString memberLeaves = "确定要退出房间吗？本房间位置仍会为您保留10分钟，除非房主将您移出房间。";
        QTest::newRow("owner leaves") << Me << "退出房间"
                                      << "确定" << ownerLeaves << 1 << false;
        QTest::newRow("owner closes") << Me << "关闭房间"
                                      << "确定" << closes << 1 << true;
        QTest::newRow("owner keeps it open") << Me << "关闭房间"
                                             << "取消" << closes << 0 << false;
        QTest::newRow("member leaves") << Other << "退出房间"
                                       << "确定" << memberLeaves << 1 << false;
        QTest::newRow("member stays") << Other << "退出房间"
                                      << "取消" << memberLeaves << 0 << false;
    }

    void menuEntriesAsk()
    {
        QFETCH(int, owner);
        QFETCH(QString, entry);
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        // Set before the panel is made, so that the menu has the entries of this owner or member.
        appSetting()->team.ownerId = owner;
        PanelTeam panel;
        QSignalSpy exits(&appSetting()->team, &setting::Team::prepareExitRoom);
        QAction *action = menuEntry(panel.menuButton()->menu(), entry);
        // A missing entry ends the test here, before the null action would be used.
        QVERIFY(action);
        const auto box = answerBox(answer);
        action->trigger();
        QVERIFY(box->answered());
        QTEST(box->text(), "question");
        QTEST(int(exits.count()), "exits");
        if (!exits.isEmpty())
            QCOMPARE(exits.first().first().toBool(), closes);
    }

    void endOfTimeAsksOnce_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("calls");
        // Both answers lead out of the room; the answer just decides whether the work is saved
        // first.
        QTest::newRow("saved") << "确定" << QStringList{"save"};
        QTest::newRow("not saved") << "取消" << QStringList();
    }

    void endOfTimeAsksOnce()
    {
        QFETCH(QString, answer);
        setting::Team &team = appSetting()->team;
        PanelTeam panel;
        QSignalSpy exits(&team, &setting::Team::prepareExitRoom);
        // The end moves into the past after the panel is made, so the question belongs to the tick
        // below and not to the building of the panel.
        team.endTime = QDateTime::currentDateTime().addSecs(-1);
        QString textWhileAsked;
        QWidget *asked = nullptr;
        QWidget *boxWhileTicked = nullptr;
        // Works from inside the open question: it reads the clock, lets another tick pass and
        // looks at which box is in front before it answers.
        const auto box = ModalAnswer::on<QyxMessageBox>([&](QyxMessageBox *shown) {
            asked = shown;
            textWhileAsked = panel.leftTime()->text();
            // A tick while the question is open opens no second one.
            tick(&panel);
            // Were a second question opened by the tick, the box in front would not be the first
            // one.
            boxWhileTicked = QApplication::activeModalWidget();
            buttonOf(shown, answer)->click();
        });
        tick(&panel);
        QVERIFY(box->answered());
        QCOMPARE(box->text(), QString("茶绘时间结束，是否保存为私人草稿？"));
        QCOMPARE(textWhileAsked, QString("剩余时间：00:00:00"));
        QVERIFY(asked);
        QCOMPARE(boxWhileTicked, asked);
        QTEST(m_workspace.calls, "calls");
        QCOMPARE(exits.count(), 1);
        QCOMPARE(exits.first().first().toBool(), true);

        // While leaving is under way the ticks only show the time.
        {
            // The question has been answered, and the end is still in the past. More ticks must
            // neither ask again nor start leaving a second time, and the clock stays at zero
            // instead of going negative.
            const auto any = closeAnyDialog();
            tick(&panel);
            tick(&panel);
            QVERIFY(!any->answered());
            QCOMPARE(exits.count(), 1);
            QCOMPARE(panel.leftTime()->text(), QString("剩余时间：00:00:00"));
        }

        // Time that comes back can run out again.
        team.endTime = QDateTime::currentDateTime().addSecs(100);
        // A tick with time left makes the question possible again. 100 s are below the ten
        // minutes, so the clock is highlighted.
        tick(&panel);
        QVERIFY(panel.leftTime()->isChecked());
        team.endTime = QDateTime::currentDateTime().addSecs(-1);
        const auto again = answerBox("取消");
        tick(&panel);
        QVERIFY(again->answered());
        // The second running out leads out of the room again, even though the answer was not to
        // save.
        QCOMPARE(exits.count(), 2);
    }

    void extendTime_data()
    {
        QTest::addColumn<int>("owner");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("requests");
        QTest::newRow("member") << Other << "" << false << 0;
        QTest::newRow("owner, cancelled") << Me << "取消" << true << 0;
        QTest::newRow("owner, confirmed") << Me << "确定" << true << 1;
    }

    void extendTime()
    {
        QFETCH(int, owner);
        QFETCH(QString, answer);
        QFETCH(bool, asked);
        QFETCH(int, requests);
        setting::Team &team = appSetting()->team;
        team.ownerId = owner;
        // 300 s are below the ten minutes, so the clock button is highlighted and clickable from
        // the start.
        team.endTime = QDateTime::currentDateTime().addSecs(300);
        PanelTeam panel;
        // The reply carries the new remaining time in seconds, not the time that was added.
        m_server.replies.insert(QString("/room/%1/extendDate").arg(RoomId),
                                QJsonObject{{"status", 0}, {"msg", "ok"}, {"data", 7200}});
        const auto box = asked ? answerBox(answer) : closeAnyDialog();
        panel.leftTime()->click();
        QCOMPARE(box->answered(), asked);
        if (asked)
            QCOMPARE(box->text(), QString("确定要将房间剩余时间延长一小时吗？"));
        // A click switches a checkable button over, which would take the highlight away. The time
        // is still short at this point, so the panel has to keep it checked.
        QVERIFY(panel.leftTime()->isCheckable());
        QVERIFY(panel.leftTime()->isChecked());
        apiFor(&panel)->quitRoom(RoomId, nullptr, false, nullptr);
        // One more than the panel should send, because of the test's own request just before. For
        // a member or a cancelled question that one must be alone.
        QVERIFY(m_server.waitForRequests(requests + 1));
        QCOMPARE(m_server.requests.size(), requests + 1);
        if (!requests)
            return;
        const QString path = QString("/room/%1/extendDate").arg(RoomId);
        QCOMPARE(m_server.find(path).path, path);
        // The reply comes in later. More than 7000 s can't be left over from the 300 set above, so
        // it shows that the reply was taken in.
        QVERIFY(QTest::qWaitFor([] { return secondsToEnd() > 7000; }, 10000));
        tick(&panel);
        QVERIFY(!panel.leftTime()->isChecked());
        // Of 7200 s a moment has already gone, so the clock reads 01:59:59 or a little less.
        // Leaving out the seconds gives a slow run room.
        QVERIFY(panel.leftTime()->text().startsWith("剩余时间：01:59:"));
    }

    void extensionReplies_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("shown");
        // Status 0 together with a number of seconds is the one combination that moves the end. In
        // the other rows the 300 s stay, and a box appears just where there is a text to show.
        QTest::newRow("new time") << true << QJsonObject{{"status", 0}, {"data", 5400}} << 5400 << "";
        QTest::newRow("refused") << true << QJsonObject{{"status", 4}, {"msg", "房间不存在"}} << 300 << "房间不存在";
        QTest::newRow("refused without text") << true << QJsonObject{{"status", 4}} << 300 << "";
        QTest::newRow("no seconds") << true << QJsonObject{{"status", 0}, {"msg", "ok"}, {"data", QJsonArray()}} << 300
                                    << "";
        // A number written as text is not converted, so the end stays as it is.
        QTest::newRow("seconds as text") << true << QJsonObject{{"status", 0}, {"data", "5400"}} << 300 << "";
        // Without a status the reply doesn't count as success, although it has a usable number.
        QTest::newRow("no status") << true << QJsonObject{{"data", 5400}} << 300 << "";
        QTest::newRow("not ok") << false << QJsonObject{{"msg", "请求失败"}} << 300 << "请求失败";
    }

    void extensionReplies()
    {
        QFETCH(bool, ok);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, shown);
        appSetting()->team.endTime = QDateTime::currentDateTime().addSecs(300);
        const auto box = shown.isEmpty() ? closeAnyDialog() : answerBox("确定");
        // Called directly, without a request or a panel; the null context stands for no widget
        // behind it.
        PanelTeam::onExtendReply(ok, reply, nullptr);
        QCOMPARE(box->answered(), !shown.isEmpty());
        if (!shown.isEmpty())
            QCOMPARE(box->text(), shown);
        QFETCH(int, left);
        QVERIFY(qAbs(secondsToEnd() - left) <= 2);
    }

    void extendsOverTheLoopbackService()
    {
        // A service of its own takes the place of the recording server here, so the request and
        // the reply are those of a working room.
        WebService service;
        QVERIFY(service.isRunning());
        service.useForSettings();
        QVERIFY(accountTesting::signIn(service, "13800000021"));
        const accountTesting::Answer created = accountTesting::call([](QyxApi *api, ApiCallback done, void *context) {
            api->createRoom("画室", 4, QString(), 3, "公告", done, false, context);
        });
        QVERIFY(created.ok);
        // A missing or odd field turns into 0 along the way, and the check below stops the test
        // there.
        const int roomId = created.reply.value("data").toObject().value("roomId").toInt();
        QVERIFY(roomId > 0);
        // The web API was needed to sign in and create the room. From here on the room chat of the
        // panel must find nobody again, while the room's own requests still go to the service.
        appSetting()->runTime.apiBase = NoWebApi;
        setting::Team &team = appSetting()->team;
        team.roomId = roomId;
        team.ownerId = appSetting()->user.id;
        team.endTime = QDateTime::currentDateTime().addSecs(3600);
        PanelTeam panel;

        // The service gives the room's new remaining time: the hour it had and one more.
        const auto confirm = answerBox("确定");
        panel.leftTime()->click();
        QVERIFY(confirm->answered());
        QVERIFY2(QTest::qWaitFor([] { return secondsToEnd() > 7100; }, 10000), qPrintable(service.log()));
        // One hour had been left and one was added, so 7200 s is the most there can be. More would
        // mean that the hour was added twice.
        QVERIFY(secondsToEnd() <= 7200);

        // A room that is not there: the service's refusal is shown and the end stays.
        team.roomId = roomId + 1000;
        // Kept exactly, so that the comparison at the end needs no tolerance: a refusal must not
        // touch the end at all.
        const QDateTime end = team.endTime;
        {
            // Lives in its own block, so this answer is gone before the one for the refusal is
            // made and can't take that box.
            const auto confirmAgain = answerBox("确定");
            panel.leftTime()->click();
            QVERIFY(confirmAgain->answered());
        }
        // The reply comes after the question has closed.
        const auto refusal = answerBox("确定");
        QVERIFY(QTest::qWaitFor([&] { return refusal->answered(); }, 10000));
        QCOMPARE(refusal->text(), QString("房间不存在"));
        QCOMPARE(team.endTime, end);
    }

    void placesWithoutARoomWork()
    {
        // There is no work in front while the places are built, and it is put back at once. The
        // binding happens on building, so room data sent later doesn't reach these places.
        m_workspace.work = nullptr;
        UITeamPlaces panel;
        m_workspace.work = m_work->work();
        const auto data = usualRoom(Me);
        emit helper()->updateRoomInfo(data.get());
        QVERIFY(panel.places().isEmpty());
        QCOMPARE(panel.countLabel()->text(), QString("0/0"));
    }

    void placesFollowTheRoomServer()
    {
        // A work made for a room, so that messages go the whole way: through its helper, into the
        // room data on its canvas and on to the places.
        ShownWork room(appEngineRuntime()->createTeamWork(RoomId));
        m_workspace.work = room.work();
        UITeamPlaces panel;
        // The places are bound by now, so the shared work can go back in front; what follows
        // reaches them through the room's own helper.
        m_workspace.work = m_work->work();
        TeaPaintHelper *handler = TeaPaintHelper::of(room.work());
        QVERIFY(handler);
        // Wraps the data in an envelope as a notice from the server to the client and hands it to
        // the helper in place of a socket.
        const auto send = [handler](const QString &action, const QJsonObject &data) {
            auto *envelope = new WebSocketDataEntity;
            envelope->action = action;
            envelope->msgType = MSG_TYPE_NOTICE;
            envelope->direction = "s2c";
            envelope->data = data;
            handler->dispatchMessage(envelope);
        };
        const auto roomJson = [](int lastSecond) {
            QJsonArray members;
            for (const Seat &seat : QList<Seat>{{Me, "我"}, {Other, "小雨"}, {}})
                members.append(QJsonObject{{"layerId", members.size() + 1},
                                           {"memberId", seat.memberId},
                                           {"nick", seat.nick},
                                           {"roomId", RoomId},
                                           {"tcpStatus", 1}});
            return QJsonObject{
                {"members", members},
                {"room",
                 QJsonObject{{"id", RoomId}, {"currOwnerId", Me}, {"userLimit", 3}, {"lastSecond", lastSecond}}}};
        };

        send(ACTION_INIT_DATA, roomJson(1200));
        QCOMPARE(panel.places().size(), 3);
        QCOMPARE(panel.countLabel()->text(), QString("2/3"));
        QCOMPARE(panel.places()[1]->nickLabel()->text(), QString("小雨"));
        QVERIFY(qAbs(secondsToEnd() - 1200) <= 2);

        // Just the user's id is sent, not new room data. The place has to show the change on the
        // record it already has.
        send(ACTION_USER_OFFLINE, QJsonObject{{"userId", Other}, {"roomId", RoomId}});
        QVERIFY(!panel.places()[1]->offlineIcon()->isHidden());
        QCOMPARE(panel.places()[1]->nickLabel()->objectName(), QString("nick-gray"));

        // Renewed room data replaces the old one on the canvas: the places show the new records and time.
        send(ACTION_INIT_DATA, roomJson(3000));
        // The old records are replaced, so a place that kept its pointer would look into data that
        // is no longer the room's. Comparing the pointers shows that it moved on.
        QCOMPARE(panel.places()[1]->member(), room.canvas()->roomData()->members[1]);
        // The new data has this member connected, which undoes the offline message from before.
        QVERIFY(panel.places()[1]->offlineIcon()->isHidden());
        QVERIFY(qAbs(secondsToEnd() - 3000) <= 2);

        // Another member asks to control the user's floor; the answer goes to the room server.
        const auto page = ModalAnswer::on<TeamDialog>([](TeamDialog *dialog) { buttonOf(dialog, "同意")->click(); });
        send(ACTION_CONTROL_APPLY, QJsonObject{{"applyId", 41},
                                               {"layerId", 1},
                                               {"roomId", RoomId},
                                               {"user", QJsonObject{{"id", Other}, {"nick", "小雨"}}}});
        QVERIFY(page->answered());
        QVERIFY(m_server.waitForRequests(1));
        QCOMPARE(m_server.requests.first().path, QString("/room/%1/control/deal/41").arg(RoomId));

        const auto box = answerBox("确定");
        // The member named is the user, so this is about being removed and not about somebody else
        // going.
        send(ACTION_KICK, QJsonObject{{"memberId", Me}, {"roomId", RoomId}, {"layerId", 1}});
        QVERIFY(box->answered());
        QCOMPARE(box->text(), QString("您已被房主移出了房间"));
        QVERIFY(appSetting()->team.leaving);
    }

    void placesLetTheRoomDataGoWithTheWork()
    {
        // A second work of its own, because the test has to destroy it while the places live on.
        auto other = std::make_unique<ShownWork>();
        m_workspace.work = other->work();
        const auto data = usualRoom(Me);
        UITeamPlaces panel;
        emit TeaPaintHelper::of(other->work())->updateRoomInfo(data.get());
        m_workspace.work = m_work->work();
        QCOMPARE(panel.places()[1]->member(), data->members[1]);
        // The room data lives with the work's canvas: once the work is gone, no place points into it.
        other.reset();
        // Once without the work, the places must stay usable: they read as empty, and their
        // buttons may still be pressed without a member or a canvas behind them.
        for (UITeamPlace *place : panel.places()) {
            QVERIFY(!place->member());
            QCOMPARE(place->nickLabel()->text(), QString("空位置"));
            place->onVisibleClicked();
        }
        // Checking a place must also work after the work has gone.
        press(panel.places()[1]);
        QCOMPARE(panel.checkedIndex(), 1);
    }

    void placeFollowsTheCanvas()
    {
        const auto data = usualRoom(Me);
        const auto panel = placesWith(data.get());
        UITeamPlace *own = panel->places()[0];
        // Floor 1 is the user's. The starting state is read from the canvas and not assumed, so
        // the test holds whichever way the floor is shown at first.
        const bool onCanvas = m_work->work()->isMemberLayerVisible(1);
        QCOMPARE(own->isFloorVisible(), onCanvas);
        QCOMPARE(own->floorImage(),
                 QString(onCanvas ? ":/rc/svgs/xianshi#ffffff.svg" : ":/rc/svgs/yincang#ffffff.svg"));
        // A press turns over what the place shows, and the icon goes with it.
        own->onVisibleClicked();
        QCOMPARE(own->isFloorVisible(), !onCanvas);
        QCOMPARE(own->floorImage(),
                 QString(onCanvas ? ":/rc/svgs/yincang#ffffff.svg" : ":/rc/svgs/xianshi#ffffff.svg"));
        // The next room data shows the floor as the canvas has it.
        emit helper()->updateRoomInfo(data.get());
        // Compared with the canvas as it is now and not with the value from the start, since the
        // press may have changed it.
        QCOMPARE(own->isFloorVisible(), m_work->work()->isMemberLayerVisible(1));
    }

    void screenshot()
    {
        // 29 characters, one more than fit the low notice box, so the picture also has the button
        // that expands it.
        appSetting()->team.notice = "欢迎来到茶绘房间，请大家文明画画，互相尊重，画完记得保存。";
        appSetting()->team.endTime = QDateTime::currentDateTime().addSecs(5400);
        appSetting()->team.ownerId = Me;
        QWidget window;
        QVBoxLayout *column = UI::vbox(0, 0, &window);
        // Belongs to the window once it is in the layout, so it is not deleted here.
        auto *panel = new PanelTeam;
        column->addWidget(panel);
        window.resize(220, 640);
        const auto data = roomData(Me, 4, {{Me, "小林"}, {Other, "小雨", 2}, {}, {}});
        emit helper()->updateRoomInfo(data.get());
        // Checks the other member's place, so the picture shows the owner's buttons enabled.
        press(panel->places()->places()[1]);
        window.show();
        // The window has to be on the screen before the picture is taken, or its layout might not
        // be finished.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.grab().save(TestEnvironment::artifactPath("roompanel.png")));
    }
};

MORVATELLE_TEST_MAIN(RoomPanelTest)
#include "tst_roompanel.moc"
