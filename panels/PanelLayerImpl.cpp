/*
 * Ties the controls for one work's layers to the layer list. The list decides which layer is
 * current: its layerActive signal makes onLayerActive() show that layer's values, and a control
 * the user changes writes to currentLayer(). Opacity has two controls, slider and spin box, that
 * follow each other; changes are previewed first and then committed with the opacity they started
 * from, kept in m_startOpacity. Two flags mark values set by code, so that they are not taken for
 * edits. The layer commands go to the work or to the current layer.
 */
#include "panels/PanelLayerImpl.h"

#include "engine/EngineLayer.h"
#include "engine/EngineWork.h"
#include "panels/UILayerDialog.h"
#include "panels/UILayerListView.h"
#include "services/Setting.h"
#include "widgets/CustomWidget.h"
#include "widgets/QyxSlider.h"
#include "widgets/Tools.h"
#include "widgets/UI.h"
#include "widgets/Workspace.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
constexpr int FreeTransformTool = 13;

// The icon has two files, for example suo.svg and, while checked, suo#ffffff.svg. It follows
// toggled, which setChecked() emits too, so the icon is also right when onLayerActive() sets the
// state.
QPushButton *checkableButton(const QString &iconName)
{
    auto *button = new QPushButton;
    button->setObjectName("btn-checkable");
    button->setCheckable(true);
    button->setFixedSize(25, 25);
    button->setIconSize(QSize(18, 18));
    button->setIcon(QIcon(QString(":/rc/svgs/%1.svg").arg(iconName)));
    QObject::connect(button, &QPushButton::toggled, button, [button, iconName](bool checked) {
        button->setIcon(QIcon(QString(":/rc/svgs/%1%2.svg").arg(iconName, checked ? "#ffffff" : "")));
    });
    return button;
}

CustomWidget *separator()
{
    CustomWidget *line = CustomWidget::create();
    line->setFixedHeight(1);
    line->setStyleSheet("background:#DDDDDD");
    return line;
}

// Hands the new row's layout back through row. Callers reuse one variable, so a row must be filled
// before the next call replaces it.
CustomWidget *controlRow(int height, int spacing, QHBoxLayout *&row)
{
    CustomWidget *widget = CustomWidget::create();
    widget->setFixedHeight(height);
    row = UI::hbox(10, 0, 10, 0, spacing, widget);
    return widget;
}
} // namespace

PanelLayerImpl::PanelLayerImpl(QObject *book, EngineWork *work, QWidget *parent)
    : Panel(parent)
    , m_book(book)
    , m_work(work)
{
}

// Kept apart from the constructor because buildLayerList() is virtual: called during construction,
// it would not reach a derived class's override. The controls come before the list, since the
// list's first layerActive already writes to them.
void PanelLayerImpl::build()
{
    m_layout = UI::vbox(0, 0, this);
    buildControls(m_layout);
    buildLayerList(m_layout);
}

void PanelLayerImpl::buildControls(QVBoxLayout *layout)
{
    QHBoxLayout *row = nullptr;
    layout->addWidget(controlRow(32, 0, row));
    m_title = new QLabel("图层");
    m_title->setObjectName("lb-12-4-2");
    row->addWidget(m_title);

    layout->addWidget(controlRow(28, 4, row));
    m_blend = new QComboBox;
    m_blend->setFixedHeight(25);
    m_blend->setView(new QListView);
    // The position in the combo is the blend mode's number, passed unchanged to setBlendMode() and
    // read back from blendMode(), so reordering the items changes their meaning.
    m_blend->addItems({"正常", "正片叠底", "屏幕", "发光"});
    row->addWidget(m_blend, 1);
    row->addSpacing(8);
    auto *lockLabel = new QLabel("锁定:");
    lockLabel->setObjectName("lb-12-4-2");
    row->addWidget(lockLabel);
    m_alphaLock = checkableButton("suoding");
    row->addWidget(m_alphaLock);
    m_lock = checkableButton("suo");
    row->addWidget(m_lock);
    connect(m_blend, qOverload<int>(&QComboBox::currentIndexChanged), this, &PanelLayerImpl::onBlendModeChanged);

    layout->addWidget(controlRow(28, 4, row));
    m_spin = new QSpinBox;
    m_spin->setRange(0, 100);
    m_spin->setSuffix("%");
    // Wide enough for "100%" in this platform's font.
    m_spin->setFixedSize(40, 20);
    m_spin->setAlignment(Qt::AlignCenter);
    m_spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    UI::blockWheel(m_spin);
    row->addWidget(m_spin);
    m_slider = new QyxSlider;
    m_slider->setRange(0, 100);
    row->addWidget(m_slider, 1);
    row->addSpacing(30);
    m_clip = checkableButton("jianqiemengban");
    row->addWidget(m_clip);
    connect(m_spin, qOverload<int>(&QSpinBox::valueChanged), this, &PanelLayerImpl::onEditorChanged);
    connect(m_slider, &QyxSlider::valueChanged, this, &PanelLayerImpl::onSliderChanged);
    connect(m_slider, &QyxSlider::sliderReleased, this, &PanelLayerImpl::onSliderReleased);

    // The lock and clip buttons use clicked, which setChecked() does not emit; showing another
    // layer therefore changes the buttons without writing to that layer.
    connect(m_alphaLock, &QPushButton::clicked, this, [this](bool checked) {
        if (EngineLayer *layer = currentLayer()) {
            layer->setLockAlpha(checked);
            m_list->refresh();
        }
    });
    connect(m_lock, &QPushButton::clicked, this, [this](bool checked) {
        if (EngineLayer *layer = currentLayer()) {
            layer->setLocked(checked);
            m_list->refresh();
        }
    });
    connect(m_clip, &QPushButton::clicked, this, [this](bool checked) {
        if (EngineLayer *layer = currentLayer())
            layer->setClipMask(checked);
    });

    layout->addSpacing(8);
    layout->addWidget(separator());
}

