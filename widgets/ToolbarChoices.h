#pragma once

#include "widgets/Toolbar.h"

/// The shape tool's choice of what it draws.
class ToolbarShape : public Toolbar
{
    Q_OBJECT

public:
    explicit ToolbarShape(QWidget *parent = nullptr);

    /// Rectangle, line, ellipse.
    RadioGroup *kinds() const { return m_kinds; }

private:
    RadioGroup *m_kinds;
};

/// Whether the canvas rotation goes freely or in steps of 15 degrees.
class ToolbarRotate : public Toolbar
{
    Q_OBJECT

public:
    explicit ToolbarRotate(QWidget *parent = nullptr);

    SwitchButton *snapSwitch() const { return m_snap; }

private:
    SwitchButton *m_snap;
};

/// Whether a click of the magnifier zooms in or out.
class ToolbarMagnifier : public Toolbar
{
    Q_OBJECT

public:
    explicit ToolbarMagnifier(QWidget *parent = nullptr);

    /// In, out.
    RadioGroup *directions() const { return m_directions; }

private:
    RadioGroup *m_directions;
};
