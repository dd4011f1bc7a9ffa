#pragma once

#include "widgets/CustomWidget.h"

#include <QJsonObject>

class CustomMenu;
class QPushButton;

/// The account control of the title bar: the user's nick (or "登录") and an arrow whose menu logs out. Its
/// askLoginIfNot is the program's login guard: every road out of it ends with a stored login or with the program's
/// exit.
class UIUserMenu : public CustomWidget
{
    Q_OBJECT

public:
    explicit UIUserMenu(QWidget *parent = nullptr);
    ~UIUserMenu() override;

public slots:
    /// False when somebody is logged in (the profile is refreshed); true when a login prompt was scheduled now or
    /// is still pending.
    bool askLoginIfNot();
    void onLoginChanged();

private:
    void logout();
    void showLoginPrompt();
    static void onPersonReply(bool ok, QJsonObject reply, void *context);
    static void onWalletReply(bool ok, QJsonObject reply, void *context);

    QPushButton *m_name = nullptr;
    QPushButton *m_menuButton = nullptr;
    /// Made without parent, so that it opens as a window of its own.
    CustomMenu *m_menu = nullptr;
};
