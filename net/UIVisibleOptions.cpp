/*
 * Builds a column of radio buttons from a table of texts and codes, and turns the checking of one
 * into a changed() signal with its code and text.
 */
#include "net/UIVisibleOptions.h"

#include "widgets/UI.h"

#include <QRadioButton>
#include <QVBoxLayout>

UIVisibleOptions::UIVisibleOptions(QWidget *parent)
    : CustomWidget(parent)
{
    setStyleSheet("QRadioButton{   font-family:Microsoft YaHei;   font-size:14px;   font-weight:400;   color:#39393B;"
                  "   spacing:2px;}"
                  "QRadioButton::indicator{   width: 20px;   height: 20px;}"
                  "QRadioButton::indicator:checked{   image:url(:/rc/svgs/duihao#297CFF.svg);}"
                  "QRadioButton::indicator:unchecked{   image:none;}");
    auto *column = UI::vbox(10, 16, 0, 16, 10, this);
    const struct
    {
        const char *text;
        int code;
    } choices[] = {{"所有人可见", 1}, {"粉丝可见", 3}, {"互关可见", 6}, {"仅自己可见", 4}};
    for (const auto &choice : choices) {
        // Children of one widget, so the choices exclude each other.
        auto *option = new QRadioButton(QString::fromUtf8(choice.text), this);
        const int code = choice.code;
        // A switch toggles two buttons, the old one off and the new one on. Going from code 1 to
        // code 3 therefore reports just changed(3, "粉丝可见").
        connect(option, &QRadioButton::toggled, this, [this, option, code](bool on) {
            if (on)
                emit changed(code, option->text());
        });
        options.append(option);
        column->addWidget(option);
    }
}

void UIVisibleOptions::selectFirst()
{
    // Reports through changed() like a click, but stays silent if this option is already checked.
    options.first()->setChecked(true);
}
