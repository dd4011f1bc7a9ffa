#pragma once

#include "engine/EngineWork.h"
#include "panels/Panel.h"
#include "panels/UILayerListView.h"

#include <QPointer>

class EngineLayer;
class QBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class QyxSlider;

/// The layer controls of one open work: the current layer's blend mode, locks, opacity and clip mask, the onion skin
/// row of the animation mode, and the list of the work's layers. It carries out the layer commands for its work.
class PanelLayerImpl : public Panel
{
    Q_OBJECT

public:
    /// Only keeps the page and its work; build() makes the controls.
    PanelLayerImpl(QObject *book, EngineWork *work, QWidget *parent = nullptr);

    void build();

    virtual void createNewLayer();
    virtual void copyLayer();
    virtual void deleteLayer();
    virtual void clearLayer();
    virtual void mergeLayer();
    virtual void autoChange();
    virtual void flipH();
    virtual void flipV();
    virtual void renameLayer();

    QObject *book() const { return m_book; }
    EngineWork *work() const { return m_work; }
    /// The list the controls act on; null until there is one.
    UILayerListView *layerList() const { return m_list; }
    QLabel *titleLabel() const { return m_title; }
    QComboBox *blendCombo() const { return m_blend; }
    QPushButton *alphaLockButton() const { return m_alphaLock; }
    QPushButton *lockButton() const { return m_lock; }
    QPushButton *clipButton() const { return m_clip; }
    QSpinBox *opacitySpin() const { return m_spin; }
    QyxSlider *opacitySlider() const { return m_slider; }
    /// Null until the animation mode was first on.
    QWidget *animationRow() const { return m_animationRow; }
    QSpinBox *onionOpacitySpin() const { return m_onionOpacity; }
    QPushButton *onionButton() const { return m_onion; }

public slots:
    void onLayerActive(EngineLayer *layer, bool isLast);
    void onBlendModeChanged(int index);
    void onSliderChanged(int value);
    void onSliderReleased();
    void onEditorChanged(int value);
    void onAnimationChanged();

protected:
    virtual void buildLayerList(QBoxLayout *layout);
    void buildControls(QVBoxLayout *layout);
    void buildAnimationRow();
    /// The blend combo, both lock buttons, the clip button, the spin box and the slider.
    void setControlsEnabled(bool enabled);
    /// The layer the controls act on; none when there is nothing they may change.
    virtual EngineLayer *currentLayer() const;

    QObject *const m_book;
    const QPointer<EngineWork> m_work;
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_title = nullptr;
    QComboBox *m_blend = nullptr;
    QPushButton *m_alphaLock = nullptr;
    QPushButton *m_lock = nullptr;
    QPushButton *m_clip = nullptr;
    QSpinBox *m_spin = nullptr;
    QyxSlider *m_slider = nullptr;
    QWidget *m_animationRow = nullptr;
    QSpinBox *m_onionOpacity = nullptr;
    QPushButton *m_onion = nullptr;
    QPointer<UILayerListView> m_list;
    /// Percent; the opacity at the last commit, from which the next change is recorded.
    int m_startOpacity = 100;
    /// The current layer is the bottom one, which has nothing to clip onto.
    bool m_currentIsLast = false;
    /// As last set by setControlsEnabled(); showing a layer does not enable its clip button otherwise.
    bool m_controlsEnabled = true;
    bool m_updatingSlider = false;
    bool m_updatingSpin = false;
};
