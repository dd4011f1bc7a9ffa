/*
 * Draws one brush group as a pressable header over a two-column grid and remembers in the settings
 * whether it is unfolded. Pressing the header both checks the group and toggles the fold. Buttons
 * are added hidden and appear when relayout places them, so a caller adds any number first and
 * then lays out once.
 */
#include "panels/UIFoldablePenBox.h"

#include "panels/UIPenButton.h"
#include "services/Setting.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

setting::PenPanel &penPanel()
{
    return appSetting()->penPanel;
}

} // namespace

UIFoldablePenBox::UIFoldablePenBox(const QString &id, const QString &name, bool builtIn, QWidget *parent)
    : CustomWidget(parent)
    , m_id(id)
    , m_name(name)
    , m_builtIn(builtIn)
{
    QVBoxLayout *layout = UI::vbox(0, 0, this);
    // Without any record of open groups, the first group built opens.
    if (penPanel().openedGroupIds.isEmpty())
        penPanel().openedGroupIds.insert(m_id);

    m_header = new CustomWidget(this);
    m_header->setFixedHeight(30);
    QHBoxLayout *headerLayout = UI::hbox(10, 0, 10, 0, 10, m_header);
    m_arrow = new ImageWidget(QString(), m_header);
    m_arrow->setFixedSize(18, 18);
    m_folder = new ImageWidget(QString(), m_header);
    m_folder->setFixedSize(18, 18);
    auto *label = new QLabel(name, m_header);
    headerLayout->addWidget(m_arrow);
    headerLayout->addWidget(m_folder);
    headerLayout->addWidget(label, 1);
    layout->addWidget(m_header);
    connect(m_header, &CustomWidget::mousePressed, this, &UIFoldablePenBox::onHeaderPressed);

    m_content = new CustomWidget(this);
    m_grid = new QGridLayout(m_content);
    m_grid->setContentsMargins(4, 2, 4, 8);
    m_grid->setSpacing(2);
    layout->addWidget(m_content);
    m_filler = CustomWidget::create();
    m_filler->setFixedSize(80, 40);

    showOpen(penPanel().openedGroupIds.contains(m_id));
    setStyleSheet("UIFoldablePenBox{   border:none;   background:#E1E1E1;   border-radius:4px;}");
}

UIFoldablePenBox::~UIFoldablePenBox()
{
    // Placing the filler in the grid makes m_content its parent, and Qt then deletes it with the
    // other children. A group that had two or more buttons at every layout has not placed it, so
    // it is freed here.
    if (!m_filler->parent())
        delete m_filler;
}

bool UIFoldablePenBox::isOpen() const
{
    return !m_content->isHidden();
}

void UIFoldablePenBox::showOpen(bool open)
{
    m_content->setVisible(open);
    m_arrow->setImage(open ? ":/rc/svgs/jiantou.svg" : ":/rc/svgs/jiantou-r.svg");
    m_folder->setImage(open ? ":/rc/svgs/dakaiwenjianjia.svg" : ":/rc/svgs/guanbiwenjianjia.svg");
}

void UIFoldablePenBox::onHeaderPressed()
{
    setChecked(true);
    const bool open = !isOpen();
    showOpen(open);
    // Folding the last open group leaves the set empty, and the next group constructed then opens
    // itself.
    if (open)
        penPanel().openedGroupIds.insert(m_id);
    else
        penPanel().openedGroupIds.remove(m_id);
    penPanel().markChanged();
}

void UIFoldablePenBox::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    // Stored before the signal goes out: the listening column calls setChecked(true) on this same
    // box again, and that nested call must end at the comparison above instead of emitting once
    // more.
    m_checked = checked;
    setStyleSheet(checked ? "UIFoldablePenBox{   border:1px solid #377BF6;   background:#E1E1E1;   border-radius:4px;}"
                          : "UIFoldablePenBox{   border:none;   background:#E1E1E1;   border-radius:4px;}");
    if (checked)
        emit this->checked(this);
}

UIPenButton *UIFoldablePenBox::addButton(EngineBrush *brush)
{
    auto *button = new UIPenButton(brush, m_content);
    button->hide();
    m_buttons.append(button);
    return button;
}

void UIFoldablePenBox::relayout()
{
    for (UIPenButton *button : m_buttons) {
        m_grid->removeWidget(button);
        button->hide();
    }
    m_grid->removeWidget(m_filler);
    m_filler->hide();
    if (m_buttons.size() >= 2) {
        // Fills row by row: index 3 goes to row 3 / 2 = 1, column 3 % 2 = 1.
        for (int index = 0; index < m_buttons.size(); ++index) {
            m_grid->addWidget(m_buttons[index], index / 2, index % 2);
            m_buttons[index]->show();
        }
        return;
    }
    if (m_buttons.size() == 1) {
        m_grid->addWidget(m_buttons[0], 0, 0);
        m_buttons[0]->show();
        m_grid->addWidget(m_filler, 0, 1);
    } else {
        m_grid->addWidget(m_filler, 0, 0);
    }
    m_filler->show();
}

bool UIFoldablePenBox::removeButton(UIPenButton *button)
{
    m_grid->removeWidget(button);
    if (!m_buttons.removeOne(button))
        return false;
    // The button has left the list by now, so relayout cannot place it again; it is deleted last,
    // once neither list nor grid refers to it.
    relayout();
    delete button;
    return true;
}
