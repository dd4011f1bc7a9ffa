/*
 * Runs a room's chat on top of a Tim client that answers through signals. Incoming JSON is
 * filtered down to this room's group and the system conversation, turned into HTML lines, and
 * passed to appendLine, which either shows them or queues them while the lock button is checked.
 * The user's own text takes the same path, but only once the client reports that it was sent.
 * Releasing the lock or clicking the new-message button empties the queue into the view in arrival
 * order.
 */
#include "team/UITeamTim.h"

#include "services/Setting.h"
#include "team/Tim.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const char *const WelcomeLine =
    "<p style=\"font-family:SimSun;font-size:12px;font-weight:400;color:#666666;\"><br>欢迎来到茶绘！<br>"
    "我们努力营造积极健康的绘画氛围，禁止创作淫秽色情，或其他违禁内容，违者将被进行封号处理。</p>";
const char *const TextLine = "<p style=\"font-family:SimSun;font-size:12px;font-weight:400;color:#333333;\"><a "
                             "style=\"color:#6B84AC;\">%1：</a>%2</p>";
const char *const ReportLine = "<p style=\"font-family:SimSun;font-size:12px;font-weight:400;color:#6B84AC;\">%1</p>";

// Values of message_conv_type (the first two) and elem_type (the last two) in the client's JSON
// that are handled here; other values are skipped.
constexpr int GroupConversation = 2;
constexpr int SystemConversation = 3;
constexpr int TextElement = 0;
constexpr int GroupReportElement = 8;

} // namespace

UITeamTim::UITeamTim(QWidget *parent)
    : CustomWidget(parent)
{
    m_tim = new Tim(this);
    connect(m_tim, &Tim::timError, this, &UITeamTim::onTimError);
    connect(m_tim, &Tim::newMessage, this, &UITeamTim::onTimNewMessage);
    connect(m_tim, &Tim::sendSuccess, this, &UITeamTim::onTimSendSuccess);

    m_lockButton = new QPushButton(QIcon(":/rc/svgs/suo.svg"), QString(), this);
    m_lockButton->setObjectName("btn-checkable");
    m_lockButton->setIconSize(QSize(18, 18));
    m_lockButton->setCheckable(true);

    m_newMsgButton = new QPushButton(QIcon(":/rc/svgs/jiantou.svg"), QString(), this);
    m_newMsgButton->setObjectName("append-msg");
    m_newMsgButton->setFixedSize(110, 24);
    m_newMsgButton->setIconSize(QSize(18, 18));
    m_newMsgButton->setLayoutDirection(Qt::RightToLeft);
    connect(m_newMsgButton, &QPushButton::clicked, this, &UITeamTim::onAppendMsgs);
    m_newMsgButton->hide();

    // toggled also fires when code unchecks the button, so the icon and the new-message button
    // stay right whichever way the lock is released.
    connect(m_lockButton, &QPushButton::toggled, this, [this](bool checked) {
        m_lockButton->setIcon(QIcon(checked ? ":/rc/svgs/suo#ffffff.svg" : ":/rc/svgs/suo.svg"));
        if (!checked)
            m_newMsgButton->hide();
    });
    // clicked comes only from the user and after toggled, so the setChecked call in onAppendMsgs
    // does not lead back into onLockTim.
    connect(m_lockButton, &QPushButton::clicked, this, &UITeamTim::onLockTim);

    m_view = new QPlainTextEdit(this);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setReadOnly(true);
    m_view->appendHtml(QString::fromUtf8(WelcomeLine));

    m_sendArea = new CustomWidget(this);
    m_sendArea->setObjectName("send-wg");
    QVBoxLayout *column = UI::vbox(10, 7, m_sendArea);
    QHBoxLayout *row = UI::hbox(0, 0);
    column->addLayout(row);
    m_input = new QTextEdit(m_sendArea);
    m_input->setFixedHeight(60);
    m_input->installEventFilter(this);
    row->addWidget(m_input, 1);
    auto *sendButton = new QPushButton(QString::fromUtf8("发送"), m_sendArea);
    sendButton->setObjectName("send-btn");
    sendButton->setFixedSize(58, 60);
    connect(sendButton, &QPushButton::clicked, this, &UITeamTim::onSendMsg);
    row->addWidget(sendButton);
}

