#pragma once

#include "widgets/Toolbar.h"

/// The options of a running transform: the kind of deformation, flips, the layer that takes the result, and the end
/// of the transform. One bar serves the free transform and the selection's copy or cut (of which only the latter goes
/// back to painting the selection when it ends); another serves the placing of a picture or text.
class ToolbarTransform : public Toolbar
{
    Q_OBJECT

public:
    explicit ToolbarTransform(bool placesPicture, QWidget *parent = nullptr);

    bool placesPicture() const { return m_placesPicture; }

    /// Standard, free, distortion, deformation.
    RadioGroup *kinds() const { return m_kinds; }
    /// The current layer, a new layer.
    RadioGroup *targets() const { return m_targets; }
    QPushButton *flipHorizontalButton() const { return m_flipHorizontal; }
    QPushButton *flipVerticalButton() const { return m_flipVertical; }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

    /// Shows the choices a transform starts with, without telling the work.
    void showStart();

private:
    const bool m_placesPicture;
    RadioGroup *m_kinds;
    RadioGroup *m_targets;
    QPushButton *m_flipHorizontal;
    QPushButton *m_flipVertical;
    QPushButton *m_reset;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};
