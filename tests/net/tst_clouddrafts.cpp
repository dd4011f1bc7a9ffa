/*
 * Drives the cloud drafts dialog against a local web service: listing, managing, version menus,
 * downloads and uploads. The fixture keeps one service for the whole run, while init() gives each
 * test and data row a new account and a new temporary folder, so a list starts empty. Tests first
 * place drafts on the service through the program's own API and storage helper, then open the
 * dialog with withDialog() and act on it. Modal boxes are answered by objects that must exist
 * before the click that brings the box up. Results are read from the widgets, from the files on
 * disk and from the requests the service has recorded.
 */
#include "app/QyxStartPage.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFolder.h"
#include "net/AliossHelper.h"
#include "net/CloudDraft.h"
#include "net/CloudDraftsDialog.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/TestMain.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"
#include "widgets/WaitingDialog.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace accountTesting;

namespace {

// A file that cannot be opened gives "<missing>", so a comparison tells it apart from an empty
// file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An existing file is truncated first. A short write counts as failure, not only a failed open.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// Types the path into the next file dialog and accepts it; `then` runs once the path is in.
std::unique_ptr<ModalAnswer> chooseFile(const QString &path, const std::function<void()> &then = {})
{
    // "fileNameEdit" is the object name inside Qt's own file dialog; a native platform dialog has
    // no such child. The caller keeps the returned object for as long as the dialog may still
    // appear.
    return ModalAnswer::on<QFileDialog>([path, then](QFileDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        edit->setText(path);
        // Runs while the file dialog is still open, so whatever `then` sets up is in place before
        // the code behind the dialog continues.
        if (then)
            then();
        // Queued, so the dialog closes from its event loop after this callback has returned. The
        // call goes by name because QFileDialog declares accept() protected.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
}

/// Uploads the document from the dialog and gives the notice the upload ends with, or "<no notice>".
QString uploadNotice(CloudDraftsDialog &dialog, const QString &document)
{
    // Both helpers are made before the click, since the file dialog may run inside click(). `file`
    // is not read again but has to stay alive until the upload is over.
    const auto file = chooseFile(document);
    Notice notice;
    buttonOf(&dialog, "上传云端")->click();
    return notice.wait() ? notice.text() : QString("<no notice>");
}

/// Keeps a smaller file size limit for this process while it lives; writing past it fails instead of ending us.
class FileSizeLimit
{
public:
    // Only the soft limit is lowered. The hard limit stays, so a process without privileges can
    // raise the soft one again in the destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The default action of SIGXFSZ ends the process. Ignored, the write past the limit
        // returns an error the code under test can handle. The signal stays ignored after this
        // object is gone.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    // The limits found at construction, put back by the destructor.
    rlimit m_old;
};

} // namespace

// Checks inside lambdas return from the lambda only, so the lines after a withDialog() call run
// even when a check in its action failed. Several tests rely on this to restore global state
// there.
class TestCloudDrafts : public QObject
{
    Q_OBJECT

private:
    // Made once in initTestCase() and shared by all tests; its address also prefixes the object
    // addresses the tests expect.
    std::unique_ptr<WebService> m_service;
    // Registered as the application's workspace by pointer, so it has to be unregistered before
    // the test object goes.
    FakeWorkspace m_workspace;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Counts sign-ins over the whole run and is not reset, which gives every init() a different
    // account.
    int m_phones = 0;

    bool signIn()
    {
        // The counter is padded to two digits: the third sign-in ends in "03". From 100 on the
        // number would become one digit longer.
        return accountTesting::signIn(*m_service, QString("137000005%1").arg(++m_phones, 2, 10, QChar('0')));
    }

    /// A stored version of the draft `uuid`, downloadable from the object storage with the content given, or from
    /// `address` when one is given.
    int addVersion(const QString &uuid, const QString &name, const QByteArray &content,
                   const QString &coverKey = QString(), const QString &address = QString())
    {
        // Counts over all tests, not per folder. The object key is built from the file name, and
        // the store keeps a key for the account that wrote it, so a repeated name could collide
        // with another account's object.
        static int files = 0;
        const QString fileName = QString("stored-%1.qyx").arg(++files);
        const QString path = m_dir->filePath(fileName);
        if (!writeFile(path, content))
            return 0;
        // With an address given nothing is uploaded; the draft then points at whatever that
        // address holds, which lets a test register a file that does not exist.
        const QString file = address.isEmpty() ? storeObject(path, fileName) : address;
        if (file.isEmpty())
            return 0;
        // The uuid decides what is added: a new one makes a new draft, a repeated one adds a
        // further version to the same draft.
        const Answer answer = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->syncDraft(uuid, name, file, coverKey, 300, 200, done, true, context);
        });
        // Gives the id from the reply, or 0 for any other status or a reply without an id, so
        // callers can wrap the call in QVERIFY.
        return answer.reply.value("status").toInt() == 1 ? answer.reply.value("data").toObject().value("id").toInt()
                                                         : 0;
    }

