/*
 * Holds one control in a row of fixed height and rounds the corners that its place in the column
 * calls for. Both setters return the box, so calls can be chained.
 */
#include "panels/UISettingItemBox.h"

#include "widgets/UI.h"

#include <QVBoxLayout>

UISettingItemBox::UISettingItemBox(QWidget *parent)
    : CustomWidget(parent)
{
    setFixedHeight(30);
}

UISettingItemBox *UISettingItemBox::setCornerStyle(int style)
{
    if (style == Bare) {
        setFixedHeight(24);
        return this;
    }
    if (style < Single || style > Last)
        return this;
    // Top left, top right, bottom right, bottom left.
    const bool rounded[4] = {style == Single || style == First, style == Single || style == First,
                             style == Single || style == Last, style == Single || style == Last};
    // First gives the radii 4, 4, 0, 0 and Last gives 0, 0, 4, 4; Middle leaves all four at 0.
    setStyleSheet(QString(".UISettingItemBox{ background:#FCFCFC; border-top-left-radius:%1px; "
                          "border-top-right-radius:%2px; border-bottom-right-radius:%3px; "
                          "border-bottom-left-radius:%4px;}")
                      .arg(rounded[0] ? 4 : 0)
                      .arg(rounded[1] ? 4 : 0)
                      .arg(rounded[2] ? 4 : 0)
                      .arg(rounded[3] ? 4 : 0));
    return this;
}

UISettingItemBox *UISettingItemBox::setWidget(QWidget *widget)
{
    // The layout is installed on the box itself, and a QWidget takes only one.
    QVBoxLayout *layout = UI::vbox(0, 0, this);
    layout->addWidget(widget);
    return this;
}
