#include "widgets/RadioGroup.h"

#include <QAbstractButton>

RadioGroup::RadioGroup(QObject *parent, bool allowNone)
    : QObject(parent)
    , m_allowNone(allowNone)
{
}

RadioGroup *RadioGroup::addButton(QAbstractButton *button, const QString &text, const QString &icon,
                                  const QString &checkedText, const QString &checkedIcon, bool checked)
{
    if (!button)
        return this;
    Entry entry;
    entry.button = button;
    entry.text = text;
    entry.icon = icon.isEmpty() ? QIcon() : QIcon(icon);
    entry.checkedText = checkedText.isEmpty() ? text : checkedText;
    entry.checkedIcon = checkedIcon.isEmpty() ? entry.icon : QIcon(checkedIcon);
    const int index = m_entries.size();
    m_entries.append(entry);

    m_updating = true;
    button->setCheckable(true);
    button->setChecked(false);
    m_updating = false;
    showLook(index);
    connect(button, &QAbstractButton::toggled, this, [this, index](bool on) { onToggled(index, on); });
    if (checked)
        setCurrent(index);
    return this;
}

QAbstractButton *RadioGroup::button(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].button.data() : nullptr;
}

void RadioGroup::setCurrent(int index)
{
    if (index < 0 || index >= m_entries.size()) {
        uncheckAllBut(-1);
        m_current = index;
        return;
    }
    m_updating = true;
    if (QAbstractButton *target = m_entries[index].button)
        target->setChecked(true);
    m_updating = false;
    uncheckAllBut(index);
    showLook(index);
    if (index != m_current) {
        m_current = index;
        emit oneChecked(index);
    }
}

void RadioGroup::onToggled(int index, bool checked)
{
    showLook(index);
    if (m_updating)
        return;
    if (checked) {
        if (index == m_current)
            return;
        uncheckAllBut(index);
        m_current = index;
        emit oneChecked(index);
        return;
    }
    if (index != m_current)
        return;
    if (m_allowNone) {
        m_current = -1;
        return;
    }
    m_updating = true;
    if (QAbstractButton *target = m_entries[index].button)
        target->setChecked(true);
    m_updating = false;
    showLook(index);
}

void RadioGroup::uncheckAllBut(int index)
{
    m_updating = true;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (i == index || !m_entries[i].button)
            continue;
        m_entries[i].button->setChecked(false);
        showLook(i);
    }
    m_updating = false;
}

void RadioGroup::showLook(int index)
{
    const Entry &entry = m_entries[index];
    if (!entry.button)
        return;
    const bool checked = entry.button->isChecked();
    entry.button->setText(checked ? entry.checkedText : entry.text);
    entry.button->setIcon(checked ? entry.checkedIcon : entry.icon);
}
