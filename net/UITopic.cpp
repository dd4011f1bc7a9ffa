#include "net/UITopic.h"

#include "net/QyxApi.h"
#include "net/UIPager.h"
#include "services/Setting.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The cover is a push button too: its rule comes last so that it wins over the add button's.
const char *const RowStyle =
    "#name{   font-family:Microsoft YaHei;   font-size:14px;   font-weight:400;   color:#212121;}"
    "QPushButton{   background:#FFFFFF;   border:1px solid #CBCBCB;   border-radius:3px;   font-family:SimSun;"
    "   font-size:12px;   font-weight:400;   color:#A9A9A9;}"
    "QPushButton:checked{   border:1px solid #377BF5;   color:#377BF5;}"
    "ImageWidget{   border:none;   border-radius:3px;   background:#F5F5F5;}";

QIcon addIcon(bool checked)
{
    return QIcon(checked ? ":/rc/svgs/jiahao#377BF6.svg" : ":/rc/svgs/jiahao.svg");
}

} // namespace

void buildPickerRow(CustomWidget *row, const QString &coverUrl, const QString &name, const QString &memberText,
                    bool checked, QLabel **nameLabel, QPushButton **addButton)
{
    row->setFixedSize(450, 30);
    row->setStyleSheet(RowStyle);
    auto *line = UI::hbox(0, 0, 15, 0, 0, row);
    auto *cover = new ImageWidget(coverUrl, row, false);
    cover->setFixedSize(30, 30);
    auto *label = new QLabel(name, row);
    label->setObjectName("name");
    auto *members = new QLabel(memberText, row);
    members->setObjectName("lb-14-4-9");
    auto *button = new QPushButton(QString::fromUtf8("加"), row);
    button->setFixedSize(40, 20);
    button->setIconSize(QSize(18, 18));
    button->setCheckable(true);
    button->setChecked(checked);
    button->setIcon(addIcon(checked));
    QObject::connect(button, &QPushButton::toggled, button, [button](bool on) { button->setIcon(addIcon(on)); });
    line->addWidget(cover);
    line->addSpacing(10);
    line->addWidget(label);
    line->addSpacing(8);
    line->addWidget(members);
    line->addStretch();
    line->addWidget(button);
    *nameLabel = label;
    *addButton = button;
}

UIOneTopic::UIOneTopic(int id, const QString &coverUrl, const QString &name, const QString &memberText, bool checked)
    : CustomWidget(nullptr)
    , id(id)
{
    buildPickerRow(this, coverUrl, name, memberText, checked, &nameLabel, &addButton);
}

UITopic::UITopic(QWidget *parent)
    : CustomWidget(parent)
{
    setFixedWidth(458);
    setStyleSheet("QLineEdit{   background:#F5F5F5;   border-radius:4px;   padding:0px 14px;"
                  "   font-family:Microsoft YaHei;   font-size:13px;   font-weight:400;   color:#878787;}"
                  "QLabel#sec-title{   font-family:Microsoft YaHei;   font-size:13px;   font-weight:400;"
                  "   color:#333333;}");
    auto *column = UI::vbox(0, 0, this);
    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(QString::fromUtf8("搜索话题"));
    searchEdit->setFixedSize(458, 32);
    column->addWidget(searchEdit);
    column->addSpacing(17);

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
    resultLayout = UI::vbox(0, 6);
    column->addLayout(resultLayout);
    pager = new UIPager(this);
    resultLayout->addWidget(pager);

    setting::Publish &publish = appSetting()->publish;
    connect(&publish, &setting::Publish::changed, this, &UITopic::reloadHistory);
    // Every open topic picker shows the same history, this one included.
    emit publish.changed();
    connect(searchEdit, &QLineEdit::returnPressed, this, &UITopic::onKeyword);
    connect(pager, &UIPager::prev, this, &UITopic::prevPage);
    connect(pager, &UIPager::next, this, &UITopic::nextPage);

    pageNo = 1;
    pageIndex = -1;
    search();
}

UIOneTopic *UITopic::createRow(int id, const QString &coverUrl, const QString &name, const QString &memberText)
{
    auto *row = new UIOneTopic(id, coverUrl, name, memberText, checkedIds.contains(id));
    connect(row->addButton, &QPushButton::clicked, this, [this, row](bool on) {
        const int topicId = row->id;
        const QString text = row->nameLabel->text();
        emit oneChecked(topicId, text, on);
        setChecked(topicId, on);
    });
    return row;
}

void UITopic::setChecked(int id, bool checked)
{
    if (checked)
        checkedIds.insert(id);
    else
        checkedIds.remove(id);
    if (UIOneTopic *row = historyRows.value(id))
        row->addButton->setChecked(checked);
    if (UIOneTopic *row = resultRows.value(id))
        row->addButton->setChecked(checked);
}

void UITopic::search()
{
    const QString keyword = searchEdit->text();
    historyBox->setVisible(keyword.isEmpty());
    apiFor(this)->searchFactions(keyword, pageNo, pageIndex, &UITopic::onSearchReply, false, this);
}

void UITopic::prevPage()
{
    if (pageNo < 2)
        return;
    --pageNo;
    search();
}

void UITopic::nextPage()
{
    if (pageIndex <= 0)
        return;
    ++pageNo;
    search();
}

void UITopic::onKeyword()
{
    const QString keyword = searchEdit->text();
    if (keyword == lastKeyword)
        return;
    pageNo = 1;
    pageIndex = -1;
    search();
    lastKeyword = keyword;
}

void UITopic::reloadHistory()
{
    historyBox->setUpdatesEnabled(false);
    for (UIOneTopic *row : qAsConst(historyRows)) {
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
        UIOneTopic *row = createRow(topic.id, topic.coverUrl, topic.name, topic.memberText);
        historyLayout->addWidget(row);
        historyRows.insert(topic.id, row);
    }
    historyBox->setUpdatesEnabled(true);
}

void UITopic::onSearchReply(bool ok, QJsonObject reply, void *context)
{
    auto *picker = static_cast<UITopic *>(context);
    if (!ok || !reply.contains("data") || !reply.contains("pageIndex")) {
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

    const QJsonArray items = reply.value("data").toArray();
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const int id = item.value("id").toInt();
        UIOneTopic *row = picker->createRow(id, item.value("coverUrl").toString(), "#" + item.value("name").toString(),
                                            QString::fromUtf8("%1关注").arg(item.value("memberCount").toInt()));
        picker->resultLayout->addWidget(row);
        picker->resultList.append(row);
        picker->resultRows.insert(id, row);
    }
    picker->pageIndex = reply.value("pageIndex").toInt();
    picker->pager->setPageState(picker->pageNo > 1, picker->pageIndex != 0);
    picker->resultLayout->addWidget(picker->pager);
    picker->setUpdatesEnabled(true);
}