// Both values go into one arg call, which replaces the places in a single pass: a nick that reads
// "%2" stays as it is instead of swallowing the text.
QString UITeamTim::textLine(const QString &nick, const QString &text)
{
    // Nicks and texts come from other users: markup in them is shown, never followed.
    return QString::fromUtf8(TextLine).arg(nick.toHtmlEscaped(), text.toHtmlEscaped());
}

// Places the children by hand, as no layout manages them. With a height of 600 the view ends at
// 496, the send area starts at 495 and the new-message button covers 461 to 485, over the view.
// The two buttons were created before the view, so they must be raised or it would cover them.
void UITeamTim::resizeEvent(QResizeEvent *event)
{
    CustomWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    m_lockButton->setGeometry(w - 39, 10, 25, 22);
    m_view->setGeometry(10, 0, w - 10, h - 104);
    m_sendArea->setGeometry(0, h - 105, w, 105);
    m_newMsgButton->setGeometry((w - 110) / 2, h - 139, 110, 24);
    m_lockButton->raise();
    m_newMsgButton->raise();
}

bool UITeamTim::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            onSendMsg();
            // Swallows the key, or the input would also insert a line break.
            return true;
        }
    }
    return CustomWidget::eventFilter(watched, event);
}

void UITeamTim::onTimError(QString text)
{
    QyxMessageBox box(text, QString::fromUtf8("茶绘"), false);
    box.exec();
}

// Clearing waits for this signal, so a text that failed to send stays in the input.
void UITeamTim::onTimSendSuccess(QString text)
{
    appendLine(textLine(appSetting()->user.nick, text));
    m_input->clear();
}

// Bytes that are not a JSON array give an empty one, and nothing is shown.
void UITeamTim::onTimNewMessage(QByteArray bytes)
{
    const QJsonArray messages = QJsonDocument::fromJson(bytes).array();
    const QString group = appSetting()->team.imGroupId;
    for (const QJsonValue &value : messages) {
        const QJsonObject message = value.toObject();
        const QString nick =
            message.value("message_sender_profile").toObject().value("user_profile_nick_name").toString();
        const int type = message.value("message_conv_type").toInt();
        const bool ofRoom = type == GroupConversation && message.value("message_conv_id").toString() == group;
        if (!ofRoom && type != SystemConversation)
            continue;
        for (const QJsonValue &element : message.value("message_elem_array").toArray())
            renderElement(element.toObject(), nick);
    }
}

void UITeamTim::renderElement(const QJsonObject &element, const QString &nick)
{
    // A missing type must become -1, since the default 0 would pass for a text element.
    switch (element.value("elem_type").toInt(-1)) {
    case TextElement:
        appendLine(textLine(nick, element.value("text_elem_content").toString()));
        break;
    case GroupReportElement:
        // System messages get here whatever group they concern, so the group is checked again on
        // the element.
        if (element.value("group_report_elem_group_id").toString() == appSetting()->team.imGroupId)
            appendLine(QString::fromUtf8(ReportLine)
                           .arg(element.value("group_report_elem_user_data").toString().toHtmlEscaped()));
        break;
    default:
        // Sounds, faces and the rest are not shown.
        break;
    }
}

void UITeamTim::appendLine(const QString &html)
{
    // While locked, the button shows the size of the whole queue: a third waiting line makes it
    // "3条新消息".
    if (m_lockButton->isChecked()) {
        m_pending.append(html);
        m_newMsgButton->setText(QString::fromUtf8("%1条新消息").arg(m_pending.size()));
        m_newMsgButton->show();
    } else {
        m_view->appendHtml(html);
    }
}

void UITeamTim::onLockTim(bool locked)
{
    if (!locked)
        onAppendMsgs();
}

void UITeamTim::onSendFace() { }

void UITeamTim::onSendMsg()
{
    const QString text = m_input->toPlainText();
    if (text.isEmpty())
        return;
    m_tim->sendText(text);
}

void UITeamTim::onAppendMsgs()
{
    // Unlocks first, which also hides the new-message button through toggled; lines arriving later
    // then go straight to the view.
    m_lockButton->setChecked(false);
    for (const QString &line : m_pending)
        m_view->appendHtml(line);
    m_pending.clear();
}
