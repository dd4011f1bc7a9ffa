#pragma once

#include "widgets/CustomWidget.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QyxWorkArea;

/// The page in front while no work is: new, open, the recently opened files and drafts, and the banner strip.
class QyxStartPage : public CustomWidget
{
    Q_OBJECT

public:
    explicit QyxStartPage(QyxWorkArea *workArea);

    QPushButton *newButton() const { return m_new; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *cloudButton() const { return m_cloud; }
    QPushButton *teamButton() const { return m_team; }
    QListWidget *recentList() const { return m_recent; }
    /// Where the banners go; empty and hidden while there are none.
    CustomWidget *bannerStrip() const { return m_banners; }

public slots:
    /// Asks for the new draft's name, size and PPI, starting from the size made last, and makes it.
    void onNew();
    void onOpen();
    /// The drafts kept for the account on the web service.
    void onCloud();
    /// The painting rooms to enter or create.
    void onTeam();
    /// Reads the recent list of the settings again.
    void refreshRecentOpens();

private:
    void onRecentClicked(QListWidgetItem *item);

    QyxWorkArea *const m_workArea;
    CustomWidget *m_banners;
    QPushButton *m_new;
    QPushButton *m_open;
    QPushButton *m_cloud;
    QPushButton *m_team;
    QListWidget *m_recent;
};
