#pragma once

#include "widgets/CustomWidget.h"

#include <QVector>

class QRadioButton;

/// Who may see a published work: four exclusive choices, each with the code the server takes as the work's status.
class UIVisibleOptions : public CustomWidget
{
    Q_OBJECT

public:
    /// No choice is made at first.
    explicit UIVisibleOptions(QWidget *parent = nullptr);

    /// Chooses "所有人可见".
    void selectFirst();

signals:
    /// A choice became the chosen one: its code and its text.
    void changed(int id, const QString &text);

private:
    QVector<QRadioButton *> options;
};
