#pragma once

#include "widgets/QyxListViewItem.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPointer>

class ImageWidget;
class QLabel;
class QPushButton;
class TeamDialog;

/// One room of the room list: lock icon, name, owner, a countdown to the room's end, members, and the notice and
/// enter buttons. The list reuses the row for other rooms, so everything it shows comes from setData.
class RoomItem : public QyxListViewItem
{
    Q_OBJECT

public:
    /// The row's record: the room object as the server sent it, and whether it is a recently joined room.
    static constexpr int RoomRole = Qt::UserRole;
    static constexpr int RecentRole = Qt::UserRole + 1;

    explicit RoomItem(QWidget *parent = nullptr);

    void setData(const QMap<int, QVariant> &record) override;
    void onRecycled() override;

    /// The time left until `end`, as hours (two digits at least), minutes and seconds; "00:00:00" once it is over.
    static QString leftTimeText(const QDateTime &now, const QDateTime &end);

    const QJsonObject &room() const { return m_room; }
    bool countingDown() const { return m_timerId > 0; }
    QPushButton *enterButton() const { return m_enterButton; }

public slots:
    void onEnter();
    void onOpenRule();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    static void onJoinReply(bool ok, QJsonObject reply, void *context);
    /// Asks to join the shown room with the password (a null text for a room without one).
    void join(const QString &pwd);
    void showLeftTime();

    int m_timerId = 0;
    QDateTime m_expireTime;
    ImageWidget *m_typeIcon;
    QLabel *m_recentTag;
    QLabel *m_nameLabel;
    QLabel *m_ownerLabel;
    QLabel *m_leftTimeLabel;
    QLabel *m_memberLabel;
    QPushButton *m_enterButton;
    QJsonObject m_room;
    // The room being joined, kept apart from the shown one: the row may show another room before the reply comes.
    QJsonObject m_joiningRoom;
    QDateTime m_joiningExpireTime;
    // The password page of the room being joined while it is open: a refusal is shown over it, and it stays.
    QPointer<TeamDialog> m_passwordPage;
};
