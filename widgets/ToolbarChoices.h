#pragma once

#include "widgets/Toolbar.h"

/// The shape tool's choice of what it draws.
class ToolbarShape : public Toolbar
{
    Q_OBJECT

public:
    explicit ToolbarShape(QWidget *parent = nullptr);

    /// Rectangle, line, ellipse.
    const QList<QAbstractButton *> &kindButtons() const { return m_kinds; }

private:
    QList<QAbstractButton *> m_kinds;
};

/// Whether the canvas rotation goes freely or in steps of 15 degrees.
class ToolbarRotate : public Toolbar
{
    Q_OBJECT

public:
    explicit ToolbarRotate(QWidget *parent = nullptr);

    QAbstractButton *snapSwitch() const { return m_snap; }

private:
    QAbstractButton *m_snap;
};

/// Whether a click of the magnifier zooms in or out.
class ToolbarMagnifier : public Toolbar
{
    Q_OBJECT

public:
    explicit ToolbarMagnifier(QWidget *parent = nullptr);

    /// In, out.
    const QList<QAbstractButton *> &directionButtons() const { return m_directions; }

private:
    QList<QAbstractButton *> m_directions;
};
