#pragma once

#include "widgets/CustomWidget.h"

#include <QVector>

class FlowLayout;

/// A wrapping row of removable chips, one per chosen item: the chip shows the item's text and carries its id.
class UITags : public CustomWidget
{
    Q_OBJECT

public:
    explicit UITags(QWidget *parent = nullptr);

    /// Appends a chip; ids need not be unique.
    void addTag(int id, const QString &text);
    /// Takes the first chip with the id out of the row; nothing when no chip has it.
    void removeTag(int id);
    /// The id of every chip, in chip order.
    QVector<int> tagIds() const;

signals:
    /// A chip's close button was clicked; sent while the chip is still in the row.
    void tagClosed(int id);

private:
    CustomWidget *createTag(const QString &text);

    FlowLayout *flow = nullptr;
    QVector<QWidget *> tagChips;
};
