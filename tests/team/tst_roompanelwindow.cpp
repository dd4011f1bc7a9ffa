#include "app/QyxMainWin.h"
#include "app/QyxWorkArea.h"
#include "app/QyxWorkBook.h"
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/RoomRecords.h"
#include "net/QyxApi.h"
#include "panels/PanelLayer.h"
#include "panels/PanelTeamLayerImpl.h"
#include "panels/UILayerListView.h"
#include "services/Setting.h"
#include "team/PanelTeam.h"
#include "team/TeaPaintHelper.h"
#include "team/TeamDialog.h"
#include "team/UITeamPlaces.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/ApiAnswer.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"
#include "tests/support/WebService.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPolygonF>
#include <QWebSocket>

#include <memory>

/// The main window's room column: there while the room's work is in front, gone when the room is left.
class RoomPanelWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TeaPaintHelper::install([](const QByteArray &) { return true; });
        startEngine(1);
        setting::User &user = appSetting()->user;
        user.id = 100;
        user.token = "token";
        // The room chat signs in to its group through the web API; here it finds nobody and keeps quiet.
        appSetting()->runTime.apiBase = "http://127.0.0.1:1/index.php";
        appSetting()->runTime.roomBase = "http://127.0.0.1:1";
    }

    void theColumnFollowsTheRoom()
    {
        QyxMainWin window;
        setting::Team &team = appSetting()->team;
        team.roomId = 7;
        team.wsUrl = "ws://127.0.0.1:1/room/1/7/100";
        team.endTime = QDateTime::currentDateTime().addSecs(3600);
        // Entered as the room list enters: the work area opens the room's work, and the column comes with it.
        team.enter();
        // Nothing answers at that address; losing it must not ask to reconnect.
        team.leaving = true;
        QyxWorkBook *roomBook = window.workArea()->currentWorkBook();
        QVERIFY(roomBook && roomBook->isTeamMode());
        QPointer<PanelTeam> panel = window.teamPanel();
        QVERIFY(panel);
        QCOMPARE(panel->parentWidget(), window.workArea()->parentWidget());

        // Its places listen to the room's work.
        const std::unique_ptr<RoomInitData> data(RoomInitData::fromJson(QJsonObject{
            {"members", QJsonArray{QJsonObject{{"layerId", 1}, {"memberId", 100}, {"nick", "我"}}}},
            {"room", QJsonObject{{"id", 7}, {"currOwnerId", 100}, {"userLimit", 2}, {"lastSecond", 600}}}}));
        emit TeaPaintHelper::of(roomBook->work())->updateRoomInfo(data.get());
        QCOMPARE(panel->places()->places().size(), 2);
        QCOMPARE(panel->places()->countLabel()->text(), QString("1/1"));

        // Once: another work in front and back again keeps the one column.
        window.workArea()->newWork("画", 300, 200, 72);
        QVERIFY(!window.workArea()->currentWorkBook()->isTeamMode());
        window.onLayoutChanged();
        QCOMPARE(window.teamPanel(), panel.data());

        team.leave();
        QVERIFY(!window.teamPanel());
        QVERIFY(panel->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!panel);

        // In a room with a work of one's own in front there is no room work to show the column for.
        team.inTeamMode = true;
        window.onLayoutChanged();
        QVERIFY(!window.teamPanel());
        team.inTeamMode = false;
    }

    void anotherMembersControlOfTheFloorIsShown()
    {
        const QString apiBase = appSetting()->runTime.apiBase;
        const QString roomBase = appSetting()->runTime.roomBase;
        WebService service;
        QVERIFY(service.isRunning());
        service.useForSettings();
        // The owner makes the room; the user joins it and takes floor 2.
        QVERIFY(accountTesting::signIn(service, "13700000701"));
        const Account owner = copyOfAccount();
        const ApiAnswer created = callApi([](QyxApi *api, ApiCallback done, void *context) {
            api->createRoom("晨光画室", 2, "", 3, "", done, false, context);
        });
        const int roomId = created.data().value("roomId").toInt();
        QVERIFY(roomId > 0);
        QVERIFY(accountTesting::signIn(service, "13700000702"));
        const ApiAnswer joined = callApi([roomId](QyxApi *api, ApiCallback done, void *context) {
            api->joinRoom(roomId, "", 3, done, false, context);
        });
        QCOMPARE(joined.status(), 0);

        QyxMainWin window;
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Entered as the room list enters a joined room.
        setting::Team &team = appSetting()->team;
        team.roomId = roomId;
        team.wsUrl =
            TeamDialog::roomSocketUrl(joined.data().value("serverAddress").toString(), roomId, appSetting()->user.id);
        team.ownerId = owner.id;
        team.endTime = QDateTime::currentDateTime().addSecs(3600);
        team.imGroupId = created.data().value("groupId").toString();
        team.enter();
        QyxWorkBook *roomBook = window.workArea()->currentWorkBook();
        QVERIFY(roomBook && roomBook->isTeamMode());
        CoreFunctionWidget *canvas = roomBook->work()->canvas();
        QTRY_VERIFY_WITH_TIMEOUT(canvas->roomData() && canvas->historyReady(), 10000);
        auto *layers = qobject_cast<PanelTeamLayerImpl *>(window.layerPanel()->controlsOf(roomBook));
        QVERIFY(layers);
        QTRY_VERIFY_WITH_TIMEOUT(layers->isLoaded() && layers->floorList(2), 10000);
        QCOMPARE(layers->titleLabel()->text(), QString("我的图层"));
        QVERIFY(layers->floorList(2)->isEnabled());

        // The owner asks to control the user's floor, and the user agrees on the page that comes up.
        QString asked;
        const auto agree = ModalAnswer::on<TeamDialog>([&](TeamDialog *page) {
            for (QLabel *label : page->findChildren<QLabel *>())
                asked += label->text();
            buttonOf(page, "同意")->click();
        });
        {
            QObject sender;
            const Account user = copyOfAccount();
            useAccount(owner);
            apiFor(&sender)->applyControl(roomId, 2, nullptr, false, nullptr);
            useAccount(user);
            QTRY_VERIFY_WITH_TIMEOUT(agree->answered(), 10000);
        }
        QVERIFY(asked.contains("申请控制你的画板"));
        QTRY_VERIFY_WITH_TIMEOUT(team.floorControlled, 10000);

        // The layer panel says so, and nothing of the floor can be changed from it.
        QCOMPARE(layers->titleLabel()->text(), QString("我的图层（他人控制中）"));
        QVERIFY(!layers->floorList(2)->isEnabled());
        QVERIFY(!layers->layerList());
        {
            accountTesting::Notice refused;
            layers->createNewLayer();
            QVERIFY(refused.wait());
            QCOMPARE(refused.text(), QString("您无法操作当前楼层的图层"));
        }
        // A stroke is refused with a word to the user, not dropped in silence.
        ToastSpy toasts;
        CanvasDriver driver(canvas);
        driver.mouseStroke(QPolygonF(QVector<QPointF>{{100, 100}, {200, 150}, {300, 300}}));
        QVERIFY(toasts.take().contains("您没有控制权，无法操作"));
        QTest::qWait(100);
        QVERIFY(window.grab().save(TestEnvironment::artifactPath("roompanelwindow-controlled.png")));

        // Given back: the own floor is the user's again.
        callApi([roomId](QyxApi *api, ApiCallback done, void *context) {
            api->releaseControl(roomId, 2, done, false, context);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!team.floorControlled, 10000);
        QCOMPARE(layers->titleLabel()->text(), QString("我的图层"));
        QVERIFY(layers->floorList(2)->isEnabled());
        QCOMPARE(layers->layerList(), layers->floorList(2));

        team.leaving = true;
        team.exitRoom(false);
        QTRY_VERIFY_WITH_TIMEOUT(!team.inTeamMode, 10000);
        appSetting()->runTime.apiBase = apiBase;
        appSetting()->runTime.roomBase = roomBase;
    }

private:
    /// What requests carry of an account.
    struct Account
    {
        int id = 0;
        QString token;
    };

    static Account copyOfAccount() { return {appSetting()->user.id, appSetting()->user.token}; }

    /// Requests go out for the account from now on; nothing else of the program hears of it.
    static void useAccount(const Account &account)
    {
        appSetting()->user.id = account.id;
        appSetting()->user.token = account.token;
    }
};

MORVATELLE_TEST_MAIN(RoomPanelWindowTest)
#include "tst_roompanelwindow.moc"
