/*
 * Shows the account in the title row and moves the program between signed-in and signed-out
 * states. The account in appSetting() is the shared state: profile replies write it and emit
 * userInfoChanged, which leads to onLoginChanged and a wallet request. Logging out, or a
 * tokenInvalid signal, leads to askLoginIfNot, which either refreshes the profile or schedules the
 * modal login prompt.
 */
#include "net/UIUserMenu.h"

#include "net/QyxApi.h"
#include "net/QyxLoginDialog.h"
#include "services/Setting.h"
#include "widgets/CustomMenu.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"
#include "widgets/UIMenuItem.h"
#include "widgets/Workspace.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

namespace {
/// One login prompt at a time for the whole program: several invalid-token replies in a row open one dialog.
bool loginPromptPending = false;
} // namespace

UIUserMenu::UIUserMenu(QWidget *parent)
    : CustomWidget(parent)
{
    appUI();
    setObjectName("qyx-user-menu");

    m_name = new QPushButton("登录", this);
    m_menuButton = new QPushButton(this);
    m_menuButton->setIcon(QIcon(":/rc/svgs/jiantou.svg"));
    m_menuButton->setFixedSize(15, 20);
    m_menuButton->setIconSize(QSize(10, 10));
    m_menuButton->setLayoutDirection(Qt::RightToLeft);

    m_menu = new CustomMenu(2, nullptr);
    QAction *logoutRow = UIMenuItem::addToMenu(m_menu, "退出登录", QString(), UIMenuItem::Account);
    m_menuButton->setMenu(m_menu);

    auto *separator = new QWidget(this);
    separator->setFixedSize(1, 19);
    separator->setStyleSheet("background:#D6D6D6;");

    QHBoxLayout *row = UI::hbox(0, 0, this);
    row->addWidget(m_name);
    row->addSpacing(6);
    row->addWidget(m_menuButton);
    row->addSpacing(10);
    row->addWidget(separator);
    row->addSpacing(8);

    connect(m_name, &QPushButton::clicked, m_menuButton, &QPushButton::click);
    connect(logoutRow, &QAction::triggered, this, &UIUserMenu::logout);
    setting::User &account = appSetting()->user;
    connect(&account, &setting::User::userInfoChanged, this, &UIUserMenu::onLoginChanged);
    connect(&account, &setting::User::tokenInvalid, this, &UIUserMenu::askLoginIfNot);
}

UIUserMenu::~UIUserMenu()
{
    // QPushButton::setMenu does not take ownership and the menu has no parent, so nothing else
    // would free it.
    delete m_menu;
}

bool UIUserMenu::askLoginIfNot()
{
    if (!appSetting()->user.token.isEmpty()) {
        apiFor(this)->getPerson(&UIUserMenu::onPersonReply, false, this);
        return false;
    }
    if (loginPromptPending)
        return true;
    loginPromptPending = true;
    // The delay lets the caller get its answer and unwind before the modal dialog starts its own
    // event loop.
    QTimer::singleShot(50, this, &UIUserMenu::showLoginPrompt);
    return true;
}

void UIUserMenu::showLoginPrompt()
{
    {
        QyxLoginDialog dialog(nullptr);
        dialog.exec();
    }
    // The stored token decides, not the result of exec(): closing the dialog without a login ends
    // the program.
    if (appSetting()->user.token.isEmpty())
        emit appSetting()->runTime.exitApp();
    // Cleared only after the dialog has closed, because replies handled in its event loop can call
    // askLoginIfNot again.
    loginPromptPending = false;
}

void UIUserMenu::onPersonReply(bool ok, QJsonObject reply, void *)
{
    // toInt() gives 0 for a value that is not a number, so such an id is refused like 0 and the
    // stored account stays untouched.
    if (!ok || !reply.contains("id") || reply.value("id").toInt() < 1)
        return;
    setting::User &account = appSetting()->user;
    account.nick = reply.value("nick").toString();
    account.avatar = reply.value("avatar").toString();
    account.id = reply.value("id").toInt();
    // The id must be set before this, since onLoginChanged takes id 0 as signed out.
    emit account.userInfoChanged();
    account.markChanged();
}

void UIUserMenu::onLoginChanged()
{
    const setting::User &account = appSetting()->user;
    if (account.id == 0) {
        m_name->setText("登录");
        m_menuButton->hide();
        return;
    }
    m_name->setText(account.nick);
    m_menuButton->show();
    apiFor(this)->getUserBalance(&UIUserMenu::onWalletReply, false, this);
}

void UIUserMenu::onWalletReply(bool ok, QJsonObject reply, void *)
{
    if (!ok || !reply.contains("wallet"))
        return;
    setting::User &account = appSetting()->user;
    account.isPhoneSeted = reply.value("wallet").toObject().value("isPhoneSeted").toBool(false);
    account.markChanged();
}

void UIUserMenu::logout()
{
    if (appSetting()->team.inTeamMode) {
        QyxMessageBox box("请先退出茶绘房间！", "茶绘", false);
        box.exec();
        return;
    }
    Workspace *workspace = appWorkspace();
    if (workspace && workspace->isCurrentUntitled()) {
        QyxMessageBox question("请先保存当前草稿再退出登录!", "提示", true);
        if (question.exec() != 1)
            return;
    }
    if (workspace) {
        // From here each early return comes before logout(), so the account is still intact when
        // the user backs out.
        workspace->saveCurrent();
        // The save dialog was cancelled or the save failed: the user stays logged in with the work.
        if (workspace->isCurrentModified())
            return;
    }
    appSetting()->user.logout();
    // The signed-out display at once: the title row must not show the old account behind the login dialog.
    onLoginChanged();
    // Must follow logout(): with a token still stored this would refresh the profile instead of
    // scheduling the prompt.
    askLoginIfNot();
}
