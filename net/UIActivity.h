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

/// One line of the activity picker; it looks and behaves like a topic line.
class UIOneActivity : public CustomWidget
{
public:
    UIOneActivity(int id, const QString &coverUrl, const QString &name, const QString &memberText, bool checked);

    int id = 0;
    QLabel *nameLabel = nullptr;
    QPushButton *addButton = nullptr;
};

/// The creation-activity box of the publish form: the server's activities for a keyword, each of which the user may
/// check; every click is reported. How many may stay checked is the form's business.
class UIActivity : public CustomWidget
{
    Q_OBJECT

public:
    explicit UIActivity(QWidget *parent = nullptr);

    /// Checks or unchecks the activity's row without reporting it.
    void setChecked(int id, bool checked);

signals:
    /// The user clicked the add button of an activity: its id, the text of its name and the button's new state.
    void oneChecked(int id, const QString &name, bool checked);

public slots:
    void search();
    void prevPage();
    void nextPage();

private:
    void onKeyword();
    static void onSearchReply(bool ok, QJsonObject reply, void *context);

    QString lastKeyword;
    QLineEdit *searchEdit = nullptr;
    QVBoxLayout *resultLayout = nullptr;
    QList<QWidget *> resultList;
    QMap<int, UIOneActivity *> resultRows;
    UIPager *pager = nullptr;
    QSet<int> checkedIds;
    int pageNo = 1;
    int pageIndex = -1;
};
