#pragma once

#include "widgets/FramelessDialog.h"
#include "widgets/QyxListViewItem.h"

#include <QJsonObject>
#include <QList>

class QCheckBox;
class QLineEdit;
class QyxListView;

/// The painting rooms to enter: with an empty search box the recently joined rooms and then all rooms page by page,
/// else the rooms that match the keyword. Closes as soon as a room was entered or created.
class TeamRoomsDialog : public FramelessDialog, public IQyxListViewItemCreator
{
    Q_OBJECT

public:
    explicit TeamRoomsDialog(QWidget *parent = nullptr);

    QyxListViewItem *createItem() override;
    int itemHeight() override;

    QLineEdit *searchEdit() const { return m_searchEdit; }
    QCheckBox *noPasswordBox() const { return m_noPasswordBox; }
    QyxListView *listView() const { return m_listView; }
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_loading; }
    int pageNo() const { return m_pageNo; }
    double scale() const { return m_scale; }

public slots:
    void onSearch();
    void onRefresh();
    void onCreateRoom();
    void onLoadMore();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    static void onJoinedRoomsReply(bool ok, QJsonObject reply, void *context);
    static void onFirstPageReply(bool ok, QJsonObject reply, void *context);
    static void onSearchReply(bool ok, QJsonObject reply, void *context);
    static void onMoreReply(bool ok, QJsonObject reply, void *context);

    /// Appends the rooms of a successful page reply, leaving out the joined rooms when asked; ends the request.
    void takePage(bool ok, const QJsonObject &reply, bool withJoined, bool leaveOutJoined);
    bool isJoined(const QJsonObject &room) const;
    bool noPasswordType() const;

    double m_scale = 1.0;
    QLineEdit *m_searchEdit;
    QCheckBox *m_noPasswordBox;
    QyxListView *m_listView;
    QList<QJsonObject> m_joinedRooms;
    int m_pageNo = 0;
    bool m_hasMore = true;
    bool m_loading = false;
    const int m_pageSize = 24;
};
