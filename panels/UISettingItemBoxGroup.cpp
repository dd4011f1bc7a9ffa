/*
 * Stacks setting rows from top to bottom in one layout. Titles and rows are appended at the
 * current end, so setTitle must come before the rows it heads.
 */
#include "panels/UISettingItemBoxGroup.h"

#include "panels/UISettingItemBox.h"
#include "widgets/UI.h"

#include <QLabel>
#include <QVBoxLayout>

UISettingItemBoxGroup::UISettingItemBoxGroup(QWidget *parent)
    : CustomWidget(parent)
    , m_layout(UI::vbox(0, 1, this))
{
    // The picture panels of the settings take the rows' background; the one that ends a card rounds its bottom.
    setStyleSheet("#pen-item-box{   background:#FCFCFC;}#pen-item-box-b{   background:#FCFCFC;   border-radius:0px;   "
                  "border-bottom-left-radius:4px;   border-bottom-right-radius:4px;}");
}

UISettingItemBoxGroup *UISettingItemBoxGroup::setTitle(const QString &title)
{
    // Returning here also leaves out the spacing, so an untitled group starts directly with its
    // first row.
    if (title.isEmpty())
        return this;
    auto *label = new QLabel(title, this);
    label->setObjectName("lb-12-4-2");
    label->setContentsMargins(1, 0, 0, 0);
    m_layout->addWidget(label);
    m_layout->addSpacing(10);
    return this;
}

UISettingItemBoxGroup *UISettingItemBoxGroup::addBox(UISettingItemBox *box)
{
    m_layout->addWidget(box);
    return this;
}

UISettingItemBoxGroup *UISettingItemBoxGroup::addWidget(QWidget *widget)
{
    // Takes any widget; one named pen-item-box or pen-item-box-b picks up the background set in
    // the constructor.
    m_layout->addWidget(widget);
    return this;
}
