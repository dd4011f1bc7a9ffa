#pragma once

#include "net/UIPickerList.h"

#include <QJsonObject>

/// One line of the activity picker; it looks and behaves like a topic line.
class UIOneActivity : public UIPickerRow
{
public:
    using UIPickerRow::UIPickerRow;
};

/// The creation-activity box of the publish form: the server's activities for a keyword, each of which the user may
/// check; every click is reported by oneChecked(). How many may stay checked is the form's business.
class UIActivity : public UIPickerList
{
    Q_OBJECT

public:
    explicit UIActivity(QWidget *parent = nullptr);

public slots:
    void search() override;

private:
    UIPickerRow *newRow(int id, const QString &coverUrl, const QString &name, const QString &memberText,
                        bool checked) override;
    static void onSearchReply(bool ok, QJsonObject reply, void *context);
};