void PanelLayerImpl::buildLayerList(QBoxLayout *layout)
{
    m_list = new UILayerListView(m_work, m_work ? m_work->currentKey() : 0, nullptr);
    m_list->setListMargins(10, 8, 0, 8);
    connect(m_list, &UILayerListView::layerActive, this, &PanelLayerImpl::onLayerActive);
    layout->addWidget(m_list, 1);
    // Comes after the connection, so that a layerActive sent by this call is not lost.
    m_list->announceCurrentLayer();
    // Called once by hand, as the signal reports later changes only. The list must already be in
    // the layout, because the animation row is placed by its position.
    onAnimationChanged();
    connect(&appSetting()->menu, &setting::Menu::animationChanged, this, &PanelLayerImpl::onAnimationChanged);
}

EngineLayer *PanelLayerImpl::currentLayer() const
{
    return m_list ? m_list->currentLayer() : nullptr;
}

void PanelLayerImpl::setControlsEnabled(bool enabled)
{
    for (QWidget *control :
         {static_cast<QWidget *>(m_blend), static_cast<QWidget *>(m_alphaLock), static_cast<QWidget *>(m_lock),
          static_cast<QWidget *>(m_spin), static_cast<QWidget *>(m_slider)})
        control->setEnabled(enabled);
    // Remembered for onLayerActive(), which sets the clip button anew for each layer and must not
    // enable it while the other controls are off.
    m_controlsEnabled = enabled;
    m_clip->setEnabled(enabled && !m_currentIsLast);
}

void PanelLayerImpl::onLayerActive(EngineLayer *layer, bool isLast)
{
    if (!layer)
        return;
    m_currentIsLast = isLast;
    m_blend->setCurrentIndex(layer->blendMode());
    m_alphaLock->setChecked(layer->isLockAlpha());
    m_lock->setChecked(layer->isLocked());
    if (isLast) {
        m_clip->setChecked(false);
        m_clip->setEnabled(false);
    } else {
        m_clip->setEnabled(m_controlsEnabled);
        m_clip->setChecked(layer->isClipped());
    }
    // From fraction to whole percent, cutting off the rest: 0.755 is shown as 75.
    const int value = int(layer->opacity() * 100);
    // The next commit must start from this layer's opacity, not from that of the layer shown
    // before.
    m_startOpacity = value;
    // Without the flags, merely showing a layer would run the handlers of slider and spin box and
    // preview or commit an opacity.
    m_updatingSlider = true;
    m_slider->setValue(value, false);
    m_updatingSlider = false;
    m_updatingSpin = true;
    m_spin->setValue(value);
    m_updatingSpin = false;
}

void PanelLayerImpl::onBlendModeChanged(int index)
{
    if (EngineLayer *layer = currentLayer())
        layer->setBlendMode(index);
}

void PanelLayerImpl::onSliderChanged(int value)
{
    if (m_updatingSlider)
        return;
    // Keeps onEditorChanged() out, which would commit at every step of a drag. Here the layer only
    // gets a preview; onSliderReleased() commits.
    m_updatingSpin = true;
    m_spin->setValue(value);
    m_updatingSpin = false;
    if (EngineLayer *layer = currentLayer())
        layer->previewOpacity(value / 100.0f);
}

void PanelLayerImpl::onSliderReleased()
{
    // The commit is given the old opacity, as the previews have already set the new one. A drag
    // from 80 to 40 ends with a preview of 0.4 and a commit with 0.8, and 40 becomes the next
    // start.
    if (EngineLayer *layer = currentLayer())
        layer->commitOpacity(m_startOpacity / 100.0f);
    m_startOpacity = m_slider->value();
}

void PanelLayerImpl::onEditorChanged(int value)
{
    if (m_updatingSpin)
        return;
    m_updatingSlider = true;
    m_slider->setValue(value, false);
    m_updatingSlider = false;
    if (EngineLayer *layer = currentLayer()) {
        // The spin box has no release to wait for, so each change is previewed and committed at
        // once.
        layer->previewOpacity(value / 100.0f);
        layer->commitOpacity(m_startOpacity / 100.0f);
        m_startOpacity = value;
    }
}

