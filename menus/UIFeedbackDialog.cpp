/*
 * Shows the feedback form and sends it as a chain of steps while a modal waiting box is open.
 * submit opens the box, whose go signal starts sendFeedback; the replies then lead through
 * onCredentials, the upload and onFeedbackSent. The steps leave their outcome in failure and sent,
 * which submit reads once the box's event loop has ended. The web requests and the upload go
 * through a set of functions shared by all the dialogs, and a function that is not installed ends
 * the chain like a failed step.
 */
#include "menus/UIFeedbackDialog.h"

#include "services/SmallServices.h"
#include "widgets/ImageSelector.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/RadioGroup.h"
#include "widgets/UI.h"
#include "widgets/WaitingDialog.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// With one picture allowed, refreshImgs never adds a second picker. A higher limit would let it
// add an empty one after each chosen picture.
constexpr int PictureLimit = 1;
constexpr int DescriptionLimit = 500;

/// The description as sent: at most the limit, without the first half of a character cut in two.
QString sentDescription(const QString &text)
{
    // The limit counts UTF-16 units, so an emoji outside the basic plane takes two. If such a pair
    // fills units 500 and 501, left(500) ends in its first half and the chop leaves 499. Text over
    // the limit is shortened here without a message.
    QString cut = text.left(DescriptionLimit);
    if (text.size() > DescriptionLimit && cut.at(cut.size() - 1).isHighSurrogate())
        cut.chop(1);
    return cut;
}

const char SentText[] = "反馈内容已经提交，感谢您的支持！";
const char NoCredentialsText[] = "获取上传凭证失败，请稍后重试！";
const char UploadFailedText[] = "图片上传失败，请稍后重试！";
const char SendFailedText[] = "反馈提交失败，请稍后重试！";

FeedbackServices &installedServices()
{
    // Shared by all dialogs and created on first use with empty functions, which is why each call
    // site tests its function first.
    static FeedbackServices services;
    return services;
}

QLabel *rowLabel(const QString &text, const QString &style)
{
    auto *label = new QLabel(text);
    label->setObjectName(style);
    return label;
}

/// The dialog that started the box's work; the box outlives every handler of that work only while it is open.
UIFeedbackDialog *dialogOf(WaitingDialog *box)
{
    // Reads the address that sendFeedback stored. Without that property the result would be a null
    // pointer, so no step may use it earlier.
    return reinterpret_cast<UIFeedbackDialog *>(box->property("this").toULongLong());
}

/// Hands a reply to the dialog of the box, unless the box was closed meanwhile: the form then no longer waits for it.
template <typename Handler>
FeedbackServices::Done toDialogOf(WaitingDialog *box, Handler handler)
{
    // The box lives on the stack of submit, so a late reply could otherwise reach a destroyed
    // object. The QPointer turns null when the box is destroyed, and isVisible also drops replies
    // that arrive after it was closed but still exists. While the box is open, submit is still
    // running, so the dialog exists too.
    return [box = QPointer<WaitingDialog>(box), handler](bool ok, const QJsonObject &reply) {
        if (box && box->isVisible())
            (dialogOf(box)->*handler)(ok, reply, box);
    };
}

} // namespace

