#pragma once

#include "widgets/CustomWidget.h"

class QLabel;
class QTextEdit;

/// The description field of the publish form, with a counter of the characters left of 1000. Longer texts are not
/// refused here; the form checks the length when it is sent.
class UIEditor : public CustomWidget
{
    Q_OBJECT

public:
    explicit UIEditor(QWidget *parent = nullptr);

    QString text() const;

private:
    void updateCounter();

    QTextEdit *edit = nullptr;
    QLabel *counter = nullptr;
};
