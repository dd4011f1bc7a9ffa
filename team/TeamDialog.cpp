/*
 * Builds the modal pages of a drawing room: notice, password, room creation, control requests,
 * lost connection and user report. A page method lays out its widgets, keeps those needed later in
 * members and runs the dialog, so submit handlers rely on the page method having run first.
 * Creating a room goes from input checks to a server request, whose reply is validated and written
 * to the team settings before the room is entered. A report runs under a waiting box that carries
 * the page's data from callback to callback: credentials first, then picture uploads, then the
 * report itself. Server addresses pass a strict check before they become part of a socket URL.
 */
#include "team/TeamDialog.h"

#include "engine/EngineRuntime.h"
#include "net/AliossHelper.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "services/SmallServices.h"
#include "widgets/FlowLayout.h"
#include "widgets/ImageSelector.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"
#include "widgets/WaitingDialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The ids here must match the object names set on the widgets below. The two indicator states come
// to the same outer size, 12 + 2 × 1 = 14 and 6 + 2 × 4 = 14 pixels, so a choice does not shift
// when it is checked.
const char *const PageStyle =
    "QLabel#tip-text,QRadioButton{background:transparent;font-size:14px;font-family:\"Microsoft YaHei\";"
    "font-weight:400;color:#222222;}"
    "QLineEdit{background:#FFFFFF;border:1px solid #C5C6C7;border-radius:4px;padding:0px 10px;font-size:14px;"
    "font-family:\"Microsoft YaHei\";font-weight:400;color:#222222;}"
    "QTextEdit{background:#FFFFFF;border:1px solid #C5C6C7;border-radius:4px;padding:4px 10px;font-size:14px;"
    "font-family:\"Microsoft YaHei\";font-weight:400;color:#222222;}"
    // Without a ring of its own an unchecked choice does not show on the white page.
    "QRadioButton::indicator{width:12px;height:12px;border-radius:7px;border:1px solid #A8A9AB;background:#FFFFFF;}"
    "QRadioButton::indicator:checked{width:6px;height:6px;border:4px solid #377BF6;}"
    "QScrollArea#rule-area,QWidget#rule-view{background:transparent;}";

const char *const LinkStyle = "<style>a{text-decoration:none;color:#297CFF;}</style>";

// The placeholders and refusal texts below repeat these limits as written-out numbers, so a
// changed limit has to be changed there as well.
constexpr int MaxNameLength = 20;
constexpr int MaxNoticeLength = 300;
constexpr int MaxReportLength = 500;
constexpr int MaxPickers = 5;
/// How long a new room lasts before it has to be extended.
constexpr int RoomSeconds = 3600;
constexpr int ReportTargetUser = 2;

// Blocks until the user closes the box, so callers go on only after the text has been dismissed.
void notice(const QString &text, const QString &title = "提示")
{
    QyxMessageBox box(text, title, false);
    box.exec();
}

QLabel *tipLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName("tip-text");
    return label;
}

QHBoxLayout *centredRow(QWidget *label, QWidget *field)
{
    QHBoxLayout *row = UI::hbox(0, 9);
    row->addStretch(1);
    row->addWidget(label);
    row->addWidget(field);
    row->addStretch(1);
    return row;
}

// Reads back the pointer that sendReport stored on the box, so it works only for a box prepared
// there and only while the page exists.
TeamDialog *pageOf(WaitingDialog *box)
{
    return reinterpret_cast<TeamDialog *>(box->property("this").toULongLong());
}

/// Letters, digits and inner hyphens, at most 63 of them.
bool isNameLabel(const QString &label)
{
    if (label.isEmpty() || label.size() > 63 || label.startsWith('-') || label.endsWith('-'))
        return false;
    for (const QChar c : label) {
        // Comparing code units admits ASCII only; letters of other scripts and full-width digits
        // are refused.
        const ushort u = c.unicode();
        const bool letterOrDigit = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!letterOrDigit && u != '-')
            return false;
    }
    return true;
}

bool isDigits(const QString &text)
{
    // Empty text is not a number, which also makes an address with an empty octet, such as
    // "1..2.3", fail.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    return true;
}

bool isIPv4Literal(const QString &host)
{
    const QStringList octets = host.split('.');
    if (octets.size() != 4)
        return false;
    for (const QString &octet : octets) {
        // The length check keeps the conversion within the range of int: "255" passes, while "256"
        // and "0001" fail.
        if (!isDigits(octet) || octet.size() > 3 || octet.toInt() > 255)
            return false;
    }
    return true;
}