    /// Runs the dialog, waits for its list and does the action while it is open.
    static void withDialog(const std::function<void(CloudDraftsDialog &)> &action, int tiles)
    {
        // A new dialog for each call, so calling this twice in a test shows what the service holds
        // the second time and not what the first dialog remembered.
        CloudDraftsDialog dialog;
        runModal<CloudDraftsDialog>(
            dialog, [&] { return dialog.exec(); },
            [&](CloudDraftsDialog &shown) {
                const QString count = QString("我的草稿（%1）").arg(tiles);
                // The list arrives asynchronously and the count label is the sign that it is
                // there. If the count is not reached in ten seconds, the action is skipped.
                QVERIFY(QTest::qWaitFor([&] { return shown.countLabel()->text() == count; }, 10000));
                action(shown);
            });
    }

    // Only a direct child counts, so a label of the same style deeper in the tile is not taken for
    // the name. Null means the tile shows no name.
    static QLabel *nameOf(CloudDraft *tile)
    {
        for (QLabel *label : tile->findChildren<QLabel *>()) {
            if (label->objectName() == "lb-14-4-3" && label->parent() == tile)
                return label;
        }
        return nullptr;
    }

    // The date button is recognised by the menu attached to it; null when no button has one.
    static QPushButton *dateOf(CloudDraft *tile)
    {
        for (QPushButton *button : tile->findChildren<QPushButton *>()) {
            if (button->menu())
                return button;
        }
        return nullptr;
    }

    /// The requests to an endpoint of the drafts so far.
    QList<WebService::Request> requestsTo(const QString &endpoint)
    {
        QList<WebService::Request> found;
        for (const WebService::Request &request : m_service->requests()) {
            if (request.path == "/index.php/api/draft/" + endpoint)
                found.append(request);
        }
        return found;
    }

    /// Picks the version of the row through its "下载", confirms and saves it under `target`; the notice shown.
    QString download(CloudDraftsDialog &dialog, int tile, int row, const QString &target)
    {
        // Both numbers count from the newest: tile 0 is the latest draft and row 0 its latest
        // version.
        CloudDraftLog *menu = dialog.tiles().at(tile)->versionMenu();
        // Loads the rows directly, without opening the menu on screen.
        menu->onLoad();
        QList<QPushButton *> buttons;
        // Collects the buttons afresh on each poll, because the rows appear only when the reply
        // comes in. The last poll leaves `buttons` filled for the click below.
        const auto downloads = [&] {
            buttons.clear();
            for (QPushButton *button : menu->findChildren<QPushButton *>()) {
                if (button->text() == "下载")
                    buttons.append(button);
            }
            return buttons.size();
        };
        // Row 1 needs at least two buttons, hence "greater than" and not "equal to".
        if (!QTest::qWaitFor([&] { return downloads() > row; }, 10000))
            return "<no version>";
        Notice confirm;
        // The notice after the download comes once the question and the file dialog are over.
        std::unique_ptr<Notice> notice;
        // The second notice is created from inside the file dialog, when the question has already
        // been answered, so it cannot take the question's place.
        const auto file = chooseFile(target, [&] { notice = std::make_unique<Notice>(); });
        // The file dialog asks before it lets a file be replaced.
        const auto replace =
            ModalAnswer::on<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        // The click returns once the busy box has closed.
        buttons.at(row)->click();
        // Distinct from the empty result, which stands for a download that ended without a notice.
        // Passing this check also means the file dialog's callback ran, so `notice` is set below.
        if (!confirm.answer->answered() || !file->answered())
            return "<not asked>";
        // Leaves the event loop a moment for a notice that comes up just after the click has
        // returned.
        QTest::qWait(50);
        return notice->answer->answered() ? notice->text() : QString();
    }

