#include "widgets/AnchorWidget.h"

#include <QGridLayout>
#include <QPushButton>
#include <QVariant>

namespace {
/// Arrow pictures by the offset of a cell from the anchor, row by row from up-left to down-right.
const char *const ArrowIcons[9] = {
    ":/rc/svgs/anchor-up-left.svg",   ":/rc/svgs/anchor-up.svg",     ":/rc/svgs/anchor-up-right.svg",
    ":/rc/svgs/anchor-left.svg",      ":/rc/svgs/anchor-centre.svg", ":/rc/svgs/anchor-right.svg",
    ":/rc/svgs/anchor-down-left.svg", ":/rc/svgs/anchor-down.svg",   ":/rc/svgs/anchor-down-right.svg",
};
} // namespace

AnchorWidget::AnchorWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    for (int cell = 0; cell < 9; ++cell) {
        auto *button = new QPushButton(this);
        button->setObjectName("anchor-cell");
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(CellSize, CellSize);
        button->setIconSize(QSize(CellSize - 8, CellSize - 8));
        connect(button, &QPushButton::clicked, this, [this, cell] { setAnchor(cell); });
        grid->addWidget(button, cell / 3, cell % 3);
        m_cells[cell] = button;
    }
    setFixedSize(3 * CellSize + 2, 3 * CellSize + 2);
}

void AnchorWidget::setAnchor(int cell)
{
    m_anchor = cell >= 0 && cell < 9 ? cell : -1;
    showArrows();
}

void AnchorWidget::showArrows()
{
    for (int cell = 0; cell < 9; ++cell) {
        QPushButton *button = m_cells[cell];
        button->setChecked(cell == m_anchor);
        const int dx = cell % 3 - m_anchor % 3;
        const int dy = cell / 3 - m_anchor / 3;
        // Only the anchor and its neighbours carry a picture: the neighbours show where the picture grows.
        const int arrow = m_anchor < 0 || qAbs(dx) > 1 || qAbs(dy) > 1 ? -1 : (dy + 1) * 3 + dx + 1;
        button->setIcon(arrow < 0 ? QIcon() : QIcon(ArrowIcons[arrow]));
        button->setProperty("arrow", arrow);
    }
}
