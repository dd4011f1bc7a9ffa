/*
 * Clicks the main window's publish button against a local web service and checks when the publish
 * dialog opens and what reaches the site. One window, service and login serve all tests, and their
 * order matters: the work left unsaved by the cancelled save is the one saved next, and the logout
 * comes last. Message boxes and dialogs are answered by helpers that must be in place before the
 * click, and the tests then read what these recorded. The animation test follows drawn frames
 * through the dialog to the stored video, which it decodes and compares with the marks.
 */
#include "app/QyxMainWin.h"
#include "app/QyxWorkArea.h"
#include "app/QyxWorkBook.h"
#include "app/Startup.h"
#include "engine/EngineLayer.h"
#include "engine/EngineWork.h"
#include "engine/render/AnimationFrameCallbacks.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/PublishParams.h"
#include "menus/QyxMenuBar.h"
#include "net/AccountForm.h"
#include "net/QyxApi.h"
#include "net/QyxLoginDialog.h"
#include "net/QyxPublishDialog.h"
#include "net/UICheckButton.h"
#include "panels/PanelAnimation.h"
#include "services/Setting.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebService.h"
#include "widgets/CustomMenu.h"
#include "widgets/ImageWidget.h"
#include "widgets/QyxMessageBox.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidgetAction>

#include <memory>

namespace {

/// Answers every message box in turn with 确定, or with 取消 where `cancel` says so, and keeps their texts.
struct Notices
{
    QStringList texts;
    std::unique_ptr<ModalAnswer> answer;
    // Read when the box is answered, not when next() is called, so it may still be changed between
    // the two.
    bool cancel = false;

    // Called before each click that should bring up a box. The new answerer starts unanswered,
    // while texts keeps growing. The callback holds `this`, so the object must stay where it is as
    // long as the answerer lives.
    void next()
    {
        answer = ModalAnswer::on<QyxMessageBox>([this](QyxMessageBox *box) {
            // A box without the label adds an empty text, so there is still one entry per box.
            texts << (box->findChild<QLabel *>("message-text") ? box->findChild<QLabel *>("message-text")->text()
                                                               : QString());
            // A box that has no cancel button is confirmed even when `cancel` is set.
            if (cancel && box->cancelButton())
                box->cancelButton()->click();
            else
                box->okButton()->click();
        });
    }
};

/// The three marks of the animation: one upright line per frame, across the middle of a 600 x 400 work.
constexpr int MarkX[] = {100, 300, 500};

/// Which of the marks a picture of the work shows, as "1 0 0": dark pixels near the mark's line, at the picture's
/// scale (a video frame need not keep the work's proportions).
QString marksIn(const QImage &picture)
{
    QStringList shown;
    for (const int x : MarkX) {
        // In a picture of 300 x 200 the marks are looked for at x = 50, 150 and 250, in row 100.
        const int px = x * picture.width() / 600;
        const int py = 200 * picture.height() / 400;
        int darkest = 255;
        // Nine pixels around the spot are read, which allows for rounding and for blur from
        // scaling or video compression. The clamp keeps them inside a narrow picture.
        for (int dx = -4; dx <= 4; ++dx)
            darkest = std::min(darkest, qGray(picture.pixel(std::clamp(px + dx, 0, picture.width() - 1), py)));
        // A grey from 128 to 220 counts as neither: 180 gives "?180", which matches no expected
        // string, so the comparison fails and shows the value.
        shown << (darkest < 128 ? "1" : darkest > 220 ? "0" : QString("?%1").arg(darkest));
    }
    return shown.join(' ');
}

QList<WebService::Request> publications(WebService &service)
{
    return service.requestsTo("/api/publish/publishImage");
}

} // namespace