bool isHostName(const QString &host)
{
    // Splitting keeps empty parts, so a leading, doubled or trailing dot yields an empty label and
    // the name is refused.
    if (host.isEmpty() || host.size() > 253)
        return false;
    bool allDigits = true;
    for (const QString &label : host.split('.')) {
        if (!isNameLabel(label))
            return false;
        // Stays true only while each label consists of digits. "10.0.5" ends with true and fails
        // for having three octets; "10.0.0.x5" ends with false and passes as a name.
        allDigits = allDigits && isDigits(label);
    }
    // Digits and dots are read as an IPv4 address, so they must make one.
    return !allDigits || isIPv4Literal(host);
}

bool isIPv6Literal(const QString &host)
{
    if (host.isEmpty())
        return false;
    // No zone index: it would need escaping in the address and names nothing a room server is reached by.
    for (const QChar c : host) {
        const ushort u = c.unicode();
        const bool allowed =
            (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == ':' || u == '.';
        if (!allowed)
            return false;
    }
    QHostAddress address;
    return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isPort(const QString &port)
{
    // At most five digits keep the conversion from overflowing; the range check then refuses "0"
    // and "70000".
    return isDigits(port) && port.size() <= 5 && port.toInt() >= 1 && port.toInt() <= 65535;
}

/// The host and port of a server address as they go into a URL; empty when the address is refused.
QString checkedAuthority(const QString &address)
{
    if (address.startsWith('[')) {
        // For "[::1]:8080" the bracket closes at index 4, the three characters from index 1 give
        // "::1", and the rest ":8080" must be empty or a colon with a valid port.
        const int close = address.indexOf(']');
        if (close < 0 || !isIPv6Literal(address.mid(1, close - 1)))
            return QString();
        const QString rest = address.mid(close + 1);
        if (!rest.isEmpty() && !(rest.startsWith(':') && isPort(rest.mid(1))))
            return QString();
        return address;
    }
    // More than one colon without brackets can only be a bare IPv6 address, as a port could not be
    // told from its last group. It gets its brackets here: "::1" becomes "[::1]".
    if (address.count(':') > 1)
        return isIPv6Literal(address) ? "[" + address + "]" : QString();
    // For "example.com:8080" the colon is at index 11, which splits it into host and port. A host
    // alone is accepted, but a colon with nothing after it is refused because an empty port is not
    // a number.
    const int colon = address.indexOf(':');
    const QString host = colon < 0 ? address : address.left(colon);
    if (!isHostName(host) || (colon >= 0 && !isPort(address.mid(colon + 1))))
        return QString();
    return address;
}

} // namespace

TeamDialog::TeamDialog(QWidget *parent)
    : FramelessDialog(parent)
{
    setStyleSheet(PageStyle);
}

// An empty result means the address was refused; callers must test for it before connecting.
QString TeamDialog::roomSocketUrl(const QString &serverAddress, int roomId, int userId)
{
    const QString authority = checkedAuthority(serverAddress);
    if (authority.isEmpty())
        return QString();
    return QString("ws://%1/room/1/%2/%3").arg(authority).arg(roomId).arg(userId);
}

int TeamDialog::execRule(const QString &desc)
{
    setTitle("房主公告", false, true);
    auto *scroll = new QScrollArea;
    scroll->setFixedSize(528, 350);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setObjectName("rule-area");
    // The viewport is a widget of its own and needs its own name for the transparent background
    // rule to reach it.
    scroll->viewport()->setObjectName("rule-view");
    // The owner typed the notice: it is shown as text, only its line ends become breaks.
    QString text = desc.toHtmlEscaped();
    // This has to follow the escaping, or the inserted breaks would be escaped too and show up as
    // text.
    text.replace("\r\n", "<br>");
    auto *label = tipLabel(QString("<p style=\"line-height:26px;\">%1</p>").arg(text));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A width of 500 in the 528 wide area leaves 28 pixels for the vertical scroll bar. With the
    // left margin of 40 the text itself wraps at 460.
    label->setFixedWidth(500);
    label->setContentsMargins(40, 0, 0, 0);
    scroll->setWidget(label);
    setBody(scroll);
    setButtons("确定", QString(), false, false);
    return exec();
}

int TeamDialog::execPassword(QString *pwd)
{
    return execPassword(pwd, nullptr);
}

// Without a try function, OK stores the password and closes the page. With one, the page stays
// open and OK stays disabled, so whoever supplied the function must either call passwordRefused or
// close the page.
int TeamDialog::execPassword(QString *pwd, PasswordTry tryPassword)
{
    setTitle("茶绘", false, true);
    QHBoxLayout *row = UI::hbox(0, 10);
    row->addStretch(1);
    row->addWidget(tipLabel("房间密码"));
    m_pwdEdit = new QLineEdit;
    m_pwdEdit->setFixedSize(360, 26);
    m_pwdEdit->setEchoMode(QLineEdit::Password);
    row->addWidget(m_pwdEdit);
    row->addStretch(1);
    setBodyLayout(row);
    setButtons("确定", "取消", true, false);
    // The handler keeps the caller's pointer, which must stay valid until exec returns. It is
    // written on each non-empty OK, before the password is known to be right; an empty field
    // leaves it untouched.
    connect(okButton(), &QPushButton::clicked, this, [this, pwd, tryPassword] {
        const QString text = m_pwdEdit->text();
        if (text.isEmpty())
            return;
        if (pwd)
            *pwd = text;
        if (!tryPassword) {
            accept();
            return;
        }
        // One try at a time, until its answer.
        okButton()->setEnabled(false);
        tryPassword(text);
    });
    m_pwdEdit->setFocus();
    return exec();
}

void TeamDialog::passwordRefused()
{
    okButton()->setEnabled(true);
    // Selecting the refused text lets the next keystroke replace it.
    if (m_pwdEdit) {
        m_pwdEdit->selectAll();
        m_pwdEdit->setFocus();
    }
}

int TeamDialog::execCreateRoom()
{
    setTitle("创建房间", false, true);
    QVBoxLayout *rows = UI::vbox(0, 9);

    m_nameEdit = new QLineEdit;
    m_nameEdit->setPlaceholderText("最多20个字");
    m_nameEdit->setFixedSize(330, 32);
    rows->addLayout(centredRow(tipLabel("房间名称："), m_nameEdit));

    m_roomSizeBox = new QComboBox;
    m_roomSizeBox->setFixedSize(330, 32);
    m_roomSizeBox->setView(new QListView);
    // The number of users is stored as item data, so the submit handler need not parse the label.
    for (int users = 2; users <= 8; ++users)
        m_roomSizeBox->addItem(QString("%1人").arg(users), users);
    // The list starts at 2 users, so index 6 preselects 2 + 6 = 8, the largest room.
    m_roomSizeBox->setCurrentIndex(6);
    rows->addLayout(centredRow(tipLabel("房间人数："), m_roomSizeBox));

    QLabel *noticeLabel = tipLabel("房主公告：");
    noticeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_noticeEdit = new QTextEdit;
    m_noticeEdit->setAcceptRichText(false);
    m_noticeEdit->setPlaceholderText("最多300个字");
    m_noticeEdit->setFixedSize(330, 300);
    QHBoxLayout *noticeRow = centredRow(noticeLabel, m_noticeEdit);
    noticeRow->setAlignment(noticeLabel, Qt::AlignTop);
    rows->addLayout(noticeRow);

    auto *typeBox = new QWidget;
    typeBox->setFixedSize(330, 32);
    QHBoxLayout *typeRow = UI::hbox(0, 0, typeBox);
    auto *open = new QRadioButton("公开");
    auto *locked = new QRadioButton("加密");
    m_lockedButton = locked;
    QLabel *passwordLabel = tipLabel("设置密码：");
    m_passwordEdit = new QLineEdit;
    m_passwordEdit->setFixedSize(120, 32);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    typeRow->addWidget(open);
    typeRow->addSpacing(20);
    typeRow->addWidget(locked);
    typeRow->addStretch(1);
    typeRow->addWidget(passwordLabel);
    typeRow->addWidget(m_passwordEdit);
    open->setChecked(true);
    // The toggled signal of the locked choice does not fire for its initial unchecked state, so
    // the password widgets are hidden by hand here.
    passwordLabel->hide();
    m_passwordEdit->hide();
    // Choosing the public button unchecks this one, so a single connection covers both directions.
    connect(locked, &QRadioButton::toggled, this, [this, passwordLabel](bool on) {
        passwordLabel->setVisible(on);
        m_passwordEdit->setVisible(on);
        // A public room is sent without the password typed while it was to be locked.
        if (!on)
            m_passwordEdit->clear();
    });
    rows->addLayout(centredRow(tipLabel("房间类型："), typeBox));

    setBodyLayout(rows);
    setButtons("创建", "取消", true, false);
    connect(okButton(), &QPushButton::clicked, this, &TeamDialog::submitCreateRoom);
    return exec();
}

// The checks run in order and the first failure is the one shown, with the page left open. Lengths
// are counted in UTF-16 units, so a character outside the basic plane, such as many emoji, counts
// as two: 20 units pass and 21 do not.
void TeamDialog::submitCreateRoom()
{
    const QString name = m_nameEdit->text();
    const QString desc = m_noticeEdit->toPlainText();
    const QString pwd = m_passwordEdit->text();
    QString refusal;
    if (name.isEmpty())
        refusal = "请输入房间名称！";
    else if (name.size() > MaxNameLength)
        refusal = "房间名称最多20个字符！";
    else if (desc.size() > MaxNoticeLength)
        refusal = "房间规则最多300个字符！";
    else if (m_lockedButton->isChecked() && pwd.isEmpty())
        refusal = "请输入房间密码！";
    if (!refusal.isEmpty()) {
        notice(refusal);
        return;
    }

    // The notice is written to the settings before the request goes out, so it stays there even if
    // the server refuses the room.
    appSetting()->team.notice = desc;
    // Disabled until the reply arrives, so a second click cannot request a second room.
    okButton()->setEnabled(false);
    apiFor(this)->createRoom(name, m_roomSizeBox->currentData().toInt(), pwd, EngineRuntime::paintVersion(), desc,
                             &TeamDialog::onCreateRoomReply, false, this);
}

void TeamDialog::onCreateRoomReply(bool ok, QJsonObject reply, void *context)
{
    // The request was given the page as its context, which is how this callback gets back to it.
    auto *page = static_cast<TeamDialog *>(context);
    page->okButton()->setEnabled(true);
    // The presence of the status is tested separately because a missing value would convert to 0
    // and pass for success.
    if (!(ok && reply.contains("status") && reply.value("status").toInt() == 0)) {
        if (reply.contains("msg"))
            notice(reply.value("msg").toString());
        return;
    }
    const QJsonObject data = reply.value("data").toObject();
    setting::Team &team = appSetting()->team;
    const int userId = appSetting()->user.id;
    // The URL is built and checked before any team setting is written, so a refused address leaves
    // the previous settings whole.
    const QString wsUrl = roomSocketUrl(data.value("serverAddress").toString(), data.value("roomId").toInt(), userId);
    // An address that is not a plain host and port would take the connection somewhere else than a room server.
    if (wsUrl.isEmpty()) {
        notice("房间服务器地址无效，无法进入房间！");
        return;
    }
    team.imGroupId = data.value("groupId").toString();
    team.wsUrl = wsUrl;
    team.roomId = data.value("roomId").toInt();
    // The user who created the room is its owner, so the id comes from the settings and not from
    // the reply.
    team.ownerId = userId;
    // Counted from the local clock when the reply arrives: a room created at 10:00 gets the end
    // time 11:00.
    team.endTime = QDateTime::currentDateTime().addSecs(RoomSeconds);
    // Called after the fields above are set, so that entering finds the new room's address, id and
    // owner.
    team.enter();
    page->close();
}

// The text is read as HTML, so callers must escape names before putting them into it.
int TeamDialog::execControl(const QString &text, const QString &okText, const QString &cancelText)
{
    setTitle("控制", false, true);
    QLabel *label = tipLabel(text);
    label->setTextFormat(Qt::RichText);
    label->setContentsMargins(26, 0, 20, 0);
    setBody(label);
    setButtons(okText, cancelText, false, false);
    return exec();
}

int TeamDialog::execApplyControl(const QString &name)
{
    // Both values go into a single arg call, which fills the markers in one pass; a name that
    // contains "%1" or "%2" is therefore shown as typed.
    return execControl(QString("申请控制 %1<a>%2</a> 的画板？").arg(LinkStyle, name.toHtmlEscaped()), "确定", "取消");
}

int TeamDialog::execStopControl(const QString &name)
{
    return execControl(QString("停止控制 %1<a>%2</a> 的画板？").arg(LinkStyle, name.toHtmlEscaped()), "确定", "取消");
}

int TeamDialog::execAnswerControl(const QString &nick)
{
    return execControl(QString("%1<a>%2</a> 申请控制你的画板").arg(LinkStyle, nick.toHtmlEscaped()), "同意", "拒绝");
}

// The result tells the three choices apart: 0 for giving up, 1 for reconnecting and 2 for saving a
// private draft.
int TeamDialog::execDisconnected()
{
    setTitle("控制", false, true);
    QLabel *label = tipLabel("网络出问题了，您已断开了链接...");
    label->setContentsMargins(26, 0, 20, 0);
    setBody(label);

    QHBoxLayout *footer = UI::hbox(0, 18, 24, 20, 14);
    footer->addStretch(1);
    auto *leave = new QPushButton("放弃");
    leave->setObjectName("cancel");
    leave->setFixedSize(66, 26);
    auto *save = new QPushButton("保存为私人草稿");
    save->setObjectName("cancel");
    save->setFixedSize(150, 26);
    auto *reconnect = new QPushButton("重连");
    reconnect->setObjectName("ok");
    reconnect->setFixedSize(66, 26);
    footer->addWidget(leave);
    footer->addWidget(save);
    footer->addWidget(reconnect);
    contentLayout()->addLayout(footer);
    connect(leave, &QPushButton::clicked, this, &QDialog::reject);
    // The value 2 keeps this choice distinct from QDialog's Rejected (0) and Accepted (1).
    connect(save, &QPushButton::clicked, this, [this] { done(2); });
    connect(reconnect, &QPushButton::clicked, this, &QDialog::accept);
    setOkButton(reconnect);
    setCancelButton(leave);
    return exec();
}

int TeamDialog::execReport(int targetUserId, const QString &nick)
{
    // Users cannot report themselves: the method returns 0, the same value as a rejected dialog,
    // without showing anything.
    if (targetUserId == appSetting()->user.id)
        return 0;
    setTitle("举报", false, true);
    // Kept as a property so that sendReport can copy it to the waiting box.
    setProperty("uid", targetUserId);
    QVBoxLayout *column = UI::vbox(22, 0, 22, 0, 10);

    QLabel *who = tipLabel(QString("您将要举报用户 %1").arg(nick));
    // Plain text keeps a nick that looks like markup from being rendered as such.
    who->setTextFormat(Qt::PlainText);
    column->addWidget(who);

    auto *reasons = new FlowLayout(-1, 14, -1);
    const struct
    {
        const char *text;
        int value;
    } Reasons[] = {{"有害信息（色情、暴力等）", 1},
                   {"垃圾广告", 2},
                   {"涉嫌侵权", 3},
                   {"人身攻击", 4},
                   {"诈骗信息", 6},
                   {"违法信息", 7},
                   {"其他", 5}};
    for (const auto &reason : Reasons) {
        auto *button = new QRadioButton(QString::fromUtf8(reason.text));
        button->setProperty("value", reason.value);
        // The report service reads the reason's own code, which is not its place in the list for the last three.
        connect(button, &QRadioButton::toggled, this, [this, button](bool on) {
            // The signal also fires for the button that loses its check; ignoring that keeps the
            // newly chosen code from being overwritten.
            if (on)
                m_reportType = button->property("value").toInt();
        });
        reasons->addWidget(button);
    }
    column->addLayout(reasons);

    QHBoxLayout *descRow = UI::hbox(0, 10);
    QLabel *descLabel = tipLabel("详细描述");
    descLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    descRow->addWidget(descLabel, 0, Qt::AlignTop);
    QVBoxLayout *descColumn = UI::vbox(0, 0);
    m_descEdit = new QTextEdit;
    m_descEdit->setAcceptRichText(false);
    m_descEdit->setFixedHeight(100);
    m_descEdit->setPlaceholderText("最多500字");
    descColumn->addWidget(m_descEdit);
    m_imagesRow = UI::hbox(0, 13);
    auto *imagesLabel = new QLabel("上传图片（可选）");
    imagesLabel->setObjectName("lb-12-4-9");
    m_imagesRow->addWidget(imagesLabel, 1);
    descColumn->addLayout(m_imagesRow);
    descRow->addLayout(descColumn, 1);
    column->addLayout(descRow);

    // Creates the first empty picker, so it needs the images row built above.
    refreshImgs();
    setBodyLayout(column);
    setButtons("提交", QString(), true, false);
    okButton()->setFixedSize(100, 26);
    connect(okButton(), &QPushButton::clicked, this, &TeamDialog::submitReport);
    return exec();
}

// Keeps the filled pickers together and one empty picker at the end, until five are filled. With A
// filled, B just cleared and C empty, B is removed, A stays, and no picker is added because C is
// still free.
void TeamDialog::refreshImgs()
{
    // The last picker is left out, as it may be the free one. Going backwards keeps the remaining
    // indexes valid when an entry is removed.
    for (int index = m_pickers.size() - 2; index >= 0; --index) {
        ImageSelector *picker = m_pickers.at(index);
        if (!picker->imagePath().isEmpty())
            continue;
        m_imagesRow->removeWidget(picker);
        m_pickers.removeAt(index);
        picker->hide();
        // It may be the picker whose signal runs this.
        picker->deleteLater();
    }
    // Clearing one of five filled pickers leaves four with the last one filled, so a new empty
    // picker is added here.
    if (m_pickers.isEmpty() || (!m_pickers.last()->imagePath().isEmpty() && m_pickers.size() < MaxPickers)) {
        auto *picker = new ImageSelector;
        // The row holds the pickers first and the label after them, so inserting at the picker
        // count places the new one just before the label.
        m_imagesRow->insertWidget(m_pickers.size(), picker);
        m_pickers.append(picker);
        connect(picker, &ImageSelector::imageChanged, this, &TeamDialog::refreshImgs);
    }
}

void TeamDialog::submitReport()
{
    const QString desc = m_descEdit->toPlainText();
    QString refusal;
    // Zero stands for no reason chosen; the codes in the list start at 1.
    if (m_reportType == 0)
        refusal = "请选择举报类型！";
    else if (desc.isEmpty())
        refusal = "请填写详细描述！";
    else if (desc.size() > MaxReportLength)
        refusal = "详细描述最多500字！";
    if (!refusal.isEmpty()) {
        notice(refusal);
        return;
    }
    WaitingDialog box("上传中...", this, false, false);
    // Sending starts from the box's own signal while exec is running, so the box on this stack
    // frame outlives the reference held by the handler.
    connect(&box, &WaitingDialog::go, this, [this, &box] { sendReport(&box); });
    box.exec();
}

void TeamDialog::sendReport(WaitingDialog *box)
{
    // The callbacks receive only the box as context, so the page, the reported user and the editor
    // travel on it as properties. They must be set before the request starts.
    box->setProperty("this", quint64(reinterpret_cast<quintptr>(this)));
    box->setProperty("uid", property("uid"));
    box->setProperty("editor", quint64(reinterpret_cast<quintptr>(m_descEdit)));
    // The requests belong to the box: a box dismissed meanwhile takes them with it.
    apiFor(box)->getAccessId(&TeamDialog::onReportCredentials, false, box);
}

void TeamDialog::onReportCredentials(bool, QJsonObject reply, void *context)
{
    auto *box = static_cast<WaitingDialog *>(context);
    TeamDialog *page = pageOf(box);
    const StorageCredentials credentials = StorageCredentials::fromReply(reply);
    // Only the completeness of the credentials decides here; without them the box closes and the
    // page keeps its inputs.
    if (!credentials.complete()) {
        box->close();
        return;
    }

    QStringList keys;
    {
        AliossHelper storage(credentials.keyId, credentials.keySecret, credentials.token);
        for (const ImageSelector *picker : page->m_pickers) {
            if (picker->imagePath().isEmpty())
                continue;
            // A fresh identifier names each picture, so files with the same local name do not
            // overwrite one another in the storage.
            const QString key = AliossHelper::objectKey("pc/", newUuid() + ".jpg");
            // A report that names a picture the storage never got would lose the user's evidence without a word:
            // the page stays open with its inputs, so the user can send it again.
            if (!storage.upload(picker->imagePath(), key)) {
                box->close();
                notice("图片上传失败，请稍后再试！");
                return;
            }
            // Added only after a successful upload, so each key in the report names a stored
            // picture. Without pictures the list stays empty and the report is still sent.
            keys << key;
        }
    }
    const auto *editor = reinterpret_cast<const QTextEdit *>(box->property("editor").toULongLong());
    apiFor(box)->report(ReportTargetUser, box->property("uid").toInt(), page->m_reportType, editor->toPlainText(), keys,
                        &TeamDialog::onReportReply, false, box);
}

void TeamDialog::onReportReply(bool, QJsonObject, void *context)
{
    auto *box = static_cast<WaitingDialog *>(context);
    TeamDialog *page = pageOf(box);
    // The waiting box goes first so that it does not stay up behind the notice; the page closes
    // only after the user has dismissed that notice.
    box->close();
    notice("举报内容已提交，我们会尽快处理！");
    page->close();
}
