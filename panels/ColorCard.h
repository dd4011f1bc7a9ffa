#pragma once

#include "widgets/CustomWidget.h"

#include <QColor>

/// One swatch of a colour group. An empty card is a free place in its group; it keeps its colour and checked state
/// only for the day it gets a colour again.
class ColorCard : public CustomWidget
{
    Q_OBJECT

public:
    explicit ColorCard(QWidget *parent = nullptr);

    void setColor(QColor color);
    QColor color() const { return m_color; }
    void clear();
    bool isEmpty() const { return m_empty; }
    /// Announces only a change to checked; an empty card keeps its state.
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }

signals:
    void checked(ColorCard *card);
    /// The user pressed the checked card, which unchecked it.
    void uncheckedByUser(ColorCard *card);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintContent(QPainter *painter) override;

private:
    bool m_empty = true;
    bool m_checked = false;
    QColor m_color;
};
