#pragma once

#include "net/AccountForm.h"

#include <QJsonObject>

class QLabel;
class QPushButton;
class QStackedWidget;

/// Sets a new password in three steps (phone number, SMS code, new password) and then logs in with it. Accepted only
/// once the account is stored.
class QyxResetPwd : public AccountFormDialog
{
    Q_OBJECT

public:
    explicit QyxResetPwd(QWidget *parent = nullptr);

private slots:
    void onSendCode();
    void onNext();
    void onReset();

private:
    QWidget *buildPhoneStep();
    QWidget *buildCodeStep();
    QWidget *buildPasswordStep();
    void setStep(int step);
    static void onSendCodeReply(bool ok, QJsonObject reply, void *context);
    static void onResetReply(bool ok, QJsonObject reply, void *context);

    QPushButton *m_badges[3] = {};
    QStackedWidget *m_pages = nullptr;
    QLabel *m_sentTo = nullptr;
    QPushButton *m_send = nullptr;
};
