#pragma once

#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>

#include <optional>

/// The overview of the open work's picture, with a frame around what the canvas shows; dragging moves that frame.
class NavigatorMap : public QOpenGLWidget
{
    Q_OBJECT

public:
    explicit NavigatorMap(QWidget *parent = nullptr);
    ~NavigatorMap() override;

signals:
    /// The user moved the shared view.
    void viewAreaChanged();

protected:
    void initializeGL() override;
    void paintGL() override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void drawViewFrame();
    void dragTo(QPoint position);
    void catchUpWithCanvas();

    QOpenGLVertexArrayObject m_vao;
    /// Set while dragging.
    std::optional<QPoint> m_dragPosition;
    quint64 m_shownRevision = 0;
    bool m_catchingUp = false;
};
