#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QVector>

class QAbstractButton;

/// An exclusive group of checkable buttons, each with its own look while checked. No button is current at start.
class RadioGroup : public QObject
{
    Q_OBJECT

public:
    /// Without `allowNone` the user cannot uncheck the current button; only setCurrent with an index out of range can.
    explicit RadioGroup(QObject *parent = nullptr, bool allowNone = false);

    /// Appends the button with the next index. The checked text and icon default to the plain ones.
    RadioGroup *addButton(QAbstractButton *button, const QString &text = QString(), const QString &icon = QString(),
                          const QString &checkedText = QString(), const QString &checkedIcon = QString(),
                          bool checked = false);

    /// Checks the button at `index`; an index out of range unchecks every button and is kept as the current index.
    void setCurrent(int index);
    int current() const { return m_current; }
    int count() const { return m_entries.size(); }
    QAbstractButton *button(int index) const;

signals:
    void oneChecked(int idx);

private:
    struct Entry
    {
        QPointer<QAbstractButton> button;
        QString text;
        QIcon icon;
        QString checkedText;
        QIcon checkedIcon;
    };

    void onToggled(int index, bool checked);
    void showLook(int index);
    void uncheckAllBut(int index);

    QVector<Entry> m_entries;
    int m_current = -1;
    bool m_allowNone;
    /// Set while the group itself changes check states, so that those changes are not taken as the user's.
    bool m_updating = false;
};
