#pragma once

#include "widgets/CustomWidget.h"

class UISettingItemBox;
class QVBoxLayout;

/// A column of setting rows under an optional title, the rows 1 px apart.
class UISettingItemBoxGroup : public CustomWidget
{
    Q_OBJECT

public:
    explicit UISettingItemBoxGroup(QWidget *parent = nullptr);

    /// An empty title adds nothing.
    UISettingItemBoxGroup *setTitle(const QString &title);
    UISettingItemBoxGroup *addBox(UISettingItemBox *box);
    UISettingItemBoxGroup *addWidget(QWidget *widget);

private:
    QVBoxLayout *m_layout;
};
