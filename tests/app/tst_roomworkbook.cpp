#include "app/QyxSaveQuestion.h"
#include "app/QyxTab.h"
#include "app/QyxTabBar.h"
#include "app/QyxWorkArea.h"
#include "app/QyxWorkBook.h"
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/ReplayManager.h"
#include "engine/canvas/RoomRecords.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/Layer.h"
#include "engine/render/NavigatorMap.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/EngineDraft.h"
#include "net/AccountForm.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "team/PaintDataPacking.h"
#include "team/TeamMessageCodec.h"
#include "tests/support/ApiAnswer.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/ShownNavigator.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"
#include "tests/support/WebService.h"
#include "tests/team/RoomClientProcess.h"
#include "widgets/QyxMessageBox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebSocket>

#include <quazip.h>
#include <quazipfile.h>

#include <memory>
#include <optional>

namespace {

constexpr int WaitMs = 10000;

using Answer = ApiAnswer;

Answer call(const ApiSend &send)
{
    return callApi(send, WaitMs);
}

struct Account
{
    int id = 0;
    QJsonObject login;
};

/// Another member's socket, which paints into the room as a canvas would.
// The address sanitizer keeps freed blocks aside before it hands them out again (256 MB unless told otherwise): in its
// build a million small records that come and go raise the peak by that much without any of them being kept.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 SanitizerQuarantineKb = 256 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr qint64 SanitizerQuarantineKb = 256 * 1024;
#else
constexpr qint64 SanitizerQuarantineKb = 0;
#endif
#else
constexpr qint64 SanitizerQuarantineKb = 0;
#endif

class Painter
{
public:
    Painter(const QString &address, int roomId, int userId)
    {
        QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, &m_socket, [this](const QByteArray &bytes) {
            const std::unique_ptr<WebSocketDataEntity> envelope(
                TeamMessageCodec::decode(bytes.constData(), bytes.size() - 4));
            if (envelope && envelope->action == ACTION_PAINT_BROADCAST && envelope->msgType == MSG_TYPE_RESPONSE)
                ++m_answered;
            if (envelope && envelope->action == ACTION_PAINT_BROADCAST && envelope->msgType == MSG_TYPE_BROADCAST)
                m_senders << envelope->data.value("senderId").toInt();
        });
        m_socket.open(QUrl(QString("ws://%1/room/1/%2/%3").arg(address).arg(roomId).arg(userId)));
        if (!QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, WaitMs))
            qWarning("The painter did not get into the room");
    }

    /// One single-chunk payload; waits until the server numbered it.
    bool paint(int number)
    {
        const QByteArray payload = QByteArray::number(number);
        const int before = m_answered;
        for (WebSocketDataEntity *envelope :
             splitPaintData(payload.constData(), payload.size(), number, number, nullptr, 0)) {
            const std::unique_ptr<QByteArray> frame(TeamMessageCodec::encode(*envelope));
            m_socket.sendBinaryMessage(*frame);
            delete envelope;
        }
        return QTest::qWaitFor([&] { return m_answered > before; }, WaitMs);
    }

    /// The sender of every paint broadcast that came, in order.
    const QList<int> &senders() const { return m_senders; }

private:
    QWebSocket m_socket;
    int m_answered = 0;
    QList<int> m_senders;
};

/// The peak memory of this process so far, in kB (VmHWM); 0 when it cannot be read.
qint64 peakMemoryKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

/// A paint file of one entry of zeros, written a megabyte at a time: a small download that unpacks to `bytes`.
bool writeZeros(const QString &path, qint64 bytes)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo("1.bin")))
        return false;
    const QByteArray zeros(1024 * 1024, '\0');
    for (qint64 left = bytes; left > 0; left -= zeros.size())
        if (entry.write(zeros.constData(), qMin<qint64>(left, zeros.size())) < 0)
            return false;
    entry.close();
    zip.close();
    return zip.getZipError() == 0;
}

} // namespace

