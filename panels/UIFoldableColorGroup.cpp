/*
 * Shows one colour group as a header over a grid of cards and ties the choice together across all
 * such widgets. The constructor makes no cards: resizeCards fits their number to the group's
 * colours, and refresh, run on the group's changed signal, calls it and then fills them. Each
 * widget enters itself in one shared list, which is walked to clear the choice elsewhere when a
 * card is checked or a whole group selected. The group can disappear before the widget, and its
 * grid is then treated as empty.
 */
#include "panels/UIFoldableColorGroup.h"

#include "panels/ColorCard.h"
#include "services/Setting.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Plain pointers, not owned: the constructor adds an entry and the destructor removes it, so loops
// over the list meet live widgets. A function-local static is built on first use, independent of
// initialisation order between source files.
QList<UIFoldableColorGroup *> &allGroups()
{
    static QList<UIFoldableColorGroup *> groups;
    return groups;
}

const char SelectedStyle[] = "UIFoldableColorGroup{   border:1px solid #377BF6;   border-radius:4px;   "
                             "margin-left:3px;   margin-right:3px;}";
const char PlainStyle[] = "UIFoldableColorGroup{   border:none;   margin-left:3px;   margin-right:3px;}";
} // namespace

UIFoldableColorGroup::UIFoldableColorGroup(setting::ColorGroup *group, int mode, QWidget *parent)
    : CustomWidget(parent)
    , m_mode(mode)
    , m_group(group)
    , m_columns(mode < 2 ? 10 : 8)
    , m_maxRows(mode < 2 ? 1 : 10)
{
    allGroups().append(this);

    QVBoxLayout *layout = UI::vbox(6, 3, 6, 3, 0, this);

    auto *header = new CustomWidget;
    header->setFixedHeight(24);
    QHBoxLayout *headerLayout = UI::hbox(4, 0, 4, 0, 0, header);

    if (mode == 3) {
        m_arrow = new ImageWidget(":/rc/svgs/jiantou.svg");
        m_arrow->setFixedSize(18, 18);
        headerLayout->addWidget(m_arrow);
        headerLayout->addSpacing(4);
        m_selectable = !group->isBuiltIn();
        connect(header, &CustomWidget::mousePressed, this, &UIFoldableColorGroup::onHeaderPressed);
    }

    // The name is read once; a group is not renamed while it is shown.
    headerLayout->addWidget(new QLabel(group->name));

    switch (mode) {
    case 0:
        connect(group, &setting::ColorGroup::changed, this,
                [this] { setVisible(appSetting()->colorPanel.showHistoryColor); });
        break;
    case 2:
        connect(group, &setting::ColorGroup::changed, this, [this] {
            if (m_group)
                setVisible(m_group->isChecked);
        });
        break;
    case 3: {
        auto *box = new QCheckBox;
        // Set before the signal is connected, so showing the stored state is not taken for a
        // change and does not mark the group changed.
        box->setChecked(group->isChecked);
        headerLayout->addWidget(box, 0, Qt::AlignRight);
        connect(box, &QCheckBox::stateChanged, this, [this, box] {
            if (!m_group)
                return;
            // Written before changed is emitted, because a mode 2 widget of the same group reads
            // the flag in its slot to show or hide itself.
            m_group->isChecked = box->isChecked();
            emit m_group->changed();
            m_group->markChanged();
        });
        break;
    }
    default:
        break;
    }

    layout->addWidget(header, 0, Qt::AlignTop);

    m_body = new CustomWidget;
    auto *grid = new QGridLayout(m_body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(m_columns < 9 ? 3 : 2);
    layout->addWidget(m_body, 0, Qt::AlignHCenter);

    connect(group, &setting::ColorGroup::changed, this, &UIFoldableColorGroup::refresh);

    setSelected(m_selectable && m_selected);
}

UIFoldableColorGroup::~UIFoldableColorGroup()
{
    allGroups().removeOne(this);
}

const QList<UIFoldableColorGroup *> &UIFoldableColorGroup::instances()
{
    return allGroups();
}

setting::ColorGroup *UIFoldableColorGroup::colorGroup() const
{
    return m_group;
}

bool UIFoldableColorGroup::isUnfolded() const
{
    // Asks whether the body would show if this widget did, so the answer also holds while the page
    // around it is hidden.
    return m_body->isVisibleTo(this);
}

void UIFoldableColorGroup::resizeCards()
{
    const int count = m_group ? m_group->colors.size() : 0;
    // The + 1 keeps an empty card free until the row limit: 16 colours in 8 columns give 16 / 8 +
    // 1 = 3 rows, so 24 cards. With 10 columns the limit is one row, and colours after the tenth
    // get no card. A missing group still gets one row.
    const int rows = qBound(m_minRows, count / m_columns + 1, m_maxRows);
    const int side = m_columns <= 8 ? 24 : 20;
    while (m_cards.size() < m_columns * rows) {
        auto *card = new ColorCard;
        card->setFixedSize(side, side);
        connect(card, &ColorCard::checked, this, &UIFoldableColorGroup::onCardChecked);
        connect(card, &ColorCard::uncheckedByUser, this, &UIFoldableColorGroup::onCardUnchecked);
        m_cards.append(card);
    }
    while (m_cards.size() > m_columns * rows)
        delete m_cards.takeLast();

    auto *grid = static_cast<QGridLayout *>(m_body->layout());
    for (int i = 0; i < m_cards.size(); ++i) {
        grid->removeWidget(m_cards[i]);
        grid->addWidget(m_cards[i], i / m_columns, i % m_columns);
    }
    update();
}

void UIFoldableColorGroup::refresh()
{
    resizeCards();
    const QList<QColor> colors = m_group ? m_group->colors : QList<QColor>();
    for (int i = 0; i < m_cards.size(); ++i) {
        ColorCard *card = m_cards[i];
        if (i < colors.size()) {
            card->setColor(colors[i]);
            if (card->isChecked() != (i == m_checkedIndex))
                card->setChecked(i == m_checkedIndex);
        } else {
            card->clear();
        }
    }
    update();
}

void UIFoldableColorGroup::onCardChecked(ColorCard *card)
{
    for (UIFoldableColorGroup *group : allGroups()) {
        group->setSelected(false);
        group->m_checkedIndex = -1;
        for (ColorCard *other : group->m_cards) {
            if (!other->isEmpty())
                other->setChecked(other == card);
        }
        // The card is found in one widget's list, so the same group's widget on the other page
        // stays at -1.
        const int position = group->m_cards.indexOf(card);
        if (position >= 0)
            group->m_checkedIndex = position;
    }
    emit cardChecked(card->color());
}

void UIFoldableColorGroup::onCardUnchecked(ColorCard *card)
{
    // Forgetting the card keeps the next change of the group from checking it again behind the user's back.
    if (m_cards.indexOf(card) == m_checkedIndex)
        m_checkedIndex = -1;
}

// Selecting a whole group drops the checked card in every widget, but leaves other groups'
// selection alone; onHeaderPressed clears that. A widget that is not selectable ignores the flag
// and takes the plain style.
void UIFoldableColorGroup::setSelected(bool b)
{
    if (m_selectable) {
        m_selected = b;
        if (b) {
            setStyleSheet(SelectedStyle);
            for (UIFoldableColorGroup *group : allGroups()) {
                group->m_checkedIndex = -1;
                for (ColorCard *card : group->m_cards) {
                    if (!card->isEmpty() && card->isChecked())
                        card->setChecked(false);
                }
            }
            return;
        }
    }
    setStyleSheet(PlainStyle);
}

void UIFoldableColorGroup::onHeaderPressed()
{
    const bool unfold = !m_body->isVisibleTo(this);
    m_body->setVisible(unfold);
    m_arrow->setImage(unfold ? ":/rc/svgs/jiantou.svg" : ":/rc/svgs/jiantou-r.svg");
    // Copied: selecting changes no list, yet a slot further down might make or drop a group widget.
    const QList<UIFoldableColorGroup *> groups = allGroups();
    // Pressing a built-in group's header still deselects the others, but checked cards keep their
    // mark, since setSelected clears cards just for a selectable group.
    for (UIFoldableColorGroup *group : groups)
        group->setSelected(group == this);
}
