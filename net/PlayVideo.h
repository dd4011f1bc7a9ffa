#pragma once

#include "engine/history/FFMpegHelper.h"

#include <QMutex>
#include <QPointer>
#include <QRunnable>
#include <QString>

#include <memory>

class ImageWidget;

/// Plays the publish video of an animated work in the publish dialog's preview, as a task of the global thread pool:
/// the decoder hands over frame after frame, again and again, and each is shown on the target and followed by one
/// frame interval. stop() clears the target, and the next frame ends the loop.
///
/// The task is shared between the pool and the dialog (create() hands out the dialog's share), so the dialog may stop
/// a task that has already ended.
class PlayVideo : public QRunnable
{
public:
    /// A task for the pool; keep the returned share to stop it.
    static std::shared_ptr<PlayVideo> create(const QString &videoPath, int frameRate, ImageWidget *target);
    /// Starts the task on the global thread pool.
    static void start(const std::shared_ptr<PlayVideo> &task);

    ~PlayVideo() override;

    void run() override;
    /// GUI thread. Once it has returned no frame reaches the target any more.
    void stop();

    /// The pause after each frame: 1000 / frameRate milliseconds; a frame rate below 1 counts as 1.
    static int frameInterval(int frameRate);

private:
    PlayVideo(const QString &videoPath, int frameRate, ImageWidget *target);

    static bool onFrame(const unsigned char *pixels, int width, int height, int format, void *user);

    QMutex m_lock;
    QString m_videoPath;
    int m_frameRate;
    QPointer<ImageWidget> m_target; ///< guarded by m_lock; null means stop
    FFMpegHelper m_decoder;
    std::shared_ptr<PlayVideo> m_self; ///< the pool's share, held while run() goes
};
