#pragma once

#include <QDialog>
#include <QJsonObject>

class CustomWidget;
class FramelessDialog;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

/// The empty second page of the login dialog.
class MiniBlink : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};

/// The door to the account: a mainland phone number with a password or an SMS code. A stored login is written into
/// the account settings and announced; the dialog then closes itself, so exec() always gives Rejected and the caller
/// reads the account's token to learn whether somebody logged in. Its links open the registration and the password
/// reset in its place.
class QyxLoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit QyxLoginDialog(QWidget *parent = nullptr);
    ~QyxLoginDialog() override;

public slots:
    void onSendSmsCodeClicked();
    void onSwitchClicked();
    void onPwdLogin();
    void onSmsLogin();
    void onResetPwd();
    void onRegister(const QString &link);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildLoginPage();
    void addMiniBlinkPage();
    void onLoginClicked();
    void onCountdownTick();
    void placeShadow();
    /// Checks the phone number and the second field (password or code) and locks the form for the request; false,
    /// with the notice shown, when something is missing.
    bool startLogin(QLineEdit *secondField, const QString &missing);
    static void onPwdLoginReply(bool ok, QJsonObject object, void *context);
    static void onSmsLoginReply(bool ok, QJsonObject object, void *context);
    void onLoginReply(bool ok, const QJsonObject &object, QLineEdit *secondField);

    bool m_passwordMode = true;
    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_password = nullptr;
    CustomWidget *m_smsRow = nullptr;
    QLineEdit *m_code = nullptr;
    QPushButton *m_codeButton = nullptr;
    int m_countdown = 0;
    QPushButton *m_switch = nullptr;
    QPushButton *m_login = nullptr;
    FramelessDialog *m_shadow = nullptr;
    QTimer *m_countdownTimer = nullptr;
};
