#pragma once

#include "widgets/CustomWidget.h"

#include <QColor>
#include <QList>
#include <QPointer>

class ColorCard;
class ImageWidget;

namespace setting {
class ColorGroup;
}

/// One colour group as a header and a grid of cards. The colour panel shows every group twice, once on each page;
/// the choice is one card (or one whole group) across every group widget of the program.
///
/// Modes: 0 the memory colours on the wheel page, 1 the memory colours on the palette page, 2 a group on the wheel
/// page, 3 a group on the palette page, which folds, carries the check box that puts the group on the wheel page,
/// and can be selected as a whole unless it is built in.
class UIFoldableColorGroup : public CustomWidget
{
    Q_OBJECT

public:
    UIFoldableColorGroup(setting::ColorGroup *group, int mode, QWidget *parent = nullptr);
    ~UIFoldableColorGroup() override;

    /// Every live group widget, in the order they were made.
    static const QList<UIFoldableColorGroup *> &instances();

    /// Null once the settings dropped the group.
    setting::ColorGroup *colorGroup() const;
    int mode() const { return m_mode; }
    const QList<ColorCard *> &cards() const { return m_cards; }
    /// The card last checked here, -1 for none.
    int checkedIndex() const { return m_checkedIndex; }
    bool isSelected() const { return m_selectable && m_selected; }
    void setSelected(bool b);
    /// Whether the card grid is unfolded.
    bool isUnfolded() const;

public slots:
    void resizeCards();
    void onCardChecked(ColorCard *card);

signals:
    void cardChecked(QColor color);

private:
    void refresh();
    void onHeaderPressed();
    void onCardUnchecked(ColorCard *card);

    int m_mode;
    /// The settings own the group; a group deleted before its widgets must not leave them a dangling pointer.
    QPointer<setting::ColorGroup> m_group;
    QList<ColorCard *> m_cards;
    int m_checkedIndex = -1;
    int m_columns;
    int m_minRows = 1;
    int m_maxRows;
    CustomWidget *m_body = nullptr;
    ImageWidget *m_arrow = nullptr;
    bool m_selectable = false;
    bool m_selected = false;
};
