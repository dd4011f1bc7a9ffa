/*
 * Drives the update search, crash reports, feedback and web pictures against servers on the local
 * machine. Requests arrive at a server object that records them and replies as the test has set;
 * the tests then compare the record, the message boxes and the files on disk. LoopbackHttp lives
 * on the GUI thread and needs the event loop to answer, while StorageStandIn has a thread of its
 * own. The settings, the account and the Upgrade object are shared by all tests, so init points
 * the settings at a new server each time and tests that change the rest put it back.
 */
#include "app/WebServices.h"
#include "menus/QyxMenuBar.h"
#include "menus/UIFeedbackDialog.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "services/SmallServices.h"
#include "services/Upgrade.h"
#include "tests/support/ArrivedRequest.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebService.h"
#include "widgets/CustomMenu.h"
#include "widgets/ImageSelector.h"
#include "widgets/ImageWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"
#include "widgets/UIMenuItem.h"
#include "widgets/WaitingDialog.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QUrlQuery>
#include <QWidgetAction>

#include <functional>
#include <memory>
#include <optional>

namespace {

/// A small web service on 127.0.0.1: answers each path with what the test set for it and keeps every request.
class LoopbackHttp : public QTcpServer
{
public:
    // Tests fill this in by position: code, body, drop, hold. With {200, body, false} the last one
    // keeps its default, so the request is answered.
    struct Answer
    {
        int code = 200;
        QByteArray body;
        /// Closes the connection without a reply.
        bool drop = false;
        /// Keeps the connection open without a reply.
        bool hold = false;
    };
    struct Request
    {
        QString method;
        QString path;
        // The items of the query come first and those of the form body after them, each in the
        // order of arrival. The feedback test relies on that order.
        QList<QPair<QString, QString>> items;
        bool operator==(const Request &other) const
        {
            // Equality is what requestsTo uses to recognise a request that was sent a second time.
            return method == other.method && path == other.path && items == other.items;
        }
        QString value(const QString &key) const
        {
            // The first item with the key wins. A missing key gives a null string, which QCOMPARE
            // takes as equal to an empty one.
            for (const auto &item : items) {
                if (item.first == key)
                    return item.second;
            }
            return QString();
        }
    };

    LoopbackHttp()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the loop takes all of them.
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
        // Without a port the system picks a free one, which base() reads back.
        listen(QHostAddress::LocalHost);
    }

    QString base() const { return QString("http://127.0.0.1:%1").arg(serverPort()); }
    // A later answer for the same path replaces the earlier one, so a test can set up the good
    // case and then override one path with a fault.
    void answer(const QString &path, const Answer &answer) { m_answers[path] = answer; }
    void answerJson(const QString &path, const QJsonObject &object)
    {
        answer(path, {200, QJsonDocument(object).toJson(QJsonDocument::Compact), false});
    }
    /// The requests to the path, oldest first. The HTTP layer sends a request once more when the connection closed
    /// before any reply; the second copy is left out.
    QList<Request> requestsTo(const QString &path) const
    {
        QList<Request> found;
        for (const Request &request : requests) {
            // Only neighbours are compared: A, A gives one request, but A, B, A gives three. Two
            // equal requests that were really meant, one right after the other, count as one here
            // too, so a test that looks for doubles has to read the full list instead.
            if (request.path == path && (found.isEmpty() || !(found.last() == request)))
                found.append(request);
        }
        return found;
    }

    QList<Request> requests;
    /// The connections of held requests; a connection that the client gave up becomes null.
    QList<QPointer<QTcpSocket>> held;

private:
    void serve(QTcpSocket *socket)
    {
        // A request may come in several pieces. The buffer is shared with the handler below and
        // lives as long as the connection.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const std::optional<ArrivedRequest> arrived = arrivedRequest(*buffer);
            // The request is not complete yet; the next readyRead tries again with more bytes.
            if (!arrived)
                return;
            // A first line such as "GET /a?b=1 HTTP/1.1" splits into method, target and version.
            // value() gives an empty text where a part is missing, so a broken line does not end
            // the test program.
            const QList<QByteArray> first = arrived->lines.first().trimmed().split(' ');
            const QUrl url(QString::fromUtf8(first.value(1)));
            Request request{QString::fromLatin1(first.value(0)), url.path(), {}};
            for (const auto &item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
                request.items.append(item);
            // A form body has the same shape as a query, so the same parser reads it. "a%2Bb%26c"
            // comes out as "a+b&c".
            const QUrlQuery body(QString::fromUtf8(arrived->body));
            for (const auto &item : body.queryItems(QUrl::FullyDecoded))
                request.items.append(item);
            // The request is kept before an answer is chosen, so dropped and held requests are on
            // record as well.
            requests.append(request);

            // A path that no test has set up is answered with 404 and an empty object.
            const Answer answer = m_answers.value(request.path, Answer{404, "{}", false});
            if (answer.hold) {
                // Nothing is written and the socket stays open; the client sees a server that has
                // gone quiet.
                held.append(socket);
                return;
            }
            if (answer.drop) {
                // abort closes at once without sending anything, so the client loses the
                // connection before any reply.
                socket->abort();
                socket->deleteLater();
                return;
            }
            // The length and the closing of the connection both tell the client where the body
            // ends. The word after the code is only filler for the reason text.
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.code) + " X\r\nContent-Length: "
                               + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
            socket->write(reply);
            // This closes the connection only after the bytes written above have gone out.
            socket->disconnectFromHost();
        });
    }

    QHash<QString, Answer> m_answers;
};

/// The object storage on a thread of its own, answering every request with one status: an upload blocks the GUI
/// thread until the storage has answered, so the storage cannot be served there the way LoopbackHttp is.
class StorageStandIn : public QThread
{
public:
    explicit StorageStandIn(int status)
        : m_status(status)
    {
        // The constructor waits until run() has opened its port, so base() is right as soon as the
        // object exists.
        start();
        m_ready.acquire();
    }
    ~StorageStandIn() override
    {
        // The thread uses the members until its event loop has ended, so it has to be waited for
        // before they are destroyed.
        quit();
        wait();
    }

