#pragma once

#include "panels/Panel.h"

#include <QJsonObject>

class CustomMenu;
class QPushButton;
class UITeamPlaces;
class UITeamTim;

/// The column beside the canvas while the user paints in a room: the room menu, the remaining time and the owner's
/// notice, the chat and the member places. The owner extends the room's time by an hour from here; at the end of the
/// time the user may keep the painting as a private draft, and the room is left.
class PanelTeam : public Panel
{
    Q_OBJECT

public:
    explicit PanelTeam(QWidget *parent = nullptr);

    UITeamTim *chat() const { return m_chat; }
    UITeamPlaces *places() const { return m_places; }
    QPushButton *leftTime() const { return m_leftTime; }
    QPushButton *menuButton() const { return m_menuButton; }
    QWidget *infoWidget() const { return m_info; }
    /// Null while the notice fits the short information area.
    QPushButton *expandButton() const { return m_expand; }

    /// The reply of the extension request: the room's new remaining seconds, or the server's refusal.
    static void onExtendReply(bool ok, QJsonObject reply, void *context);

public slots:
    void onExtendTime();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    /// The entries follow the user's role: the owner's three or a member's one.
    CustomMenu *makeMenu();
    void onMasterChanged();
    void onExpandClicked();
    /// Asks before leaving the room; `masterClose` closes it for everybody.
    void askExit(const QString &text, bool masterClose);
    void tick();

    UITeamTim *m_chat = nullptr;
    UITeamPlaces *m_places = nullptr;
    QPushButton *m_leftTime = nullptr;
    QPushButton *m_menuButton = nullptr;
    QWidget *m_info = nullptr;
    QPushButton *m_expand = nullptr;
    /// The end-of-time question is open: the ticks that come meanwhile leave it alone.
    bool m_asking = false;
    /// The room's time ran out and leaving was asked for; until the time is ahead again nothing more is asked.
    bool m_ended = false;
};
