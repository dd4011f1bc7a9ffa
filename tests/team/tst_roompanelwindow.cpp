#include "app/QyxMainWin.h"
#include "app/QyxWorkArea.h"
#include "app/QyxWorkBook.h"
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/RoomRecords.h"
#include "services/Setting.h"
#include "team/PanelTeam.h"
#include "team/TeaPaintHelper.h"
#include "team/UITeamPlaces.h"
#include "tests/support/TestMain.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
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
};

MORVATELLE_TEST_MAIN(RoomPanelWindowTest)
#include "tst_roompanelwindow.moc"
