#pragma once

#include "widgets/CustomMenu.h"

/// The drop-down of the replay window's speed button: one button per speed, exactly one of them chosen. Choosing
/// leaves the menu open, so the user can try the speeds one after another while watching.
class UIPlaySpeedMenu : public CustomMenu
{
    Q_OBJECT

public:
    /// The speeds offered, slowest first; 1 is chosen at the start.
    static constexpr int Speeds[] = {1, 2, 4, 8, 16, 32};

    explicit UIPlaySpeedMenu(QWidget *parent = nullptr);

signals:
    /// The speed the user chose.
    void changed(int speed);
};
