/*
 * Lists the account's cloud drafts as tiles and lets the user delete, download or upload them.
 * Answers of the web service arrive in static callbacks whose context pointer is either the dialog
 * or the waiting box of a running transfer. An upload is a chain under one box: credentials,
 * reading the document, storing cover and document, registering the draft, then loading the list
 * anew. The box carries what later steps need as properties, and it lives on the stack of the slot
 * that runs it. The tile list and the flow layout hold the same tiles and must change together.
 */
#include "net/CloudDraftsDialog.h"

#include "engine/storage/AppPaths.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFolder.h"
#include "net/AliossHelper.h"
#include "net/CloudDraft.h"
#include "net/QyxApi.h"
#include "services/SmallServices.h"
#include "widgets/CustomWidget.h"
#include "widgets/FlowLayout.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/StandardDialogs.h"
#include "widgets/UI.h"
#include "widgets/WaitingDialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

const char *const DialogStyle =
    "#central-widget{background:#F9F9F9;}"
    "#drafts-area{background:transparent;}"
    "QCheckBox{font-size:12px;font-family:SimSun;font-weight:400;color:#666666;}"
    "#blue-big-btn{border:none;background:#377BF6;border-radius:6px;font-size:15px;font-family:\"Microsoft YaHei\";"
    "font-weight:400;color:#F5F5F5;}"
    "#gray-big-btn{border:none;background:#E5E5E5;border-radius:6px;font-size:15px;font-family:\"Microsoft YaHei\";"
    "font-weight:400;color:#333333;}";

QPushButton *bigButton(const QString &text, const char *objectName, int width)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setFixedSize(width, 40);
    return button;
}

int notice(const QString &text, const QString &title = "提示", bool withCancel = false)
{
    QyxMessageBox box(text, title, withCancel);
    return box.exec();
}

// Shows the service's own message. A reply without "msg", such as one that holds only a network
// error number, shows nothing.
void showRefusal(const QJsonObject &reply)
{
    const QString message = reply.value("msg").toString();
    if (!message.isEmpty())
        notice(message);
}

// Both levels must agree: the request went through, and the service reports status 1. A missing
// "status" reads as 0 and so counts as refused.
bool succeeded(bool ok, const QJsonObject &reply)
{
    return ok && reply.value("status").toInt() == 1;
}

// Turns the number that onUpolad stored in the "this" property back into the dialog. It is valid
// only for a box that onUpolad made, and holds as long as that slot is still running the box.
CloudDraftsDialog *dialogOf(WaitingDialog *box)
{
    return reinterpret_cast<CloudDraftsDialog *>(box->property("this").toULongLong());
}

/// The draft id of the object keys: the draft's folder name without dashes, or a new id when that leaves nothing.
QString draftIdOf(const DraftFolder &folder)
{
    // A folder named "ab12-cd34" gives "ab12cd34".
    QString id = folder.folderName();
    id.remove('-');
    return id.isEmpty() ? newUuid() : id;
}

} // namespace

