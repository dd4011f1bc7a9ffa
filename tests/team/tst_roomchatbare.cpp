// The room chat without its chat library beside the program, and then with a library that lacks functions. The
// program binds the library once per process, so the cases run in this order in a folder of their own.

#include "team/Tim.h"

#include "services/Setting.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestRoomChatBare : public QObject
{
    Q_OBJECT

    std::unique_ptr<WebService> m_service;

    static QString folder() { return QCoreApplication::applicationDirPath(); }

    /// The chat cannot log in, nor send, and nothing crashes.
    void failsClearly()
    {
        QVERIFY(accountTesting::signIn(*m_service, "13900001111"));
        appSetting()->team.imGroupId = "room-chat-bare";
        Tim tim;
        QSignalSpy errors(&tim, &Tim::timError);
        QSignalSpy sendErrors(&tim, &Tim::sendError);
        QSignalSpy sent(&tim, &Tim::sendSuccess);
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 10000);
        QCOMPARE(errors.first().first().toString(), "登录群聊失败！");
        tim.sendText("hello");
        QCOMPARE(sendErrors.size(), 1);
        QCOMPARE(sendErrors.first().first().toString(), "发送消息失败！");
        QCOMPARE(sent.size(), 0);
    }

private slots:
    void initTestCase()
    {
        // The service is found beside the test, and the chat library must not be.
        const QString service = QDir(folder()).filePath("morvatelle-webservice");
        QFile::remove(service);
        QVERIFY(QFile::link(QDir(folder()).filePath("../morvatelle-webservice"), service));
        QFile::remove(QDir(folder()).filePath(Tim::libraryFileName()));
    }

    void init()
    {
        m_service = accountTesting::serviceForSettings();
        QVERIFY(m_service);
    }

    void cleanup()
    {
        accountTesting::signOut();
        m_service.reset();
    }

    void withoutTheLibrary()
    {
        QVERIFY(!QFile::exists(QDir(folder()).filePath(Tim::libraryFileName())));
        failsClearly();
    }

    void withALibraryThatLacksFunctions()
    {
        // A later chat tries to bind the library again.
        const QString library = QDir(folder()).filePath(Tim::libraryFileName());
        QVERIFY(QFile::copy(PARTIAL_CHAT_LIBRARY, library));
        failsClearly();
    }

    void cleanupTestCase() { QFile::remove(QDir(folder()).filePath(Tim::libraryFileName())); }
};

MORVATELLE_TEST_MAIN(TestRoomChatBare)
#include "tst_roomchatbare.moc"
