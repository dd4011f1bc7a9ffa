/*
 * Keeps each chip both in the flow layout, for display, and in tagChips, for order and lookup;
 * addTag() and removeTag() change the two together. The item's id lives in the chip's parameters.
 * A click on the close button emits tagClosed() and then removes the chip, while removeTag()
 * called from outside emits nothing.
 */
#include "net/UITags.h"

#include "engine/Params.h"
#include "widgets/FlowLayout.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// The cast holds because tagChips is filled by addTag() alone, with widgets from createTag().
int chipId(QWidget *chip)
{
    return static_cast<CustomWidget *>(chip)->params()->getI("id");
}

} // namespace

UITags::UITags(QWidget *parent)
    : CustomWidget(parent)
{
    flow = new FlowLayout(this, 0, 5, 3);
    flow->setContentsMargins(0, 4, 0, 4);
}

CustomWidget *UITags::createTag(const QString &text)
{
    auto *chip = new CustomWidget(this);
    chip->setObjectName("tag-chip");
    chip->setMinimumWidth(60);
    chip->setMaximumWidth(150);
    chip->setFixedHeight(26);
    chip->setStyleSheet("#tag-chip{   border:1px solid #CBCBCB;   background:#F9F9F9;   border-radius:3px;}"
                        "QLabel{   font-family:SimSun;   font-size:12px;   font-weight:400;   color:#636365;"
                        "   background:transparent;}"
                        "QPushButton{   border:none;   background:transparent;}");
    auto *row = UI::hbox(10, 0, 0, 0, 2, chip);
    auto *label = new QLabel(text, chip);
    label->setFixedHeight(20);
    auto *close = new QPushButton(chip);
    close->setIcon(QIcon(":/rc/svgs/close.svg"));
    close->setFixedSize(24, 24);
    close->setIconSize(QSize(18, 18));
    close->setCursor(Qt::PointingHandCursor);
    row->addWidget(label);
    row->addWidget(close);
    connect(close, &QPushButton::clicked, this, [this, chip] {
        // Read at the time of the click: addTag() stores the id only after this connection has
        // been made.
        const int id = chipId(chip);
        emit tagClosed(id);
        removeTag(id);
    });
    return chip;
}

void UITags::addTag(int id, const QString &text)
{
    CustomWidget *chip = createTag(text);
    chip->params()->setI("id", id);
    tagChips.append(chip);
    flow->addWidget(chip);
    // Qt does not show a child by itself when it is created after its parent became visible.
    chip->show();
}

void UITags::removeTag(int id)
{
    for (int i = 0; i < tagChips.size(); ++i) {
        QWidget *chip = tagChips.at(i);
        if (chipId(chip) != id)
            continue;
        tagChips.removeAt(i);
        flow->removeWidget(chip);
        // Deletion waits for the event loop, so hiding takes the chip off the screen at once.
        chip->hide();
        // The chip may hold the close button whose click is being handled right now.
        chip->deleteLater();
        return;
    }
}

QVector<int> UITags::tagIds() const
{
    QVector<int> ids;
    ids.reserve(tagChips.size());
    for (QWidget *chip : tagChips)
        ids.append(chipId(chip));
    return ids;
}
