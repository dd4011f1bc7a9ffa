#pragma once

#include "widgets/CustomWidget.h"

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QSet>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class UIPager;

/// One line of a topic or activity picker: cover, name, member text and the checkable "加" button, whose icon
/// follows its state.
class UIPickerRow : public CustomWidget
{
public:
    UIPickerRow(int id, const QString &coverUrl, const QString &name, const QString &memberText, bool checked);

    int id = 0;
    QLabel *nameLabel = nullptr;
    QPushButton *addButton = nullptr;
};

/// What the topic and activity pickers have in common: a search field over a paged list of the server's items,
/// each of which the user may check; every click is reported.
class UIPickerList : public CustomWidget
{
    Q_OBJECT

public:
    /// Checks or unchecks the item's rows without reporting it.
    virtual void setChecked(int id, bool checked);

signals:
    /// The user clicked the add button of an item: its id, the text of its name and the button's new state.
    void oneChecked(int id, const QString &name, bool checked);

public slots:
    virtual void search() = 0;
    void prevPage();
    void nextPage();

protected:
    /// Starts the column with the search field; a picker adds its own parts under it, then calls addResultList().
    UIPickerList(const QString &placeholder, QWidget *parent);

    /// Puts the result list and its pager at the foot of the column.
    void addResultList();
    /// A new line of the picker's own kind, not yet connected.
    virtual UIPickerRow *newRow(int id, const QString &coverUrl, const QString &name, const QString &memberText,
                                bool checked) = 0;
    /// A line whose clicks are reported and kept in the checked set.
    UIPickerRow *createRow(int id, const QString &coverUrl, const QString &name, const QString &memberText);
    /// Replaces the result list with the reply's items and pages on from the reply's cursor.
    void showResults(const QJsonArray &items, int replyPageIndex);
    /// A reply that could not be read keeps the rows and leaves nothing to page to.
    void showNoPages();

    QString lastKeyword;
    QLineEdit *searchEdit = nullptr;
    QVBoxLayout *column = nullptr;
    int pageNo = 1;
    int pageIndex = -1;

private:
    void onKeyword();

    QVBoxLayout *resultLayout = nullptr;
    QList<QWidget *> resultList;
    QMap<int, UIPickerRow *> resultRows;
    UIPager *pager = nullptr;
    QSet<int> checkedIds;
};
