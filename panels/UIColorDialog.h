#pragma once

#include "widgets/FramelessDialog.h"

#include <QColor>

#include <memory>

class ColorPicker;
class QComboBox;
class QLayout;

/// The colour dialogs: naming a new colour group, confirming a group's deletion, adding a colour to a group, and the
/// program's general colour chooser. Each operation runs once on a dialog made for it.
class UIColorDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit UIColorDialog(QWidget *parent = nullptr);

    /// The text is handed on as entered, also when empty.
    bool execNewGroup(QString *name);
    bool execDeleteGroup(const QString &name);
    /// `groupIndex` receives the chosen group's position in the colour panel's whole group list.
    bool execAddColor(const QColor &color, int *groupIndex);
    bool execNewColor(QColor *color, int *groupIndex);
    /// True when the user accepted; only then does `color` change.
    bool pickColor(const QString &title, QColor &color);

    /// The wheel, the number boxes and the two swatches, showing `color` to start with.
    QLayout *createEditor(const QColor &color);

private:
    void prepare(const QString &title);
    QWidget *makeBody(QLayout *layout);
    QLayout *createGroupChoice();
    bool run();
    int chosenGroup() const;

    struct Editor;
    void showColor(const QColor &colour);

    ColorPicker *m_wheel = nullptr;
    /// Set while the editor writes its own boxes, whose change signals are then not the user's.
    bool m_updating = false;
    QComboBox *m_groups = nullptr;
    std::shared_ptr<Editor> m_editor;
};
