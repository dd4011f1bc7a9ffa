#pragma once

#include "widgets/FramelessDialog.h"

#include <QJsonObject>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

/// Sets a new password in three steps (phone number, SMS code, new password) and then logs in with it. Accepted only
/// once the account is stored.
class QyxResetPwd : public FramelessDialog
{
    Q_OBJECT

public:
    explicit QyxResetPwd(QWidget *parent = nullptr);

private slots:
    void onSendCode();
    void onNext();
    void onReset();
    void login();

private:
    QWidget *buildPhoneStep();
    QWidget *buildCodeStep();
    QWidget *buildPasswordStep();
    void setStep(int step);
    QString zone() const;
    static void onSendCodeReply(bool ok, QJsonObject reply, void *context);
    static void onResetReply(bool ok, QJsonObject reply, void *context);
    static void onLoginReply(bool ok, QJsonObject object, void *context);

    QPushButton *m_badges[3] = {};
    QStackedWidget *m_pages = nullptr;
    QComboBox *m_zone = nullptr;
    QLineEdit *m_phone = nullptr;
    QLabel *m_sentTo = nullptr;
    QPushButton *m_send = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
    QPushButton *m_reset = nullptr;
};
