/*
 * Asks the server for the activities matching lastKeyword, once on construction and again on each
 * search(), and hands the reply to the base list.
 */
#include "net/UIActivity.h"

#include "net/QyxApi.h"

UIActivity::UIActivity(QWidget *parent)
    : UIPickerList(QString::fromUtf8("搜索创作活动"), parent)
{
    addResultList();
    search();
}

void UIActivity::search()
{
    // The request has no page items: the pager only follows what the reply says.
    apiFor(this)->getIdeaList(1, lastKeyword, &UIActivity::onSearchReply, false, this);
}

UIPickerRow *UIActivity::newRow(int id, const QString &coverUrl, const QString &name, const QString &memberText,
                                bool checked)
{
    return new UIOneActivity(id, coverUrl, name, memberText, checked);
}

void UIActivity::onSearchReply(bool ok, QJsonObject reply, void *context)
{
    auto *picker = static_cast<UIActivity *>(context);
    // An empty idea array passes this test and goes to showResults(); a failed request or a
    // missing key ends in showNoPages(). A missing pageIndex reads as 0.
    if (!ok || !reply.contains("data") || !reply.value("data").toObject().contains("idea")) {
        picker->showNoPages();
        return;
    }
    picker->showResults(reply.value("data").toObject().value("idea").toArray(), reply.value("pageIndex").toInt());
}
