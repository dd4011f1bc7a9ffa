/*
 * Draws menu rows as widgets, each put into its menu through a QWidgetAction. The style number
 * given to setup decides the row's contents, what its action does and its width. Enter and leave
 * events swap the whole style sheet and the icons between normal and white. Full-width rows also
 * share the hoveredRow pointer, through which a newly entered row resets the one before it.
 */
#include "widgets/UIMenuItem.h"

#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

namespace {
// The rules find the labels by the object names that setup gives them, so a name changed in one
// place must change in the other.
const char NormalSheet[] =
    "UIMenuItem{border:none;background:#F5F5F5;}"
    "#text{font-family:\"Microsoft YaHei\",\"Noto Sans CJK SC\";font-size:14px;font-weight:400;color:#343434;}"
    "#text-disable{font-family:\"Microsoft YaHei\",\"Noto Sans CJK SC\";font-size:14px;font-weight:400;color:#656565;}"
    "#shortcuts{font-family:\"Microsoft YaHei\",\"Noto Sans CJK SC\";font-size:14px;font-weight:400;color:#343434;}"
    "#description{font-family:SimSun,\"Noto Sans CJK SC\";font-size:12px;font-weight:400;color:#999999;}"
    "#description2{font-family:SimSun,\"Noto Sans CJK SC\";font-size:12px;font-weight:400;color:#297CFF;}"
    "#description3{background:#397CF6;border-radius:3px;font-family:SimSun,\"Noto Sans CJK SC\";font-size:12px;font-weight:400;"
    "color:#FFFFFF;}";
// There is no rule for the disabled text here, because enterEvent keeps disabled rows on the
// normal sheet.
const char HoverSheet[] =
    "UIMenuItem{border:none;border-radius:4px;background:#1290F0;}"
    "#text{font-family:\"Microsoft YaHei\",\"Noto Sans CJK SC\";font-size:14px;font-weight:400;color:#FFFFFF;}"
    "#shortcuts{font-family:\"Microsoft YaHei\",\"Noto Sans CJK SC\";font-size:14px;font-weight:400;color:#FFFFFF;}"
    "#description{font-family:SimSun,\"Noto Sans CJK SC\";font-size:12px;font-weight:400;color:#FFFFFF;}"
    "#description2{font-family:SimSun,\"Noto Sans CJK SC\";font-size:12px;font-weight:400;color:#FFFFFF;}"
    "#description3{background:#397CF6;border-radius:3px;font-family:SimSun,\"Noto Sans CJK SC\";font-size:12px;font-weight:400;"
    "color:#FFFFFF;}";

const char Arrow[] = ":/rc/svgs/jiantou-r.svg";
const char ArrowWhite[] = ":/rc/svgs/jiantou-r#ffffff.svg";
const char Check[] = ":/rc/svgs/xuanzhong.svg";
const char CheckWhite[] = ":/rc/svgs/xuanzhong#ffffff.svg";

// The one row of the menu bar's menus that looks hovered. A row can lose the pointer to a submenu without a leave
// event; the next row that is entered puts it back.
UIMenuItem *hoveredRow = nullptr;

ImageWidget *makeIcon(QWidget *parent)
{
    auto *icon = new ImageWidget(QString(), parent);
    icon->setFixedSize(20, 20);
    icon->setCheckable(false);
    // The pointer passes through the icon, so events over it go to the row.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}
} // namespace

UIMenuItem::UIMenuItem(QWidget *parent)
    : CustomWidget(parent)
{
    setStyleSheet(NormalSheet);
    setFixedSize(224, 30);
    setLayoutDirection(Qt::LeftToRight);
}

UIMenuItem::~UIMenuItem()
{
    // Without this, the next row entered would call dropHoverLook on a destroyed object.
    if (hoveredRow == this)
        hoveredRow = nullptr;
}

// Meant to run once per row: it creates the labels and installs the layout, and a widget takes
// only one layout.
void UIMenuItem::setup(const QString &text, const QString &second, int style)
{
    // The style packs three fields into one number, a byte each. For example, 0x20103 splits into
    // kind 0x03, action mode 0x100 and width group 0x20000, which makes the row 120 pixels wide
    // instead of 224.
    m_kind = style & 0xff;
    m_actionMode = style & 0xff00;
    m_widthGroup = style & 0xff0000;
    setFixedWidth(m_widthGroup == 0x20000 ? 120 : 224);

    m_text = new QLabel(text, this);
    m_text->setObjectName(m_kind == Disabled ? "text-disable" : "text");
    m_text->setFixedHeight(20);

    QHBoxLayout *row = nullptr;
    switch (m_kind) {
    case WithShortcut:
        row = UI::hbox(18, 0, 18, 0, 0, this);
        m_second = new QLabel(second, this);
        m_second->setObjectName("shortcuts");
        row->addWidget(m_text);
        // The stretch pushes the shortcut to the right edge, so the shortcuts of a menu line up.
        row->addStretch();
        row->addWidget(m_second);
        break;
    case WithDescription:
        row = UI::hbox(18, 0, 0, 0, 0, this);
        // The fixed text width makes the descriptions of neighbouring rows start in the same
        // column.
        m_text->setFixedWidth(45);
        m_second = new QLabel(second, this);
        m_second->setObjectName("description");
        row->addWidget(m_text);
        row->addWidget(m_second);
        row->addStretch();
        break;
    case WithCheck:
        row = UI::hbox(4, 0, 0, 0, 0, this);
        m_check = makeIcon(this);
        row->addWidget(m_check);
        row->addSpacing(6);
        row->addWidget(m_text);
        row->addStretch();
        break;
    case WithArrow:
        row = UI::hbox(18, 0, 16, 0, 0, this);
        m_arrow = makeIcon(this);
        // Needs m_arrow, so it comes after makeIcon.
        setArrow(false);
        row->addWidget(m_text);
        row->addStretch();
        row->addWidget(m_arrow);
        break;
    case WithBlueText:
    case WithBadge:
        row = UI::hbox(18, 0, 0, 0, 0, this);
        m_second = new QLabel(second, this);
        m_second->setAlignment(Qt::AlignCenter);
        row->addWidget(m_text);
        row->addSpacing(4);
        row->addWidget(m_second);
        row->addStretch();
        if (m_kind == WithBadge) {
            m_second->setObjectName("description3");
            m_second->setFixedSize(70, 15);
            // An empty badge would still show as a coloured block of 70 by 15 pixels.
            m_second->setVisible(!second.isEmpty());
        } else {
            m_second->setObjectName("description2");
        }
        break;
    // Other kinds, the disabled one included, show the text alone.
    default:
        row = UI::hbox(18, 0, 0, 0, 0, this);
        row->addWidget(m_text);
        row->addStretch();
        break;
    }
}

QAction *UIMenuItem::addToMenu(QWidget *menu, const QString &text, const QString &second, int style)
{
    auto *row = new UIMenuItem(menu);
    row->setup(text, second, style);
    auto *action = new QWidgetAction(menu);
    // The action takes ownership of the row and deletes it with itself.
    action->setDefaultWidget(row);
    // Kept so that the enter and leave handlers can ask for the checked state.
    row->m_action = action;
    if (row->m_actionMode == BindsKeys) {
        // The text shown as the shortcut is also parsed as the key sequence, so it must be in the
        // platform's native notation.
        action->setShortcut(QKeySequence(second, QKeySequence::NativeText));
    } else if (row->m_actionMode == MakesCheckable) {
        action->setCheckable(true);
        // The row's mark follows the action, whether a click or code toggles it.
        connect(action, &QAction::toggled, row, &UIMenuItem::onChecked);
    }
    menu->addAction(action);
    return action;
}

QAction *UIMenuItem::addSubmenu(QWidget *menu, const QString &text, QMenu *submenu)
{
    // Made without a parent; setDefaultWidget below hands it to the action.
    auto *row = new UIMenuItem;
    row->setup(text, QString(), SubmenuRow);
    row->setAttribute(Qt::WA_MouseTracking);
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(row);
    action->setMenu(submenu);
    menu->addAction(action);
    return action;
}

void UIMenuItem::setText(const QString &text)
{
    if (m_text)
        m_text->setText(text);
}

void UIMenuItem::setDescription(const QString &text)
{
    // Shortcut labels are left out: changing only the text would make it disagree with the keys
    // bound in addToMenu.
    if (!m_second || (m_kind != WithDescription && m_kind != WithBlueText && m_kind != WithBadge))
        return;
    m_second->setText(text);
    // An empty text hides the label, and a later text brings it back.
    m_second->setVisible(!text.isEmpty());
}

void UIMenuItem::onChecked(bool checked)
{
    if (!m_check)
        return;
    // The picture depends on both states: white when checked and hovered, the normal one when only
    // checked, and none when unchecked.
    m_checkImage = checked ? QString(m_hovered ? CheckWhite : Check) : QString();
    m_check->setImage(m_checkImage, false);
}

void UIMenuItem::enterEvent(QEvent *event)
{
    // Set before onChecked, which reads it to choose the colour of the mark.
    m_hovered = true;
    if (m_actionMode == MakesCheckable && m_action)
        onChecked(m_action->isChecked());
    if (m_kind != Disabled)
        setStyleSheet(HoverSheet);
    if (m_arrow)
        setArrow(true);
    // Only rows in width group 0 share the pointer; the others rely on their own leave events.
    if (m_widthGroup == 0) {
        if (hoveredRow && hoveredRow != this)
            hoveredRow->dropHoverLook();
        hoveredRow = this;
    }
    CustomWidget::enterEvent(event);
}

void UIMenuItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    if (m_actionMode == MakesCheckable && m_action)
        onChecked(m_action->isChecked());
    if (m_kind != Disabled)
        setStyleSheet(NormalSheet);
    if (m_arrow)
        setArrow(false);
    if (m_widthGroup == 0)
        hoveredRow = nullptr;
    CustomWidget::leaveEvent(event);
}

// Called by the next row entered, in place of the leave event that never came. It leaves
// hoveredRow alone, as the caller overwrites it right after.
void UIMenuItem::dropHoverLook()
{
    setStyleSheet(NormalSheet);
    m_hovered = false;
    if (m_arrow)
        setArrow(false);
}

void UIMenuItem::setArrow(bool white)
{
    m_arrowImage = white ? ArrowWhite : Arrow;
    m_arrow->setImage(m_arrowImage, false);
}