    /// Puts the file into the object storage as a draft's file of that name; its key, empty when that failed.
    QString storeObject(const QString &path, const QString &fileName)
    {
        // The credentials are fetched anew for each upload with the account signed in at that
        // time. A failed call leaves the three strings empty.
        const Answer credentials =
            call([](QyxApi *api, ApiCallback done, void *context) { api->getAccessId(done, true, context); });
        const QJsonObject data = credentials.reply.value("data").toObject();
        const QString key = AliossHelper::objectKey("draft/", fileName);
        AliossHelper storage(data.value("AccessKeyId").toString(), data.value("AccessKeySecret").toString(),
                             data.value("SecurityToken").toString());
        return storage.upload(path, key) ? key : QString();
    }

    /// Puts a picture of the colour into the object storage; its key.
    QString storeCover(const QColor &color)
    {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(color);
        const QString path = m_dir->filePath(color.name().mid(1) + ".jpg");
        // QColor::name() gives lower case with a leading '#', so "#7FB77E" is stored as
        // "7fb77e.jpg". An empty key means that saving or uploading failed.
        return picture.save(path) ? storeObject(path, color.name().mid(1) + ".jpg") : QString();
    }

    /// A document of a draft whose folder name is `folderName`, with a cover; the folder name it really got.
    QString makeDocument(const QString &path, const QString &folderName)
    {
        auto draft = DraftFolder::create(std::nullopt, folderName);
        // The draft's working folder lies beside the document under its own name: for "my.qyx" it
        // is "source-my.qyx".
        draft->setRootPath(m_dir->filePath("source-" + QFileInfo(path).fileName()));
        // The 400 by 300 given here is the cover size the upload test expects in the syncDraft
        // request.
        draft->setCanvasSize(800, 600, 400, 300, 0, true);
        // The order matters: the draft is saved first, then its cover is put in place, and only
        // then is the container written from the draft. The chain stops at the first step that
        // fails and the result is empty.
        if (draft->writeSaveJob(draft->buildSaveJob({}, false)) != SaveStep::Done
            || !writeFile(draft->coverPath(false), "cover picture") || !DocumentContainer::write(path, *draft))
            return QString();
        return draft->folderName();
    }

private slots:
    void initTestCase()
    {
        appUI();
        m_service = serviceForSettings();
        QVERIFY(m_service);
        // The tests build object addresses with this name, as "/oss/morvatelle/", so the two have
        // to change together.
        appSetting()->runTime.ossBucket = "morvatelle";
        setAppWorkspace(&m_workspace);
    }

