#pragma once

#include "engine/EngineLayer.h"
#include "engine/EngineWork.h"
#include "widgets/QyxListViewItem.h"

#include <QByteArray>
#include <QPointer>

#include <functional>

class ImageWidget;
class QDrag;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;

/// One row of the layer list: a layer's eye, clip mark, thumbnail, name and lock marks, or, in the last row, the
/// paper of the work.
///
/// A layer row is dragged onto the other rows to move its layer; the drag names the layer by its id, so that nothing
/// but a layer of the same list is taken for one.
class UILayerListItem : public QyxListViewItem
{
    Q_OBJECT

public:
    /// The mime type of a dragged layer; its data is the layer's id in UTF-8.
    static const QString MimeType;

    /// Asks for a colour under the title, starting from `colour`; true and the colour when the user accepts.
    using ColorChooser = std::function<bool(const QString &title, QColor &colour)>;
    /// Runs a drag to its end and says how it ended.
    using DragRunner = std::function<Qt::DropAction(QDrag *drag)>;

    /// The main window installs the program's colour dialog; with none, nothing is asked and the paper keeps its
    /// colour.
    static void setColorChooser(ColorChooser chooser);
    /// The drag runs through the window system unless another runner is installed.
    static DragRunner setDragRunner(DragRunner runner);

    explicit UILayerListItem(QWidget *parent = nullptr);
    ~UILayerListItem() override;

    void setData(const QMap<int, QVariant> &record) override;
    void onRecycled() override;

    /// Redraws the row from its layer or its work; `iconsOnly` keeps the name, thumbnail and eye of the paper.
    void refreshLook(bool iconsOnly);

    bool isBackground() const { return m_isBackground; }
    EngineLayer *layer() const { return m_layer; }
    /// What a drag of this row carries: its layer's id; empty for the paper and a layer that is gone.
    QByteArray dragPayload() const;
    /// The payload of the drag that hovers over the row now, as far as it looked like one of a layer.
    QByteArray hoveringPayload() const { return m_hovering; }
    /// 1 a drop line along the top edge, 0 along the bottom edge, -1 none.
    int dropHalf() const { return m_dropHalf; }

    QPushButton *eyeButton() const { return m_eye; }
    /// The picture the eye shows now.
    QString eyeIcon() const { return m_eyeIcon; }
    CustomWidget *rightPart() const { return m_right; }
    ImageWidget *clipMark() const { return m_clipMark; }
    ImageWidget *thumbnail() const { return m_thumb; }
    QLabel *nameLabel() const { return m_name; }
    ImageWidget *lockMark() const { return m_lockMark; }
    ImageWidget *alphaLockMark() const { return m_alphaLockMark; }
    /// The clip spacer is in the row.
    bool hasClipSpacer() const { return m_spacerShown; }

    /// A payload that could name a layer: a short, printable id.
    static bool isWellFormedPayload(const QByteArray &payload);

signals:
    void checked(UILayerListItem *item);
    void drag(UILayerListItem *item);
    void dragEnter(UILayerListItem *item, bool top);
    void dragLeave(UILayerListItem *item);
    void dropAt(UILayerListItem *item, bool top);
    void dragOver(UILayerListItem *item);

public slots:
    void onVisibleBtnClicked();
    void onRightWidgetPressed();
    void onRightWidgetReleased();
    void onRefreshThumb();
    void onLayerVisibleChanged(bool show);
    void onLayerParamsChanged();

protected:
    void startDrag(const QPoint &pressPos) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void applyStyle(bool active);
    void setEyeIcon(bool visible, bool active);
    void showClipSpacer(bool shown);
    void disconnectLayer();

    bool m_isBackground = false;
    QPointer<EngineLayer> m_layer;
    QPointer<EngineWork> m_work;
    QPushButton *m_eye;
    QString m_eyeIcon;
    CustomWidget *m_right;
    QHBoxLayout *m_rightLayout;
    ImageWidget *m_clipMark;
    QSpacerItem *m_clipSpacer;
    bool m_spacerShown = false;
    ImageWidget *m_thumb;
    QLabel *m_name;
    ImageWidget *m_lockMark;
    ImageWidget *m_alphaLockMark;
    int m_dropHalf = -1;
    QByteArray m_hovering;
};
