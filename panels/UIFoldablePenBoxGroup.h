#pragma once

#include "widgets/CustomWidget.h"

#include <QList>

class QVBoxLayout;
class UIFoldablePenBox;
class UIPenButton;

/// The brush list: one foldable group per brush package. It keeps exactly one selection, a brush or a whole group,
/// remembers the brush of the brush tool and that of the eraser, makes the current one the engine's brush, and
/// carries the commands of the brush panel's menu and buttons.
class UIFoldablePenBoxGroup : public CustomWidget
{
    Q_OBJECT

public:
    explicit UIFoldablePenBoxGroup(QWidget *parent = nullptr);

    /// The brush of the active tool, falling back to the other tool's, the selected group's first and the first of
    /// any group; selected when `check`. Null when no group has a brush.
    UIPenButton *currentButton(bool check);
    /// The first selected button, null when none is.
    UIPenButton *checkedButton() const;
    /// The group of currentButton(true).
    UIFoldablePenBox *currentBox();
    UIFoldablePenBox *checkedBox() const { return m_checkedBox; }
    /// Where an import goes: the selected group, else that of the current brush.
    UIFoldablePenBox *targetBox();

    const QList<UIFoldablePenBox *> &boxes() const { return m_boxes; }
    bool isPenMode() const { return m_penMode; }
    UIPenButton *currentPenButton() const { return m_currentPenButton; }
    UIPenButton *currentEraserButton() const { return m_currentEraserButton; }

signals:
    /// The button's brush became the engine's brush.
    void oneBrushChecked(UIPenButton *button);

public slots:
    void saveAsDefaultParams();
    void resetBrush();
    void renameBrush();
    void addNewPen();
    void addNewBox();
    void removePen();
    void exportPen();
    void importPen();
    void importPenFromFile(const QString &path);
    void exportPenSetting();
    void checkBrush();
    void onOneBrushChecked(UIPenButton *button);
    void onOneBoxChecked(UIFoldablePenBox *box);

private:
    UIFoldablePenBox *appendBox(const QString &id, const QString &name, bool builtIn, int layoutIndex);
    void connectButton(UIPenButton *button);
    UIFoldablePenBox *boxWithId(const QString &id) const;
    void importInto(UIFoldablePenBox *box, const QString &path);
    void removeBox(UIFoldablePenBox *box);
    void removeButton(UIFoldablePenBox *box, UIPenButton *button);
    void forget(UIPenButton *button);

    QVBoxLayout *m_layout;
    bool m_penMode = true;
    QList<UIFoldablePenBox *> m_boxes;
    UIPenButton *m_currentPenButton = nullptr;
    UIPenButton *m_currentEraserButton = nullptr;
    UIFoldablePenBox *m_checkedBox = nullptr;
};
