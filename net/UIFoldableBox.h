#pragma once

#include "widgets/CustomWidget.h"

class QLayout;

/// One foldable section of the publish form: a head that is always shown and a body that opens below it. The live
/// boxes behave as an accordion: opening one closes every other, and highlighting one takes the highlight from the
/// rest.
class UIFoldableBox : public CustomWidget
{
    Q_OBJECT

public:
    /// A head-only box has no body; it still takes part in the accordion.
    explicit UIFoldableBox(bool headOnly, QWidget *parent = nullptr);
    ~UIFoldableBox() override;

    void setHeadLayout(QLayout *layout);
    /// Ignored for a head-only box.
    void setBodyLayout(QLayout *layout);

    void setOpened(bool on);
    void setActive(bool on);
    bool isOpened() const { return opened; }
    bool isActive() const { return active; }

signals:
    void changed(bool opened);

private:
    void onHeadPressed();

    CustomWidget *head = nullptr;
    CustomWidget *body = nullptr;
    bool opened = false;
    bool active = false;
};
