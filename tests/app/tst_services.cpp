/*
 * Checks the application's services from the engine's start to the frames that a work book sends
 * over its socket. Qt Test runs the private slots in the order they are declared, and all of them
 * share one application and one engine runtime. startEngine is called in the first slot alone, and
 * the last slot takes its team work from that same runtime, so the first has to stay ahead of it.
 */
#include "app/QyxWorkBook.h"
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/storage/EngineDraft.h"
#include "services/Setting.h"
#include "services/Toast.h"
#include "services/Upgrade.h"
#include "tests/support/TestMain.h"
#include "widgets/FramelessWidget.h"
#include "widgets/Toast.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

class TestServices : public QObject
{
    Q_OBJECT

private slots:
    void theEngineStartsInTheCacheFolder()
    {
        // The draft's folder is made before the engine starts, because the test then looks the
        // draft up by this folder's name.
        QVERIFY(QDir().mkpath(appSetting()->runTime.cacheFolder + "/drafts/0123456789abcdef0123456789abcdef"));
        startEngine(1.5);
        QVERIFY(appEngineRuntime()->dataFolder().endsWith("/Morvatelle"));
        QVERIFY(appEngineRuntime()->findDraft("0123456789abcdef0123456789abcdef"));
        QVERIFY(!appEngineRuntime()->penBoxes().empty());
        QCOMPARE(appEngineRuntime()->devicePixelRatio(), 1.5);
    }

    void theBuildLeavesItsVersionBesideTheProgram()
    {
        // The test programs stand beside the program, and the build writes the version file there.
        QCOMPARE(appUpgrade()->versionName, QString(MORVATELLE_VERSION));
        QVERIFY(appUpgrade()->versionCode > 0);
        QCOMPARE(QFile(Upgrade::versionFilePath()).exists(), true);
    }

    void tracksThePensProximity()
    {
        QSignalSpy notices(QyxApplication::instance(), &QyxApplication::sendTabletDevice);
        // Entering and leaving are each checked twice: by the state and by the notice. takeFirst
        // empties the spy, so the second round cannot pass on the first round's notice.
        for (const bool near : {true, false}) {
            QEvent event(near ? QEvent::TabletEnterProximity : QEvent::TabletLeaveProximity);
            QCoreApplication::sendEvent(qApp, &event);
            QCOMPARE(QyxApplication::isPenNear(), near);
            QCOMPARE(notices.takeFirst(), QVariantList{near});
        }
    }

    void aToastReplacesTheLastAndGoesByItself()
    {
        installToastWindow();
        QWidget window;
        showToast("一", &window);
        showToast("二", &window);
        // No event loop runs here between the two toasts and this search, so a replaced toast that
        // only waited for a deferred deletion would still be counted.
        const QList<Toast *> toasts = window.findChildren<Toast *>();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0]->text(), "二");
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<Toast *>(), 60000);
    }

    void theWaitingMaskCoversTheWindow()
    {
        FramelessWidget window;
        auto *content = new QWidget;
        window.setContentWidget(content);
        window.show();
        window.showWaiting("正在恢复草稿");
        // The resize comes after the mask is up, so the mask has to follow the window. The point
        // (630, 470) lies 10 pixels inside the far corner of 640 by 480, which a mask of the old
        // size could miss.
        window.resize(640, 480);
        const auto *label = window.findChild<QLabel *>("lb-waiting");
        QCOMPARE(label->text(), "正在恢复草稿");
        QTRY_COMPARE(window.childAt(630, 470), label->parentWidget());
        window.hideWaiting();
        QTRY_COMPARE(window.childAt(630, 470), content);
    }

    void aWorkBookSendsFramesToItsRoom()
    {
        QWebSocketServer server("room", QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        auto *socket = new QWebSocket;
        QyxWorkBook book(appEngineRuntime()->createTeamWork(7), socket);
        QVERIFY(!book.sendFrame("not connected yet"));

        socket->open(server.serverUrl());
        QTRY_VERIFY_WITH_TIMEOUT(socket->isValid() && server.hasPendingConnections(), 60000);
        // The server hands its end of the connection over to the caller.
        const std::unique_ptr<QWebSocket> peer(server.nextPendingConnection());
        // The spy listens before the frame is sent, or the message could pass unseen.
        QSignalSpy received(peer.get(), &QWebSocket::binaryMessageReceived);
        // The length is given because the frame begins with a zero byte, where a C string would
        // end: 2 bytes and the 5 letters make 7.
        const QByteArray frame("\0\1frame", 7);
        QVERIFY(book.sendFrame(frame));
        QVERIFY(received.wait(60000));
        QCOMPARE(received[0][0].toByteArray(), frame);
    }
};

MORVATELLE_TEST_MAIN(TestServices)
#include "tst_services.moc"
