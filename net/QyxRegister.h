#pragma once

#include "net/AccountForm.h"

#include <QJsonObject>

class QCheckBox;
class QPushButton;

/// Creates an account from a phone number, an SMS code and a password, and logs it in at once. Accepted only once the
/// new account is stored; the answer that the number is already registered rejects it, back to the login.
class QyxRegister : public AccountFormDialog
{
public:
    explicit QyxRegister(QWidget *parent = nullptr);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void onSendCode();
    void onSubmit();
    static void onRegisterReply(bool ok, QJsonObject reply, void *context);

    QPushButton *m_codeButton = nullptr;
    QCheckBox *m_agreement = nullptr;
    int m_timerId = 0;
    int m_countdown = 0;
};
