#pragma once

#include "widgets/QyxListViewItem.h"

#include <QPointer>

class CustomWidget;
class EngineWork;
class ImageWidget;
class QLabel;
class QPushButton;

/// The record keys of a column of the frame list.
namespace AniFrameRole {
enum Role : int {
    /// The frame's id.
    FrameId = Qt::UserRole,
    /// The column's place, the frame's index in the work's frame list.
    Position = Qt::UserRole + 1,
    /// Only while an on-screen column is handed its record again: fetch the thumbnail anew.
    RefreshThumb = Qt::UserRole + 2,
    Selected = Qt::UserRole + 3,
    /// The insertion mark lies on the column's left edge.
    DropLeft = Qt::UserRole + 4,
    DropRight = Qt::UserRole + 5,
};
}

/// One column of the frame list: the frame's thumbnail, its number counted from 1 and the cover flag. It starts the
/// drag of its frame and takes the drops of others.
class UIAnimationItem : public QyxListViewItem
{
    Q_OBJECT

public:
    /// What a drag of a frame carries: the frame's position as decimal digits.
    static constexpr const char *MimeType = "qyx/frame";

    explicit UIAnimationItem(EngineWork *work, QWidget *parent = nullptr);

    void setData(const QMap<int, QVariant> &record) override;
    void onRecycled() override;

    int position() const { return m_position; }
    int frameId() const { return m_frameId; }
    bool isSelected() const { return m_selected; }
    /// -1 no mark, 1 on the left edge, 0 on the right edge.
    int dropMark() const { return m_dropMark; }
    QPushButton *borderButton() const { return m_border; }
    QLabel *numberLabel() const { return m_number; }
    QPushButton *coverFlag() const { return m_cover; }

    /// The position that a drag's payload names, or -1 when it names none of the `frameCount` frames.
    static int decodePosition(const QByteArray &payload, int frameCount);

signals:
    void clicked(int index, bool shift, bool ctrl);
    void drag(UIAnimationItem *item);
    void dragEnter(UIAnimationItem *item, bool atLeft);
    void dragLeave(UIAnimationItem *item);
    void dropAt(UIAnimationItem *item, bool atLeft);
    /// The item's own drag has ended, whatever became of it.
    void dragOver(UIAnimationItem *item);

protected:
    void startDrag(const QPoint &pressPos) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void updateBorder();

    QPointer<EngineWork> m_work;
    int m_frameId = -1;
    int m_position = -1;
    QPushButton *m_border;
    CustomWidget *m_overlay;
    ImageWidget *m_thumb;
    QLabel *m_number;
    QPushButton *m_cover;
    bool m_selected = false;
    int m_dropMark = -1;
};
