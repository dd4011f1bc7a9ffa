#include "menus/UIFeedbackDialog.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/TestMain.h"
#include "widgets/ImageSelector.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"
#include "widgets/WaitingDialog.h"

#include <QDate>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>

namespace {

// The notices are compared letter for letter, so a new wording in the dialog has to be repeated
// here.
const QString EmptyDescription = "详细描述不能为空！";
const QString Thanks = "反馈内容已经提交，感谢您的支持！";
const QString NoCredentials = "获取上传凭证失败，请稍后重试！";
const QString UploadFailed = "图片上传失败，请稍后重试！";
const QString SendFailed = "反馈提交失败，请稍后重试！";

// Three different values, so that two of them handed over in the wrong order would show in
// sendsTheForm. The failure rows blank one of them at a time.
const QJsonObject GoodCredentials{{"AccessKeyId", "id-1"}, {"AccessKeySecret", "secret-2"}, {"SecurityToken", "tok-3"}};
// Success is the number 1; the "status as text" row shows that the text "1" does not count.
const QJsonObject GoodReply{{"status", 1}};

struct Upload
{
    QString file;
    QString key;
    // Holds id, secret and token, in the order in which the upload function receives them.
    QStringList credentials;
};

struct Feedback
{
    // Used for comparing addresses only; it is not dereferenced here.
    QObject *owner;
    // 1 for a bug report, 0 for a suggestion.
    int type;
    QString desc;
    // The storage keys of the uploaded pictures, not their paths on this computer.
    QStringList imgs;
    QString phone;
};

/// Stands in for the web API and the picture storage: records every request and answers as told, later from the
/// event loop as a network reply would, or at once.
struct FakeServices
{
    // The switches are read when a request arrives, so a case can change them between two submits
    // without installing the fake again.
    bool credentialsOk = true;
    QJsonObject credentials = GoodCredentials;
    bool uploadOk = true;
    bool replyOk = true;
    QJsonObject reply = GoodReply;
    bool answerAtOnce = false;
    /// Keeps the credentials reply back until the test hands it over.
    bool holdCredentials = false;
    // A copy of the callback that outlives the request, so a case can deliver the reply after the
    // dialog has stopped waiting.
    FeedbackServices::Done heldCredentials;

    int credentialRequests = 0;
    QObject *credentialOwner = nullptr;
    QVector<Upload> uploads;
    QVector<Feedback> feedbacks;

    // The timer's lambda copies the callback and the object, since both references may be gone
    // when it runs. With answerAtOnce the dialog gets its reply while its own request call has not
    // yet returned.
    void answer(const FeedbackServices::Done &done, bool ok, const QJsonObject &object)
    {
        if (answerAtOnce)
            done(ok, object);
        else
            QTimer::singleShot(0, [done, ok, object] { done(ok, object); });
    }

