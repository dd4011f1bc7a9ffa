#pragma once

#include <QFuture>
#include <QSize>
#include <QString>

class ImageProvider;

/// Writes a work's animation into an animated GIF on a thread of Qt's global pool, pulling the frames from the
/// provider. The outcome arrives through the provider's finishAll().
class GifHelper
{
public:
    /// Takes the provider. `fps` is the animation's frame rate.
    GifHelper(ImageProvider *provider, int fps);
    /// Waits for a task that still runs (cancel the provider first), then destroys the provider.
    ~GifHelper();

    /// Returns at once. A hidden background (`transparent`) gives a GIF with transparent pixels.
    void genGif(const QString &path, QSize size, bool transparent);
    /// Blocks until the task has ended; at once when none runs.
    void waitForFinished();

    ImageProvider *provider() const { return m_provider; }
    int fps() const { return m_fps; }

private:
    ImageProvider *m_provider;
    int m_fps;
    QFuture<void> m_task;
};