UIFeedbackDialog::UIFeedbackDialog(QWidget *parent)
    : FramelessDialog(parent)
{
    QVBoxLayout *main = UI::vbox(22, 0, 22, 20, 0);

    QHBoxLayout *typeRow = UI::hbox(0, 0);
    typeRow->addWidget(rowLabel("反馈类型", "lb-14-4-2"));
    typeRow->addSpacing(9);
    auto *types = new RadioGroup(this, false);
    // The index goes out unchanged as the kind of feedback, where 0 means suggestion and 1 bug.
    // The initial feedbackType of 0 matches the button that is added first and preselected.
    connect(types, &RadioGroup::oneChecked, this, [this](int idx) { feedbackType = idx; });
    auto *suggestion = new QPushButton;
    suggestion->setObjectName("feed-type");
    suggestion->setFixedSize(80, 25);
    types->addButton(suggestion, "功能建议", QString(), QString(), QString(), true);
    typeRow->addWidget(suggestion);
    typeRow->addSpacing(14);
    auto *bug = new QPushButton;
    bug->setObjectName("feed-type");
    bug->setFixedSize(80, 25);
    types->addButton(bug, "BUG报告");
    typeRow->addWidget(bug);
    typeRow->addStretch();
    main->addLayout(typeRow);
    main->addSpacing(20);

    QHBoxLayout *descriptionRow = UI::hbox(0, 0);
    descriptionRow->addWidget(rowLabel("详细描述", "lb-14-4-2"), 0, Qt::AlignTop);
    descriptionRow->addSpacing(9);
    QVBoxLayout *column = UI::vbox(0, 16);
    descriptionEdit = new QTextEdit;
    descriptionEdit->setPlaceholderText("最多500字（必填）");
    descriptionEdit->setFixedHeight(100);
    column->addWidget(descriptionEdit);
    pictureRow = UI::hbox(0, 13);
    pictureRow->addWidget(rowLabel("上传图片（可选）", "lb-12-4-9"));
    column->addLayout(pictureRow);
    descriptionRow->addLayout(column, 1);
    main->addLayout(descriptionRow);
    main->addSpacing(15);
    // Needs pictureRow with its hint already in place: the first picker is inserted at index 0 and
    // so lands before the hint.
    refreshImgs();

    QHBoxLayout *contactRow = UI::hbox(0, 0);
    contactRow->addWidget(rowLabel("联系方式", "lb-14-4-2"));
    contactRow->addSpacing(9);
    contactEdit = new QLineEdit;
    contactEdit->setPlaceholderText("QQ微信等（可选）");
    contactEdit->setTextMargins(12, 0, 0, 0);
    contactRow->addWidget(contactEdit, 1);
    main->addLayout(contactRow);

    setTitle("意见反馈", false, true);
    setBodyLayout(main);

    // Return outside the description reaches the dialog, which presses this button: the form is sent through its
    // checks, never closed unsent.
    setButtons("提交反馈", "", true, false);
    okButton()->setFixedSize(100, 25);
    connect(okButton(), &QPushButton::clicked, this, &UIFeedbackDialog::submit);
}

UIFeedbackDialog::~UIFeedbackDialog() = default;

void UIFeedbackDialog::setServices(const FeedbackServices &services)
{
    installedServices() = services;
}

void UIFeedbackDialog::refreshImgs()
{
    // Removes emptied pickers except the last one, which may stay as the free slot. Going
    // backwards keeps the remaining indexes valid after removeAt; with a single picker the loop
    // starts at -1 and does nothing.
    for (int i = pictureSelectors.size() - 2; i >= 0; --i) {
        ImageSelector *selector = pictureSelectors.at(i);
        if (!selector->imagePath().isEmpty())
            continue;
        pictureRow->removeWidget(selector);
        pictureSelectors.removeAt(i);
        // This slot can run inside the picker's own imageChanged signal, so the picker must not be
        // deleted at once.
        selector->deleteLater();
    }
    if (pictureSelectors.isEmpty()
        || (!pictureSelectors.last()->imagePath().isEmpty() && pictureSelectors.size() < PictureLimit)) {
        auto *selector = new ImageSelector;
        // The insert index equals the number of pickers, which keeps them in list order and ahead
        // of the hint.
        pictureRow->insertWidget(pictureSelectors.size(), selector);
        pictureSelectors.append(selector);
        connect(selector, &ImageSelector::imageChanged, this, &UIFeedbackDialog::refreshImgs);
    }
}