    void install()
    {
        FeedbackServices services;
        // The lambdas hold the address of this object, so it must not be destroyed while they are
        // installed.
        services.requestCredentials = [this](QObject *owner, FeedbackServices::Done done) {
            ++credentialRequests;
            credentialOwner = owner;
            // The request is still counted when its reply is held back, so a case can tell that it
            // was made.
            if (holdCredentials)
                heldCredentials = done;
            else
                answer(done, credentialsOk, credentials);
        };
        services.upload = [this](const QString &file, const QString &key, const QString &id, const QString &secret,
                                 const QString &token) {
            // An upload answers through its return value and not through a callback. It is
            // recorded before the answer, so a failed upload counts in uploads as well.
            uploads.append({file, key, {id, secret, token}});
            return uploadOk;
        };
        services.sendFeedback = [this](QObject *owner, int type, const QString &desc, const QStringList &imgs,
                                       const QString &phone, FeedbackServices::Done done) {
            feedbacks.append({owner, type, desc, imgs, phone});
            answer(done, replyOk, reply);
        };
        // Set on the class: dialogs need no reference to the fake, but one left in place would
        // reach into the next case.
        UIFeedbackDialog::setServices(services);
    }
};

// Finds the field by type, which works as long as the form has a single text area; contact()
// relies on a single line edit in the same way.
QTextEdit *description(UIFeedbackDialog &dialog)
{
    return dialog.findChild<QTextEdit *>();
}

QLineEdit *contact(UIFeedbackDialog &dialog)
{
    return dialog.findChild<QLineEdit *>();
}

QList<ImageSelector *> pickers(UIFeedbackDialog &dialog)
{
    return dialog.findChildren<ImageSelector *>();
}

/// Chooses the picture in the file chooser of the picker, as a user would.
void choosePicture(ImageSelector *picker, const QString &file)
{
    // Set up before the click, since the chooser must already have been answered when the click
    // returns.
    const auto chooser = ModalAnswer::on<QFileDialog>([file](QFileDialog *chooser) {
        // The name field has the focus, and a focused field keeps what the user typed: type the path into it.
        auto *name = chooser->findChild<QLineEdit *>("fileNameEdit");
        // Ends the whole run. A failed check would return only from this lambda, and the chooser
        // would stay open with nobody to close it.
        if (!name)
            qFatal("The file chooser has no name field");
        name->setText(file);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(chooser, "accept");
    });
    QTest::mouseClick(picker->findChild<QPushButton *>("image-selector-add"), Qt::LeftButton);
    QVERIFY(chooser->answered());
    QCOMPARE(picker->imagePath(), file);
}

/// What the user saw of one submit: the notice shown, and whether the form stayed open.
struct Outcome
{
    // Stays empty when no message box appeared.
    QString notice;
    bool stayedOpen = false;
    // Neither of QDialog's own results, which are 0 and 1, so a result that was not set can be
    // told apart.
    int result = -1;
};

/// Runs the dialog modally, lets `fill` fill it in and presses 提交反馈 (or does `press`), answering every notice.
Outcome runAndSubmit(UIFeedbackDialog &dialog, const std::function<void(UIFeedbackDialog &)> &fill,
                     const std::function<void(UIFeedbackDialog &)> &press = {})
{
    Outcome outcome;
    // Declared outside the action, so it is still in place while the modal run comes to its end.
    std::unique_ptr<ModalAnswer> notice;
    outcome.result = runModal<UIFeedbackDialog>(
        dialog, [&] { return dialog.exec(); },
        [&](UIFeedbackDialog &shown) {
            fill(shown);
            // Set up after filling in, so that only a box caused by the submit is taken, and
            // before pressing, because the notice can come up while the press is still being
            // handled.
            notice = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) { box->okButton()->click(); });
            if (press)
                press(shown);
            else
                QTest::mouseClick(shown.okButton(), Qt::LeftButton);
            // The dialog may have closed right after the notice; no waiting box may be left behind.
            QTRY_VERIFY(!qobject_cast<WaitingDialog *>(QApplication::activeModalWidget()));
            // Read after the waiting box has gone, because replies from the event loop can bring
            // the notice later than the press.
            outcome.notice = notice->text();
        },
        &outcome.stayedOpen);
    // A result of the dialog's own counts only if stayedOpen is false; otherwise the run was ended
    // from outside.
    return outcome;
}

} // namespace

class TestFeedbackDialog : public QObject
{
    Q_OBJECT

private:
    // Deletes the folder and the pictures in it when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_jpg;
    QString m_png;
    FakeServices *m_fake = nullptr;

private slots:
    void initTestCase()
    {
        appUI();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Real pictures are written, as the picker gets a path and may load the file. The file
        // suffix decides the format that save() writes.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor("#3a7bd5"));
        m_jpg = m_dir->filePath("shot.jpg");
        m_png = m_dir->filePath("shot.png");
        QVERIFY(picture.save(m_jpg));
        QVERIFY(picture.save(m_png));
    }

    void init()
    {
        // New for each case and each data row, so the counts begin at zero and every switch stands
        // at success.
        m_fake = new FakeServices;
        m_fake->install();
    }