    // The port needs no lock: it is written once, before the semaphore is released, and the
    // constructor returns only after acquiring it.
    QString base() const { return QString("http://127.0.0.1:%1").arg(m_port); }
    /// "<method> <path>" of every complete request, oldest first.
    QStringList requests() const
    {
        // The list grows on the storage thread while the test reads it, so the caller gets a copy
        // made under the lock.
        QMutexLocker locker(&m_lock);
        return m_requests;
    }

protected:
    void run() override
    {
        // The server is made inside run(), so it and its sockets belong to the storage thread and
        // are served by the event loop below.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        // The context is the server and not this object. The QThread object belongs to the thread
        // that made it, so with it as context the connections would be handled on the GUI thread,
        // which an upload keeps blocked.
        connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                serve(socket);
        });
        // The port is open and the handler connected by now, so a client can come as soon as the
        // constructor returns.
        m_ready.release();
        exec();
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const std::optional<ArrivedRequest> arrived = arrivedRequest(*buffer);
            if (!arrived)
                return;
            const QList<QByteArray> first = arrived->lines.first().trimmed().split(' ');
            {
                // The request is recorded before the reply is written. Once an upload has
                // returned, the test is certain to find it in the list.
                QMutexLocker locker(&m_lock);
                m_requests.append(QString::fromLatin1(first.value(0) + ' ' + first.value(1)));
            }
            // Without this, more bytes on the same connection would make the finished request
            // count again.
            buffer->clear();
            socket->write("HTTP/1.1 " + QByteArray::number(m_status)
                          + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    }

    const int m_status;
    quint16 m_port = 0;
    QSemaphore m_ready;
    mutable QMutex m_lock;
    QStringList m_requests;
};

/// Answers every message box that comes up with the button of the next text in line, and keeps what each said.
class MessageBoxes
{
public:
    // With no texts given, every box is answered with "确定".
    explicit MessageBoxes(QStringList buttons = {})
        : m_buttons(std::move(buttons))
    {
        // A message box runs an event loop of its own while its caller is blocked. The timer keeps
        // firing in that loop, which lets the box be answered from inside.
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QyxMessageBox *>(QApplication::activeModalWidget());
            // A box is answered once, and only when its window is really on the screen. Until then
            // the next tick looks again.
            if (!box || box == m_last || !box->windowHandle() || !box->windowHandle()->isExposed())
                return;
            // The pointer becomes null when the box is deleted, so a new box at the same address
            // is not taken for the old one.
            m_last = box;
            if (auto *text = box->findChild<QLabel *>("message-text"))
                seen.append(text->text());
            // The texts are used up in order, one for each box; after the last one the default
            // takes over.
            const QString button = m_buttons.isEmpty() ? QString("确定") : m_buttons.takeFirst();
            // The click is queued, so this handler is finished before the click closes the box.
            QMetaObject::invokeMethod(buttonOf(box, button), "click", Qt::QueuedConnection);
        });
        // The handler is in place before the timer starts, and it looks for a box every 20 ms.
        m_poll.start(20);
    }

    QStringList seen;

private:
    QTimer m_poll;
    QStringList m_buttons;
    QPointer<QyxMessageBox> m_last;
};

// These paths carry "/index.php" because init() puts it into the base address of the API.
const QString CheckPath = "/index.php/api/update/checkUpdate";
const QString CrashPath = "/index.php/api/log/uploadCrashLog";
const QString AccessPath = "/index.php/api/sts/getAccessId";
const QString FeedbackPath = "/index.php/api/faq/feedback";
const QString InstallerPath = "/files/setup.exe";

const QString UpToDate = "当前是最新版本，无需升级！";
const QString ChecksumFailed = "更新文件校验失败，请稍后重试！";
const QString DownloadFailed = "更新文件下载失败，请稍后重试！";

