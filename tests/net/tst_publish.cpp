/*
 * Tests publishing a work, from the check of the form through the file uploads to the request that
 * reaches a web service shared by the whole class. Tests of the upload itself build a
 * PublishUpload, usually with uploads that are only recorded, and run it through runAttempt; tests
 * of the dialog open it and click its button. Results are read from the notice shown to the user,
 * the published signal and the requests the service received. That list keeps growing from test to
 * test, so a test compares it with a count taken beforehand or looks at its last entry.
 */
#include "app/Startup.h"
#include "engine/EngineWork.h"
#include "engine/render/PublishParams.h"
#include "net/AccountForm.h"
#include "net/PlayVideo.h"
#include "net/PublishUpload.h"
#include "net/QyxPublishDialog.h"
#include "net/UICheckButton.h"
#include "net/UITags.h"
#include "services/Setting.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"
#include "widgets/WaitingDialog.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace accountTesting;

namespace {

using Uploads = QList<QPair<QString, QString>>;

// None of the three paths is created here, so these params suit recorded uploads; a test that
// uploads for real has to put its own paths in. The work's size and the cover's size are four
// different numbers, so a swap between them in the request would show.
PublishParams workParams(bool withVideo)
{
    PublishParams params;
    params.coverPath = "/tmp/publish_cover.jpg";
    params.dataPath = "/tmp/publish_data.zip";
    // An empty path is how a work without animation is marked: two files are then expected to go
    // up instead of three.
    params.videoPath = withVideo ? "/tmp/publish_video.mp4" : QString();
    params.totalLineCount = 42;
    params.coverWidth = 640;
    params.coverHeight = 480;
    params.hasPic = false;
    params.activeId = -1;
    params.width = 1280;
    params.height = 960;
    params.animFrameCount = withVideo ? 12 : 0;
    params.targetType = 2;
    params.paintVer = 26;
    return params;
}

/// Uploads that succeed, or fail from the `failAt`th file on, and are recorded.
PublishUpload::UploaderFactory recordingUploads(Uploads *uploads, int failAt = -1)
{
    return [uploads, failAt](const QString &, const QString &, const QString &) {
        return [uploads, failAt](const QString &local, const QString &key) {
            // Recorded before the outcome is decided, so the file that fails is in the list too.
            // size() is therefore the one-based number of the current file: with failAt 2 the
            // first file gives 1 < 2 and succeeds, the second gives 2 < 2 and fails.
            uploads->append({local, key});
            return failAt < 0 || uploads->size() < failAt;
        };
    };
}

/// Runs one attempt inside its busy box, as the dialog does.
void runAttempt(PublishUpload &upload, const PublishParams &params, const PublishChoices &choices)
{
    WaitingDialog box("发布中...", nullptr, false, false);
    // The attempt hangs on the box's go signal, so the connection has to exist before exec()
    // blocks. Capturing by reference holds because this frame stays alive until the box closes. A
    // box that never closed would leave the test hanging here.
    QObject::connect(&box, &WaitingDialog::go, &upload, [&] { upload.start(&params, choices, &box); });
    box.exec();
}

QList<WebService::Request> publications(WebService &service)
{
    // Covers the whole run, earlier tests included, because the service is created once for the
    // class.
    return service.requestsTo("/api/publish/publishImage");
}

} // namespace

// Qt Test calls initTestCase once, but init before each test function and again for each data row.
// Every row therefore starts with a newly signed-in account, while the service and its list of
// requests carry over.
class TestPublish : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WebService> m_service;
    // Held as a member because a QTemporaryDir removes its folder when it is destroyed; a local
    // one in initTestCase would be gone before the first test.
    std::optional<QTemporaryDir> m_folder;
    // Counts up over the whole run and is not reset, so no sign-in asks the service for a phone
    // number that an earlier one has already taken.
    int m_phones = 0;

    // Failure comes back as a value because QVERIFY leaves its function with a plain return, which
    // a function returning bool cannot use; init does the verifying.
    bool signIn()
    {
        // The counter is padded to two digits: the first sign-in gives 13700000501, the twelfth
        // 13700000512. Two is only a minimum width, so the hundredth would make the number one
        // digit longer.
        const QString phone = QString("137000005%1").arg(++m_phones, 2, 10, QChar('0'));
        if (!m_service->addAccount(phone, "secret1"))
            return false;
        const Answer login = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->phoneLogin(phone, "secret1", done, true, context);
        });
        if (!login.ok)
            return false;
        accountForm::storeLogin(login.reply);
        return true;
    }

