#pragma once

#include "widgets/Toolbar.h"

/// The options of selection painting: what becomes of the selected pixels of the current layer. Copy and cut hand
/// them to a transform, whose bar takes over until it ends.
class ToolbarSelection : public Toolbar
{
    Q_OBJECT

public:
    explicit ToolbarSelection(QWidget *parent = nullptr);

    QPushButton *copyButton() const { return m_copy; }
    QPushButton *cutButton() const { return m_cut; }
    /// Drops the painted selection, for a new one to be painted.
    QPushButton *clearButton() const { return m_clear; }

private:
    QPushButton *m_copy;
    QPushButton *m_cut;
    QPushButton *m_clear;
};
