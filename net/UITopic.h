#pragma once

#include "widgets/CustomWidget.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class UIPager;

/// Builds the look of one topic or activity line on the row: cover, name, member text and the checkable "加"
/// button, whose icon follows its state. The row keeps its children.
void buildPickerRow(CustomWidget *row, const QString &coverUrl, const QString &name, const QString &memberText,
                    bool checked, QLabel **nameLabel, QPushButton **addButton);

/// One line of the topic picker, in the history or in a result page.
class UIOneTopic : public CustomWidget
{
public:
    UIOneTopic(int id, const QString &coverUrl, const QString &name, const QString &memberText, bool checked);

    int id = 0;
    QLabel *nameLabel = nullptr;
    QPushButton *addButton = nullptr;
};

/// The topic box of the publish form: a search over the server's topics, page by page, and the recently used
/// topics. The user checks any number of topics; each click is reported, and the form keeps the chosen ones.
class UITopic : public CustomWidget
{
    Q_OBJECT

public:
    explicit UITopic(QWidget *parent = nullptr);

    /// Checks or unchecks the topic's rows without reporting it.
    void setChecked(int id, bool checked);

signals:
    /// The user clicked the add button of a topic: its id, the text of its name and the button's new state.
    void oneChecked(int id, const QString &name, bool checked);

public slots:
    void reloadHistory();
    void search();
    void prevPage();
    void nextPage();

private:
    void onKeyword();
    UIOneTopic *createRow(int id, const QString &coverUrl, const QString &name, const QString &memberText);
    static void onSearchReply(bool ok, QJsonObject reply, void *context);

    QString lastKeyword;
    QLineEdit *searchEdit = nullptr;
    CustomWidget *historyBox = nullptr;
    QVBoxLayout *historyLayout = nullptr;
    QMap<int, UIOneTopic *> historyRows;
    QVBoxLayout *resultLayout = nullptr;
    QList<QWidget *> resultList;
    QMap<int, UIOneTopic *> resultRows;
    UIPager *pager = nullptr;
    QSet<int> checkedIds;
    int pageNo = 1;
    int pageIndex = -1;
};
