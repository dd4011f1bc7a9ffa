#pragma once

#include "widgets/FramelessDialog.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ImageSelector;
class QHBoxLayout;
class QLineEdit;
class QTextEdit;
class WaitingDialog;

/// What the feedback form needs of the web services and of the picture storage. The menus cannot reach the web API
/// client or the storage uploader themselves, so the application installs these at start
/// (UIFeedbackDialog::setServices).
///
/// Contract: every request calls its `done` exactly once, on the GUI thread, either before it returns or later. It
/// does so also when the request fails on the network or the owner object is gone, then with ok false and an empty
/// object, so that the form's waiting box never stays open.
struct FeedbackServices
{
    using Done = std::function<void(bool ok, const QJsonObject &reply)>;

    /// Asks for the temporary storage credentials on behalf of `owner`; the reply carries the strings "AccessKeyId",
    /// "AccessKeySecret" and "SecurityToken".
    std::function<void(QObject *owner, Done done)> requestCredentials;
    /// Uploads one local file, unchanged, under the object key with the three credentials. Synchronous on the GUI
    /// thread; false when the upload failed or the uploader is missing.
    std::function<bool(const QString &localFile, const QString &objectKey, const QString &keyId,
                       const QString &keySecret, const QString &token)>
        upload;
    /// Sends the feedback on behalf of `owner`: the kind (0 suggestion, 1 bug), the description, the object keys of
    /// the pictures (the first one goes out, or an empty text when there is none) and the contact. A reply whose
    /// integer "status" is 1 reports success; otherwise its "msg" may tell why not.
    std::function<void(QObject *owner, int type, const QString &desc, const QStringList &imgs, const QString &phone,
                       Done done)>
        sendFeedback;
};

/// The 意见反馈 form: a kind of feedback, a description, an optional contact and one optional picture, sent with
/// 提交反馈. The picture goes to the picture storage first, with temporary credentials; then the feedback itself is
/// sent. A failed step tells the user and keeps the form open with everything filled in, so that nothing is lost;
/// only a successful send closes it. Built on the stack without parent and run with exec().
class UIFeedbackDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit UIFeedbackDialog(QWidget *parent = nullptr);
    ~UIFeedbackDialog() override;

    /// Installed once by the application; without it every submit fails like a refused credentials request.
    static void setServices(const FeedbackServices &services);

    /// The sending step, run when the waiting box emits `go`.
    void sendFeedback(WaitingDialog *box);
    /// Uploads the picture with the credentials of the reply and sends the feedback.
    void onCredentials(bool ok, const QJsonObject &reply, WaitingDialog *box);
    void onFeedbackSent(bool ok, const QJsonObject &reply, WaitingDialog *box);

public slots:
    /// Keeps exactly one picker in the picture row, in front of the hint.
    void refreshImgs();
    void submit();

private:
    /// Ends the waiting box with the message that submit shows once the box has gone.
    void fail(WaitingDialog *box, const QString &message);

    int feedbackType = 0;
    QTextEdit *descriptionEdit = nullptr;
    QLineEdit *contactEdit = nullptr;
    QHBoxLayout *pictureRow = nullptr;
    QList<ImageSelector *> pictureSelectors;

    /// The outcome of the current submit: an error for the user, or a finished send.
    QString failure;
    bool sent = false;
};