CloudDraftsDialog::CloudDraftsDialog(QWidget *parent)
    : FramelessDialog(parent)
    , m_countLabel(new QLabel("我的草稿"))
    , m_flow(nullptr)
    , m_checkAll(new QCheckBox("全选"))
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // An available width of 1400 still gets the large size, 1399 the small one; without a screen
    // the small one is taken as well.
    if (screen && screen->availableGeometry().width() >= 1400)
        setFixedSize(1120, 880);
    else
        setFixedSize(820, 620);
    setTitle(QString(), false, true);
    setWindowTitle("云端草稿");
    setStyleSheet(DialogStyle);

    QVBoxLayout *body = UI::vbox(30, 0, 0, 10, 0);
    setBodyLayout(body);

    QHBoxLayout *head = UI::hbox(0, 5, 45, 25, 0);
    m_countLabel->setObjectName("lb-20-4-2");
    head->addWidget(m_countLabel);
    head->addStretch(1);
    head->addWidget(m_checkAll);
    head->addSpacing(20);
    QPushButton *upload = bigButton("上传云端", "blue-big-btn", 100);
    QPushButton *cancel = bigButton("取消", "gray-big-btn", 80);
    QPushButton *manage = bigButton("管理", "gray-big-btn", 80);
    QPushButton *remove = bigButton("删除", "gray-big-btn", 80);
    head->addWidget(upload);
    head->addWidget(cancel);
    head->addSpacing(15);
    head->addWidget(manage);
    head->addWidget(remove);
    body->addLayout(head);
    m_normalWidgets = {upload, manage};
    m_manageWidgets = {m_checkAll, cancel, remove};

    connect(upload, &QPushButton::clicked, this, &CloudDraftsDialog::onUpolad);
    connect(manage, &QPushButton::clicked, this, &CloudDraftsDialog::onMgr);
    // clicked comes only from the user, unlike toggled, so the setChecked(false) in onCancelMgr
    // does not call onCheckAll.
    connect(m_checkAll, &QCheckBox::clicked, this, &CloudDraftsDialog::onCheckAll);
    connect(cancel, &QPushButton::clicked, this, &CloudDraftsDialog::onCancelMgr);
    connect(remove, &QPushButton::clicked, this, &CloudDraftsDialog::onRemove);
    // Puts the header into its normal state. Both widget lists must be filled before this; there
    // are no tiles yet to uncheck.
    onCancelMgr();

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // The drafts lie on the dialog's own background.
    scroll->setStyleSheet("QScrollArea{background:transparent;}");
    scroll->viewport()->setAutoFillBackground(false);
    CustomWidget *area = CustomWidget::create("drafts-area");
    m_flow = new FlowLayout(area, 0, 15, 20);
    // A scroll area needs the layout to be on the widget before it is given that widget, hence the
    // flow layout is made first.
    scroll->setWidget(area);
    body->addWidget(scroll, 1);

    // Asked last, because fillList puts its tiles into m_flow.
    apiFor(this)->getDrafts(&CloudDraftsDialog::onDraftsLoaded, false, this);
}

bool CloudDraftsDialog::inManageMode() const
{
    // isHidden tells only whether the box itself was hidden, so the answer is also right while the
    // whole dialog is not on screen; isVisible would then say false in both modes.
    return !m_checkAll->isHidden();
}

void CloudDraftsDialog::onMgr()
{
    for (QWidget *widget : m_normalWidgets)
        widget->hide();
    for (QWidget *widget : m_manageWidgets)
        widget->show();
}

// Leaving manage mode drops the selection, so a later visit starts with nothing checked.
void CloudDraftsDialog::onCancelMgr()
{
    for (QWidget *widget : m_normalWidgets)
        widget->show();
    for (QWidget *widget : m_manageWidgets)
        widget->hide();
    for (CloudDraft *tile : m_tiles)
        tile->setChecked(false);
    m_checkAll->setChecked(false);
}

void CloudDraftsDialog::onCheckAll(bool checked)
{
    for (CloudDraft *tile : m_tiles)
        tile->setChecked(checked);
}

void CloudDraftsDialog::onDraftClicked(CloudDraft *tile)
{
    if (inManageMode())
        tile->setChecked(!tile->isChecked());
}

void CloudDraftsDialog::onRemove()
{
    QList<int> ids;
    for (CloudDraft *tile : m_tiles) {
        if (tile->isChecked())
            ids.append(tile->property("id").toInt());
    }
    if (ids.isEmpty()) {
        notice("您未选中草稿！");
        return;
    }
    // Only the result 1 is a yes; closing the question in another way deletes nothing.
    if (notice("确定要删除选中的草稿吗？", "提示", true) != 1)
        return;
    apiFor(this)->deleteDrafts(ids, &CloudDraftsDialog::onDraftsDeleted, false, this);
}

void CloudDraftsDialog::onDraftsLoaded(bool ok, QJsonObject reply, void *context)
{
    auto *dialog = static_cast<CloudDraftsDialog *>(context);
    if (succeeded(ok, reply))
        dialog->fillList(reply);
    else
        showRefusal(reply);
}

