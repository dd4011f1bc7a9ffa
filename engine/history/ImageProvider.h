#pragma once

#include "adapter/FFMpeg.h"

#include <QMutex>
#include <QObject>
#include <QWaitCondition>

class AnimationFrames;

/// Hands the frames of a work's animation, one at a time, to an encoder that runs on a thread of its own. Every
/// frame is rendered with OpenGL on the GUI thread: next() posts a request there and blocks the encoder until the
/// canvas has handed the pixels over. Exactly one request is outstanding at a time, so the canvas reuses one buffer.
class ImageProvider : public QObject, public FFMpegImageProvider
{
    Q_OBJECT

public:
    /// A video gets one frame more than the animation has, the last one twice; a GIF gets the animation's frames.
    ImageProvider(const AnimationFrames *frames, bool publish, bool drawWaterMark, bool isGif);
    ~ImageProvider() override;

    /// Read afresh on every call: the animation may change while the export runs.
    int frameTotal() const;
    bool isGif() const { return m_isGif; }
    bool isPublish() const { return m_publish; }

    // The encoder's side, called on its thread.
    bool hasNext() override;
    unsigned char *next() override;
    void finished(bool ok) override;

    /// Ends the export: a waiting next() returns null, hasNext() answers false from now on, and the encoder finishes
    /// with failure. For a canvas that goes away while its export runs; any thread.
    void cancel();
    bool isCancelled() const;

public slots:
    /// The GUI side hands over the rendered pixels of the requested frame; null when it could not render it, which
    /// fails the export.
    void notifyProcessNextImage(uchar *img);

signals:
    /// Asks the GUI side to render frame `index` (0-based). Connected queued.
    void getNextImage(int index, bool publish, bool drawWaterMark, bool isGif);
    void finishAll(bool success);

private:
    const AnimationFrames *m_frames;
    uchar *m_frame = nullptr;
    mutable QMutex m_mutex;
    QWaitCondition m_frameReady;
    bool m_publish;
    bool m_drawWaterMark;
    bool m_isGif;
    bool m_cancelled = false;
};
