#pragma once

#include "net/UIPickerList.h"

#include <QJsonObject>

/// One line of the topic picker, in the history or in a result page.
class UIOneTopic : public UIPickerRow
{
public:
    using UIPickerRow::UIPickerRow;
};

/// The topic box of the publish form: a search over the server's topics, page by page, and the recently used
/// topics. The user checks any number of topics; each click is reported by oneChecked(), and the form keeps the
/// chosen ones.
class UITopic : public UIPickerList
{
    Q_OBJECT

public:
    explicit UITopic(QWidget *parent = nullptr);

    /// Checks or unchecks the topic's rows, in the history too, without reporting it.
    void setChecked(int id, bool checked) override;

public slots:
    void reloadHistory();
    void search() override;

private:
    UIPickerRow *newRow(int id, const QString &coverUrl, const QString &name, const QString &memberText,
                        bool checked) override;
    static void onSearchReply(bool ok, QJsonObject reply, void *context);

    CustomWidget *historyBox = nullptr;
    QVBoxLayout *historyLayout = nullptr;
    QMap<int, UIPickerRow *> historyRows;
};
