#pragma once

#include "panels/Panel.h"

class QPushButton;
class QSpinBox;
class QyxSlider;

/// The "导航器" panel: the overview of the current work with its visible area, and below it the zoom in percent, a
/// zoom slider, fitting the picture into the window and mirroring the view. It follows the current work's zoom and
/// takes the zoom steps of the keyboard.
class PanelNavigator : public Panel
{
    Q_OBJECT

public:
    explicit PanelNavigator(QWidget *parent = nullptr);

    /// The slider gives half of its length to 1 to 100 %, then steps of one up to 1100 % and the last 600 positions
    /// to 3200 %.
    static int percentToSlider(int percent);
    static int sliderToPercent(int position);

    QSpinBox *zoomSpin() const { return m_zoomSpin; }
    QyxSlider *zoomSlider() const { return m_zoomSlider; }
    QPushButton *fitButton() const { return m_fit; }
    QPushButton *mirrorButton() const { return m_mirror; }

public slots:
    /// The current work's zoom in percent; the angle does not matter here.
    void onCurrentWorkInfoChanged(int zoom, int angle);

private:
    void onSliderChanged(int position);
    void onSpinChanged();
    void onZoomKey(bool zoomIn);

    QSpinBox *m_zoomSpin;
    QyxSlider *m_zoomSlider;
    bool m_updatingFromWork = false;
    bool m_updatingSpin = false;
    QPushButton *m_fit;
    QPushButton *m_mirror;
};