class TestRoomWorkBook : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;
    std::unique_ptr<WebService> m_service;
    Account m_owner;
    Account m_user;
    int m_phone = 0;
    int m_roomId = 0;
    QString m_address;

    Account signIn()
    {
        const QString phone = QString::number(13800000000LL + ++m_phone);
        Account account;
        if (!m_service->addAccount(phone, "secret1"))
            return account;
        const Answer login = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->phoneLogin(phone, "secret1", done, true, context);
        });
        account.login = login.reply;
        account.id = login.reply.value("id").toInt();
        accountForm::storeLogin(login.reply);
        return account;
    }

    QyxWorkBook *book() const { return appWorkArea()->teamWorkBook(); }
    CoreFunctionWidget *canvas() const { return book() ? book()->work()->canvas() : nullptr; }

    /// Fills the room state from a join reply as the room list does, and enters the room.
    void enterJoined(const Answer &joined)
    {
        setting::Team &team = appSetting()->team;
        team.roomId = m_roomId;
        team.ownerId = m_owner.id;
        team.wsUrl = QString("ws://%1/room/1/%2/%3")
                         .arg(joined.data().value("serverAddress").toString())
                         .arg(m_roomId)
                         .arg(m_user.id);
        team.enter();
    }

    /// The user enters the room as the room list does.
    void enter()
    {
        const Answer joined = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->joinRoom(m_roomId, "", 3, done, false, context);
        });
        QCOMPARE(joined.reply.value("status").toInt(), 0);
        enterJoined(joined);
    }

    bool isLive() const { return canvas() && canvas()->roomData() && canvas()->historyReady(); }

    /// Nothing of the user's waits to be sent, nothing received waits to be applied.
    bool isSettled() const
    {
        if (!isLive())
            return false;
        for (const auto &member : canvas()->history()->memberHistories())
            if (!member.second.outbox.empty())
                return false;
        return canvas()->replayManager()->state() != ReplayState::Playing
               && canvas()->draftFolder()->autoDrawData()->otherreplayactions().empty();
    }

