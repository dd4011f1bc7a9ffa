#pragma once

#include "widgets/FramelessDialog.h"

#include <QJsonObject>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

/// Creates an account from a phone number, an SMS code and a password, and logs it in at once. Accepted only once the
/// new account is stored; the answer that the number is already registered rejects it, back to the login.
class QyxRegister : public FramelessDialog
{
public:
    explicit QyxRegister(QWidget *parent = nullptr);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void onSendCode();
    void onSubmit();
    void login();
    static void onRegisterReply(bool ok, QJsonObject reply, void *context);
    static void onLoginReply(bool ok, QJsonObject object, void *context);
    QString zone() const;

    QComboBox *m_zone = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_code = nullptr;
    QPushButton *m_codeButton = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
    QCheckBox *m_agreement = nullptr;
    QPushButton *m_register = nullptr;
    int m_timerId = 0;
    int m_countdown = 0;
};