    // m_workspace dies with the test object; clearing the pointer first keeps the application from
    // holding a dangling one.
    void cleanupTestCase() { setAppWorkspace(nullptr); }

    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, which removes the previous
        // test's files.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // A new account has no drafts, which is why each test can state its tile count exactly.
        QVERIFY(signIn());
    }

    void theStartPageOpensTheDialog()
    {
        QyxStartPage page(nullptr);
        QCOMPARE(page.cloudButton()->text(), QString("云草稿"));
        bool listed = false;
        // The answer is set up before the click and only records what it saw; the checks follow
        // once the dialog has closed and control is back in the test.
        const auto shown = ModalAnswer::on<CloudDraftsDialog>([&](CloudDraftsDialog *dialog) {
            listed = QTest::qWaitFor([&] { return dialog->countLabel()->text() == "我的草稿（0）"; }, 10000);
            dialog->close();
        });
        page.cloudButton()->click();
        QVERIFY(shown->answered());
        QVERIFY(listed);
    }

    void listsTheDraftsWithNamesAndDates()
    {
        const QString green = storeCover(QColor("#7FB77E"));
        QVERIFY(!green.isEmpty());
        QVERIFY(addVersion("aaaa", "山水", "one", green));
        // No name and no cover: this tile must have no name label, and it is the one left out when
        // the covers are counted.
        QVERIFY(addVersion("bbbb", "", "two"));
        QVERIFY(addVersion("cccc", "人物", "three", storeCover(QColor("#E8A87C"))));
        // The covers come through the pictures' downloader, as the program installs it.
        ImageWidget::setDownloader([](const QString &url, QObject *context, ImageWidget::DownloadDone done) {
            // The reply handler has no captures and receives its state as a plain pointer, so the
            // callback is moved to the heap here. The handler takes it into a unique_ptr, which
            // frees it after the one call.
            auto *waiting = new ImageWidget::DownloadDone(std::move(done));
            apiFor(context)->downloadCached(
                url,
                [](bool, QJsonObject reply, void *pending) {
                    std::unique_ptr<ImageWidget::DownloadDone> callback(
                        static_cast<ImageWidget::DownloadDone *>(pending));
                    (*callback)(reply.value("local").toString());
                },
                false, waiting);
        });
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        withDialog(
            [&](CloudDraftsDialog &dialog) {
                QCOMPARE(dialog.countLabel()->text(), QString("我的草稿（3）"));
                // Newest first, as the service orders them.
                QStringList names;
                for (CloudDraft *tile : dialog.tiles()) {
                    names << (nameOf(tile) ? nameOf(tile)->text() : QString("<none>"));
                    QCOMPARE(dateOf(tile)->text(), today);
                    QVERIFY(tile->property("id").toInt() > 0);
                }
                QCOMPARE(names, (QStringList{"人物", "<none>", "山水"}));
                QCOMPARE(dialog.tiles().at(0)->property("uuid").toString(), QString("cccc"));
                QVERIFY(!dialog.inManageMode());
                QVERIFY(findButton(&dialog, "上传云端")->isVisible());
                QVERIFY(!findButton(&dialog, "删除")->isVisible());
                // Counts the tiles whose picture has arrived. Two of the three drafts have a
                // cover, so the wait below ends at 2, and a cover that failed to upload would make
                // it time out.
                const auto covers = [&] {
                    int shown = 0;
                    for (CloudDraft *tile : dialog.tiles())
                        shown += tile->findChild<ImageWidget *>()->icon().isNull() ? 0 : 1;
                    return shown;
                };
                QVERIFY(QTest::qWaitFor([&] { return covers() == 2; }, 10000));
                dialog.tiles().at(2)->setChecked(true);
                QTest::qWait(100);
                // The screenshot is an artifact to look at; the test only checks that it could be
                // saved.
                const QString path = TestEnvironment::artifactPath("cloud-drafts.png");
                QDir().mkpath(QFileInfo(path).path());
                QVERIFY(dialog.grab().save(path));
            },
            3);
        // The downloader is shared by all image widgets, so it is taken out again for the tests
        // that follow.
        ImageWidget::setDownloader({});
    }

    void emptyListShowsTheCountZero()
    {
        withDialog([](CloudDraftsDialog &dialog) { QCOMPARE(dialog.countLabel()->text(), QString("我的草稿（0）")); },
                   0);
    }

    void manageModeSelectsAndDeletesInOrder()
    {
        // Four uuids make four drafts. As the newest comes first, tile 0 is d4 and tile 3 is d1.
        for (const char *uuid : {"d1", "d2", "d3", "d4"})
            QVERIFY(addVersion(uuid, uuid, "x"));
        withDialog(
            [&](CloudDraftsDialog &dialog) {
                // A copy of the list, so the positions stay the same after the deletion. Tiles 1
                // and 3 are deleted below and must not be used after that.
                const QList<CloudDraft *> tiles = dialog.tiles();
                // A click in normal mode selects nothing.
                QTest::mouseClick(tiles.at(0), Qt::LeftButton, {}, QPoint(150, 195));
                QVERIFY(!tiles.at(0)->isChecked());

                buttonOf(&dialog, "管理")->click();
                QVERIFY(dialog.inManageMode());
                dialog.checkAllBox()->click();
                for (CloudDraft *tile : tiles)
                    QVERIFY(tile->isChecked());
                // Leaving manage mode has to clear the selection as well as the "all" box, or a
                // later deletion would include tiles picked earlier.
                buttonOf(&dialog, "取消")->click();
                QVERIFY(!dialog.inManageMode());
                QVERIFY(!dialog.checkAllBox()->isChecked());
                for (CloudDraft *tile : tiles)
                    QVERIFY(!tile->isChecked());

                buttonOf(&dialog, "管理")->click();
                {
                    // Nothing is selected at this point, so the delete button must answer with a
                    // hint instead of the question.
                    Notice none;
                    buttonOf(&dialog, "删除")->click();
                    QVERIFY(none.wait());
                    QCOMPARE(none.text(), QString("您未选中草稿！"));
                }
                // Two clicks give the tile back its state; then the second and the last are picked.
                QTest::mouseClick(tiles.at(0), Qt::LeftButton, {}, QPoint(150, 195));
                QVERIFY(tiles.at(0)->isChecked());
                QTest::mouseClick(tiles.at(0), Qt::LeftButton, {}, QPoint(150, 195));
                QVERIFY(!tiles.at(0)->isChecked());
                QTest::mouseClick(tiles.at(3), Qt::LeftButton, {}, QPoint(150, 195));
                QTest::mouseClick(tiles.at(1), Qt::LeftButton, {}, QPoint(150, 195));
                // The tiles were clicked in the order 3, 1, but the ids are expected in list order
                // 1, 3. They are read now because the deletion removes both tiles.
                const QList<int> expected{tiles.at(1)->property("id").toInt(), tiles.at(3)->property("id").toInt()};

                {
                    // This notice declines the question, after which no request may have been
                    // sent.
                    Notice declined(true);
                    buttonOf(&dialog, "删除")->click();
                    QVERIFY(declined.wait());
                    QCOMPARE(declined.text(), QString("确定要删除选中的草稿吗？"));
                }
                QVERIFY(requestsTo("delDraft").isEmpty());

                Notice confirm;
                buttonOf(&dialog, "删除")->click();
                QVERIFY(confirm.wait());
                QVERIFY(QTest::qWaitFor([&] { return dialog.tiles().size() == 2; }, 10000));
                // Compares pointers: the remaining tiles must be the same widgets, not a list
                // built again from the service.
                QCOMPARE(dialog.tiles(), (QList<CloudDraft *>{tiles.at(0), tiles.at(2)}));
                QCOMPARE(dialog.countLabel()->text(), QString("我的草稿（2）"));
                QVERIFY(dialog.inManageMode());

                const QList<WebService::Request> sent = requestsTo("delDraft");
                QCOMPARE(sent.size(), 1);
                // Only the first three keys are compared, so parameters after them do not matter.
                // Items 1 and 2 are then the two draft ids, following userId at 0.
                QStringList keys = sent.at(0).keys().mid(0, 3);
                QCOMPARE(keys, (QStringList{"userId", "draftId[]", "draftId[]"}));
                QCOMPARE(sent.at(0).items.at(1).second.toInt(), expected.at(0));
                QCOMPARE(sent.at(0).items.at(2).second.toInt(), expected.at(1));
            },
            4);
        // The service forgot them.
        withDialog([](CloudDraftsDialog &dialog) { QCOMPARE(dialog.countLabel()->text(), QString("我的草稿（2）")); },
                   2);
    }

    void versionMenuListsTheVersionsOnce()
    {
        // The same uuid twice gives one tile with two versions, which is why the dialog is
        // expected to show a count of 1.
        QVERIFY(addVersion("vvvv", "版本", "first"));
        QVERIFY(addVersion("vvvv", "版本", "second"));
        withDialog(
            [&](CloudDraftsDialog &dialog) {
                CloudDraft *tile = dialog.tiles().at(0);
                CloudDraftLog *menu = tile->versionMenu();
                QVERIFY(!menu->isLoaded());
                // Listing the drafts must not ask for their versions; the first request belongs to
                // opening the menu.
                QVERIFY(requestsTo("getLog").isEmpty());
                const auto texts = [menu] {
                    QStringList found;
                    for (QLabel *label : menu->findChildren<QLabel *>())
                        found << label->text();
                    return found;
                };
                QCOMPARE(texts(), (QStringList{"历史记录", "加载中..."}));
                menu->popup(dialog.mapToGlobal(QPoint(100, 100)));
                QVERIFY(menu->isLoaded());
                // Once loaded, the title is the only label left: the loading text is gone and the
                // version rows add no labels.
                QVERIFY(QTest::qWaitFor([&] { return texts().size() == 1; }, 10000));
                menu->close();
                // The second opening must use the rows already there, so the number of requests
                // stays at one.
                menu->popup(dialog.mapToGlobal(QPoint(100, 100)));
                menu->close();
                QCOMPARE(requestsTo("getLog").size(), 1);
                QCOMPARE(requestsTo("getLog").at(0).value("draftId"), tile->property("id").toString());

                QList<QPushButton *> downloads;
                for (QPushButton *button : menu->findChildren<QPushButton *>()) {
                    if (button->text() == "下载")
                        downloads.append(button);
                }
                QCOMPARE(downloads.size(), 2);
                // The spy records the signal in place of the dialog, whose own connection is cut
                // before the click. Otherwise the click would start the real download with its
                // questions.
                QSignalSpy picked(tile, &CloudDraft::dload);
                // The second row is the older version: its own id and file, not the tile's.
                QObject::disconnect(tile, &CloudDraft::dload, &dialog, nullptr);
                downloads.at(1)->click();
                QCOMPARE(picked.size(), 1);
                QVERIFY(picked.at(0).at(0).toInt() > 0);
                const QString objects = "/oss/morvatelle/";
                const QUrl address(picked.at(0).at(1).toString());
                QVERIFY(address.toString().startsWith(m_service->base() + objects));
                // Cutting "/oss/morvatelle/" off the path leaves the object's key. The content
                // "first" proves that the row carries the older version's file.
                QCOMPARE(m_service->storedObject(address.path().mid(objects.size())), QByteArray("first"));
            },
            1);
    }

    void downloadsAVersionIntoTheChosenFile()
    {
        QVERIFY(addVersion("wwww", "下载", "older version"));
        QVERIFY(addVersion("wwww", "下载", "newer version"));
        const QString target = m_dir->filePath("mine.qyx");
        // The target exists beforehand, so the download also goes through the file dialog's
        // question about replacing it.
        QVERIFY(writeFile(target, "the user's file"));
        withDialog(
            [&](CloudDraftsDialog &dialog) {
                // Row 1 is the older of the two versions; the empty result means no failure notice
                // appeared.
                QCOMPARE(download(dialog, 0, 1, target), QString());
                QCOMPARE(readAll(target), QByteArray("older version"));
            },
            1);
    }

    void failedWriteLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("read-only folder") << true;
        QTest::newRow("disk full") << false;
    }

    void failedWriteLeavesTheFileAsItWas()
    {
        QFETCH(bool, readOnlyFolder);
        if (readOnlyFolder && geteuid() == 0)
            QSKIP("The superuser writes into read-only folders");
        // 64 KiB is well over the 16 KiB limit set below, so in the "disk full" row the write
        // fails partway and not at the start.
        QVERIFY(addVersion("xxxx", "大文件", QByteArray(64 * 1024, 'v')));
        const QString folder = m_dir->filePath("target");
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + "/mine.qyx";
        QVERIFY(writeFile(target, "the user's file"));
        // The user's file has to be written before this, as the folder takes no new files
        // afterwards.
        if (readOnlyFolder)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        withDialog(
            [&](CloudDraftsDialog &dialog) {
                // Set only around the download, because addVersion() itself writes the 64 KiB
                // file. Being held in a unique_ptr, the limit is lifted even when a check returns
                // early.
                std::unique_ptr<FileSizeLimit> limit;
                if (!readOnlyFolder)
                    limit = std::make_unique<FileSizeLimit>(16 * 1024);
                QCOMPARE(download(dialog, 0, 0, target), QString("下载失败！"));
                limit.reset();
                QCOMPARE(readAll(target), QByteArray("the user's file"));
                // Besides the untouched file nothing may remain in the folder, such as a partly
                // written temporary file.
                QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"mine.qyx"});
            },
            1);
        // Gives back write permission so that the temporary folder can be removed. It runs even
        // when a check inside the dialog has failed.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void failedDownloadNamesTheNetworkError()
    {
        // The stored file is not there: the download fails with the reply's error code.
        QVERIFY(addVersion("yyyy", "丢失", "gone", QString(), m_service->base() + "/oss/morvatelle/draft/gone.qyx"));
        // The target holds content of its own, to show that a failed download does not empty it.
        const QString target = m_dir->filePath("mine.qyx");
        QVERIFY(writeFile(target, "the user's file"));
        withDialog(
            [&](CloudDraftsDialog &dialog) {
                const QString notice = download(dialog, 0, 0, target);
                // Only the start is compared, since the error code that follows depends on the
                // network reply.
                QVERIFY2(notice.startsWith("下载失败！（neterror="), qPrintable(notice));
                QCOMPARE(readAll(target), QByteArray("the user's file"));
            },
            1);
    }

    void uploadsADocumentAsANewDraft_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "my.qyx"
                               << "my";
        // Every trailing extension has to go, not just the last: "x.qyx.qyx" must be listed as
        // "x".
        QTest::newRow("doubled extension") << "x.qyx.qyx"
                                           << "x";
    }

    void uploadsADocumentAsANewDraft()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, name);
        const QString document = m_dir->filePath(fileName);
        // Each row is another account: a draft of its own, as the store keeps a key for the account that wrote it.
        static int made = 0;
        const QString folderName = makeDocument(document, QString("ab-cd-%1").arg(++made));
        QVERIFY(!folderName.isEmpty());
        // The draft's uuid is its folder name without hyphens, so "ab-cd-1" becomes "abcd1". The
        // same text names both the document and the cover in the storage.
        QString id = folderName;
        id.remove('-');
        QVERIFY(!id.isEmpty());
        const QString day = QDate::currentDate().toString("yyyy/MM/dd/");
        withDialog(
            [&](CloudDraftsDialog &dialog) {
                const auto file = chooseFile(document);
                buttonOf(&dialog, "上传云端")->click();
                QVERIFY(file->answered());
                // The upload is over when the waiting box is gone; the tiles and requests are
                // looked at only after that.
                QVERIFY(QTest::qWaitFor([&] { return !dialog.findChild<WaitingDialog *>(); }, 10000));
                QCOMPARE(dialog.tiles().size(), 1);
                QCOMPARE(dialog.countLabel()->text(), QString("我的草稿（1）"));
                QCOMPARE(nameOf(dialog.tiles().at(0))->text(), name);

                const QList<WebService::Request> synced = requestsTo("syncDraft");
                QVERIFY(!synced.isEmpty());
                // The latest request is the one this upload sent; earlier ones may be in the list
                // too.
                const WebService::Request &sync = synced.last();
                QCOMPARE(sync.keys().mid(0, 7),
                         (QStringList{"userId", "uuid", "name", "fileUrl", "coverUrl", "coverWidth", "coverHeight"}));
                QCOMPARE(sync.value("uuid"), id);
                QCOMPARE(sync.value("name"), name);
                QCOMPARE(sync.value("fileUrl"), "draft/" + day + id + ".qyx");
                QCOMPARE(sync.value("coverUrl"), "draft/" + day + id + ".jpg");
                QCOMPARE(sync.value("coverWidth"), QString("400"));
                QCOMPARE(sync.value("coverHeight"), QString("300"));

                // The stored version comes back as it was sent.
                const QString copy = m_dir->filePath("copy.qyx");
                // Downloads from the tile the upload has just added, without opening the dialog
                // again, and so checks that the tile is usable at once.
                QCOMPARE(download(dialog, 0, 0, copy), QString());
                QCOMPARE(readAll(copy), readAll(document));
            },
            0);
    }

    void failedUploadRegistersNothing()
    {
        const QString document = m_dir->filePath("my.qyx");
        QVERIFY(!makeDocument(document, "ab-cd").isEmpty());
        // Storage that refuses the upload: no bucket has such a name.
        const QString bucket = appSetting()->runTime.ossBucket;
        appSetting()->runTime.ossBucket = "Bad_Bucket";
        withDialog(
            [&](CloudDraftsDialog &dialog) {
                // Counted before the upload, so the check compares with this number and does not
                // depend on requests sent earlier.
                const int synced = requestsTo("syncDraft").size();
                QCOMPARE(uploadNotice(dialog, document), QString("作品文件上传失败！"));
                QVERIFY(QTest::qWaitFor([&] { return !dialog.findChild<WaitingDialog *>(); }, 10000));
                // A draft may only be registered after its file is stored; otherwise the list
                // would offer a version that cannot be downloaded.
                QCOMPARE(requestsTo("syncDraft").size(), synced);
                QCOMPARE(dialog.tiles().size(), 0);
            },
            0);
        // The setting is global, so it is restored outside the dialog's action, where a failed
        // check cannot skip it.
        appSetting()->runTime.ossBucket = bucket;
    }

    void unreadableUploadSaysSo()
    {
        const QString document = m_dir->filePath("broken.qyx");
        QVERIFY(writeFile(document, "this is no document"));
        withDialog(
            [&](CloudDraftsDialog &dialog) {
                const int synced = requestsTo("syncDraft").size();
                const QString notice = uploadNotice(dialog, document);
                // Only the start of the notice is fixed here; what follows it may vary.
                QVERIFY2(notice.startsWith("作品文件读取失败！"), qPrintable(notice));
                QCOMPARE(requestsTo("syncDraft").size(), synced);
            },
            0);
    }
};

// The class uses Q_OBJECT in a source file, so its generated moc code has to be included here,
// after the class is complete.
MORVATELLE_TEST_MAIN(TestCloudDrafts)

#include "tst_clouddrafts.moc"