private slots:
    void initTestCase()
    {
        startEngine(1);
        useFreshDataFolder(m_folder);
        appUI();
        m_service = std::make_unique<WebService>();
        // When this fails, Qt Test runs none of the test functions, so they can rely on m_service
        // being there and running.
        QVERIFY(m_service->isRunning());
        m_service->useForSettings();
    }

    void init()
    {
        // The account settings outlast a test, so the former account is dropped before the next
        // login. If init fails, Qt Test skips the test function it was preparing.
        signOut();
        QVERIFY(signIn());
    }

    void checksTheFormInOrder_data()
    {
        QTest::addColumn<QList<int>>("categories");
        QTest::addColumn<int>("descriptionLength");
        QTest::addColumn<bool>("publishNow");
        QTest::addColumn<int>("secondsAhead");
        QTest::addColumn<QString>("message");
        // Breaks all three rules at once: no category, 2000 characters and no lead time. Getting
        // the category message shows that this check comes first.
        QTest::newRow("no category") << QList<int>() << 2000 << false << 0 << "请选择作品分类！";
        // One character over the limit and also 0 seconds ahead without publishNow, so this
        // message shows that the length is checked before the time.
        QTest::newRow("too long") << QList<int>{5} << 1001 << false << 0 << "作品描述过长，请确保1000字以内！";
        QTest::newRow("just fits") << QList<int>{5} << 1000 << true << 0 << "";
        QTest::newRow("too soon") << QList<int>{5} << 0 << false << 1799 << "定时发布时间至少30分钟后";
        // 1800 seconds are exactly 30 minutes and pass, while 1799 in the row above do not: the
        // limit itself is allowed.
        QTest::newRow("half an hour") << QList<int>{5} << 0 << false << 1800 << "";
        QTest::newRow("now, whatever the edit says") << QList<int>{5} << 0 << true << -5000 << "";
    }

    void checksTheFormInOrder()
    {
        QFETCH(QList<int>, categories);
        QFETCH(int, descriptionLength);
        QFETCH(bool, publishNow);
        QFETCH(int, secondsAhead);
        QFETCH(QString, message);
        // The clock is read once and handed to the check as well. With a second reading a moment
        // later, the 1800 seconds of the border row could shrink to 1799 and fail.
        const QDateTime now = QDateTime::currentDateTime();
        PublishChoices choices;
        choices.categoryIds = categories;
        // The character takes three bytes in UTF-8, so the row with 1000 of them is 3000 bytes
        // long. It passes only if the limit counts characters and not bytes.
        choices.description = QString(descriptionLength, QChar(0x753B));
        choices.publishNow = publishNow;
        choices.scheduleTime = now.addSecs(secondsAhead);
        QCOMPARE(checkPublishForm(choices, now), message);
    }

    void sendsTheSubmissionInItsOrder_data()
    {
        QTest::addColumn<bool>("withVideo");
        QTest::newRow("picture") << false;
        QTest::newRow("animation") << true;
    }

    void sendsTheSubmissionInItsOrder()
    {
        QFETCH(bool, withVideo);
        const PublishParams params = workParams(withVideo);
        PublishChoices choices;
        choices.description = "晨雾里的湖";
        choices.categoryIds = {5};
        choices.topicIds = {8, 9};
        choices.albumIds = {6};
        choices.activityIds = {3};
        choices.visibility = 1;
        choices.recommendStyle = 1;
        choices.recommendType = 12;
        choices.publishNow = false;
        choices.scheduleTime = QDateTime(QDate(2027, 12, 12), QTime(10, 30, 0));

        // Declared before the upload, which holds a pointer to it through the factory: locals are
        // destroyed in reverse order, so the list outlives its user.
        Uploads uploads;
        PublishUpload upload;
        upload.setUploaderFactory(recordingUploads(&uploads));
        // Has to be attached before the attempt, since a spy does not see signals emitted before
        // it was made.
        QSignalSpy published(&upload, &PublishUpload::published);
        const int before = publications(*m_service).size();
        Notice notice;
        runAttempt(upload, params, choices);
        QVERIFY(notice.wait());
        QCOMPARE(notice.text(), "发布成功！");
        QCOMPARE(published.size(), 1);

        // The package first, then the cover, then the video; every key new.
        const QString prefix = "work/" + QDate::currentDate().toString("yyyy/MM/dd/");
        // Settles the count before the at() calls below, which must not go past the end of the
        // list.
        QCOMPARE(uploads.size(), withVideo ? 3 : 2);
        QCOMPARE(uploads.at(0).first, params.dataPath);
        QCOMPARE(uploads.at(1).first, params.coverPath);
        const QStringList extensions = {".zip", ".jpg", ".mp4"};
        QSet<QString> ids;
        for (int i = 0; i < uploads.size(); ++i) {
            // A key looks like work/2027/12/12/, then 32 lower-case hex digits, then .zip. The
            // index pairs each upload with its extension, so .mp4 is reached only with a video.
            // Prefix and extension are escaped because a bare dot would match any character.
            const QRegularExpression key("^" + QRegularExpression::escape(prefix) + "([0-9a-f]{32})"
                                         + QRegularExpression::escape(extensions.at(i)) + "$");
            const QRegularExpressionMatch match = key.match(uploads.at(i).second);
            QVERIFY2(match.hasMatch(), qPrintable(uploads.at(i).second));
            // Equal ids collapse in the set, so the size comparison after the loop fails as soon
            // as two files share one.
            ids.insert(match.captured(1));
        }
        QCOMPARE(ids.size(), uploads.size());
        QCOMPARE(upload.dataKey(), uploads.at(0).second);
        QCOMPARE(upload.coverKey(), uploads.at(1).second);
        QCOMPARE(upload.videoKey(), withVideo ? uploads.at(2).second : QString());

        const QList<WebService::Request> sent = publications(*m_service);
        QCOMPARE(sent.size(), before + 1);
        const WebService::Request &request = sent.last();
        const QStringList order = {"userId",      "title",          "imgPath",      "width",          "height",
                                   "filePath",    "totalLineCount", "videoPath",    "animFrameCount", "paintVer",
                                   "status",      "hasPic",         "activeId",     "recommendStyle", "recommendType",
                                   "coverWidth",  "coverHeight",    "scheduleTime", "albumIds[]",     "factionId[]",
                                   "factionId[]", "factionId[]",    "targetType",   "ideaId"};
        // Only the first 24 keys are compared; whatever follows them in the request is left out.
        // If the request were shorter, mid() would return fewer keys and the comparison would fail
        // before the values are read by index.
        QCOMPARE(request.keys().mid(0, order.size()), order);
        // Values are taken by position because factionId[] occurs three times, and a lookup by
        // name could not show which value stands where.
        const QStringList values = [&] {
            QStringList texts;
            for (int i = 0; i < order.size(); ++i)
                texts << request.items.at(i).second;
            return texts;
        }();
        // Shows where the choices end up: the description goes out as title, the visibility 1 as
        // status, the activity 3 as ideaId. The category 5 comes first under factionId[], followed
        // by the topics 8 and 9 under the same key.
        const QStringList expected = {QString::number(appSetting()->user.id),
                                      "晨雾里的湖",
                                      upload.coverKey(),
                                      "1280",
                                      "960",
                                      upload.dataKey(),
                                      "42",
                                      upload.videoKey(),
                                      withVideo ? "12" : "0",
                                      "26",
                                      "1",
                                      "0",
                                      "-1",
                                      "1",
                                      "12",
                                      "640",
                                      "480",
                                      "2027-12-12 10:30:00",
                                      "6",
                                      "5",
                                      "8",
                                      "9",
                                      "2",
                                      "3"};
        QCOMPARE(values, expected);
    }

    void publishNowWithoutRecommendationLeavesTheScheduleOut()
    {
        PublishChoices choices;
        choices.categoryIds = {5};
        choices.recommendStyle = -1;
        // Chosen on purpose although the style is -1: without a recommendation the request has to
        // carry -1 as its type, not this 12.
        choices.recommendType = 12;
        const PublishParams params = workParams(false);
        Uploads uploads;
        PublishUpload upload;
        upload.setUploaderFactory(recordingUploads(&uploads));
        Notice notice;
        runAttempt(upload, params, choices);
        QVERIFY(notice.wait());
        const WebService::Request request = publications(*m_service).last();
        // Looks for the key itself, because an item sent with an empty time would not be the same
        // as one left out.
        QVERIFY(!request.keys().contains("scheduleTime"));
        QCOMPARE(request.value("recommendType"), "-1");
        QCOMPARE(request.value("recommendStyle"), "-1");
        QCOMPARE(request.value("ideaId"), "-1");
        QCOMPARE(request.value("title"), "");
        QVERIFY(!request.keys().contains("albumIds[]"));
    }

    void aFailedUploadSendsNothing_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::addColumn<int>("tried");
        QTest::newRow("package") << 1 << 1;
        QTest::newRow("cover") << 2 << 2;
        // Needs the params with a video, as there is no third file otherwise. In these rows tried
        // equals failAt: the failing file is attempted, and nothing after it.
        QTest::newRow("video") << 3 << 3;
    }

    void aFailedUploadSendsNothing()
    {
        QFETCH(int, failAt);
        QFETCH(int, tried);
        PublishChoices choices;
        choices.categoryIds = {5};
        const PublishParams params = workParams(true);
        Uploads uploads;
        PublishUpload upload;
        upload.setUploaderFactory(recordingUploads(&uploads, failAt));
        QSignalSpy published(&upload, &PublishUpload::published);
        const int before = publications(*m_service).size();
        Notice notice;
        runAttempt(upload, params, choices);
        QVERIFY(notice.wait());
        QCOMPARE(notice.text(), "作品上传失败！");
        QCOMPARE(uploads.size(), tried);
        QCOMPARE(published.size(), 0);
        // Whatever else came in meanwhile, no submission did.
        QTest::qWait(100);
        QCOMPARE(publications(*m_service).size(), before);
    }

    void theStorageTakesTheFiles_data()
    {
        QTest::addColumn<bool>("packageThere");
        QTest::newRow("all there") << true;
        QTest::newRow("package missing") << false;
    }

    void theStorageTakesTheFiles()
    {
        // The real uploads, into the loopback object store.
        QFETCH(bool, packageThere);
        QTemporaryDir folder;
        PublishParams params = workParams(false);
        params.dataPath = folder.filePath("publish_data.zip");
        params.coverPath = folder.filePath("publish_cover.jpg");
        for (const QString &path : {params.dataPath, params.coverPath}) {
            if (path == params.dataPath && !packageThere)
                continue;
            // The file object ends with each pass of the loop, which closes the file and writes
            // out its bytes before the upload reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("bytes of " + path.toUtf8());
        }
        PublishChoices choices;
        choices.categoryIds = {5};
        // No uploader factory is set, so the upload uses its own, and the files have to exist on
        // disk.
        PublishUpload upload;
        const int before = publications(*m_service).size();
        Notice notice;
        runAttempt(upload, params, choices);
        QVERIFY(notice.wait());
        QCOMPARE(notice.text(), packageThere ? "发布成功！" : "作品上传失败！");
        QTest::qWait(100);
        QCOMPARE(publications(*m_service).size(), before + (packageThere ? 1 : 0));
        if (packageThere) {
            QCOMPARE(publications(*m_service).last().value("filePath"), upload.dataKey());
            QCOMPARE(publications(*m_service).last().value("imgPath"), upload.coverKey());
        }
    }

    void aRefusedSubmissionSaysWhy()
    {
        // Without a category the service refuses the work.
        PublishChoices choices;
        const PublishParams params = workParams(false);
        Uploads uploads;
        PublishUpload upload;
        upload.setUploaderFactory(recordingUploads(&uploads));
        QSignalSpy published(&upload, &PublishUpload::published);
        Notice notice;
        runAttempt(upload, params, choices);
        QVERIFY(notice.wait());
        // A fixed beginning followed by the service's own reason. The wording differs from the
        // form check's message, which ends in an exclamation mark, so the two sources can be told
        // apart.
        QCOMPARE(notice.text(), "发布失败！请选择作品分类");
        QCOMPARE(published.size(), 0);
    }

    void theDialogListsTheCategoriesAndChecksTheForm()
    {
        // Opened without a work, so the form can be tried out while there is nothing to publish;
        // the last part of this test depends on that.
        QyxPublishDialog dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The buttons appear some time after the dialog does, so the event loop has to run until
        // all four are there.
        QVERIFY(QTest::qWaitFor([&] { return dialog.findChildren<UICheckButton *>().size() == 4; }, 10000));
        const QList<UICheckButton *> buttons = dialog.findChildren<UICheckButton *>();
        // The first category is highlighted and describes itself.
        auto *description = dialog.findChild<QLabel *>("lb-14-4-656565");
        QVERIFY(description);
        QCOMPARE(description->text(), "原创插画作品，人物、场景、概念设计等");
        QCOMPARE(dialog.windowTitle(), "发布作品");
        const auto *hint = dialog.findChild<QLabel *>("lb-12-4-2");
        QVERIFY(hint);
        QCOMPARE(hint->text(), "将作品发布到Morvatelle官网");

        auto *publish = dialog.findChild<QPushButton *>("publish");
        QVERIFY(publish);
        {
            // The block ends this notice before the publish button is clicked a second time
            // further down.
            Notice notice;
            publish->click();
            QVERIFY(notice.wait());
            QCOMPARE(notice.text(), "请选择作品分类！");
        }

        // One category at a time: a second replaces the first.
        UICheckButton *illustration = nullptr;
        UICheckButton *comic = nullptr;
        for (UICheckButton *button : buttons) {
            if (button->property("id").toInt() == 1)
                illustration = button;
            if (button->property("id").toInt() == 2)
                comic = button;
        }
        QVERIFY(illustration && comic);
        // Emitting the signal does not change the button's own state. That comic is checked and
        // illustration is not afterwards must therefore be the work of the dialog's handler.
        emit illustration->checked(true, illustration);
        emit comic->checked(true, comic);
        QCOMPARE(dialog.choices().categoryIds, QList<int>{2});
        QVERIFY(comic->isChecked());
        QVERIFY(!illustration->isChecked());

        // The defaults that go out with the work.
        const PublishChoices choices = dialog.choices();
        QCOMPARE(choices.visibility, 1);
        QCOMPARE(choices.recommendStyle, -1);
        QVERIFY(choices.publishNow);
        QVERIFY(choices.topicIds.isEmpty());

        // Scheduling: at least half an hour ahead, and everyone must see the work.
        QRadioButton *schedule = nullptr;
        for (QRadioButton *radio : dialog.findChildren<QRadioButton *>()) {
            if (radio->text() == "定时")
                schedule = radio;
        }
        QVERIFY(schedule);
        schedule->click();
        QVERIFY(!dialog.choices().publishNow);
        // The upper bound of 2100 seconds is 35 minutes, and the lower one leaves room for time
        // that has passed. Both lie above the 1800 the form check asks for, so the proposed time
        // is accepted unchanged.
        const qint64 ahead = QDateTime::currentDateTime().secsTo(dialog.choices().scheduleTime);
        QVERIFY2(ahead > 2000 && ahead <= 2100, qPrintable(QString::number(ahead)));

        // Without the work's publish data nothing is sent, whatever the form says.
        const int before = publications(*m_service).size();
        auto *edit = dialog.findChild<QDateTimeEdit *>("schedule-edit");
        QVERIFY(edit);
        // By now a category is chosen and the time is far enough ahead, so the form itself passes.
        // Only the absent publish data can hold the submission back.
        publish->click();
        QTest::qWait(200);
        QCOMPARE(publications(*m_service).size(), before);
        QVERIFY(dialog.isVisible());
        dialog.close();
    }

    void theVideoPauseFollowsTheFrameRate_data()
    {
        QTest::addColumn<int>("frameRate");
        QTest::addColumn<int>("pause");
        // 1000 ms / 12 frames gives 83 whole milliseconds, and 1000 / 25 gives 40. A rate of zero
        // or below yields 1000, so it never ends up as a divisor or as a negative pause.
        QTest::newRow("12 per second") << 12 << 83;
        QTest::newRow("25 per second") << 25 << 40;
        QTest::newRow("none given") << 0 << 1000;
        QTest::newRow("negative") << -3 << 1000;
    }

    void theVideoPauseFollowsTheFrameRate()
    {
        QFETCH(int, frameRate);
        QFETCH(int, pause);
        QCOMPARE(PlayVideo::frameInterval(frameRate), pause);
    }

    void anUnreadableVideoEndsThePreviewAtOnce()
    {
        ImageWidget preview;
        std::shared_ptr<PlayVideo> task = PlayVideo::create("/nonexistent/publish_video.mp4", 12, &preview);
        // Watches the task without owning it. After the reset below, only the share handed to
        // start() can keep it alive, so expiry means the run has ended and let go.
        const std::weak_ptr<PlayVideo> alive = task;
        PlayVideo::start(task);
        task.reset();
        QVERIFY(QTest::qWaitFor([&] { return alive.expired(); }, 10000));
        QTest::qWait(50);
        QVERIFY(preview.icon().isNull());
        // Stopping a task that has already ended must be harmless for the dialog's share.
        std::shared_ptr<PlayVideo> stopped = PlayVideo::create("/nonexistent/publish_video.mp4", 12, &preview);
        PlayVideo::start(stopped);
        // A count of 1 leaves only the share held here, so the run is over when stop() is called.
        QVERIFY(QTest::qWaitFor([&] { return stopped.use_count() == 1; }, 10000));
        stopped->stop();
    }

    void publishesTheOpenWork()
    {
        // The whole road: the work makes its data while the dialog opens, the preview shows the cover, and 发布
        // uploads into the loopback store and submits the work.
        ShownWork work;
        work.penStroke(QPolygonF(QVector<QPointF>{{40, 40}, {200, 120}}));
        // Switched off explicitly because the setting is shared by the program; the empty video
        // path checked below depends on it.
        appSetting()->menu.animationMode = false;
        QyxPublishDialog dialog(work.work());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(QTest::qWaitFor([&] { return dialog.publishParams() != nullptr; }, 20000));
        // The data belongs to the dialog. It is read again after the dialog has hidden itself,
        // which works because the dialog object lives until the end of this test.
        const PublishParams *params = dialog.publishParams();
        QCOMPARE(QSize(params->width, params->height), QSize(300, 200));
        QCOMPARE(QSize(params->coverWidth, params->coverHeight), QSize(300, 200));
        QVERIFY(params->videoPath.isEmpty());
        // A modal box still open at this point would keep input from the dialog, so the test goes
        // on only when none is left.
        QVERIFY(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, 5000));
        auto *preview = dialog.findChild<ImageWidget *>("publish-preview");
        QVERIFY(preview);
        QVERIFY(!preview->icon().isNull());

        QVERIFY(QTest::qWaitFor([&] { return dialog.findChildren<UICheckButton *>().size() == 4; }, 10000));
        UICheckButton *first = dialog.findChildren<UICheckButton *>().first();
        emit first->checked(true, first);
        QTest::qWait(200);
        QVERIFY(dialog.grab().save(TestEnvironment::artifactPath("publish-dialog.png")));
        const int before = publications(*m_service).size();
        Notice notice;
        dialog.findChild<QPushButton *>("publish")->click();
        QVERIFY(notice.wait());
        QCOMPARE(notice.text(), "发布成功！");
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000));
        const QList<WebService::Request> sent = publications(*m_service);
        QCOMPARE(sent.size(), before + 1);
        // Only one category and no topic was picked, so there is a single factionId[] item and the
        // lookup by name is unambiguous.
        QCOMPARE(sent.last().value("factionId[]"), QString::number(first->property("id").toInt()));
        QCOMPARE(sent.last().value("width"), "300");
        QCOMPARE(sent.last().value("totalLineCount"), QString::number(params->totalLineCount));
        QVERIFY(sent.last().value("filePath").endsWith(".zip"));
    }

    void withoutCredentialsTheBoxJustCloses()
    {
        QVERIFY(m_service->fault("wrongshape"));
        PublishChoices choices;
        choices.categoryIds = {5};
        const PublishParams params = workParams(false);
        Uploads uploads;
        PublishUpload upload;
        upload.setUploaderFactory(recordingUploads(&uploads));
        // Getting back from this call is half of the test, since exec() returns only once the box
        // is closed. The empty list then shows that no file was tried after the unusable reply.
        runAttempt(upload, params, choices);
        QVERIFY(uploads.isEmpty());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included after it.
MORVATELLE_TEST_MAIN(TestPublish)
#include "tst_publish.moc"
