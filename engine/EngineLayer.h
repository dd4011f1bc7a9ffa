#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

class EngineWork;
class Layer;
class LayerInfo;

/// The user interface's handle on one layer of a work. Changes go through the work's canvas, which records them.
///
/// A handle lives as long as its work. Once its layer is gone it reads as an empty, hidden layer and changes nothing.
class EngineLayer : public QObject
{
    Q_OBJECT

public:
    EngineLayer(EngineWork *work, Layer *layer, QObject *parent = nullptr);

    /// Null once the layer is gone.
    Layer *layer() const;
    /// The member whose list holds the layer.
    int key() const { return m_key; }
    void setKey(int key) { m_key = key; }

    /// An unnamed layer goes by its number.
    QString name() const;
    bool isVisible() const;
    bool isLocked() const;
    bool isLockAlpha() const;
    float opacity() const;
    /// A LayerInfo::BlendMode.
    int blendMode() const;
    /// Whether the layer is clipped onto the one below; the base of a clipping group is not.
    bool isClipped() const;
    bool isActive() const;
    /// Rendered on first request and again after the pixels changed.
    QImage thumbnail();

    void setVisible(bool visible);
    void setClipMask(bool on);
    void setLockAlpha(bool lock);
    void setLocked(bool locked);
    /// Shows an opacity without recording it; commitOpacity() then makes the whole drag one step of the history.
    void previewOpacity(float opacity);
    void commitOpacity(float startOpacity);
    void setBlendMode(int index);
    void clear();
    void applyVisibilityToAllFrames();
    void activate();
    void rename(const QString &name);

signals:
    void layerContentChanged();
    void layerVisibleChanged(bool show);
    void layerParamsChanged();

private slots:
    void onLayerContentChanged();

private:
    const LayerInfo &info() const;

    EngineWork *const m_work;
    const QPointer<Layer> m_layer;
    int m_key = -1;
    QImage m_thumbnail;
};
