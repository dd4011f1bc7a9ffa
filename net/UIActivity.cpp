#include "net/UIActivity.h"

#include "net/QyxApi.h"
#include "net/UIPager.h"
#include "net/UITopic.h"
#include "widgets/UI.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

UIOneActivity::UIOneActivity(int id, const QString &coverUrl, const QString &name, const QString &memberText,
                             bool checked)
    : CustomWidget(nullptr)
    , id(id)
{
    buildPickerRow(this, coverUrl, name, memberText, checked, &nameLabel, &addButton);
}

UIActivity::UIActivity(QWidget *parent)
    : CustomWidget(parent)
{
    setFixedWidth(458);
    setStyleSheet("QLineEdit{   background:#F5F5F5;   border-radius:4px;   padding:0px 14px;"
                  "   font-family:Microsoft YaHei;   font-size:13px;   font-weight:400;   color:#878787;}"
                  "QLabel#sec-title{   font-family:Microsoft YaHei;   font-size:13px;   font-weight:400;"
                  "   color:#333333;}");
    auto *column = UI::vbox(0, 0, this);
    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(QString::fromUtf8("搜索创作活动"));
    searchEdit->setFixedSize(458, 32);
    column->addWidget(searchEdit);
    column->addSpacing(17);
    resultLayout = UI::vbox(0, 6);
    column->addLayout(resultLayout);
    pager = new UIPager(this);
    resultLayout->addWidget(pager);

    connect(searchEdit, &QLineEdit::returnPressed, this, &UIActivity::onKeyword);
    connect(pager, &UIPager::prev, this, &UIActivity::prevPage);
    connect(pager, &UIPager::next, this, &UIActivity::nextPage);

    pageNo = 1;
    pageIndex = -1;
    search();
}

void UIActivity::setChecked(int id, bool checked)
{
    if (checked)
        checkedIds.insert(id);
    else
        checkedIds.remove(id);
    if (UIOneActivity *row = resultRows.value(id))
        row->addButton->setChecked(checked);
}

void UIActivity::search()
{
    // The request has no page items: the pager only follows what the reply says.
    apiFor(this)->getIdeaList(1, lastKeyword, &UIActivity::onSearchReply, false, this);
}

void UIActivity::prevPage()
{
    if (pageNo < 2)
        return;
    --pageNo;
    search();
}

void UIActivity::nextPage()
{
    if (pageIndex <= 0)
        return;
    ++pageNo;
    search();
}

void UIActivity::onKeyword()
{
    const QString keyword = searchEdit->text();
    if (keyword == lastKeyword)
        return;
    pageNo = 1;
    pageIndex = -1;
    lastKeyword = keyword;
    search();
}

void UIActivity::onSearchReply(bool ok, QJsonObject reply, void *context)
{
    auto *picker = static_cast<UIActivity *>(context);
    if (!ok || !reply.contains("data") || !reply.value("data").toObject().contains("idea")) {
        picker->pager->setPageState(false, false);
        return;
    }
    picker->setUpdatesEnabled(false);
    for (QWidget *row : qAsConst(picker->resultList)) {
        picker->resultLayout->removeWidget(row);
        delete row;
    }
    picker->resultLayout->removeWidget(picker->pager);
    picker->resultList.clear();
    picker->resultRows.clear();

    const QJsonArray items = reply.value("data").toObject().value("idea").toArray();
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const int id = item.value("id").toInt();
        auto *row = new UIOneActivity(id, item.value("coverUrl").toString(), "#" + item.value("name").toString(),
                                      QString::fromUtf8("%1关注").arg(item.value("memberCount").toInt()),
                                      picker->checkedIds.contains(id));
        connect(row->addButton, &QPushButton::clicked, picker, [picker, row](bool on) {
            const int activityId = row->id;
            const QString text = row->nameLabel->text();
            emit picker->oneChecked(activityId, text, on);
            picker->setChecked(activityId, on);
        });
        picker->resultLayout->addWidget(row);
        picker->resultList.append(row);
        picker->resultRows.insert(id, row);
    }
    picker->pageIndex = reply.value("pageIndex").toInt();
    picker->pager->setPageState(picker->pageNo > 1, picker->pageIndex != 0);
    picker->resultLayout->addWidget(picker->pager);
    picker->setUpdatesEnabled(true);
}