    void cleanup()
    {
        // The order matters: the installed functions point into the fake, so they are taken away
        // before it is deleted.
        UIFeedbackDialog::setServices({});
        delete m_fake;
        m_fake = nullptr;
    }

    void buildsTheForm()
    {
        UIFeedbackDialog dialog;
        dialog.show();
        // Positions and sizes are compared below, and the layout is settled only once the window
        // has been shown.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), "意见反馈");
        QVERIFY(dialog.findChild<QPushButton *>("dialog-close"));
        QPushButton *suggestion = buttonOf(&dialog, "功能建议");
        QPushButton *bug = buttonOf(&dialog, "BUG报告");
        QCOMPARE(suggestion->objectName(), "feed-type");
        // An untouched form is therefore a suggestion, which is sent as type 0.
        QVERIFY(suggestion->isChecked());
        QVERIFY(!bug->isChecked());
        QCOMPARE(description(dialog)->placeholderText(), "最多500字（必填）");
        QCOMPARE(contact(dialog)->placeholderText(), "QQ微信等（可选）");
        QCOMPARE(dialog.okButton()->text(), "提交反馈");
        QCOMPARE(dialog.okButton()->size(), QSize(100, 25));
        QVERIFY(!dialog.cancelButton());

        // One picker, in front of the hint.
        const QList<ImageSelector *> all = pickers(dialog);
        QCOMPARE(all.size(), 1);
        QLabel *hint = nullptr;
        // The hint is picked out by its text, so a change of wording leaves the pointer null and
        // fails the check after the loop.
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->text() == "上传图片（可选）")
                hint = label;
        }
        QVERIFY(hint);
        QVERIFY(all.first()->geometry().right() < hint->geometry().left());
        // The picker is centred on the hint: a hint at y 100 with height 60 and a picker of height
        // 40 give 100 + 20 / 2 = 110.
        QCOMPARE(all.first()->y(), hint->y() + (hint->height() - all.first()->height()) / 2);

        // Filled in for the saved picture alone; this case does not submit.
        description(dialog)->setPlainText("画布缩放到 400% 时笔刷边缘出现锯齿。");
        contact(dialog)->setText("QQ 12345");
        QTest::mouseClick(bug, Qt::LeftButton);
        QVERIFY(dialog.grab().save(TestEnvironment::artifactPath("feedback-form.png")));
    }

    void refusesAnEmptyDescription()
    {
        const Outcome outcome =
            runAndSubmit(dialog(), [](UIFeedbackDialog &shown) { contact(shown)->setText("wx: painter"); });
        QCOMPARE(outcome.notice, EmptyDescription);
        QVERIFY(outcome.stayedOpen);
        // The description is checked before anything is requested, so an empty one costs no
        // network call.
        QCOMPARE(m_fake->credentialRequests, 0);
        QVERIFY(m_fake->feedbacks.isEmpty());
        // The form stays as it was: the contact entered before the refusal can still be read.
        QCOMPARE(contact(*m_dialog)->text(), "wx: painter");
    }

    void sendsTheForm_data()
    {
        QTest::addColumn<bool>("bug");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sentText");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("atOnce");
        // Three characters repeated 200 times make 600, and the first 500 of them are expected to
        // be sent.
        const QString long600 = QString("长描述").repeated(200);
        QTest::newRow("suggestion, nothing optional") << false << "卡顿"
                                                      << "卡顿"
                                                      << ""
                                                      << "" << false;
        QTest::newRow("bug, 600 characters cut to 500") << true << long600 << long600.left(500) << "13800000000"
                                                        << "" << false;
        // A character of four UTF-8 bytes takes two QChars. After 499 letters it fills places 500
        // and 501, so a plain left(500) would send half of it; the expected text ends after the
        // 499 letters.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA8");
        QTest::newRow("a character across the cut is left out whole")
            << false << QString(499, 'a') + emoji + "b" << QString(499, 'a') << "" << "" << false;
        // The text is neither trimmed before the check for emptiness nor before it is sent.
        QTest::newRow("spaces count as a description") << false << "   "
                                                       << "   "
                                                       << ""
                                                       << "" << false;
        QTest::newRow("a jpg picture") << true << "见截图"
                                       << "见截图"
                                       << "qq 1"
                                       << "jpg" << false;
        QTest::newRow("a png picture still gets a jpg key") << false << "见截图"
                                                            << "见截图"
                                                            << ""
                                                            << "png" << false;
        // Both replies arrive inside the request calls, so the form must also finish when there
        // was nothing to wait for.
        QTest::newRow("replies that come at once") << true << "同步"
                                                   << "同步"
                                                   << ""
                                                   << "jpg" << true;
    }

    void sendsTheForm()
    {
        QFETCH(bool, bug);
        QFETCH(QString, text);
        QFETCH(QString, phone);
        QFETCH(QString, picture);
        QFETCH(bool, atOnce);
        m_fake->answerAtOnce = atOnce;
        // An empty path stands for a form without a picture.
        const QString file = picture.isEmpty() ? QString() : (picture == "jpg" ? m_jpg : m_png);

        const Outcome outcome = runAndSubmit(dialog(), [&](UIFeedbackDialog &shown) {
            if (bug)
                QTest::mouseClick(buttonOf(&shown, "BUG报告"), Qt::LeftButton);
            description(shown)->setPlainText(text);
            contact(shown)->setText(phone);
            if (!file.isEmpty())
                choosePicture(pickers(shown).first(), file);
        });
        QCOMPARE(outcome.notice, Thanks);
        QVERIFY(!outcome.stayedOpen);

        // Credentials are requested once in every row, even when there is no picture to upload.
        QCOMPARE(m_fake->credentialRequests, 1);
        // The dialog names itself as the owner of its requests, here and in the feedback below.
        QCOMPARE(m_fake->credentialOwner, static_cast<QObject *>(m_dialog.get()));
        QCOMPARE(m_fake->feedbacks.size(), 1);
        const Feedback &sent = m_fake->feedbacks.first();
        QCOMPARE(sent.owner, static_cast<QObject *>(m_dialog.get()));
        QCOMPARE(sent.type, bug ? 1 : 0);
        QFETCH(QString, sentText);
        QCOMPARE(sent.desc, sentText);
        QCOMPARE(sent.phone, phone);
        if (file.isEmpty()) {
            // Without a picture no upload may happen and the list sent is empty. The row ends
            // here, since the checks below read the first upload.
            QVERIFY(m_fake->uploads.isEmpty());
            QVERIFY(sent.imgs.isEmpty());
            return;
        }
        QCOMPARE(m_fake->uploads.size(), 1);
        const Upload &upload = m_fake->uploads.first();
        QCOMPARE(upload.file, file);
        QCOMPARE(upload.credentials, QStringList({"id-1", "secret-2", "tok-3"}));
        // The key is "pc/", today's date as three folders, 32 hexadecimal digits and ".jpg", which
        // also holds for shot.png.
        const QRegularExpression keyPattern("^pc/" + QDate::currentDate().toString("yyyy/MM/dd")
                                            + "/[0-9a-f]{32}\\.jpg$");
        QVERIFY2(keyPattern.match(upload.key).hasMatch(), qPrintable(upload.key));
        // The feedback has to name the very key under which the picture was stored, or the two
        // could not be matched.
        QCOMPARE(sent.imgs, QStringList{upload.key});
    }

    void everyPictureGetsItsOwnKey()
    {
        // Both rounds belong to one case, so the same fake records them, while dialog() makes a
        // new form each time. The same file is used twice to show that the key does not depend on
        // the picture.
        for (int i = 0; i < 2; ++i) {
            runAndSubmit(dialog(), [&](UIFeedbackDialog &shown) {
                description(shown)->setPlainText("两次");
                choosePicture(pickers(shown).first(), m_jpg);
            });
        }
        QCOMPARE(m_fake->uploads.size(), 2);
        QVERIFY(m_fake->uploads.at(0).key != m_fake->uploads.at(1).key);
    }

    void failuresKeepTheForm_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("notice");
        // The last two columns tell how far the submit got: 0 and false stop at the credentials, 1
        // and false at the upload, 1 and true at the reply to the feedback.
        QTest::addColumn<int>("uploads");
        QTest::addColumn<bool>("feedbackSent");
        QTest::newRow("no services installed") << "none" << NoCredentials << 0 << false;
        QTest::newRow("credentials refused") << "credentials not ok" << NoCredentials << 0 << false;
        QTest::newRow("no key id") << "AccessKeyId" << NoCredentials << 0 << false;
        QTest::newRow("no key secret") << "AccessKeySecret" << NoCredentials << 0 << false;
        QTest::newRow("no token") << "SecurityToken" << NoCredentials << 0 << false;
        QTest::newRow("upload failed") << "upload" << UploadFailed << 1 << false;
        QTest::newRow("reply not ok") << "reply not ok" << SendFailed << 1 << true;
        // A message in the reply is shown to the user in place of the general text; the next row
        // shows that an empty one is not.
        QTest::newRow("status 0 with a message") << "status 0"
                                                 << "今日反馈次数已达上限" << 1 << true;
        QTest::newRow("no status, no message") << "no status" << SendFailed << 1 << true;
        QTest::newRow("status as text") << "status text" << SendFailed << 1 << true;
    }

    void failuresKeepTheForm()
    {
        // Three of the faults are the names of credential fields, so "AccessKeyId" blanks that
        // field and leaves the other two filled. For "none" the fake is uninstalled but still
        // there, and its counts stay at zero.
        QFETCH(QString, fault);
        if (fault == "none")
            UIFeedbackDialog::setServices({});
        else if (fault == "credentials not ok")
            m_fake->credentialsOk = false;
        else if (fault.startsWith("Access") || fault == "SecurityToken")
            m_fake->credentials[fault] = "";
        else if (fault == "upload")
            m_fake->uploadOk = false;
        else if (fault == "reply not ok")
            m_fake->replyOk = false; // also with a success status in it: ok false settles it
        else if (fault == "status 0")
            m_fake->reply = QJsonObject{{"status", 0}, {"msg", "今日反馈次数已达上限"}};
        else if (fault == "no status")
            m_fake->reply = QJsonObject{{"msg", ""}};
        else if (fault == "status text")
            m_fake->reply = QJsonObject{{"status", "1"}};

        const QString text = "导出 GIF 时程序无响应";
        const Outcome outcome = runAndSubmit(dialog(), [&](UIFeedbackDialog &shown) {
            QTest::mouseClick(buttonOf(&shown, "BUG报告"), Qt::LeftButton);
            description(shown)->setPlainText(text);
            contact(shown)->setText("qq 42");
            // Every row has a picture, so the upload count separates a stop before the upload from
            // one at it or after it.
            choosePicture(pickers(shown).first(), m_png);
        });
        QFETCH(QString, notice);
        QCOMPARE(outcome.notice, notice);
        QVERIFY(outcome.stayedOpen);
        QFETCH(int, uploads);
        QFETCH(bool, feedbackSent);
        QCOMPARE(m_fake->uploads.size(), uploads);
        QCOMPARE(m_fake->feedbacks.size(), feedbackSent ? 1 : 0);

        // Nothing the user entered is lost.
        UIFeedbackDialog &kept = *m_dialog;
        QCOMPARE(description(kept)->toPlainText(), text);
        QCOMPARE(contact(kept)->text(), "qq 42");
        QVERIFY(buttonOf(&kept, "BUG报告")->isChecked());
        QCOMPARE(pickers(kept).size(), 1);
        // The picker still holds the file, so the user can submit again without choosing it anew.
        QCOMPARE(pickers(kept).first()->imagePath(), m_png);
    }

    void aFailedSendCanBeRepeated()
    {
        m_fake->replyOk = false;
        Outcome outcome =
            runAndSubmit(dialog(), [](UIFeedbackDialog &shown) { description(shown)->setPlainText("再试一次"); });
        QCOMPARE(outcome.notice, SendFailed);
        QVERIFY(outcome.stayedOpen);

        // The installed functions read this switch at the next request, so the same fake now
        // answers with success.
        m_fake->replyOk = true;
        // Uses the dialog kept from the first try and fills in nothing. A call of dialog() would
        // make an empty form and lose the text this case is about.
        outcome = runAndSubmit(*m_dialog, [](UIFeedbackDialog &) {});
        QCOMPARE(outcome.notice, Thanks);
        QVERIFY(!outcome.stayedOpen);
        // The refused send was recorded too, so the repeated one is the second entry.
        QCOMPARE(m_fake->feedbacks.size(), 2);
        QCOMPARE(m_fake->feedbacks.at(1).desc, "再试一次");
    }

    void aReplyAfterTheBoxWasClosedIsDropped()
    {
        // The request is counted but gets no reply, so the waiting box stays until somebody closes
        // it.
        m_fake->holdCredentials = true;
        const Outcome outcome = runAndSubmit(
            dialog(),
            [this](UIFeedbackDialog &shown) {
                description(shown)->setPlainText("慢网络");
                choosePicture(pickers(shown).first(), m_jpg);
            },
            [this](UIFeedbackDialog &shown) {
                // The user dismisses the waiting box while the credentials are on their way.
                QTimer dismiss;
                // The click below returns only after the waiting box has gone, so a timer running
                // in the box's event loop has to close it. It tries every 10 ms until the box is
                // up and the callback is held; without the second condition there might be no
                // reply to deliver later.
                QObject::connect(&dismiss, &QTimer::timeout, [this] {
                    auto *box = qobject_cast<WaitingDialog *>(QApplication::activeModalWidget());
                    if (box && m_fake->heldCredentials)
                        box->reject();
                });
                dismiss.start(10);
                QTest::mouseClick(shown.okButton(), Qt::LeftButton);
            });
        // Giving up the wait is not reported as a failure, and the form stays open.
        QCOMPARE(outcome.notice, QString());
        QVERIFY(outcome.stayedOpen);
        QCOMPARE(m_fake->credentialRequests, 1);

        // The late reply finds no box to end and sends nothing.
        QVERIFY(m_fake->heldCredentials);
        // The credentials are good and the dialog still exists, so the dismissal is the one thing
        // that can keep the upload from starting.
        m_fake->heldCredentials(true, GoodCredentials);
        QVERIFY(m_fake->uploads.isEmpty());
        QVERIFY(m_fake->feedbacks.isEmpty());
    }

    void keepsASinglePicker()
    {
        UIFeedbackDialog &shown = dialog();
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        // A QPointer turns null when its object is deleted, which tells a picker that was kept
        // from one that was replaced.
        const QPointer<ImageSelector> picker = pickers(shown).first();
        choosePicture(picker, m_jpg);
        // deleteLater() takes effect only when its event is handled. Handling it here makes sure
        // that a picker about to be deleted is not taken for a living one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Compares addresses, so it must be the same picker and the only one.
        QCOMPARE(pickers(shown), QList<ImageSelector *>{picker.data()});
        QVERIFY(shown.grab().save(TestEnvironment::artifactPath("feedback-picture.png")));

        // Removing the picture empties the path and leaves the picker itself in place.
        QTest::mouseClick(picker->findChild<QPushButton *>("image-selector-remove"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(picker);
        QCOMPARE(pickers(shown), QList<ImageSelector *>{picker.data()});
        QVERIFY(picker->imagePath().isEmpty());

        // A picture chosen anew replaces nothing and adds no second picker.
        choosePicture(picker, m_png);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(pickers(shown).size(), 1);
    }

    void keysNeverCloseItUnsent_data()
    {
        QTest::addColumn<QString>("key");
        // Names the widget that receives the key; the row for the close button leaves it empty
        // because it uses the mouse.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<int>("sent");
        QTest::newRow("Return in the contact, no description") << "Return"
                                                               << "contact"
                                                               << "" << EmptyDescription << true << 0;
        QTest::newRow("Enter in the contact, no description") << "Enter"
                                                              << "contact"
                                                              << "" << EmptyDescription << true << 0;
        // With a description, Return in the contact field submits the form, which closes after the
        // thanks.
        QTest::newRow("Return in the contact sends") << "Return"
                                                     << "contact"
                                                     << "有内容" << Thanks << false << 1;
        // Return on this button selects the kind and must not reach the submit button.
        QTest::newRow("Return on a kind button") << "Return"
                                                 << "kind"
                                                 << "有内容"
                                                 << "" << true << 0;
        // Return belongs to the text here and adds a line; it neither submits nor closes.
        QTest::newRow("Return in the description") << "Return"
                                                   << "description"
                                                   << "有内容"
                                                   << "" << true << 0;
        QTest::newRow("Esc closes unsent") << "Escape"
                                           << "contact"
                                           << "有内容"
                                           << "" << false << 0;
        QTest::newRow("the close button closes unsent") << "close"
                                                        << ""
                                                        << "有内容"
                                                        << "" << false << 0;
    }

    void keysNeverCloseItUnsent()
    {
        QFETCH(QString, key);
        QFETCH(QString, where);
        QFETCH(QString, text);
        const Outcome outcome = runAndSubmit(
            dialog(), [&](UIFeedbackDialog &shown) { description(shown)->setPlainText(text); },
            [&](UIFeedbackDialog &shown) {
                if (key == "close") {
                    QTest::mouseClick(shown.findChild<QPushButton *>("dialog-close"), Qt::LeftButton);
                    // Leaves before the key codes below, where "close" would be taken for Escape.
                    return;
                }
                // The contact field is the target unless the row names another one.
                QWidget *target = contact(shown);
                if (where == "description")
                    target = description(shown);
                else if (where == "kind")
                    target = buttonOf(&shown, "BUG报告");
                target->setFocus();
                // Puts the cursor after the text, so that a Return typed there gives text + "\n"
                // and does not split the text.
                description(shown)->moveCursor(QTextCursor::End);
                // Return and the Enter of the number pad are separate key codes in Qt, so both are
                // tried. Any other name means Escape.
                const Qt::Key code =
                    key == "Return" ? Qt::Key_Return : (key == "Enter" ? Qt::Key_Enter : Qt::Key_Escape);
                QTest::keyClick(target, code);
            });
        QFETCH(QString, notice);
        QFETCH(bool, stays);
        QFETCH(int, sent);
        QCOMPARE(outcome.notice, notice);
        QCOMPARE(outcome.stayedOpen, stays);
        QCOMPARE(m_fake->feedbacks.size(), sent);
        // Applies to Escape and the close button: the form closed without sending, so the result
        // has to be a rejection.
        if (!stays && sent == 0)
            QCOMPARE(outcome.result, int(QDialog::Rejected));
        // The added line break proves that the text area really received the key and that the form
        // did not just ignore it.
        if (where == "description")
            QCOMPARE(description(*m_dialog)->toPlainText(), text + "\n");
        if (where == "kind")
            QVERIFY(buttonOf(m_dialog.get(), "BUG报告")->isChecked());
    }

private:
    /// A fresh dialog for the current case, kept until the next one so that its fields can be read after exec().
    UIFeedbackDialog &dialog()
    {
        // The assignment destroys the previous dialog, so a reference from an earlier call must
        // not be used after this one. To reach the current form again, use *m_dialog.
        m_dialog = std::make_unique<UIFeedbackDialog>();
        return *m_dialog;
    }

    // Null until the first call of dialog(), and it outlives the fake of its case, since cleanup()
    // does not touch it.
    std::unique_ptr<UIFeedbackDialog> m_dialog;
};

MORVATELLE_TEST_MAIN(TestFeedbackDialog)

#include "tst_feedbackdialog.moc"
