#pragma once

#include "widgets/CustomWidget.h"

#include <QList>

class EngineBrush;
class ImageWidget;
class QGridLayout;
class UIPenButton;

/// One brush package of the brush list: a header that folds the group and a two-column grid of its brushes. Its
/// unfolded state lives in the brush panel's settings.
class UIFoldablePenBox : public CustomWidget
{
    Q_OBJECT

public:
    UIFoldablePenBox(const QString &id, const QString &name, bool builtIn, QWidget *parent = nullptr);
    ~UIFoldablePenBox() override;

    /// A change shows in the look; becoming checked announces the group.
    void setChecked(bool checked);
    /// Appends a button; the caller connects it and lays the group out again.
    UIPenButton *addButton(EngineBrush *brush);
    /// Puts the buttons into two columns; with fewer than two a filler keeps the grid's width.
    void relayout();
    /// Deletes the button; false when it is not one of this group's.
    bool removeButton(UIPenButton *button);

    QString id() const { return m_id; }
    QString name() const { return m_name; }
    bool isBuiltIn() const { return m_builtIn; }
    bool isChecked() const { return m_checked; }
    bool isOpen() const;
    const QList<UIPenButton *> &buttons() const { return m_buttons; }
    QWidget *header() const { return m_header; }
    QWidget *filler() const { return m_filler; }

signals:
    void checked(UIFoldablePenBox *box);

private:
    void onHeaderPressed();
    void showOpen(bool open);

    QString m_id;
    QString m_name;
    bool m_builtIn;
    /// Owned by the group once it has been placed in the grid; deleted here before that.
    CustomWidget *m_filler;
    QList<UIPenButton *> m_buttons;
    CustomWidget *m_header;
    ImageWidget *m_arrow;
    ImageWidget *m_folder;
    CustomWidget *m_content;
    QGridLayout *m_grid;
    bool m_checked = false;
};
