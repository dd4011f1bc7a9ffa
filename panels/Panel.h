#pragma once

#include "widgets/CustomWidget.h"

class QPushButton;

/// The base of every side panel. It marks itself for the style sheet (the property "panel"), which gives the panels
/// their background and the look of their inner widgets.
class Panel : public CustomWidget
{
    Q_OBJECT

public:
    explicit Panel(QWidget *parent = nullptr);

    /// Shows a page, in the panels that have pages; nothing here.
    virtual void switchPageTo(int id);

    /// The panels' square tool button: 25 x 25 px with an 18 x 18 px icon and no text.
    static QPushButton *toolButton(const QString &icon, const QString &objectName = "btn-tool",
                                   QWidget *parent = nullptr);
};
