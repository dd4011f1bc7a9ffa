#pragma once

#include "panels/Panel.h"
#include "panels/PanelLayerImpl.h"
#include "widgets/Workspace.h"

#include <QMap>
#include <QPointer>

class CustomWidget;
class QPushButton;
class QStackedWidget;

/// The layer panel: the layer controls of every open work, of which it shows the current work's, and a row of layer
/// tools below them. The menu bar reaches its layer commands through appLayerPanel(); each acts on the current work.
///
/// The controls and the tool row are usable only while the current work's layer operations are not locked and no
/// animation plays.
class PanelLayer : public Panel, public LayerCommands
{
    Q_OBJECT

public:
    explicit PanelLayer(QWidget *parent = nullptr);
    ~PanelLayer() override;

    /// The controls of a work's page; null when it has none.
    PanelLayerImpl *controlsOf(QObject *book) const;
    int controlsCount() const { return m_impls.size(); }
    QStackedWidget *stack() const { return m_stack; }
    CustomWidget *toolRow() const { return m_tools; }
    /// The tool buttons, left to right: new, copy, merge down, clear, delete.
    QList<QPushButton *> toolButtons() const { return m_buttons; }

public slots:
    void onWorkChanged(bool isNew);
    void onPrepareCloseWork(QObject *book);
    /// Renews the enabled state; the state follows from the current work's lock and the animation playback both.
    void onLockLayerOpt(bool locked);
    void onCreateNewLayer() override;
    void onCopyLayer() override;
    void onDeleteLayer() override;
    void onClearLayer() override;
    void onMergeLayer() override;
    void onAutoChange() override;
    void onFlipH() override;
    void onFlipV() override;
    void onRenameLayer() override;

private slots:
    void onAnimationPlaying(bool playing);

private:
    PanelLayerImpl *currentControls() const;
    void applyEnabled();

    QStackedWidget *m_stack;
    CustomWidget *m_tools;
    QList<QPushButton *> m_buttons;
    /// A lookup only: the stack owns the controls.
    QMap<QObject *, QPointer<PanelLayerImpl>> m_impls;
};
