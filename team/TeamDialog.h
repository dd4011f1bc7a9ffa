#pragma once

#include "widgets/FramelessDialog.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

class ImageSelector;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QRadioButton;
class QTextEdit;
class WaitingDialog;

/// The small dialogs of team painting. A caller makes one on its stack, runs one page, reads the result and drops it.
class TeamDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit TeamDialog(QWidget *parent = nullptr);

    /// The owner's notice of a room; 1 for OK, 0 when closed.
    int execRule(const QString &desc);
    /// Asks for a room's password; 1 with a non-empty password in `pwd`, 0 when cancelled.
    int execPassword(QString *pwd);
    /// Tries a typed password while the page stays open, so that a refusal can be shown over it and the user can
    /// type again. The caller ends the page with accept() once the password let the user in, or calls
    /// passwordRefused().
    using PasswordTry = std::function<void(const QString &pwd)>;
    int execPassword(QString *pwd, PasswordTry tryPassword);
    /// The tried password was refused: the page takes another one.
    void passwordRefused();
    /// The create-room page: creates and enters the room from within the page, which then closes.
    int execCreateRoom();
    /// Asks before controlling another member's floor; 1 confirmed.
    int execApplyControl(const QString &name);
    /// Asks before giving the control of a floor back; 1 confirmed.
    int execStopControl(const QString &name);
    /// Another member asks to control the user's floor; 1 agreed, 0 refused.
    int execAnswerControl(const QString &nick);
    /// The room's connection broke: 1 reconnect, 2 save as a private draft and leave, 0 leave.
    int execDisconnected();
    /// Reports a member of the room; 0 at once for the user's own id.
    int execReport(int targetUserId, const QString &nick);

    /// The WebSocket address of a room for the server address of a join or create reply; empty when the address is
    /// not a plain host (a name, an IPv4 or an IPv6 literal) with an optional port 1 to 65535.
    static QString roomSocketUrl(const QString &serverAddress, int roomId, int userId);

    /// The reason of the report page: the chosen reason's code, 0 while none is chosen.
    int reportType() const { return m_reportType; }
    /// The image pickers of the report page, in their order in the row.
    const QList<ImageSelector *> &pickers() const { return m_pickers; }
    QComboBox *roomSizeBox() const { return m_roomSizeBox; }

public slots:
    /// Keeps the report page's picker row in order: one empty picker at its end while fewer than five images are in.
    void refreshImgs();
    void submitCreateRoom();
    void submitReport();

private:
    /// Fills the room state from a successful create reply and enters the room, unless its server address is
    /// refused.
    static void onCreateRoomReply(bool ok, QJsonObject reply, void *context);
    static void onReportCredentials(bool ok, QJsonObject reply, void *context);
    static void onReportReply(bool ok, QJsonObject reply, void *context);
    void sendReport(WaitingDialog *box);
    int execControl(const QString &text, const QString &okText, const QString &cancelText);

    QComboBox *m_roomSizeBox = nullptr;
    QHBoxLayout *m_imagesRow = nullptr;
    QList<ImageSelector *> m_pickers;
    int m_reportType = 0;

    // The inputs of the create-room and report pages.
    QLineEdit *m_nameEdit = nullptr;
    QTextEdit *m_noticeEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QRadioButton *m_lockedButton = nullptr;
    QTextEdit *m_descEdit = nullptr;
    QLineEdit *m_pwdEdit = nullptr;
};
