#pragma once

#include "widgets/CustomWidget.h"

class QPushButton;
class QRadioButton;

/// One category of the publish form's category list: a radio button with its text and, left of it, a blue bar that
/// marks the category under the pointer. Exactly one live button shows the bar: entering one takes it from the rest.
class UICheckButton : public CustomWidget
{
    Q_OBJECT

public:
    UICheckButton(const QString &text, const QString &description, QWidget *parent = nullptr);
    ~UICheckButton() override;

    bool isChecked() const;
    /// Sets the radio button's state without any signal of this widget.
    void setChecked(bool on);
    /// Shows or hides the bar; showing it announces the description.
    void setHovered(bool on);

signals:
    void switched(const QString &description);
    /// The user clicked the choice; its state after the click.
    void checked(bool checked, UICheckButton *button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;

private:
    QString description;
    QPushButton *indicator = nullptr;
    QRadioButton *radio = nullptr;
};
