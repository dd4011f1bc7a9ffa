/*
 * Runs the paging, the result rows and the set of checked ids that the pickers share. A new
 * keyword, confirmed with Enter, resets the paging and calls the picker's search(); the picker
 * hands the reply to showResults(), which rebuilds the rows and stores the cursor for the next
 * request. Rows take their first state from the checked set, so a check survives paging and
 * searching. The pager and result layout exist only after addResultList(), which must therefore
 * run before a reply is shown.
 */
#include "net/UIPickerList.h"

#include "net/UIPager.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QJsonObject>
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

UIPickerRow::UIPickerRow(int id, const QString &coverUrl, const QString &name, const QString &memberText, bool checked)
    : CustomWidget(nullptr)
    , id(id)
{
    setFixedSize(450, 30);
    setStyleSheet(RowStyle);
    auto *line = UI::hbox(0, 0, 15, 0, 0, this);
    auto *cover = new ImageWidget(coverUrl, this, false);
    cover->setFixedSize(30, 30);
    nameLabel = new QLabel(name, this);
    nameLabel->setObjectName("name");
    auto *members = new QLabel(memberText, this);
    members->setObjectName("lb-14-4-9");
    addButton = new QPushButton(QString::fromUtf8("加"), this);
    addButton->setFixedSize(40, 20);
    addButton->setIconSize(QSize(18, 18));
    addButton->setCheckable(true);
    addButton->setChecked(checked);
    // The toggled() connection is made below, after the state is set, so the first icon has to be
    // chosen by hand.
    addButton->setIcon(addIcon(checked));
    QPushButton *button = addButton;
    connect(button, &QPushButton::toggled, button, [button](bool on) { button->setIcon(addIcon(on)); });
    line->addWidget(cover);
    line->addSpacing(10);
    line->addWidget(nameLabel);
    line->addSpacing(8);
    line->addWidget(members);
    line->addStretch();
    line->addWidget(addButton);
}

UIPickerList::UIPickerList(const QString &placeholder, QWidget *parent)
    : CustomWidget(parent)
{
    setFixedWidth(458);
    setStyleSheet("QLineEdit{   background:#F5F5F5;   border-radius:4px;   padding:0px 14px;"
                  "   font-family:Microsoft YaHei;   font-size:13px;   font-weight:400;   color:#878787;}"
                  "QLabel#sec-title{   font-family:Microsoft YaHei;   font-size:13px;   font-weight:400;"
                  "   color:#333333;}");
    column = UI::vbox(0, 0, this);
    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(placeholder);
    searchEdit->setFixedSize(458, 32);
    column->addWidget(searchEdit);
    column->addSpacing(17);
}

void UIPickerList::addResultList()
{
    resultLayout = UI::vbox(0, 6);
    column->addLayout(resultLayout);
    pager = new UIPager(this);
    resultLayout->addWidget(pager);

    connect(searchEdit, &QLineEdit::returnPressed, this, &UIPickerList::onKeyword);
    connect(pager, &UIPager::prev, this, &UIPickerList::prevPage);
    connect(pager, &UIPager::next, this, &UIPickerList::nextPage);
}

void UIPickerList::setChecked(int id, bool checked)
{
    // The set changes even when the item is not on the current page; its row then starts checked
    // once a later page brings it.
    if (checked)
        checkedIds.insert(id);
    else
        checkedIds.remove(id);
    // value() gives null for an id without a row. Setting the button emits toggled(), which
    // changes the icon, but not clicked(), so oneChecked() stays silent.
    if (UIPickerRow *row = resultRows.value(id))
        row->addButton->setChecked(checked);
}

void UIPickerList::prevPage()
{
    if (pageNo < 2)
        return;
    --pageNo;
    search();
}

void UIPickerList::nextPage()
{
    // A cursor of 0 marks the last page and -1 means no reply yet for this keyword; neither can be
    // paged on from.
    if (pageIndex <= 0)
        return;
    ++pageNo;
    search();
}

void UIPickerList::onKeyword()
{
    const QString keyword = searchEdit->text();
    // Enter on an unchanged keyword keeps the current page. As lastKeyword starts empty, Enter in
    // a still empty field does nothing either.
    if (keyword == lastKeyword)
        return;
    // Back to the values of a new picker: the old cursor belongs to the previous keyword's
    // results.
    pageNo = 1;
    pageIndex = -1;
    lastKeyword = keyword;
    search();
}

UIPickerRow *UIPickerList::createRow(int id, const QString &coverUrl, const QString &name, const QString &memberText)
{
    UIPickerRow *row = newRow(id, coverUrl, name, memberText, checkedIds.contains(id));
    connect(row->addButton, &QPushButton::clicked, this, [this, row](bool on) {
        const int itemId = row->id;
        const QString text = row->nameLabel->text();
        emit oneChecked(itemId, text, on);
        // The call is virtual, so a picker that shows the same item in a second list brings that
        // row into line too. It comes after the signal, so slots run before the checked set
        // changes.
        setChecked(itemId, on);
    });
    return row;
}

void UIPickerList::showResults(const QJsonArray &items, int replyPageIndex)
{
    setUpdatesEnabled(false);
    for (QWidget *row : qAsConst(resultList)) {
        resultLayout->removeWidget(row);
        delete row;
    }
    // The pager is only taken out of the layout, not deleted, so that it can be put back below the
    // new rows.
    resultLayout->removeWidget(pager);
    resultList.clear();
    resultRows.clear();

    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const int id = item.value("id").toInt();
        UIPickerRow *row = createRow(id, item.value("coverUrl").toString(), "#" + item.value("name").toString(),
                                     QString::fromUtf8("%1关注").arg(item.value("memberCount").toInt()));
        resultLayout->addWidget(row);
        // Should a reply repeat an id, resultRows keeps the last row alone, but resultList holds
        // each one, so the next rebuild deletes them all.
        resultList.append(row);
        resultRows.insert(id, row);
    }
    pageIndex = replyPageIndex;
    // With cursor 0, page 1 shows the no-more label and page 3 shows only the previous button.
    pager->setPageState(pageNo > 1, pageIndex != 0);
    resultLayout->addWidget(pager);
    setUpdatesEnabled(true);
}

void UIPickerList::showNoPages()
{
    pager->setPageState(false, false);
}
