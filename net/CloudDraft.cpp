/*
 * Shows one stored cloud draft as a tile and, behind its date button, a menu of the draft's
 * versions. The first opening of the menu asks the web service for them, and the reply replaces a
 * waiting text with one row per version. A press on a row's download button leaves the menu as
 * dload, which the tile passes on unchanged; a press on the tile leaves as clicked. The tile does
 * not select itself: whoever receives clicked decides and calls setChecked, which recolours the
 * border.
 */
#include "net/CloudDraft.h"

#include "net/QyxApi.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// applyStyle puts the border colour in place of %1. The dot in ".QPushButton" limits the rule to
// that exact class, so derived buttons are not touched.
const char *const TileStyle = "CloudDraft{background:transparent;}"
                              "ImageWidget{background:#F0F0F1;border:2px solid %1;border-radius:6px;padding:8px;}"
                              ".QPushButton{background:transparent;border:none;border-radius:0px;font-size:12px;"
                              "font-family:SimSun;font-weight:400;color:#7D7D80;}"
                              ".QPushButton::menu-indicator{padding-left:10px;width:14px;height:14px;"
                              "image:url(:rc/svgs/jiantou-#7D7D80.svg);}";

const char *const MenuStyle = "#action-wg{background:#FFFFFF;border:none;}"
                              "QPushButton{font-size:14px;font-family:\"Microsoft YaHei\";font-weight:400;"
                              "color:#7D7D80;}";

} // namespace

CloudDraftLog::CloudDraftLog(int draftId, QWidget *parent)
    : CustomMenu(4, parent)
    , m_draftId(draftId)
{
    CustomWidget *content = CustomWidget::create("action-wg");
    content->setStyleSheet(MenuStyle);
    content->setFixedWidth(237);
    content->setMinimumHeight(192);
    m_rows = UI::vbox(16, 12, 16, 12, 10, content);

    auto *title = new QLabel("历史记录");
    title->setObjectName("lb-14-4-3");
    m_rows->addWidget(title);
    m_placeholder = new QLabel("加载中...");
    m_placeholder->setObjectName("lb-14-4-3");
    m_rows->addWidget(m_placeholder, 1);

    auto *action = new QWidgetAction(this);
    action->setDefaultWidget(content);
    addAction(action);

    connect(this, &QMenu::aboutToShow, this, &CloudDraftLog::onLoad);
}

void CloudDraftLog::onLoad()
{
    if (m_loaded)
        return;
    // Set before the request goes out, so that opening the menu again during the wait cannot send
    // a second one and list the versions twice.
    m_loaded = true;
    // The menu's own client goes with the menu, so a reply after the dialog closed reaches nobody.
    apiFor(this)->getDraftLog(m_draftId, &CloudDraftLog::onLogLoaded, false, this);
}

void CloudDraftLog::onLogLoaded(bool ok, QJsonObject reply, void *context)
{
    auto *menu = static_cast<CloudDraftLog *>(context);
    // Deleting the label also takes it out of the layout. This happens for a failed reply too,
    // which leaves the title alone in the menu.
    delete menu->m_placeholder;
    menu->m_placeholder = nullptr;
    if (ok && reply.value("status").toInt() == 1) {
        const QJsonArray versions = reply.value("data").toArray();
        for (const QJsonValue &value : versions) {
            const QJsonObject version = value.toObject();
            QHBoxLayout *row = UI::hbox(0, 0);
            // Keeps the date of a time text: "2024-05-06 10:20:30" gives "2024-05-06", and a
            // shorter text stays whole.
            row->addWidget(new QPushButton(version.value("createTime").toString().left(10)));
            row->addStretch(1);
            auto *download = new QPushButton("下载");
            row->addWidget(download);
            // The version is captured by value because the reply it came from ends with this call,
            // long before a press.
            connect(download, &QPushButton::clicked, menu, [menu, version] {
                emit menu->dload(version.value("id").toInt(), version.value("fileUrl").toString(),
                                 version.value("coverUrl").toString());
            });
            menu->m_rows->addLayout(row);
        }
    }
    menu->m_rows->addStretch(1);
    menu->adjustSize();
}

CloudDraft::CloudDraft(int id, const QString &name, const QString &coverUrl, const QString &updateTime, QWidget *parent)
    : CustomWidget(parent)
{
    setFixedSize(160, 200);
    applyStyle();

    QVBoxLayout *layout = UI::vbox(0, 0, this);
    auto *cover = new ImageWidget(coverUrl, nullptr, false);
    cover->setFixedSize(160, 160);
    cover->setIconMargin(10);
    layout->addWidget(cover);
    layout->addSpacing(6);
    if (!name.isEmpty()) {
        auto *nameLabel = new QLabel(name);
        nameLabel->setObjectName("lb-14-4-3");
        layout->addWidget(nameLabel);
    }
    auto *date = new QPushButton(updateTime.left(10));
    date->setFixedWidth(90);
    // The tile is made the parent because setMenu does not take ownership of a menu.
    m_log = new CloudDraftLog(id, this);
    date->setMenu(m_log);
    layout->addWidget(date);
    layout->addStretch(1);

    connect(m_log, &CloudDraftLog::dload, this, &CloudDraft::dload);
}

void CloudDraft::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    applyStyle();
}

void CloudDraft::mousePressEvent(QMouseEvent *event)
{
    emit clicked(this);
    event->accept();
}

void CloudDraft::applyStyle()
{
    setStyleSheet(QString(TileStyle).arg(m_checked ? "#297CFF" : "#F0F0F1"));
}