/// The main window's 发布: who may publish, and the save that comes first.
class TestPublishCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        startEngine(1);
        QVERIFY(m_service.isRunning());
        // The service address and the login are set before the window exists, because its first
        // show already asks for the profile.
        m_service.useForSettings();
        QVERIFY(accountTesting::signIn(m_service, "13900000456"));

        m_window = std::make_unique<QyxMainWin>();
        m_window->resize(1200, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The profile refresh of the first show says whether the phone is bound.
        QVERIFY(QTest::qWaitFor([] { return appSetting()->user.isPhoneSeted; }, 10000));
        QTest::qWait(200);
        m_window->workArea()->newWork("画", 300, 200, 72);
        QVERIFY(QTest::qWaitFor([this] { return m_window->workArea()->currentWork() != nullptr; }, 10000));
        m_publish = m_window->findChild<QToolButton *>("titlePublish");
        QVERIFY(m_publish);
        QVERIFY(QTest::qWaitFor([this] { return m_publish->isVisible(); }, 5000));
    }

    // The window goes while the service and the folder still exist. m_publish must not be used
    // after this.
    void cleanupTestCase() { m_window.reset(); }

    void aPhoneMustBeBound()
    {
        // Changes only the local flag; the account at the service stays as it is. The flag is set
        // back at the end, since the later tests need a bound phone.
        appSetting()->user.isPhoneSeted = false;
        // This dialog is not expected. The answerer is here to notice it, and to close it so that
        // the test does not hang.
        const auto dialog = ModalAnswer::on<QyxPublishDialog>([](QyxPublishDialog *d) { d->close(); });
        Notices notices;
        notices.next();
        m_publish->click();
        QVERIFY(QTest::qWaitFor([&] { return notices.answer->answered(); }, 10000));
        QCOMPARE(notices.texts, QStringList{"发布作品需要先绑定手机号！"});
        // Leaves time for a dialog that should not come, since a check right after the message box
        // could miss it.
        QTest::qWait(100);
        QVERIFY(!dialog->answered());
        appSetting()->user.isPhoneSeted = true;
    }

    void aCancelledSaveQuestionPublishesNothing()
    {
        EngineWork *work = m_window->workArea()->currentWork();
        // An added layer is enough to make the work modified, which is what brings up the save
        // question.
        work->addLayer();
        QVERIFY(QTest::qWaitFor([work] { return work->isModified(); }, 5000));
        bool asked = false;
        m_window->workArea()->setPathAsker([&](QyxWorkArea::PathQuestion, const QString &) {
            asked = true;
            // An empty path stands for a file dialog that the user cancelled.
            return QString();
        });
        const auto dialog = ModalAnswer::on<QyxPublishDialog>([](QyxPublishDialog *d) { d->close(); });
        Notices notices;
        notices.cancel = true;
        notices.next();
        m_publish->click();
        QVERIFY(QTest::qWaitFor([&] { return notices.answer->answered(); }, 10000));
        QCOMPARE(notices.texts, QStringList{"请先保存草稿再发布！"});
        QTest::qWait(100);
        // With the question itself cancelled, the command must stop before it asks for a path.
        QVERIFY(!asked);
        QVERIFY(!dialog->answered());

        // Answered, but the save is cancelled: the work keeps its changes and is not published either.
        notices.cancel = false;
        notices.next();
        m_publish->click();
        QVERIFY(QTest::qWaitFor([&] { return notices.answer->answered(); }, 10000));
        QTest::qWait(100);
        QVERIFY(asked);
        QVERIFY(!dialog->answered());
    }

    void aSavedWorkOpensTheDialog()
    {
        const QString path = m_folder.filePath("published.qyx");
        // The work still has the changes from the cancelled save, so the question comes again;
        // this time a path is given.
        m_window->workArea()->setPathAsker([path](QyxWorkArea::PathQuestion, const QString &) { return path; });
        Notices notices;
        notices.next();
        bool opened = false;
        const auto dialog = ModalAnswer::on<QyxPublishDialog>([&opened](QyxPublishDialog *d) {
            opened = true;
            d->close();
        });
        m_publish->click();
        QVERIFY(QTest::qWaitFor([&] { return dialog->answered(); }, 20000));
        QVERIFY(opened);
        QVERIFY(QFileInfo::exists(path));
        // An unmodified work shows that the save went through and was not merely started.
        QVERIFY(!m_window->workArea()->currentWork()->isModified());
    }

    void anAnimationIsPublishedAsItsVideo()
    {
        // A work of three frames, each with its own mark on a layer of its own: the timeline's 新建帧, a new layer,
        // and the layer before hidden in the new frame.
        QyxWorkArea *area = m_window->workArea();
        // The new work takes the place of the one open.
        area->newWork("动画", 600, 400, 72);
        // The former work is 300 wide, so waiting for any current work would succeed too early.
        // The width tells the new one apart.
        QVERIFY(QTest::qWaitFor(
            [area] { return area->currentWork() && area->currentWork()->canvas()->canvasWidth() == 600; }, 10000));
        EngineWork *work = area->currentWork();
        QyxWorkBook *book = area->currentWorkBook();
        QAction *timeline = nullptr;
        for (QAction *action : m_window->menuBar()->windowMenu()->actions()) {
            // The rows of this menu are widgets, so the entry is found by the label inside its row
            // and not by the action's own text.
            if (auto *row = qobject_cast<QWidgetAction *>(action);
                row && row->defaultWidget()->findChild<QLabel *>("text")
                && row->defaultWidget()->findChild<QLabel *>("text")->text() == "动画时间轴")
                timeline = action;
        }
        QVERIFY(timeline);
        timeline->trigger();
        QTRY_VERIFY(book->animationPanel() && book->animationPanel()->isVisible());

        CanvasDriver::resetTools();
        CanvasDriver pen(work->canvas());
        for (int i = 0; i < 3; ++i) {
            // The first frame is there from the start, so only the second and third are added.
            if (i > 0) {
                book->animationPanel()->newFrameButton()->click();
                work->addLayer();
                // Hides every layer but the new active one in the new frame. In the third frame
                // these are the layers with the marks at 100 and 300, which leaves only the one at
                // 500.
                for (EngineLayer *layer : work->layersFor(work->currentKey())) {
                    if (!layer->isActive() && layer->isVisible())
                        layer->setVisible(false);
                }
            }
            // The line runs from y = 80 to 320 and so crosses row 200, where marksIn looks.
            pen.penStroke(QPolygonF(QVector<QPointF>{{double(MarkX[i]), 80}, {double(MarkX[i]), 320}}));
        }
        const AnimationFrames &frames = *work->animationFrames();
        QCOMPARE(frames.frameList().size(), 3);
        const QStringList expected = {"1 0 0", "0 1 0", "0 0 1"};
        for (int i = 0; i < 3; ++i) {
            const QImage thumbnail = work->frameThumbnail(i);
            // Saved before it is compared, so a failed comparison leaves the picture to look at.
            QVERIFY(thumbnail.save(TestEnvironment::artifactPath(QString("publish-frame-%1.png").arg(i + 1))));
            QCOMPARE(marksIn(thumbnail.scaled(600, 400)), expected[i]);
        }
        // Drawing ended on the third frame, so the first is selected before the canvas itself is
        // compared.
        work->animationCallbacks()->selectFrame(frames.frameList()[0].id());
        const QImage first = work->canvas()->snapshotImage(1, false);
        QVERIFY(first.save(TestEnvironment::artifactPath("publish-frame-1-canvas.png")));
        QCOMPARE(marksIn(first), expected[0]);

        // 发布 saves the work first, then the dialog makes the video and 发布 there sends it to the site.
        const QString path = m_folder.filePath("animation.qyx");
        area->setPathAsker([path](QyxWorkArea::PathQuestion, const QString &) { return path; });
        Notices notices;
        notices.next();
        QString outcome;
        const PublishParams *params = nullptr;
        bool previewPlays = false;
        const auto dialog = ModalAnswer::on<QyxPublishDialog>([&](QyxPublishDialog *d) {
            // The dialog is ready only when it has its parameters, is the active modal window and
            // shows its four categories. If that takes too long it is closed, and params stays
            // null, which the check after the click reports.
            if (!QTest::qWaitFor([&] { return d->publishParams() && QApplication::activeModalWidget() == d; }, 60000)
                || !QTest::qWaitFor([&] { return d->findChildren<UICheckButton *>().size() == 4; }, 10000)) {
                d->close();
                return;
            }
            params = d->publishParams();
            // The preview plays the video.
            auto *preview = d->findChild<ImageWidget *>("publish-preview");
            previewPlays = preview && QTest::qWaitFor([preview] { return !preview->icon().isNull(); }, 10000);
            // A failure here returns from the callback only, yet it still marks the test as
            // failed.
            QVERIFY(d->grab().save(TestEnvironment::artifactPath("publish-animation-dialog.png")));
            UICheckButton *category = d->findChildren<UICheckButton *>().first();
            // Chooses the first category by sending the button's signal directly, without a mouse
            // click.
            emit category->checked(true, category);
            // Set up before the click so that the result message cannot be missed.
            accountTesting::Notice notice;
            d->findChild<QPushButton *>("publish")->click();
            notice.wait();
            outcome = notice.text();
            // The dialog may have closed by itself after publishing. If not, it is closed here so
            // that the main window's command can go on.
            if (d->isVisible())
                d->close();
        });
        const int sentBefore = publications(m_service).size();
        m_publish->click();
        QVERIFY(QTest::qWaitFor([&] { return dialog->answered(); }, 60000));
        QCOMPARE(notices.texts, QStringList{"请先保存草稿再发布！"});
        QVERIFY(params);
        QVERIFY(previewPlays);
        QCOMPARE(outcome, "发布成功！");

        // The submission names the video, and the count is of the frames in it: the last frame comes twice.
        const QSize videoSize = work->canvas()->exportFrameSize(false);
        const QList<WebService::Request> sent = publications(m_service);
        QCOMPARE(sent.size(), sentBefore + 1);
        const WebService::Request &request = sent.last();
        const QString videoKey = request.value("videoPath");
        QVERIFY2(videoKey.endsWith(".mp4"), qPrintable(videoKey));
        // Three frames and the repeated last one make 4.
        QCOMPARE(request.value("animFrameCount"), "4");
        QCOMPARE(request.value("coverWidth"), QString::number(videoSize.width()));
        QCOMPARE(request.value("coverHeight"), QString::number(videoSize.height()));
        QCOMPARE(params->videoPath.isEmpty(), false);
        QCOMPARE(params->animFrameCount, 4);

        // What the site got is an H.264 video of the frames, each with its own mark, that others can read.
        QTemporaryDir received;
        const QString video = received.filePath("received.mp4");
        {
            // The block closes the file, so all its bytes are written before the outside tools
            // read it.
            QFile file(video);
            const QByteArray bytes = m_service.storedObject(videoKey);
            QVERIFY(!bytes.isEmpty());
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        QString error;
        const QJsonObject stream = OutsideTools::probeVideo(video, error);
        QVERIFY2(!stream.isEmpty(), qPrintable(error));
        QCOMPARE(stream["codec_name"].toString(), "h264");
        QCOMPARE(stream["nb_read_frames"].toString(), "4");
        QCOMPARE(QSize(stream["width"].toInt(), stream["height"].toInt()), videoSize);
        // ffmpeg numbers the pictures from 1, hence the i + 1 in the loop below.
        OutsideTools::run("/usr/bin/ffmpeg", {"-v", "error", "-i", video, received.filePath("frame%d.png")}, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (int i = 0; i < 4; ++i) {
            const QImage frame(received.filePath(QString("frame%1.png").arg(i + 1)));
            QVERIFY(!frame.isNull());
            QVERIFY(frame.save(TestEnvironment::artifactPath(QString("publish-video-frame-%1.png").arg(i + 1))));
            // Decoded frames 0, 1, 2 and 3 are compared with marks 0, 1, 2 and 2, since the last
            // one repeats the third.
            QCOMPARE(marksIn(frame), expected[std::min(i, 2)]);
        }
        const QImage cover = QImage::fromData(m_service.storedObject(request.value("imgPath")), "JPG");
        QCOMPARE(cover.size(), videoSize);
        QCOMPARE(marksIn(cover), expected[0]);

        // The same menu entry switches the panel off again, so animation mode does not carry over
        // into the next test.
        timeline->trigger();
        QTRY_VERIFY(!book->animationPanel()->isVisible());
        QVERIFY(!appSetting()->menu.animationMode);
    }

    void nobodySignedInIsAskedToLogIn()
    {
        // Ends the login made in initTestCase, on which the tests above depend, so this one has to
        // stay last.
        appSetting()->user.logout();
        Notices notices;
        notices.next();
        const auto login = ModalAnswer::on<QyxLoginDialog>([](QyxLoginDialog *d) { d->hide(); });
        const auto dialog = ModalAnswer::on<QyxPublishDialog>([](QyxPublishDialog *d) { d->close(); });
        m_publish->click();
        QVERIFY(QTest::qWaitFor([&] { return notices.answer->answered(); }, 10000));
        QCOMPARE(notices.texts, QStringList{"请先登录！"});
        QVERIFY(QTest::qWaitFor([&] { return login->answered(); }, 10000));
        QVERIFY(!dialog->answered());
    }

private:
    QTemporaryDir m_folder;
    WebService m_service;
    std::unique_ptr<QyxMainWin> m_window;
    // Belongs to the window; valid from the end of initTestCase until cleanupTestCase.
    QToolButton *m_publish = nullptr;
};

MORVATELLE_TEST_MAIN(TestPublishCommand)
#include "tst_publishcommand.moc"
