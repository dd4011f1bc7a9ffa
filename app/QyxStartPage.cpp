/*
 * Lays out the start page and passes what the user picks on it to the work area or to a dialog.
 * The recent list is a copy of the settings: refreshRecentOpens fills it at construction and again
 * on each refresh signal from the menu settings. Each row carries its path and draft flag as item
 * data, which onRecentClicked reads back to choose between openDraft and openFile on the work
 * area.
 */
#include "app/QyxStartPage.h"

#include "app/QyxWorkArea.h"
#include "engine/EngineRuntime.h"
#include "menus/UIImageDialog.h"
#include "net/CloudDraftsDialog.h"
#include "services/Setting.h"
#include "team/TeamRoomsDialog.h"
#include "widgets/UI.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// For a draft the path role holds the draft's name, not a file path; the flag under DraftRole
// tells the two apart.
constexpr int PathRole = Qt::UserRole;
constexpr int DraftRole = Qt::UserRole + 1;

QPushButton *bigButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName("startAction");
    button->setFixedSize(160, 72);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// QyxWorkArea creates this page in its own initializer list, so the work area is still half built
// here: keep the pointer, but call nothing on it.
QyxStartPage::QyxStartPage(QyxWorkArea *workArea)
    : CustomWidget(nullptr)
    , m_workArea(workArea)
    , m_banners(CustomWidget::create("bannerStrip"))
    , m_new(bigButton("新建"))
    , m_open(bigButton("打开"))
    , m_cloud(bigButton("云草稿"))
    , m_team(bigButton("茶绘"))
    , m_recent(new QListWidget)
{
    setObjectName("startPage");
    QVBoxLayout *layout = UI::vbox(60, 40, 60, 40, 16, this);

    m_banners->setFixedHeight(160);
    m_banners->hide();
    layout->addWidget(m_banners);

    auto *title = new QLabel("开始");
    title->setObjectName("lb-20-b-3");
    layout->addWidget(title);
    QHBoxLayout *buttons = UI::hbox(0, 16);
    buttons->addWidget(m_new);
    buttons->addWidget(m_open);
    buttons->addWidget(m_cloud);
    buttons->addWidget(m_team);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto *recentTitle = new QLabel("最近打开");
    recentTitle->setObjectName("lb-16-b-3");
    layout->addSpacing(12);
    layout->addWidget(recentTitle);
    m_recent->setObjectName("recentList");
    m_recent->setFrameShape(QFrame::NoFrame);
    m_recent->setSelectionMode(QAbstractItemView::NoSelection);
    m_recent->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_recent, 1);

    connect(m_new, &QPushButton::clicked, this, &QyxStartPage::onNew);
    connect(m_open, &QPushButton::clicked, this, &QyxStartPage::onOpen);
    connect(m_cloud, &QPushButton::clicked, this, &QyxStartPage::onCloud);
    connect(m_team, &QPushButton::clicked, this, &QyxStartPage::onTeam);
    connect(m_recent, &QListWidget::itemClicked, this, &QyxStartPage::onRecentClicked);
    connect(&appSetting()->menu, &setting::Menu::refreshRecentOpens, this, &QyxStartPage::refreshRecentOpens);
    // The signal only reports later changes, so the first fill is done by hand.
    refreshRecentOpens();
}

void QyxStartPage::onNew()
{
    // The dialog makes the work through the work area once its checks have passed.
    UIImageDialog dialog;
    dialog.execNewDraft();
}

void QyxStartPage::onOpen()
{
    m_workArea->open();
}

void QyxStartPage::onCloud()
{
    CloudDraftsDialog dialog;
    dialog.exec();
}

void QyxStartPage::onTeam()
{
    TeamRoomsDialog dialog;
    dialog.exec();
}

void QyxStartPage::refreshRecentOpens()
{
    // Deletes the items, so a QListWidgetItem pointer from before this call is dangling.
    m_recent->clear();
    for (const setting::RecentOpen &entry : appSetting()->menu.recentOpens) {
        // A file /art/cat.qyx shows as cat.qyx with the full path as tooltip; drafts share one
        // fixed text, so the time in the tooltip tells them apart.
        auto *item = new QListWidgetItem(entry.isDraft ? QString("未保存的草稿") : QFileInfo(entry.path).fileName());
        item->setData(PathRole, entry.path);
        item->setData(DraftRole, entry.isDraft);
        item->setToolTip(entry.isDraft ? entry.time.toString("yyyy-MM-dd hh:mm") : entry.path);
        m_recent->addItem(item);
    }
}

void QyxStartPage::onRecentClicked(QListWidgetItem *item)
{
    // Copied out now, since the item may be gone when the queued call runs.
    const QString path = item->data(PathRole).toString();
    const bool isDraft = item->data(DraftRole).toBool();
    // Opening refills the list, which must not happen while the list is still handling the click.
    QMetaObject::invokeMethod(
        this,
        [this, path, isDraft] {
            // If findDraft gives null, openDraft reports a damaged draft.
            if (isDraft)
                m_workArea->openDraft(appEngineRuntime()->findDraft(path));
            else
                m_workArea->openFile(path);
        },
        Qt::QueuedConnection);
}
