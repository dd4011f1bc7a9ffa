#pragma once

#include <QWidget>

class QPushButton;

/// A 3 x 3 grid of cells, numbered row by row, for the side of a picture that stays put; none chosen at start.
class AnchorWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CellSize = 24;

    explicit AnchorWidget(QWidget *parent = nullptr);

    /// Checks cell 0 to 8 and points arrows away from it; any other number chooses none.
    void setAnchor(int cell);
    int anchor() const { return m_anchor; }

private:
    void showArrows();

    QPushButton *m_cells[9];
    int m_anchor = -1;
};