private slots:
    void initTestCase()
    {
        startEngine(1);
        installRoomLink();
        appWorkArea()->resize(800, 600);
        appWorkArea()->show();
        QVERIFY(QTest::qWaitForWindowExposed(appWorkArea()));
    }

    void init()
    {
        useFreshDataFolder(m_folder);
        m_service = std::make_unique<WebService>();
        QVERIFY(m_service->isRunning());
        m_service->useForSettings();
        // The room packs its chunks two to a paint file, so a history holds files and inline chunks.
        QVERIFY(m_service->packPaintFilesEvery(2));
        m_owner = signIn();
        QVERIFY(m_owner.id > 0);
        const Answer created = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->createRoom("晨光画室", 3, "", 3, "", done, false, context);
        });
        m_roomId = created.data().value("roomId").toInt();
        m_address = created.data().value("serverAddress").toString();
        QVERIFY(m_roomId > 0);
        m_user = signIn();
        QVERIFY(m_user.id > 0);
    }

    void cleanup()
    {
        appSetting()->team.exitRoom(false);
        QTRY_VERIFY(!appSetting()->team.inTeamMode);
        QyxWorkBook::setDisconnectedPage(nullptr);
        m_service.reset();
    }

    void theRoomsHistoryAndLivePaintReachTheCanvas()
    {
        Painter owner(m_address, m_roomId, m_owner.id);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(owner.paint(i));

        enter();
        QVERIFY(book());
        QCOMPARE(appWorkArea()->currentWorkBook(), book());
        // The paint file and the inline chunk after it are in, in order, and the canvas takes live paint.
        QTRY_VERIFY_WITH_TIMEOUT(isLive(), WaitMs);
        QCOMPARE(canvas()->roomData()->room->id, m_roomId);
        QCOMPARE(canvas()->syncPos(), 3);
        int paintFiles = 0;
        for (const WebService::Request &request : m_service->requests())
            paintFiles += request.path.contains("/room/paintfile/") ? 1 : 0;
        QCOMPARE(paintFiles, 1);

        QVERIFY(owner.paint(4));
        QTRY_COMPARE_WITH_TIMEOUT(canvas()->syncPos(), 4, WaitMs);

        // The user's own stroke goes out through the room's book and reaches the other member.
        CanvasDriver driver(canvas());
        driver.mouseStroke(QPolygonF(QVector<QPointF>{{100, 100}, {200, 150}, {300, 300}}));
        QTRY_VERIFY_WITH_TIMEOUT(owner.senders().contains(m_user.id), WaitMs);

        // Leaving closes the room's book and ends team mode.
        QSignalSpy personal(&appSetting()->team, &setting::Team::enterPersonalMode);
        appSetting()->team.exitRoom(false);
        QTRY_VERIFY_WITH_TIMEOUT(!appSetting()->team.inTeamMode, WaitMs);
        QVERIFY(!book());
        QCOMPARE(personal.count(), 1);
        QCOMPARE(appSetting()->team.roomId, 0);
        const QString quit = QString("/room/%1/quit").arg(m_roomId);
        bool quitAsked = false;
        for (const WebService::Request &request : m_service->requests())
            quitAsked = quitAsked || request.path.endsWith(quit);
        QVERIFY(quitAsked);
    }

    void theTabNamesTheRoom()
    {
        enter();
        QTRY_VERIFY_WITH_TIMEOUT(isLive(), WaitMs);
        QyxTab *tab = appWorkArea()->tabBar()->tabOf(book());
        QVERIFY(tab);
        QCOMPARE(tab->text(), QString("晨光画室") + (book()->work()->isModified() ? " *" : ""));
        // The room's draft keeps its own title.
        QCOMPARE(book()->work()->draft()->title(), QString("茶绘房间%1").arg(m_roomId));
        appWorkArea()->tabBar()->adjustSize();
        QTest::qWait(100);
        QVERIFY(appWorkArea()->tabBar()->grab().save(TestEnvironment::artifactPath("roomworkbook-tab.png")));
    }

    void aBrokenConnectionAsksWhatToDo_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("stays");
        QTest::newRow("reconnect") << 1 << true;
        QTest::newRow("leave") << 0 << false;
        QTest::newRow("save and leave") << 2 << false;
    }

    void aBrokenConnectionAsksWhatToDo()
    {
        QFETCH(int, choice);
        QFETCH(bool, stays);
        int asked = 0;
        QyxWorkBook::setDisconnectedPage([&] {
            ++asked;
            return choice;
        });
        QList<QyxWorkArea::PathQuestion> pathQuestions;
        QTemporaryDir saved;
        const QString privateDraft = saved.filePath("private.qyx");
        appWorkArea()->setPathAsker([&](QyxWorkArea::PathQuestion question, const QString &) {
            pathQuestions << question;
            return privateDraft;
        });
        enter();
        QTRY_VERIFY_WITH_TIMEOUT(isLive(), WaitMs);
        const RoomInitData *first = canvas()->roomData();

        QVERIFY(m_service->dropRoomSocket(m_user.id));
        QTRY_COMPARE_WITH_TIMEOUT(asked, 1, WaitMs);
        if (stays) {
            // The server greets the new connection with the room data, which renews the canvas's.
            QTRY_VERIFY_WITH_TIMEOUT(canvas() && canvas()->roomData() != first, WaitMs);
            QVERIFY(appSetting()->team.inTeamMode);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!appSetting()->team.inTeamMode, WaitMs);
            QVERIFY(!book());
        }
        // Only the save-and-leave answer saves, which asks where the private draft goes.
        QCOMPARE(pathQuestions, choice == 2 ? QList<QyxWorkArea::PathQuestion>{QyxWorkArea::PathQuestion::SavePrivate}
                                            : QList<QyxWorkArea::PathQuestion>{});
        QCOMPARE(asked, 1);
        QCOMPARE(QFileInfo(privateDraft).size() > 0, choice == 2);
        appWorkArea()->setPathAsker(nullptr);
    }

    void aPrivateDraftKeepsWhatTheRoomShows_data()
    {
        QTest::addColumn<bool>("disconnected");
        QTest::addColumn<bool>("hidesOtherFloor");
        QTest::newRow("save command") << false << false;
        QTest::newRow("lost connection") << true << false;
        QTest::newRow("another floor hidden") << false << true;
    }

    void aPrivateDraftKeepsWhatTheRoomShows()
    {
        QFETCH(bool, disconnected);
        QFETCH(bool, hidesOtherFloor);
        // Another member paints on a floor of its own before the user comes in, so the user gets it from the history.
        const QString phone = QString::number(13800000000LL + ++m_phone);
        QVERIFY(m_service->addAccount(phone, "secret1"));
        RoomClientProcess other(*m_service, phone, "secret1", m_roomId);
        QVERIFY(other.waitLive());
        QVERIFY(!other.ask("paint 3 5", "painted").isEmpty());

        enter();
        QTRY_VERIFY_WITH_TIMEOUT(isLive(), WaitMs);
        CanvasDriver::resetTools();
        CanvasDriver::brush().set_width(24);
        CanvasDriver driver(canvas());
        CanvasDriver::setColor(qRgb(220, 40, 40));
        driver.mouseStroke(QPolygonF(QVector<QPointF>{{100, 200}, {400, 300}, {600, 900}}));
        CanvasDriver::setColor(qRgb(40, 60, 220));
        driver.mouseStroke(QPolygonF(QVector<QPointF>{{600, 150}, {300, 700}, {120, 1100}}));
        QTRY_VERIFY_WITH_TIMEOUT(isSettled(), WaitMs);
        driver.settle();

        // Both floors have pixels; what the user sees is every floor that is shown.
        const int ownKey = canvas()->ownKey();
        QList<int> paintedFloors;
        for (const int key : canvas()->memberLayers().keys()) {
            for (Layer *layer : canvas()->layerList(key)) {
                if (!layer->dirtyRect().isEmpty() && !paintedFloors.contains(key))
                    paintedFloors << key;
            }
        }
        QCOMPARE(paintedFloors, (QList<int>{std::min(ownKey, other.floor()), std::max(ownKey, other.floor())}));
        if (hidesOtherFloor)
            book()->work()->setMemberLayerVisible(other.floor(), false);
        // The empty seat's blank floor is left behind; the user's own layers all come along.
        int shownLayers = 0;
        for (const int key : canvas()->memberLayers().keys()) {
            if (!book()->work()->isMemberLayerVisible(key))
                continue;
            for (Layer *layer : canvas()->layerList(key))
                shownLayers += key == ownKey || !layer->dirtyRect().isEmpty() ? 1 : 0;
        }
        QCOMPARE(shownLayers, hidesOtherFloor ? 1 : 2);
        // The members' names float over the room's picture; they are no part of it.
        for (auto &label : canvas()->scene()->memberLabels)
            label.second.visible = false;
        const QImage room = canvas()->snapshotImage(1, true);
        QVERIFY(!room.isNull());

        QTemporaryDir saved;
        const QString privateDraft = saved.filePath("private.qyx");
        QList<QyxWorkArea::PathQuestion> questions;
        appWorkArea()->setPathAsker([&](QyxWorkArea::PathQuestion question, const QString &) {
            questions << question;
            return privateDraft;
        });
        if (disconnected) {
            QyxWorkBook::setDisconnectedPage([] { return 2; });
            QVERIFY(m_service->dropRoomSocket(m_user.id));
        } else {
            QVERIFY(appWorkArea()->saveCurrent());
            QVERIFY(appSetting()->team.inTeamMode);
            appSetting()->team.exitRoom(false);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!appSetting()->team.inTeamMode, WaitMs);
        appWorkArea()->setPathAsker(nullptr);
        QCOMPARE(questions, QList<QyxWorkArea::PathQuestion>{QyxWorkArea::PathQuestion::SavePrivate});
        QVERIFY(QFileInfo(privateDraft).size() > 0);

        // Opened where nothing of the room is left, the document alone has to bring the picture back.
        std::optional<QTemporaryDir> elsewhere;
        useFreshDataFolder(elsewhere);
        appWorkArea()->openFile(privateDraft);
        QyxWorkBook *opened = appWorkArea()->currentWorkBook();
        QVERIFY(opened);
        QVERIFY(!opened->isTeamMode());
        CoreFunctionWidget *mine = opened->work()->canvas();
        QTRY_VERIFY_WITH_TIMEOUT(mine->isDocumentSetUp() && !mine->isLoading(), WaitMs);
        QVERIFY(!mine->roomMode());
        CanvasDriver(mine).settle();

        // Every layer of the room is an ordinary layer of the user's own, as the room showed it.
        QCOMPARE(mine->ownKey(), 0);
        QCOMPARE(mine->memberLayers().keys(), QList<int>{0});
        const std::vector<Layer *> layers = mine->layerList(0);
        QCOMPARE(int(layers.size()), shownLayers);
        for (const Layer *layer : layers) {
            QVERIFY(layer->isVisible());
            QCOMPARE(layer->opacity(), 1.0f);
        }
        QVERIFY(mine->layerStack()->activeLayer(0));
        const QImage reopened = mine->snapshotImage(1, true);
        const QString shot = TestEnvironment::artifactPath(
            QString("private-draft-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'));
        reopened.save(shot);
        QCOMPARE(reopened.size(), room.size());
        QCOMPARE(largestDifference(reopened, room), 0);
        // So is the picture the user exports from it.
        const QString exported = saved.filePath("private.png");
        QVERIFY(appWorkArea()->exportAs("png", exported));
        QCOMPARE(largestDifference(QImage(exported), room), 0);

        const auto discard =
            ModalAnswer::on<QyxSaveQuestion>([](QyxSaveQuestion *q) { buttonOf(q, "不保存")->click(); });
        QVERIFY(appWorkArea()->closeCurrent());
    }

    void theNavigatorShowsTheRoomAtOnce_data()
    {
        QTest::addColumn<bool>("othersPainted");
        QTest::newRow("blank room") << false;
        QTest::newRow("another member painted") << true;
    }

    void theNavigatorShowsTheRoomAtOnce()
    {
        QFETCH(bool, othersPainted);
        NavigatorMap *map = appEngineRuntime()->navigatorMap();
        map->resize(200, 220);
        map->show();
        QVERIFY(QTest::qWaitForWindowExposed(map));
        const auto hide = qScopeGuard([map] { map->hide(); });
        const auto settled = [](CoreFunctionWidget *shown) {
            CanvasDriver(shown).drawFrame();
            for (int i = 0; i < 5; ++i)
                QTest::qWait(20);
        };

        // A work of the user's own, painted over its middle, is in front first.
        appWorkArea()->newWork("mine", 300, 200, 300);
        QyxWorkBook *mine = appWorkArea()->currentWorkBook();
        QVERIFY(mine);
        CoreFunctionWidget *own = mine->work()->canvas();
        QTRY_VERIFY_WITH_TIMEOUT(own->isDocumentSetUp() && !own->isLoading(), WaitMs);
        CanvasDriver::resetTools();
        CanvasDriver::brush().set_width(60);
        CanvasDriver(own).mouseStroke(QPolygonF(QVector<QPointF>{{20, 100}, {150, 100}, {280, 100}}));
        settled(own);
        const QImage before = shownNavigatorPicture(map);
        QVERIFY(paintedNavigatorPixels(before) > 0);

        std::optional<RoomClientProcess> other;
        if (othersPainted) {
            const QString phone = QString::number(13800000000LL + ++m_phone);
            QVERIFY(m_service->addAccount(phone, "secret1"));
            other.emplace(*m_service, phone, "secret1", m_roomId);
            QVERIFY(other->waitLive());
            QVERIFY(!other->ask("paint 3 5", "painted").isEmpty());
            // All of it is in the room's history before the user comes in.
            QVERIFY(!other->ask("wait-sent", "sent").isEmpty());
        }

        // Entering the room closes the own work without its changes.
        const auto question =
            ModalAnswer::on<QyxSaveQuestion>([](QyxSaveQuestion *q) { buttonOf(q, "不保存")->click(); });
        enter();
        QTRY_VERIFY_WITH_TIMEOUT(isSettled(), WaitMs);
        QVERIFY(question->answered());
        settled(canvas());

        // Nothing was painted since the room came in: the navigator shows the room's picture on its own, as it paints
        // it when asked again.
        const QImage shown = shownNavigatorPicture(map);
        QVERIFY(shown.save(TestEnvironment::artifactPath(
            QString("room-navigator-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'))));
        QVERIFY(shown != before);
        QCOMPARE(paintedNavigatorPixels(shown) > 0, othersPainted);
        QCOMPARE(shown, map->grabFramebuffer().convertToFormat(QImage::Format_RGB32));
    }

    void aRemovedUserIsNotAskedToReconnect()
    {
        int asked = 0;
        QyxWorkBook::setDisconnectedPage([&] { return ++asked; });
        enter();
        QTRY_VERIFY_WITH_TIMEOUT(isLive(), WaitMs);
        appSetting()->team.leaving = true;
        QVERIFY(m_service->dropRoomSocket(m_user.id));
        QTRY_VERIFY_WITH_TIMEOUT(
            book() && book()->findChild<QWebSocket *>()->state() == QAbstractSocket::UnconnectedState, WaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(asked, 0);
    }

    void keepingTheOpenWorkLeavesTheRoom()
    {
        appWorkArea()->newWork("mine", 300, 200, 300);
        QyxWorkBook *mine = appWorkArea()->currentWorkBook();
        QVERIFY(mine);
        CanvasDriver(mine->work()->canvas()).mouseStroke(QPolygonF(QVector<QPointF>{{10, 10}, {100, 100}}));
        QVERIFY(mine->work()->isModified());

        QSignalSpy exits(&appSetting()->team, &setting::Team::prepareExitRoom);
        const auto question = ModalAnswer::on<QyxSaveQuestion>([](QyxSaveQuestion *q) { q->reject(); });
        enter();
        QVERIFY(question->answered());
        // The user keeps the work and is let out of the room again, rather than left in team mode without it.
        QCOMPARE(appWorkArea()->currentWorkBook(), mine);
        QCOMPARE(exits.count(), 1);
        QCOMPARE(exits.first().first().toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(!appSetting()->team.inTeamMode, WaitMs);
        QCOMPARE(appWorkArea()->currentWorkBook(), mine);

        const auto discard =
            ModalAnswer::on<QyxSaveQuestion>([](QyxSaveQuestion *q) { buttonOf(q, "不保存")->click(); });
        QVERIFY(appWorkArea()->closeCurrent());
    }

    void aRenewedRoomLeavesAnOlderWalkBehind()
    {
        Painter owner(m_address, m_roomId, m_owner.id);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(owner.paint(i));
        const Answer joined = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->joinRoom(m_roomId, "", 3, done, false, context);
        });
        const auto hasPaintFileRequests = [this](int count) {
            int found = 0;
            for (const WebService::Request &request : m_service->requests())
                found += request.path.contains("/room/paintfile/") ? 1 : 0;
            return found >= count;
        };

        // The history and then its paint file wait, so the first walk stands at the file when the room is renewed.
        QVERIFY(m_service->fault("hold", 2));
        enterJoined(joined);
        QVERIFY(book());
        QSignalSpy loaded(book()->work(), &EngineWork::teamLoadOver);
        const int before = m_service->requests().size();
        QVERIFY(m_service->waitForRequests(before + 1));
        QVERIFY(m_service->command("release"));
        QTRY_VERIFY_WITH_TIMEOUT(hasPaintFileRequests(1), WaitMs);

        QVERIFY(m_service->sendInitDataAgain(m_user.id));
        QTRY_VERIFY_WITH_TIMEOUT(hasPaintFileRequests(2), WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, WaitMs);
        QCOMPARE(canvas()->syncPos(), 3);

        // The older walk's file comes in last and goes nowhere.
        QVERIFY(m_service->command("release"));
        QTRY_VERIFY_WITH_TIMEOUT(book()->findChildren<QNetworkReply *>().isEmpty(), WaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(canvas()->syncPos(), 3);
        QVERIFY(isLive());
    }

    /// The address of the room's first paint file, as the history lists it to the user, who has joined; the owner
    /// has painted two chunks.
    QString paintFileAddress(Answer *joined)
    {
        Painter owner(m_address, m_roomId, m_owner.id);
        for (int i = 1; i <= 2; ++i)
            if (!owner.paint(i))
                return QString();
        *joined = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->joinRoom(m_roomId, "", 3, done, false, context);
        });
        const Answer history = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->getRoomMessages(m_roomId, 0, 0, done, false, context);
        });
        const std::unique_ptr<HistoryPaintData> data(HistoryPaintData::fromJson(history.reply));
        return data && !data->items.isEmpty() && data->items.first()->type != 2 ? data->items.first()->msg
                                                                                : QString();
    }

    void aPaintFileOfZerosIsADamagedHistory_data()
    {
        QTest::addColumn<qint64>("unpacked");
        QTest::addColumn<bool>("taken");
        // About the size of a download of 100 kB: taken, a record at a time.
        QTest::newRow("within the bound") << qint64(100) * 1024 * 1024 << true;
        QTest::newRow("beyond the bound") << qint64(300) * 1024 * 1024 << false;
    }

    void aPaintFileOfZerosIsADamagedHistory()
    {
        QFETCH(qint64, unpacked);
        QFETCH(bool, taken);
        Answer joined;
        const QString address = paintFileAddress(&joined);
        QVERIFY(!address.isEmpty());
        // The file that the service would send is already in the download cache, with zeros in its place.
        const QString cached = QyxApi::cachePathOf(address);
        QVERIFY(writeZeros(cached, unpacked));
        QVERIFY(QFileInfo(cached).size() < 512 * 1024);
        const auto removeCached = qScopeGuard([cached] { QFile::remove(cached); });

        QSignalSpy exits(&appSetting()->team, &setting::Team::prepareExitRoom);
        const auto box = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *b) { b->accept(); });
        const qint64 peakBefore = peakMemoryKb();
        QElapsedTimer timer;
        timer.start();
        enterJoined(joined);
        QVERIFY(book());
        if (taken) {
            QTRY_VERIFY_WITH_TIMEOUT(isLive(), 60000);
            QVERIFY(!box->answered());
            QVERIFY(exits.isEmpty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(box->answered(), 60000);
            QCOMPARE(box->text(), "加载茶绘数据错误！");
            QTRY_VERIFY_WITH_TIMEOUT(!appSetting()->team.inTeamMode, WaitMs);
            QVERIFY(!exits.isEmpty());
            QCOMPARE(exits.first().first().toBool(), true);
        }
        // The window kept answering: a bounded time of work, not minutes, and no copy of the file in memory.
        QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
        const qint64 growth = peakMemoryKb() - peakBefore;
        QVERIFY2(growth < 96 * 1024 + SanitizerQuarantineKb, qPrintable(QString("%1 kB").arg(growth)));
        // Nothing unpacked was left behind.
        QCOMPARE(QDir(QDir::tempPath()).entryList({"morvatelle-history-*"}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    void aPaintFileThatCannotBeKeptLeavesTheRoom()
    {
        Answer joined;
        const QString address = paintFileAddress(&joined);
        QVERIFY(!address.isEmpty());
        // A full disk's stand-in: the download cache's folder is a file, so the download cannot be written.
        const QString folder = QyxApi::cacheFolder();
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto restore = qScopeGuard([folder] {
            QFile::remove(folder);
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });

        const auto box = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *b) { b->accept(); });
        enterJoined(joined);
        QVERIFY(book());
        QTRY_VERIFY_WITH_TIMEOUT(box->answered(), WaitMs);
        QCOMPARE(box->text(), "加载茶绘数据错误！");
        QTRY_VERIFY_WITH_TIMEOUT(!appSetting()->team.inTeamMode, WaitMs);
        bool fetched = false;
        for (const WebService::Request &request : m_service->requests())
            fetched = fetched || request.path.contains("/room/paintfile/");
        QVERIFY(fetched);
    }

    void aFailedHistoryLeavesTheRoom()
    {
        // The history request is the next one after the join.
        QSignalSpy exits(&appSetting()->team, &setting::Team::prepareExitRoom);
        const auto box = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *b) { b->accept(); });
        const Answer joined = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->joinRoom(m_roomId, "", 3, done, false, context);
        });
        QVERIFY(m_service->fault("wrongshape"));
        enterJoined(joined);
        QTRY_VERIFY_WITH_TIMEOUT(box->answered(), WaitMs);
        QCOMPARE(box->text(), "加载茶绘数据失败！");
        QVERIFY(exits.count() >= 1);
        QCOMPARE(exits.first().first().toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!appSetting()->team.inTeamMode, WaitMs);
    }
};

MORVATELLE_TEST_MAIN(TestRoomWorkBook)
#include "tst_roomworkbook.moc"
