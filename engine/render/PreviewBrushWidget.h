#pragma once

#include "engine/render/StrokeBuilder.h"

#include <QHash>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>

#include <memory>

class Brush;
class LayerCanvas;

/// Shows a sample stroke of the current brush, and writes the preview images that the brush library asks for.
class PreviewBrushWidget : public QOpenGLWidget
{
    Q_OBJECT

public:
    explicit PreviewBrushWidget(QWidget *parent = nullptr);
    ~PreviewBrushWidget() override;

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    void requestPreviewImage(const QString &brushId, const QString &savePath);
    void renderSample(const Brush &brush);
    bool savePreviewImage(Brush brush, const QString &path);

    QOpenGLVertexArrayObject m_vao;
    /// Made at the widget's first size, which it keeps: all preview images have to look alike.
    std::unique_ptr<LayerCanvas> m_canvas;
    StrokeBuilder m_taperedStroke;
    StrokeBuilder m_evenStroke;
    /// Where to write a brush's image the next time it is shown, by brush id.
    QHash<QString, QString> m_pendingImages;
};
