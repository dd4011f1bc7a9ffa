#pragma once

#include "widgets/CustomWidget.h"

class ImageWidget;
class QAction;
class QLabel;
class QMenu;
class QWidgetAction;

/// The row of every menu of the program: each entry is a widget action whose widget is one of these, so that all
/// menus share one look. The style code picks what the row shows (its low byte), whether the second text becomes
/// the action's key sequence or the action is checkable (second byte) and the row's width (third byte).
class UIMenuItem : public CustomWidget
{
    Q_OBJECT

public:
    enum Style : int {
        Plain = 0x0,
        Badge = 0x8,
        SubmenuRow = 0x105,
        KeyUnshown = 0x200,
        KeyShown = 0x201,
        Checkable = 0x303,
        Recent = 0x10000,
        Format = 0x10002,
        RecentNone = 0x10004,
        Account = 0x20000,
        PanelRow = 0x30000,
        PanelKeyUnshown = 0x30200,
        PanelCheckable = 0x30303,
    };
    enum Kind : int {
        TextOnly = 0,
        WithShortcut = 1,
        WithDescription = 2,
        WithCheck = 3,
        Disabled = 4,
        WithArrow = 5,
        WithBlueText = 7,
        WithBadge = 8,
    };
    static constexpr int BindsKeys = 0x200;
    static constexpr int MakesCheckable = 0x300;

    explicit UIMenuItem(QWidget *parent = nullptr);
    ~UIMenuItem() override;

    /// Called once, right after construction. The second text is ignored by the kinds that show only the main text.
    void setup(const QString &text, const QString &second, int style);

    /// A row with its action, added to the menu; a key-binding style makes the second text the action's shortcut.
    static QAction *addToMenu(QWidget *menu, const QString &text, const QString &second, int style);
    /// A row that opens the submenu.
    static QAction *addSubmenu(QWidget *menu, const QString &text, QMenu *submenu);

    void setText(const QString &text);
    /// For the rows with a second label: shown only while the text is not empty. Others ignore it.
    void setDescription(const QString &text);

    int kind() const { return m_kind; }
    int actionMode() const { return m_actionMode; }
    int widthGroup() const { return m_widthGroup; }
    bool isHovered() const { return m_hovered; }
    QWidgetAction *action() const { return m_action; }
    QLabel *mainLabel() const { return m_text; }
    /// The shortcut, description or badge label; null for the kinds without one.
    QLabel *secondLabel() const { return m_second; }
    /// The image that the check icon shows, empty when none.
    QString checkImage() const { return m_checkImage; }
    QString arrowImage() const { return m_arrowImage; }

public slots:
    void onChecked(bool checked);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    /// Back to the normal look, for the row that kept the hover look without a leave event.
    void dropHoverLook();
    void setArrow(bool white);

    int m_kind = 0;
    int m_actionMode = 0;
    int m_widthGroup = 0;
    bool m_hovered = false;
    QWidgetAction *m_action = nullptr;
    ImageWidget *m_check = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_second = nullptr;
    ImageWidget *m_arrow = nullptr;
    QString m_checkImage;
    QString m_arrowImage;
};
