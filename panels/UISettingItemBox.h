#pragma once

#include "widgets/CustomWidget.h"

/// One row of the brush settings: a single control on a light background whose corners are rounded by its place in
/// a column of rows, so that the column reads as one card.
class UISettingItemBox : public CustomWidget
{
    Q_OBJECT

public:
    /// Corner styles: 0 a 24 px row without background, 1 all corners rounded, 2 the top ones, 3 none, 4 the bottom
    /// ones.
    enum CornerStyle : int { Bare = 0, Single = 1, First = 2, Middle = 3, Last = 4 };

    explicit UISettingItemBox(QWidget *parent = nullptr);

    /// Any other value changes nothing.
    UISettingItemBox *setCornerStyle(int style);
    /// Once per box.
    UISettingItemBox *setWidget(QWidget *widget);
};