QString md5Of(const QByteArray &bytes)
{
    // The digits come out in lower case; one test turns them into upper case on purpose.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

class TestWebServices : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LoopbackHttp> m_server;
    QStringList m_started;
    // The script is 17 bytes and the filling 100000, so the download is 100017 bytes long and may
    // well arrive in more than one piece.
    QByteArray m_installer = QByteArray("#!/bin/sh\nexit 0\n") + QByteArray(100000, 'x');

    /// Keeps the path of each installer that would be started, instead of starting it; `starts` is what the start
    /// gives back.
    void useStarter(bool starts)
    {
        // The starter stays in the shared Upgrade object, so a test that sets it to fail has to
        // set it back for those that follow.
        appUpgrade()->setStarter([this, starts](const QString &path) {
            m_started.append(path);
            return starts;
        });
    }

    /// Runs one search and waits for its end.
    void runCheck(bool manual)
    {
        // The spy is made before the search starts. If the search has already ended when
        // checkUpdate returns, the count is 1 and there is nothing left to wait for; wait() alone
        // would then run into its time limit.
        QSignalSpy finished(appUpgrade(), &Upgrade::checkFinished);
        appUpgrade()->checkUpdate(manual);
        QVERIFY(finished.count() == 1 || finished.wait(10000));
    }

    // Offers the version just above the installed one: 10203 installed gives 10204. With withMd5
    // false the key is left out altogether, which is a different case from an empty checksum.
    void offerUpdate(const QString &md5, bool withMd5 = true)
    {
        QJsonObject offer{{"status", 1},
                          {"update_ver_code", double(appUpgrade()->versionCode + 1)},
                          {"update_ver_name", "9.9.9"},
                          {"update_url", m_server->base() + InstallerPath},
                          {"update_desc", "更快"}};
        if (withMd5)
            offer.insert("update_md5", md5);
        m_server->answerJson(CheckPath, offer);
        m_server->answer(InstallerPath, {200, m_installer, false});
    }

    /// Logs a new account of the service in here.
    static void signIn(WebService &service, const QString &phone)
    {
        QVERIFY(service.addAccount(phone, "secret1"));
        // The login's client is tied to this local object and so goes when the function returns.
        QObject owner;
        struct Login
        {
            int calls = 0;
            QJsonObject user;
        } login;
        apiFor(&owner)->phoneLogin(
            phone, "secret1",
            [](bool, QJsonObject user, void *context) {
                auto *seen = static_cast<Login *>(context);
                ++seen->calls;
                seen->user = user;
            },
            false, &login);
        // A failed check in here leaves only this function and not the test that called it.
        // Callers that depend on the login have to ask whether the test has failed.
        QTRY_COMPARE(login.calls, 1);
        setting::User &user = appSetting()->user;
        // The login's reply is written into the shared settings, and the tests later find this id
        // in the requests as userId.
        user.id = login.user.value("id").toInt();
        user.token = login.user.value("tokeninfo").toObject().value("token").toString();
        QVERIFY(user.id > 0);
        QVERIFY(!user.token.isEmpty());
    }

    /// Chooses the picture in the file chooser of the picker, as a user would.
    static void choosePicture(ImageSelector *picker, const QString &file)
    {
        QVERIFY(picker);
        // The answer is prepared before the click, because the chooser is modal and the click does
        // not return until it has closed.
        const auto chooser = ModalAnswer::on<QFileDialog>([file](QFileDialog *shown) {
            // The name field has the focus, and a focused field keeps what the user typed: type the path into it.
            auto *name = shown->findChild<QLineEdit *>("fileNameEdit");
            if (!name)
                qFatal("The file chooser has no name field");
            name->setText(file);
            // accept is protected in QFileDialog, so it is called by its name.
            QMetaObject::invokeMethod(shown, "accept");
        });
        QTest::mouseClick(picker->findChild<QPushButton *>("image-selector-add"), Qt::LeftButton);
        QVERIFY(chooser->answered());
        QCOMPARE(picker->imagePath(), file);
    }

    QStringList installersOnDisk() const
    {
        // The pattern catches files of any ending that start with this name, so a partly written
        // download would be noticed too.
        return QDir(QyxApi::cacheFolder()).entryList({"morvatelle-update*"}, QDir::Files);
    }

private slots:
    void initTestCase()
    {
        appUI();
        installWebServices();
        useStarter(true);
        // A fixed version code makes the offers predictable. It is set before the data functions
        // run, and some of them build their rows on it.
        appUpgrade()->versionCode = 10203;
    }

    void init()
    {
        // Each test gets a server with nothing recorded and no answers set. Its port may be
        // another one, so both addresses in the settings are written anew.
        m_server = std::make_unique<LoopbackHttp>();
        QVERIFY(m_server->isListening());
        appSetting()->runTime.apiBase = m_server->base() + "/index.php";
        appSetting()->runTime.roomBase = m_server->base();
        m_started.clear();
        // Installers from an earlier test or run are removed, since several tests expect an empty
        // list afterwards.
        for (const QString &name : installersOnDisk())
            QFile::remove(QDir(QyxApi::cacheFolder()).filePath(name));
    }

    void cleanup() { m_server.reset(); }

    void nothingNewerIsToldOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("offered");
        QTest::newRow("manual, same") << true << 0;
        QTest::newRow("manual, older") << true << -1;
        QTest::newRow("automatic, same") << false << 0;
        QTest::newRow("automatic, older") << false << -1;
    }

    void nothingNewerIsToldOnlyWhenAsked()
    {
        QFETCH(bool, manual);
        QFETCH(int, offered);
        // The sum is unsigned: with -1 it wraps around and gives 10203 - 1 = 10202, the older
        // version.
        const quint32 code = appUpgrade()->versionCode + offered;
        m_server->answerJson(CheckPath, {{"status", 1}, {"update_ver_code", double(code)}});
        MessageBoxes boxes;
        runCheck(manual);
        // A search that the user asked for says that nothing is newer; an automatic one stays
        // silent, although both make the same request.
        QCOMPARE(boxes.seen, manual ? QStringList{UpToDate} : QStringList());
        QCOMPARE(appUpgrade()->latestVersionCode, code);
        QCOMPARE(m_server->requestsTo(CheckPath).size(), 1);
        // The server learns the installed version from the common items alone.
        QCOMPARE(m_server->requestsTo(CheckPath).first().value("version_code"),
                 QString::number(appUpgrade()->versionCode));
        QVERIFY(m_started.isEmpty());
    }

    void theHelpMenusRowSearchesAndTells()
    {
        m_server->answerJson(CheckPath, {{"status", 1}, {"update_ver_code", double(appUpgrade()->versionCode)}});
        QyxMenuBar bar;
        QAction *row = nullptr;
        for (QAction *action : bar.helpMenu()->actions()) {
            auto *widgetAction = qobject_cast<QWidgetAction *>(action);
            // The rows are widgets inside the actions, so the text is read from the widget's
            // label. Plain actions and other widgets give null here and are passed over.
            auto *item = widgetAction ? qobject_cast<UIMenuItem *>(widgetAction->defaultWidget()) : nullptr;
            if (item && item->mainLabel()->text() == "更新")
                row = action;
        }
        QVERIFY(row);
        MessageBoxes boxes;
        QSignalSpy finished(appUpgrade(), &Upgrade::checkFinished);
        row->trigger();
        QVERIFY(finished.count() == 1 || finished.wait(10000));
        QCOMPARE(boxes.seen, QStringList{UpToDate});
    }

    void oneSearchAtATime()
    {
        m_server->answerJson(CheckPath, {{"status", 1}, {"update_ver_code", double(appUpgrade()->versionCode)}});
        QSignalSpy finished(appUpgrade(), &Upgrade::checkFinished);
        appUpgrade()->checkUpdate(false);
        // The second call comes while the first search is still waiting for its reply.
        appUpgrade()->checkUpdate(false);
        QVERIFY(finished.wait(10000));
        // This counts the full list and not requestsTo(), which would hide a second request equal
        // to the first.
        QCOMPARE(m_server->requests.size(), 1);
        QVERIFY(!appUpgrade()->isChecking());
    }

    void aMatchingInstallerIsStarted()
    {
        // The service may write the checksum in upper case; the comparison must not depend on it.
        offerUpdate(md5Of(m_installer).toUpper());
        MessageBoxes boxes;
        QSignalSpy exits(&appSetting()->runTime, &setting::RunTime::exitApp);
        runCheck(true);
        QCOMPARE(boxes.seen, QStringList{"发现新版本 9.9.9，是否现在更新？"});
        QCOMPARE(m_started.size(), 1);
        // The installer does not install beside the program, so the program is asked to end, once the search is
        // over and from the event loop.
        QCOMPARE(exits.size(), 0);
        QTRY_COMPARE(exits.size(), 1);
        const QString path = m_started.first();
        QVERIFY(QFileInfo(path).isAbsolute());
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(QyxApi::cacheFolder()).absoluteFilePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_installer);
        QCOMPARE(appUpgrade()->latestVersionCode, appUpgrade()->versionCode + 1);
        // The installer came with a plain GET: no account or device items.
        const QList<LoopbackHttp::Request> downloads = m_server->requestsTo(InstallerPath);
        QCOMPARE(downloads.size(), 1);
        QVERIFY(downloads.first().items.isEmpty());
    }

    void aNoStartsNothing_data()
    {
        QTest::addColumn<QJsonValue>("code");
        QTest::addColumn<quint32>("latest");
        // Data functions run after initTestCase(), so the fixed version code is in place: next is
        // 10204.
        const quint32 next = appUpgrade()->versionCode + 1;
        QTest::newRow("next") << QJsonValue(double(next)) << next;
        // Read unsigned: a code above the signed range is newer still.
        QTest::newRow("above the signed range") << QJsonValue(2147483648.0) << quint32(0x80000000u);
        QTest::newRow("highest") << QJsonValue(4294967295.0) << quint32(0xffffffffu);
        QTest::newRow("as text") << QJsonValue(QString::number(next)) << next;
    }

    void aNoStartsNothing()
    {
        QFETCH(QJsonValue, code);
        QFETCH(quint32, latest);
        offerUpdate(md5Of(m_installer));
        // The offer set by offerUpdate is replaced to vary the code. Its installer stays
        // available, so a download would succeed if one were wrongly made.
        QJsonObject offer{{"status", 1},
                          {"update_ver_code", code},
                          {"update_ver_name", "9.9.9"},
                          {"update_url", m_server->base() + InstallerPath},
                          {"update_md5", md5Of(m_installer)}};
        m_server->answerJson(CheckPath, offer);
        MessageBoxes boxes({"取消"});
        runCheck(false);
        QCOMPARE(boxes.seen, QStringList{"发现新版本 9.9.9，是否现在更新？"});
        // The version on offer is remembered even though the user has said no.
        QCOMPARE(appUpgrade()->latestVersionCode, latest);
        QVERIFY(m_server->requestsTo(InstallerPath).isEmpty());
        QVERIFY(m_started.isEmpty());
    }

    void aWrongInstallerIsRefusedAndDeleted_data()
    {
        QTest::addColumn<QString>("md5");
        QTest::addColumn<bool>("withMd5");
        // The download is good in all rows and only the stated checksum differs. A missing or
        // empty checksum has to refuse the installer as well, and not let it through unchecked.
        QTest::newRow("other checksum") << md5Of("something else") << true;
        QTest::newRow("empty checksum") << QString() << true;
        QTest::newRow("no checksum") << QString() << false;
        QTest::newRow("not a checksum") << QString("../../x") << true;
    }

    void aWrongInstallerIsRefusedAndDeleted()
    {
        QFETCH(QString, md5);
        QFETCH(bool, withMd5);
        offerUpdate(md5, withMd5);
        m_server->answer(InstallerPath, {200, m_installer, false});
        MessageBoxes boxes;
        QSignalSpy exits(&appSetting()->runTime, &setting::RunTime::exitApp);
        runCheck(true);
        // The first box is the offer, which is accepted; the second reports the failed check. The
        // single download below shows that the file was fetched before it was refused.
        QCOMPARE(boxes.seen.size(), 2);
        QCOMPARE(boxes.seen.last(), ChecksumFailed);
        QCOMPARE(m_server->requestsTo(InstallerPath).size(), 1);
        QVERIFY(m_started.isEmpty());
        QCOMPARE(installersOnDisk(), QStringList());
        // The request to end the program comes from the event loop, so pending events are handled
        // before the count of 0 means anything.
        QCoreApplication::processEvents();
        QCOMPARE(exits.size(), 0);
    }

    void anInstallerThatDoesNotStartKeepsTheProgram()
    {
        offerUpdate(md5Of(m_installer));
        useStarter(false);
        MessageBoxes boxes;
        QSignalSpy exits(&appSetting()->runTime, &setting::RunTime::exitApp);
        runCheck(false);
        // The working starter is set back before the checks, because a failed check returns at
        // once and the later tests share it.
        useStarter(true);
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(boxes.seen, QStringList({"发现新版本 9.9.9，是否现在更新？", "无法启动安装程序，请稍后重试！"}));
        QCoreApplication::processEvents();
        QCOMPARE(exits.size(), 0);
    }

    void aFailedDownloadStartsNothing_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("drop");
        QTest::newRow("not found") << 404 << false;
        QTest::newRow("server error") << 500 << false;
        // The connection closes before any reply, so the code 200 in this row never reaches the
        // client.
        QTest::newRow("dropped") << 200 << true;
    }

    void aFailedDownloadStartsNothing()
    {
        QFETCH(int, code);
        QFETCH(bool, drop);
        offerUpdate(md5Of(m_installer));
        // Replaces the good download that offerUpdate has set, while the offer and its checksum
        // stay right.
        m_server->answer(InstallerPath, {code, m_installer, drop});
        MessageBoxes boxes;
        runCheck(true);
        QCOMPARE(boxes.seen.size(), 2);
        QCOMPARE(boxes.seen.last(), DownloadFailed);
        QVERIFY(m_started.isEmpty());
        // The body sent with an error code must not stay behind as an installer either.
        QCOMPARE(installersOnDisk(), QStringList());
    }

    void aSearchWithoutAnswerEnds_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("dropped") << "drop";
        QTest::newRow("invalid login") << "stale";
        // This reply is valid and carries a message but no version code; the message is what the
        // user gets to read.
        QTest::newRow("no version") << "noversion";
    }

    void aSearchWithoutAnswerEnds()
    {
        // The search goes out without the caller's failure handling; it must still end, or no later search would
        // ever start.
        QFETCH(QString, fault);
        if (fault == "drop")
            m_server->answer(CheckPath, {200, {}, true});
        else if (fault == "stale")
            m_server->answerJson(CheckPath, {{"status", 50}});
        else
            m_server->answerJson(CheckPath, {{"status", 2}, {"msg", "稍后再试"}});
        QSignalSpy netErrors(&appSetting()->runTime, &setting::RunTime::netError);
        MessageBoxes boxes;
        runCheck(true);
        QVERIFY(!appUpgrade()->isChecking());
        // Only a lost connection counts as a network error. The other two replies did arrive, so
        // they must not raise the signal.
        QCOMPARE(netErrors.size(), fault == "drop" ? 1 : 0);
        QCOMPARE(boxes.seen, fault == "noversion" ? QStringList{"稍后再试"} : QStringList());
    }

    void crashDumpsGoOnlyAfterTheServiceTookThem_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("storage");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<int>("reports");
        // The last number is how many reports reach the service. A refused or dropped first report
        // ends the round at 1. With a storage that answers 403 it is 0, because the upload comes
        // first and no report follows a failed one.
        QTest::newRow("taken") << 1 << false << 200 << true << 2;
        QTest::newRow("refused") << 0 << false << 200 << false << 1;
        QTest::newRow("dropped") << 1 << true << 200 << false << 1;
        QTest::newRow("storage refused") << 1 << false << 403 << false << 0;
    }

    void crashDumpsGoOnlyAfterTheServiceTookThem()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(int, storage);
        QFETCH(bool, gone);
        QFETCH(int, reports);
        QTemporaryDir folder;
        const QByteArray first = "signal 11\ntime 1\nbacktrace\nframe one\n";
        // The filling alone is 300 * 1024 = 307200 bytes, more than the 256 * 1024 = 262144 that a
        // report carries, so this dump has to be cut.
        const QByteArray second = QByteArray("signal 6\ntime 2\nbacktrace\n") + QByteArray(300 * 1024, 'f');
        for (const auto &dump : {qMakePair(QString("1000-1.dmp"), first), qMakePair(QString("2000-2.dmp"), second)}) {
            QFile file(folder.filePath(dump.first));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is closed at the end of each round, which puts its bytes on the disk before
            // the reports are sent.
            file.write(dump.second);
        }
        // A file with another ending must be neither sent nor deleted.
        QFile other(folder.filePath("notes.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        setting::User &user = appSetting()->user;
        user.id = 7;
        user.token = "token-7";
        StorageStandIn objects(storage);
        // The storage's path is made of "/oss" from here, then the bucket, then the object's key,
        // as the expected PUT lines below show.
        appSetting()->runTime.ossEndpoint = objects.base() + "/oss";
        appSetting()->runTime.ossBucket = "morvatelle";
        const QJsonObject credentials{{"AccessKeyId", "id"}, {"AccessKeySecret", "secret"}, {"SecurityToken", "t"}};
        m_server->answerJson(AccessPath, {{"status", 1}, {"data", credentials}});
        const QString firstObject = "PUT /oss/morvatelle/pc/dmps/1000-1.dmp";
        const QString secondObject = "PUT /oss/morvatelle/pc/dmps/2000-2.dmp";
        m_server->answer(CrashPath, {200, QJsonDocument(QJsonObject{{"status", status}}).toJson(), drop});

        sendCrashReports(folder.path());
        // The dump goes into the storage before the report is made.
        QTRY_COMPARE(objects.requests().value(0), firstObject);
        QTRY_COMPARE(m_server->requestsTo(CrashPath).size(), reports);
        if (gone)
            QTRY_VERIFY(!QFile::exists(folder.filePath("2000-2.dmp")));
        // Given time, nothing else happens: a failure stops the round.
        QTest::qWait(200);
        QCOMPARE(m_server->requestsTo(CrashPath).size(), reports);
        // After a failure the second dump is not even uploaded, so only the first object appears.
        QCOMPARE(objects.requests(), (gone ? QStringList{firstObject, secondObject} : QStringList{firstObject}));
        user.logout();

        const QList<LoopbackHttp::Request> sent = m_server->requestsTo(CrashPath);
        if (reports) {
            QCOMPARE(sent.first().method, QString("POST"));
            QCOMPARE(sent.first().value("path"), QString("1000-1.dmp"));
            QCOMPARE(sent.first().value("content"), QString::fromUtf8(first));
            QCOMPARE(sent.first().value("traceMd5"), md5Hex(QString::fromUtf8(first)));
        }
        if (gone) {
            QCOMPARE(sent.last().value("path"), QString("2000-2.dmp"));
            // The size counts characters. The dump is plain ASCII, so that is the same as the
            // number of bytes.
            QCOMPARE(sent.last().value("content").size(), 256 * 1024);
            // The checksum is taken over the cut text that was sent, not over the whole file.
            QCOMPARE(sent.last().value("traceMd5"), md5Hex(QString::fromUtf8(second.left(256 * 1024))));
        }
        QCOMPARE(QFile::exists(folder.filePath("1000-1.dmp")), !gone);
        QCOMPARE(QFile::exists(folder.filePath("2000-2.dmp")), !gone);
        QVERIFY(QFile::exists(folder.filePath("notes.txt")));
    }

    void crashDumpsWaitForALogin()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath("3000-3.dmp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("signal 11\n");
        file.close();
        appSetting()->user.logout();
        // Without an account there must be no request at all, not even the one for the storage
        // credentials.
        sendCrashReports(folder.path());
        QTest::qWait(200);
        QVERIFY(m_server->requests.isEmpty());
        QVERIFY(file.exists());
    }

    void feedbackGoesThroughTheWebService_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("feedbacks");
        // The last column counts the feedback requests that reach the service. It is 0 when the
        // credentials fail, because the form then stops, and 1 when the feedback itself is dropped
        // or refused, because the request did arrive.
        QTest::newRow("sent") << QString() << "反馈内容已经提交，感谢您的支持！" << 1;
        QTest::newRow("credentials at the reply's top") << "access top"
                                                        << "反馈内容已经提交，感谢您的支持！" << 1;
        QTest::newRow("credentials dropped") << "access drop"
                                             << "获取上传凭证失败，请稍后重试！" << 0;
        QTest::newRow("credentials refused") << "access refused"
                                             << "获取上传凭证失败，请稍后重试！" << 0;
        QTest::newRow("credentials, invalid login") << "access stale"
                                                    << "获取上传凭证失败，请稍后重试！" << 0;
        QTest::newRow("feedback dropped") << "feedback drop"
                                          << "反馈提交失败，请稍后重试！" << 1;
        QTest::newRow("feedback refused") << "feedback refused"
                                          << "今天已经反馈过了" << 1;
    }

    void feedbackGoesThroughTheWebService()
    {
        QFETCH(QString, fault);
        QFETCH(QString, notice);
        QFETCH(int, feedbacks);
        const QJsonObject credentials{{"AccessKeyId", "id"}, {"AccessKeySecret", "secret"}, {"SecurityToken", "t"}};
        // Both services are set to succeed first; the fault then replaces the answer of just one
        // of them.
        m_server->answerJson(AccessPath, {{"status", 1}, {"data", credentials}});
        m_server->answerJson(FeedbackPath, {{"status", 1}});
        if (fault == "access top")
            m_server->answerJson(AccessPath, {{"status", 1},
                                              {"AccessKeyId", "id"},
                                              {"AccessKeySecret", "secret"},
                                              {"SecurityToken", "t"}});
        else if (fault == "access drop")
            m_server->answer(AccessPath, {200, {}, true});
        else if (fault == "access refused")
            m_server->answerJson(AccessPath, {{"status", 0}, {"msg", "no"}});
        else if (fault == "access stale")
            m_server->answerJson(AccessPath, {{"status", 50}});
        else if (fault == "feedback drop")
            m_server->answer(FeedbackPath, {200, {}, true});
        else if (fault == "feedback refused")
            m_server->answerJson(FeedbackPath, {{"status", 3}, {"msg", "今天已经反馈过了"}});

        QSignalSpy netErrors(&appSetting()->runTime, &setting::RunTime::netError);
        UIFeedbackDialog dialog;
        MessageBoxes boxes;
        bool stayedOpen = false;
        // exec() blocks until the form closes, so the second function works on the form from
        // inside the modal loop.
        runModal<UIFeedbackDialog>(
            dialog, [&] { return dialog.exec(); },
            [&](UIFeedbackDialog &shown) {
                // Space, plus and ampersand have a meaning in a form body. They arrive unchanged
                // only if the client escapes them.
                shown.findChild<QTextEdit *>()->setPlainText("画笔 a+b&c");
                shown.findChild<QLineEdit *>()->setText("qq 123");
                QTest::mouseClick(shown.okButton(), Qt::LeftButton);
                // The steps follow the screen: the waiting dialog goes, one notice comes, and when
                // it has been answered either the form is on top again or nothing is.
                QTRY_VERIFY(!qobject_cast<WaitingDialog *>(QApplication::activeModalWidget()));
                QTRY_COMPARE(boxes.seen.size(), 1);
                QTRY_VERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &shown);
            },
            &stayedOpen);
        // Exactly one notice: the form heard exactly one outcome, also when the connection went.
        QCOMPARE(boxes.seen, QStringList{notice});
        // The form closes only after a success. "access top" counts as one: it has a feedback
        // request and does not start with "feedback".
        QCOMPARE(stayedOpen, feedbacks == 0 || fault.startsWith("feedback"));
        // The form's own requests ask for failures themselves: nothing reaches the program-wide box.
        QCOMPARE(netErrors.size(), 0);

        const QList<LoopbackHttp::Request> access = m_server->requestsTo(AccessPath);
        QCOMPARE(access.size(), 1);
        QCOMPARE(access.first().method, QString("GET"));
        QCOMPARE(access.first().value("useCache"), QString("0"));
        const QList<LoopbackHttp::Request> sent = m_server->requestsTo(FeedbackPath);
        QCOMPARE(sent.size(), feedbacks);
        if (feedbacks) {
            const QStringList keys{"userId", "type", "img", "desc", "phone"};
            // The form's five items have to come first and in this order; what follows them is not
            // checked here.
            for (int i = 0; i < keys.size(); ++i)
                QCOMPARE(sent.first().items.value(i).first, keys.at(i));
            QCOMPARE(sent.first().value("type"), QString("0"));
            QCOMPARE(sent.first().value("img"), QString(""));
            QCOMPARE(sent.first().value("desc"), QString("画笔 a+b&c"));
            QCOMPARE(sent.first().value("phone"), QString("qq 123"));
        }
    }

    void aRequestWhoseOwnerWentStillEndsOnce_data()
    {
        QTest::addColumn<QString>("service");
        QTest::newRow("credentials") << "credentials";
        QTest::newRow("feedback") << "feedback";
        QTest::newRow("update") << "update";
    }

    void aRequestWhoseOwnerWentStillEndsOnce()
    {
        QFETCH(QString, service);
        LoopbackHttp::Answer hold;
        // The server never replies, so the callback can only be caused by the owner's end.
        hold.hold = true;
        for (const QString &path : {AccessPath, FeedbackPath, CheckPath})
            m_server->answer(path, hold);
        int calls = 0;
        // The starting values are the opposite of what is expected. The checks below pass only if
        // the callback has really written them.
        bool okSeen = true;
        QJsonObject replySeen{{"x", 1}};
        auto done = [&](bool ok, const QJsonObject &reply) {
            ++calls;
            okSeen = ok;
            replySeen = reply;
        };
        auto *owner = new QObject;
        if (service == "credentials")
            webFeedbackServices().requestCredentials(owner, done);
        else if (service == "feedback")
            webFeedbackServices().sendFeedback(owner, 1, "d", {}, "p", done);
        else
            webUpdateServices().check(owner, 7, done);
        // The request has to be at the server before the owner goes; otherwise the test would
        // cover a request that was never sent.
        QTRY_COMPARE(m_server->held.size(), 1);
        QCOMPARE(calls, 0);
        delete owner;
        // No event loop has run since the delete, so the callback must have been called from
        // within it.
        QCOMPARE(calls, 1);
        QVERIFY(!okSeen);
        QCOMPARE(replySeen, QJsonObject());
        // The connection went with the owner's client; nothing arrives later.
        QTRY_VERIFY(!m_server->held.first() || m_server->held.first()->state() != QAbstractSocket::ConnectedState);
        // A second ending would come from the event loop, so it gets a chance to run before the
        // count is taken again.
        QCoreApplication::processEvents();
        QCOMPARE(calls, 1);
    }

    void crashReportsReachTheWebService_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("taken") << QString();
        QTest::newRow("dropped") << "drop";
        QTest::newRow("server error") << "500";
        QTest::newRow("not json") << "nonjson";
    }

    void crashReportsReachTheWebService()
    {
        QFETCH(QString, fault);
        WebService service;
        QVERIFY(service.isRunning());
        service.useForSettings();
        signIn(service, "13700001112");
        QTemporaryDir folder;
        const QByteArray dump = "signal 11\ntime 1767000000\nbacktrace\n./Morvatelle(+0x1234) [0x5555]\n";
        QFile file(folder.filePath("1767000000-4242.dmp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(dump);
        file.close();
        // The login has left requests in the service's journal too; what follows is counted from
        // here.
        const int before = service.requests().size();
        if (!fault.isEmpty())
            QVERIFY(service.fault(fault));

        sendCrashReports(folder.path());
        const QString access = "/index.php/api/sts/getAccessId";
        const QString object = "/oss/morvatelle/pc/dmps/1767000000-4242.dmp";
        QStringList paths{access, object, CrashPath};
        if (!fault.isEmpty()) {
            // What failed stays for the next start, and is sent again then.
            QVERIFY(service.waitForRequests(before + 1));
            // The dump would have time to disappear here if a failure wrongly deleted it.
            QTest::qWait(200);
            QVERIFY(QFile::exists(file.fileName()));
            sendCrashReports(folder.path());
            // The failed round adds one credentials request at the front. The journal then has
            // four entries: credentials, credentials, object, report.
            paths.prepend(access);
        }
        QTRY_VERIFY(!QFile::exists(file.fileName()));
        QVERIFY(service.waitForRequests(before + paths.size()));
        const QList<WebService::Request> journal = service.requests().mid(before);
        QStringList seen;
        for (const WebService::Request &request : journal)
            seen.append(request.path);
        QCOMPARE(seen, paths);
        const WebService::Request sent = journal.last();
        QCOMPARE(sent.method, QString("POST"));
        // The report's own items come first; items that the client adds to its requests may
        // follow.
        QCOMPARE(sent.keys().mid(0, 4), (QStringList{"userId", "path", "content", "traceMd5"}));
        QCOMPARE(sent.value("path"), QString("1767000000-4242.dmp"));
        QCOMPARE(sent.value("content"), QString::fromUtf8(dump));
        QCOMPARE(sent.value("traceMd5"), md5Hex(QString::fromUtf8(dump)));
        // The upload is the last request before the report, so the report never points to an
        // object that is not stored.
        QCOMPARE(journal.at(journal.size() - 2).method, QString("PUT"));
        // The storage knows the object without the service path and the bucket, so that part is
        // cut off: "pc/dmps/" and the file name remain.
        QCOMPARE(service.storedObject(object.mid(QString("/oss/morvatelle/").size())), dump);
        appSetting()->user.logout();
    }

    void feedbackReachesTheWebService_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QStringList>("paths");
        const QString access = "/index.php/api/sts/getAccessId";
        const QString feedback = "/index.php/api/faq/feedback";
        QTest::newRow("sent") << QString() << "反馈内容已经提交，感谢您的支持！" << QStringList{access, feedback};
        QTest::newRow("with a picture") << "picture"
                                        << "反馈内容已经提交，感谢您的支持！"
                                        << QStringList{access, "picture", feedback};
        QTest::newRow("dropped") << "drop"
                                 << "获取上传凭证失败，请稍后重试！" << QStringList{access};
        QTest::newRow("server error") << "500"
                                      << "获取上传凭证失败，请稍后重试！" << QStringList{access};
        QTest::newRow("invalid login") << "stale"
                                       << "获取上传凭证失败，请稍后重试！" << QStringList{access};
    }

    void feedbackReachesTheWebService()
    {
        QFETCH(QString, fault);
        QFETCH(QString, notice);
        QFETCH(QStringList, paths);
        WebService service;
        QVERIFY(service.isRunning());
        service.useForSettings();
        signIn(service, "13700001111");
        // The checks inside signIn leave only signIn, so a failed login has to end the test here.
        if (QTest::currentTestFailed())
            return;
        setting::User &user = appSetting()->user;
        // The id is kept aside because an invalid login sets the one in the settings to 0.
        const int id = user.id;
        const int before = service.requests().size();
        const bool withPicture = fault == "picture";
        if (withPicture)
            fault.clear();
        if (!fault.isEmpty())
            QVERIFY(service.fault(fault));
        QTemporaryDir pictures;
        const QString picture = pictures.filePath("bug.jpg");
        // JPG does not keep the colours exactly, but that does not matter here: the upload is
        // compared with the bytes of the saved file and not with this image.
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(QColor("#3a7bd5"));
        QVERIFY(image.save(picture, "JPG"));

        UIFeedbackDialog dialog;
        MessageBoxes boxes;
        runModal<UIFeedbackDialog>(
            dialog, [&] { return dialog.exec(); },
            [&](UIFeedbackDialog &shown) {
                shown.findChild<QTextEdit *>()->setPlainText("图层面板 a+b&c=d");
                shown.findChild<QLineEdit *>()->setText("qq 123");
                if (withPicture)
                    choosePicture(shown.findChild<ImageSelector *>(), picture);
                QTest::mouseClick(shown.okButton(), Qt::LeftButton);
                QTRY_VERIFY(!qobject_cast<WaitingDialog *>(QApplication::activeModalWidget()));
                QTRY_COMPARE(boxes.seen.size(), 1);
                QTRY_VERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &shown);
            });
        QCOMPARE(boxes.seen, QStringList{notice});

        const QList<WebService::Request> journal = service.requests().mid(before);
        QStringList seen;
        // The name is made of the day and 32 random-looking hex digits, so only its shape can be
        // checked. The bracket leaves out the service path and the bucket and keeps the key that
        // the feedback has to name.
        const QRegularExpression objectPath("^/oss/morvatelle/(pc/" + QDate::currentDate().toString("yyyy/MM/dd")
                                            + "/[0-9a-f]{32}\\.jpg)$");
        QString pictureKey;
        for (const WebService::Request &request : journal) {
            const QRegularExpressionMatch object = objectPath.match(request.path);
            // Only an upload sets the key; a request of another kind to the same path would not.
            if (object.hasMatch() && request.method == "PUT")
                pictureKey = object.captured(1);
            seen.append(object.hasMatch() ? QString("picture") : request.path);
        }
        QCOMPARE(seen, paths);
        QCOMPARE(journal.first().value("userId"), QString::number(id));
        QCOMPARE(journal.first().value("useCache"), QString("0"));
        // An invalid login ends the account as well as the form's wait.
        QCOMPARE(user.id, fault == "stale" ? 0 : id);
        if (paths.last() == FeedbackPath) {
            const WebService::Request &sent = journal.last();
            QCOMPARE(sent.keys().mid(0, 5), (QStringList{"userId", "type", "img", "desc", "phone"}));
            QCOMPARE(sent.value("userId"), QString::number(id));
            QCOMPARE(sent.value("type"), QString("0"));
            // Without a picture the key is still null, and the form sends an empty text, which
            // compares as equal.
            QCOMPARE(sent.value("img"), pictureKey);
            if (withPicture) {
                QFile sentPicture(picture);
                QVERIFY(sentPicture.open(QIODevice::ReadOnly));
                // The stored object has to match the file on disk byte for byte, so the picture
                // was sent as it is and not encoded again.
                QCOMPARE(service.storedObject(pictureKey), sentPicture.readAll());
            }
            QCOMPARE(sent.value("desc"), QString("图层面板 a+b&c=d"));
            QCOMPARE(sent.value("phone"), QString("qq 123"));
        }
        user.logout();
    }

    void aWebPictureArrivesThroughTheCache()
    {
        QImage picture(24, 16, QImage::Format_ARGB32);
        picture.fill(QColor("#d53a7b"));
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(picture.save(&buffer, "PNG"));
        m_server->answer("/pictures/cover.png", {200, png, false});
        const QString url = m_server->base() + "/pictures/cover.png";
        // A copy left from an earlier run would be shown without a request, and the count of 1
        // below would fail.
        QFile::remove(QyxApi::cachePathOf(url));

        ImageWidget first;
        first.resize(48, 32);
        first.setImage(url);
        // The picture comes over the network, so the widget is still empty when setImage returns.
        QTRY_VERIFY(!first.icon().pixmap(16, 16).isNull());
        QFile cached(QyxApi::cachePathOf(url));
        QVERIFY(cached.open(QIODevice::ReadOnly));
        // The cache keeps the bytes as they were received, not a picture encoded anew.
        QCOMPARE(cached.readAll(), png);
        QCOMPARE(m_server->requestsTo("/pictures/cover.png").size(), 1);

        // The second one finds it in the cache, even with the server gone.
        m_server->close();
        ImageWidget second;
        second.setImage(url);
        // No event loop runs between the call and this check, so the picture has to be read from
        // the cache within setImage itself.
        QVERIFY(!second.icon().pixmap(16, 16).isNull());
        QCOMPARE(m_server->requestsTo("/pictures/cover.png").size(), 1);
    }

    void aPictureForAWidgetThatWentReachesNothing()
    {
        LoopbackHttp::Answer hold;
        hold.hold = true;
        m_server->answer("/pictures/late.png", hold);
        const QString url = m_server->base() + "/pictures/late.png";
        QFile::remove(QyxApi::cachePathOf(url));
        auto *widget = new ImageWidget;
        widget->setImage(url);
        // The download has to be under way before the widget is deleted, or there would be nothing
        // to take along.
        QTRY_COMPARE(m_server->held.size(), 1);
        delete widget;
        // The widget's client went with it and took the download along.
        QTRY_VERIFY(!m_server->held.first() || m_server->held.first()->state() != QAbstractSocket::ConnectedState);
        // An unfinished download must not leave a file in the cache, where it would later pass for
        // the picture.
        QVERIFY(!QFile::exists(QyxApi::cachePathOf(url)));
    }

    void aPictureThatNeverComesLeavesTheWidgetEmpty()
    {
        // The reply has a body, so a client that looked only at the bytes and not at the code
        // would put "no" into the cache.
        m_server->answer("/pictures/missing.png", {404, "no", false});
        const QString url = m_server->base() + "/pictures/missing.png";
        auto *widget = new ImageWidget;
        widget->setImage(url);
        QTRY_COMPARE(m_server->requestsTo("/pictures/missing.png").size(), 1);
        // The server records a request before it replies, so the count above can be reached before
        // the reply is in. The wait gives the widget time to handle the 404.
        QTest::qWait(100);
        QVERIFY(widget->icon().isNull());
        QVERIFY(!QFile::exists(QyxApi::cachePathOf(url)));
        delete widget;
    }
};

MORVATELLE_TEST_MAIN(TestWebServices)
#include "tst_webservices.moc"