void CloudDraftsDialog::onDraftsDeleted(bool ok, QJsonObject reply, void *context)
{
    auto *dialog = static_cast<CloudDraftsDialog *>(context);
    if (!succeeded(ok, reply)) {
        showRefusal(reply);
        return;
    }
    // The loop runs over a copy, since removeOne shortens m_tiles on the way. Each tile leaves the
    // layout and the list before it is deleted, so neither is left with a dead pointer.
    const QList<CloudDraft *> tiles = dialog->m_tiles;
    for (CloudDraft *tile : tiles) {
        if (!tile->isChecked())
            continue;
        dialog->m_flow->removeWidget(tile);
        dialog->m_tiles.removeOne(tile);
        delete tile;
    }
    dialog->showCount();
}

// Appends to the tiles already there, so a reload must call clearTiles first. A reply whose "data"
// is missing or no array adds none and shows a count of 0.
bool CloudDraftsDialog::fillList(const QJsonObject &reply)
{
    const QJsonArray drafts = reply.value("data").toArray();
    for (const QJsonValue &value : drafts) {
        const QJsonObject draft = value.toObject();
        auto *tile = new CloudDraft(draft.value("id").toInt(), draft.value("name").toString(),
                                    draft.value("coverUrl").toString(), draft.value("updateTime").toString());
        // The tile offers no way to read its draft id, so it is attached here for onRemove to
        // collect.
        tile->setProperty("id", draft.value("id").toInt());
        tile->setProperty("uuid", draft.value("uuid").toString());
        m_flow->addWidget(tile);
        m_tiles.append(tile);
        connect(tile, &CloudDraft::clicked, this, &CloudDraftsDialog::onDraftClicked);
        connect(tile, &CloudDraft::dload, this, &CloudDraftsDialog::onDload);
    }
    m_countLabel->setText(QString("我的草稿（%1）").arg(drafts.size()));
    return true;
}

void CloudDraftsDialog::clearTiles()
{
    // Here the list itself stays unchanged during the loop, so no copy is needed; it is emptied
    // once all its pointers are dead.
    for (CloudDraft *tile : m_tiles) {
        m_flow->removeWidget(tile);
        delete tile;
    }
    m_tiles.clear();
}

void CloudDraftsDialog::showCount()
{
    m_countLabel->setText(QString("我的草稿（%1）").arg(m_tiles.size()));
}

void CloudDraftsDialog::onDload(int, QString fileUrl, QString)
{
    if (notice("确定要下载此草稿吗？", "云端草稿", true) != 1)
        return;
    const QString path = standardDialogs::saveFileName(nullptr, "保存文件", QString(), "作品文件(*.qyx)");
    if (path.isEmpty())
        return;
    WaitingDialog box("下载中...", this, false, false);
    // Connected before exec, which returns only when the box has closed. That also keeps the
    // captured reference to the box valid while the work runs.
    connect(&box, &WaitingDialog::go, &box, [&box, path, fileUrl] {
        box.setProperty("local", path);
        // Through the box's own client: a reply that comes after the user closed the box reaches nobody.
        apiFor(&box)->getRaw(QUrl(fileUrl), &CloudDraftsDialog::onDraftDownloaded, &box);
    });
    box.exec();
}

void CloudDraftsDialog::onDraftDownloaded(bool ok, QNetworkReply *reply, void *context)
{
    auto *box = static_cast<WaitingDialog *>(context);
    if (ok) {
        // The version goes to a file beside the target and replaces it only once it is whole, so that a full disk
        // or a closed folder leaves the user's file as it was.
        QSaveFile file(box->property("local").toString());
        const QByteArray body = reply->readAll();
        // The three steps run in this order and stop at the first failure. A short write counts as
        // one, and without commit the target is not replaced.
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
            notice("下载失败！");
    } else {
        // The number is Qt's network error code, for example 3 when the host was not found.
        notice(QString("下载失败！（neterror=%1）").arg(int(reply->error())));
    }
    box->finish(500);
}