void PanelLayerImpl::onAnimationChanged()
{
    Workspace *workspace = appWorkspace();
    if (workspace && workspace->isAnimationBook(m_book)) {
        // The row is built when first needed and from then on only shown or hidden, so the
        // handlers are connected once.
        if (!m_animationRow)
            buildAnimationRow();
        m_animationRow->show();
    } else if (m_animationRow) {
        m_animationRow->hide();
    }
}

void PanelLayerImpl::buildAnimationRow()
{
    CustomWidget *rowWidget = CustomWidget::create();
    QVBoxLayout *column = UI::vbox(0, 0, rowWidget);
    QHBoxLayout *row = UI::hbox(10, 6, 10, 0, 0);
    column->addLayout(row);

    auto *unify = new QPushButton("统一图层可见性");
    unify->setObjectName("btn-normal");
    unify->setFixedHeight(25);
    row->addWidget(unify);
    connect(unify, &QPushButton::clicked, this, [this] {
        if (EngineLayer *layer = currentLayer())
            layer->applyVisibilityToAllFrames();
    });
    row->addSpacing(10);

    m_onionOpacity = new QSpinBox;
    m_onionOpacity->setObjectName("ani-opacity");
    m_onionOpacity->setFixedSize(45, 25);
    m_onionOpacity->setSuffix("%");
    m_onionOpacity->setAlignment(Qt::AlignCenter);
    m_onionOpacity->setButtonSymbols(QAbstractSpinBox::NoButtons);
    UI::blockWheel(m_onionOpacity);
    row->addWidget(m_onionOpacity);
    connect(m_onionOpacity, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
        if (m_work)
            m_work->setOnionSkinOpacity(value / 100.0f);
        // These settings belong to the application, not to the work, so a row built later for
        // another work starts from them.
        setting::LayerPanel &settings = appSetting()->layerPanel;
        settings.touGuangTaiOpacity = value;
        settings.markChanged();
    });

    m_onion = checkableButton("yangcong");
    m_onion->setObjectName("btn-ani-onion");
    row->addWidget(m_onion);
    connect(m_onion, &QPushButton::clicked, this, [this](bool checked) {
        if (m_work)
            m_work->setOnionSkin(checked);
        setting::LayerPanel &settings = appSetting()->layerPanel;
        settings.openTouGuangTai = checked;
        settings.markChanged();
    });

    const setting::LayerPanel &settings = appSetting()->layerPanel;
    // Must stay below the connections: the stored opacity reaches the work only through the
    // valueChanged handler.
    m_onionOpacity->setValue(settings.touGuangTaiOpacity);
    // click() and not setChecked(), because only a click runs the handler that turns the onion
    // skin on in the work.
    if (settings.openTouGuangTai)
        m_onion->click();

    column->addSpacing(6);
    column->addWidget(separator());
    m_animationRow = rowWidget;
    // The row takes the list's place and pushes it down. After three control rows, a spacing and a
    // separator the list is item 5, so the row becomes 5 and the list 6. Without a list it goes to
    // the end.
    const int listAt = m_list ? m_layout->indexOf(m_list) : -1;
    m_layout->insertWidget(listAt >= 0 ? listAt : m_layout->count(), rowWidget);
}

void PanelLayerImpl::createNewLayer()
{
    if (m_work)
        m_work->addLayer();
}

void PanelLayerImpl::copyLayer()
{
    if (EngineLayer *layer = currentLayer())
        m_work->copyLayer(layer);
}

void PanelLayerImpl::deleteLayer()
{
    if (EngineLayer *layer = currentLayer())
        m_work->deleteLayer(layer);
}

void PanelLayerImpl::clearLayer()
{
    if (EngineLayer *layer = currentLayer())
        layer->clear();
}

void PanelLayerImpl::mergeLayer()
{
    if (EngineLayer *layer = currentLayer())
        m_work->mergeLayerDown(layer);
}

// Only switches the tool; no layer is looked up here.
void PanelLayerImpl::autoChange()
{
    appTools()->switchTool(FreeTransformTool);
}

void PanelLayerImpl::flipH()
{
    if (m_work)
        m_work->flip(0, false);
}

void PanelLayerImpl::flipV()
{
    if (m_work)
        m_work->flip(1, false);
}

void PanelLayerImpl::renameLayer()
{
    EngineLayer *current = currentLayer();
    if (!current)
        return;
    // The dialog runs its own loop, long enough for the layer or the whole list to go.
    const QPointer<PanelLayerImpl> self(this);
    const QPointer<EngineLayer> layer(current);
    // A copy for the dialog to work on, so that cancelling leaves the layer's name alone.
    QString name = current->name();
    UILayerDialog dialog;
    const bool confirmed = dialog.askName(name);
    // self is tested before m_list, a member that cannot be read once this object is gone. The
    // name then goes to the layer the dialog was opened for, even if another has become current.
    if (!confirmed || !self || !layer || !m_list)
        return;
    layer->rename(name);
    m_list->refresh();
}
