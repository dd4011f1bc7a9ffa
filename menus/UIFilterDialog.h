#pragma once

#include <QObject>

/// Runs the parameter dialog of one filter: it previews the filter on the current work's active layer from the
/// moment it opens and after every change of a value, and on closing applies the filter as one undoable step or drops
/// the preview. Made on the caller's stack for one run; every connection of the run ends with it.
class UIFilterDialog : public QObject
{
    Q_OBJECT

public:
    UIFilterDialog();

    /// Kinds 0 to 11: brightness to transparency, gaussian blur, colour elements, grid, grain, bloom, mosaic,
    /// inversion, sharpen, dispersion, oil painting, emboss. Any other kind shows nothing.
    void exec(int kind);
};