void CloudDraftsDialog::onUpolad()
{
    const QString path = standardDialogs::openFileName(nullptr, "选择文件", "作品文件(*.qyx)");
    if (path.isEmpty())
        return;
    WaitingDialog box("上传中...", this, false, false);
    connect(&box, &WaitingDialog::go, &box, [this, &box, path] {
        // The callbacks receive only the box, so the dialog's address travels with it as a number;
        // onDraftsReloaded needs it at the end of the chain.
        box.setProperty("this", quint64(reinterpret_cast<quintptr>(this)));
        box.setProperty("local", path);
        apiFor(&box)->getAccessId(&CloudDraftsDialog::uploadWithCredentials, false, &box);
    });
    box.exec();
}

void CloudDraftsDialog::uploadWithCredentials(bool, QJsonObject reply, void *context)
{
    auto *box = static_cast<WaitingDialog *>(context);
    const StorageCredentials credentials = StorageCredentials::fromReply(reply);
    // The ok flag is ignored: a failed request brings no credentials, so this check catches it
    // too.
    if (!credentials.complete()) {
        box->close();
        return;
    }

    const QString local = box->property("local").toString();
    // The draft is read into a folder of its own that goes when the upload has ended.
    QTemporaryDir dataDir = AppPaths::makePrivateTempDir();
    QString error;
    // Declared after dataDir and therefore destroyed before it, so the draft is let go before its
    // directory is removed, on every way out.
    std::unique_ptr<DraftFolder> folder;
    if (dataDir.isValid()) {
        const QString dataPath = dataDir.filePath("data");
        // The function passed last ignores its arguments and names the private directory for
        // whatever it is asked. If that directory could not be made, nothing is read and the
        // message below appears without a reason.
        folder = DocumentContainer::read(local, AppPaths::exportDraftTempDir(), error,
                                         [dataPath](const QString &, const QString &) { return dataPath; });
    }
    if (!folder) {
        box->close();
        notice(error.isEmpty() ? QString("作品文件读取失败！") : QString("作品文件读取失败！（%1）").arg(error));
        return;
    }

    const QString draftId = draftIdOf(*folder);
    // Both keys share the id and differ in the ending, for example "draft/2024/05/06/ab12cd34.jpg"
    // and the same with ".qyx".
    const QString coverKey = AliossHelper::objectKey("draft/", draftId + ".jpg");
    const QString documentKey = AliossHelper::objectKey("draft/", draftId + ".qyx");
    const int coverWidth = folder->info()->coverwidth();
    const int coverHeight = folder->info()->coverheight();
    {
        AliossHelper storage(credentials.keyId, credentials.keySecret, credentials.token);
        // The cover goes first, and if it fails the document is not sent. The service hears of the
        // draft only after both are stored, so it is not given keys of failed uploads.
        if (!storage.upload(folder->coverPath(false), coverKey) || !storage.upload(local, documentKey)) {
            box->close();
            notice("作品文件上传失败！");
            return;
        }
    }
    // "flower.qyx" becomes "flower"; the match is case-sensitive, so "flower.QYX" stays as it is.
    const QString name = QFileInfo(local).fileName().remove(".qyx", Qt::CaseSensitive);
    apiFor(box)->syncDraft(draftId, name, documentKey, coverKey, coverWidth, coverHeight,
                           &CloudDraftsDialog::onSyncDraftReply, false, box);
}

void CloudDraftsDialog::onSyncDraftReply(bool ok, QJsonObject reply, void *context)
{
    auto *box = static_cast<WaitingDialog *>(context);
    if (succeeded(ok, reply)) {
        // The same box is handed on, so the wait covers the reload of the list as well.
        apiFor(box)->getDrafts(&CloudDraftsDialog::onDraftsReloaded, false, box);
        return;
    }
    showRefusal(reply);
    box->close();
}

void CloudDraftsDialog::onDraftsReloaded(bool ok, QJsonObject reply, void *context)
{
    auto *box = static_cast<WaitingDialog *>(context);
    CloudDraftsDialog *dialog = dialogOf(box);
    if (succeeded(ok, reply)) {
        // The old tiles go only once a good list has come; a refused reload leaves them in place.
        dialog->clearTiles();
        dialog->fillList(reply);
    } else {
        showRefusal(reply);
    }
    box->finish(500);
}
