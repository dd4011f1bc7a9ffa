#pragma once

#include "widgets/CustomWidget.h"

/// The base of every side panel. It marks itself for the style sheet (the property "panel"), which gives the panels
/// their background and the look of their inner widgets.
class Panel : public CustomWidget
{
    Q_OBJECT

public:
    explicit Panel(QWidget *parent = nullptr);

    /// Shows a page, in the panels that have pages; nothing here.
    virtual void switchPageTo(int id);
};