void UIFeedbackDialog::submit()
{
    if (descriptionEdit->toPlainText().isEmpty()) {
        QyxMessageBox("详细描述不能为空！", "提示", false).exec();
        return;
    }
    // The same form can be submitted again after a failure, so the outcome of the previous attempt
    // is cleared first.
    failure.clear();
    sent = false;
    {
        // The inner scope destroys the box before any failure message appears. The handler may
        // hold it by reference, because only the box's own signal calls it.
        WaitingDialog box("上传中...", this, false, false);
        connect(&box, &WaitingDialog::go, this, [this, &box] { sendFeedback(&box); });
        box.exec();
    }
    if (sent) {
        close();
        return;
    }
    // Also a box closed before any reply came keeps the form, so that the user may try again.
    if (!failure.isEmpty())
        QyxMessageBox(failure, "提示", false).exec();
}

void UIFeedbackDialog::sendFeedback(WaitingDialog *box)
{
    // Must come before the first request: a service may answer before it returns, and the reply
    // handler finds the dialog through this property.
    box->setProperty("this", quint64(reinterpret_cast<quintptr>(this)));
    const FeedbackServices &services = installedServices();
    if (!services.requestCredentials) {
        onCredentials(false, QJsonObject(), box);
        return;
    }
    services.requestCredentials(this, toDialogOf(box, &UIFeedbackDialog::onCredentials));
}

void UIFeedbackDialog::onCredentials(bool ok, const QJsonObject &reply, WaitingDialog *box)
{
    const QString keyId = reply.value("AccessKeyId").toString();
    const QString keySecret = reply.value("AccessKeySecret").toString();
    const QString token = reply.value("SecurityToken").toString();
    // toString gives an empty string for a missing or non-string value, so an incomplete reply
    // counts as refused even when ok is true.
    if (!ok || keyId.isEmpty() || keySecret.isEmpty() || token.isEmpty()) {
        fail(box, NoCredentialsText);
        return;
    }
    UIFeedbackDialog *dialog = dialogOf(box);
    const FeedbackServices &services = installedServices();

    QStringList keys;
    for (ImageSelector *selector : dialog->pictureSelectors) {
        const QString path = selector->imagePath();
        if (path.isEmpty())
            continue;
        // The storage takes every picture under a .jpg key; the file itself goes up as it is.
        const QString key = "pc/" + QDate::currentDate().toString("yyyy/MM/dd/") + newUuid() + ".jpg";
        // The upload blocks the GUI thread until it is done. The first failure ends the submit,
        // and the feedback is not sent.
        if (!services.upload || !services.upload(path, key, keyId, keySecret, token)) {
            // A key without its picture would point the team at nothing.
            fail(box, UploadFailedText);
            return;
        }
        keys.append(key);
    }

    if (!services.sendFeedback) {
        fail(box, SendFailedText);
        return;
    }
    services.sendFeedback(dialog, dialog->feedbackType, sentDescription(dialog->descriptionEdit->toPlainText()),
                          keys, dialog->contactEdit->text(), toDialogOf(box, &UIFeedbackDialog::onFeedbackSent));
}

void UIFeedbackDialog::onFeedbackSent(bool ok, const QJsonObject &reply, WaitingDialog *box)
{
    // toInt gives 0 for a missing or non-numeric status, so such a reply counts as a failure. The
    // server's msg is shown if there is one, otherwise the general text.
    if (!ok || reply.value("status").toInt() != 1) {
        const QString message = reply.value("msg").toString();
        fail(box, message.isEmpty() ? QString(SendFailedText) : message);
        return;
    }
    // Set before the box finishes, since submit reads it as soon as the box's loop returns. The
    // thank-you message runs its own loop within this handler, so the form closes only after the
    // user has dismissed it.
    sent = true;
    box->finish(500);
    QyxMessageBox(SentText, "提示", false).exec();
}

void UIFeedbackDialog::fail(WaitingDialog *box, const QString &message)
{
    // Stored before the close, which lets submit continue and read it.
    failure = message;
    box->close();
}
