/*
 * Puts a history of recent topics above the shared result list and supplies the topic search.
 * History rows come from the application's settings and are rebuilt whenever those signal a
 * change; result rows come from the search replies. Both are made by createRow() and share one
 * checked set, so a topic may stand in both lists with the same state.
 */
#include "net/UITopic.h"

#include "net/QyxApi.h"
#include "services/Setting.h"
#include "widgets/UI.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

UITopic::UITopic(QWidget *parent)
    : UIPickerList(QString::fromUtf8("搜索话题"), parent)
{
    historyBox = new CustomWidget(this);
    auto *historyColumn = UI::vbox(0, 0, historyBox);
    auto *historyTitle = new QLabel(QString::fromUtf8("最近添加"), historyBox);
    historyTitle->setObjectName("sec-title");
    historyColumn->addWidget(historyTitle, 0, Qt::AlignLeft);
    historyColumn->addSpacing(12);
    historyLayout = UI::vbox(0, 6);
    historyColumn->addLayout(historyLayout);
    historyColumn->addSpacing(25);
    column->addWidget(historyBox);

    auto *allTitle = new QLabel(QString::fromUtf8("全部话题"), this);
    allTitle->setObjectName("sec-title");
    column->addWidget(allTitle, 0, Qt::AlignLeft);
    column->addSpacing(12);
    // Has to come before search(), whose reply is shown through the pager and result layout made
    // here.
    addResultList();

    setting::Publish &publish = appSetting()->publish;
    connect(&publish, &setting::Publish::changed, this, &UITopic::reloadHistory);
    // Every open topic picker shows the same history, this one included.
    emit publish.changed();
    search();
}

UIPickerRow *UITopic::newRow(int id, const QString &coverUrl, const QString &name, const QString &memberText,
                             bool checked)
{
    return new UIOneTopic(id, coverUrl, name, memberText, checked);
}

void UITopic::setChecked(int id, bool checked)
{
    // The base class keeps the checked set and the result row; the history row of the same topic
    // is added to that below.
    UIPickerList::setChecked(id, checked);
    if (UIPickerRow *row = historyRows.value(id))
        row->addButton->setChecked(checked);
}

void UITopic::search()
{
    const QString keyword = searchEdit->text();
    // The history is offered only while the search field is empty.
    historyBox->setVisible(keyword.isEmpty());
    apiFor(this)->searchFactions(keyword, pageNo, pageIndex, &UITopic::onSearchReply, false, this);
}

void UITopic::reloadHistory()
{
    // Holds back repainting so that the half-emptied list is not drawn during the rebuild.
    historyBox->setUpdatesEnabled(false);
    for (UIPickerRow *row : qAsConst(historyRows)) {
        historyLayout->removeWidget(row);
        delete row;
    }
    historyRows.clear();

    setting::Publish &publish = appSetting()->publish;
    // The list is trimmed by one entry per reload.
    if (publish.historyTopics.size() > 5) {
        publish.historyTopics.removeLast();
        publish.markChanged();
    }
    for (const setting::PublishTopic &topic : qAsConst(publish.historyTopics)) {
        UIPickerRow *row = createRow(topic.id, topic.coverUrl, topic.name, topic.memberText);
        // The row is made without a parent; adding it to the layout makes it a child of
        // historyBox.
        historyLayout->addWidget(row);
        historyRows.insert(topic.id, row);
    }
    historyBox->setUpdatesEnabled(true);
}

void UITopic::onSearchReply(bool ok, QJsonObject reply, void *context)
{
    auto *picker = static_cast<UITopic *>(context);
    // Both keys are required before the rows are replaced: a missing pageIndex would read as 0,
    // which means the last page.
    if (!ok || !reply.contains("data") || !reply.contains("pageIndex")) {
        picker->showNoPages();
        return;
    }
    picker->showResults(reply.value("data").toArray(), reply.value("pageIndex").toInt());
}
