#include "net/PlayVideo.h"

#include "widgets/ImageWidget.h"

#include <QImage>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

std::shared_ptr<PlayVideo> PlayVideo::create(const QString &videoPath, int frameRate, ImageWidget *target)
{
    return std::shared_ptr<PlayVideo>(new PlayVideo(videoPath, frameRate, target));
}

void PlayVideo::start(const std::shared_ptr<PlayVideo> &task)
{
    // The pool must not delete what the dialog still holds a share of: the task keeps itself alive while it runs.
    task->setAutoDelete(false);
    task->m_self = task;
    QThreadPool::globalInstance()->start(task.get());
}

PlayVideo::PlayVideo(const QString &videoPath, int frameRate, ImageWidget *target)
    : m_videoPath(videoPath)
    , m_frameRate(frameRate)
    , m_target(target)
{
}

PlayVideo::~PlayVideo() = default;

int PlayVideo::frameInterval(int frameRate)
{
    return 1000 / std::max(frameRate, 1);
}

void PlayVideo::run()
{
    m_decoder.play(m_videoPath, &PlayVideo::onFrame, this);
    // The last share may be this one; nothing of the task is touched after the reset.
    std::shared_ptr<PlayVideo> self = std::move(m_self);
}

void PlayVideo::stop()
{
    QMutexLocker locker(&m_lock);
    m_target = nullptr;
}

bool PlayVideo::onFrame(const unsigned char *pixels, int width, int height, int format, void *user)
{
    auto *task = static_cast<PlayVideo *>(user);
    if (format != FFMpegPixelFormatBgra || width <= 0 || height <= 0)
        return false;
    // The decoder's buffer lives only during this call, so the frame is copied before it is handed over.
    const QImage frame = QImage(pixels, width, height, width * 4, QImage::Format_RGB32).copy();
    {
        QMutexLocker locker(&task->m_lock);
        if (!task->m_target)
            return false;
        // Shown on the GUI thread; the pointer is looked at again there, so a frame queued before the stop is
        // dropped instead of shown.
        QPointer<ImageWidget> target = task->m_target;
        std::weak_ptr<PlayVideo> alive = task->m_self;
        QMetaObject::invokeMethod(target, [target, frame, alive] {
            const std::shared_ptr<PlayVideo> running = alive.lock();
            if (!running || !target)
                return;
            QMutexLocker guard(&running->m_lock);
            if (running->m_target)
                target->setImageData(frame);
        });
    }
    QThread::msleep(ulong(frameInterval(task->m_frameRate)));
    return true;
}
