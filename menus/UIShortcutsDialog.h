#pragma once

#include "services/Shortcuts.h"
#include "widgets/FramelessDialog.h"

#include <QVector>

#include <map>

class QLineEdit;

/// The 键盘快捷键 dialog: every keyboard shortcut in six foldable groups, each with a cell that records a new key
/// combination from the key pressed while it has the focus.
///
/// The dialog edits its own copy of the live table. 恢复默认值 resets the copy; 确定 refuses two actions that share a
/// combination, otherwise hands the copy to the live table (which announces every entry) and writes the shortcuts
/// file; 取消 and the close button drop the copy. Built on the stack and run with exec().
class UIShortcutsDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit UIShortcutsDialog(QWidget *parent = nullptr);
    ~UIShortcutsDialog() override;

    /// The header row of a group; a left press on it folds or unfolds the group's rows.
    QWidget *addGroup(int groupIndex, const QString &title, bool open);
    /// One shortcut row; `cell` receives the read-only field that shows and records the keys.
    QWidget *addRow(const QString &text, const QString &keysText, QLineEdit **cell);

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onOk();
    void onSetDefault();

private:
    /// The text that names an action in the conflict message.
    QString nameOf(ShortcutsId id) const;

    Shortcuts *editedShortcuts;
    QVector<QVector<QWidget *>> groupRows;
    std::map<ShortcutsId, QLineEdit *> cells;
    ShortcutsId currentId = ShortcutsId::NewFile;
    QLineEdit *currentCell = nullptr;
};
