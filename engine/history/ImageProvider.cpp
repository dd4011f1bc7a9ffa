#include "engine/history/ImageProvider.h"

#include "engine/render/AnimationFrames.h"

ImageProvider::ImageProvider(const AnimationFrames *frames, bool publish, bool drawWaterMark, bool isGif)
    : m_frames(frames)
    , m_publish(publish)
    , m_drawWaterMark(drawWaterMark)
    , m_isGif(isGif)
{
}

ImageProvider::~ImageProvider() = default;

int ImageProvider::frameTotal() const
{
    const QMutexLocker lock(&m_mutex);
    if (m_cancelled || !m_frames)
        return 0;
    return m_frames->frameList().size() + (m_isGif ? 0 : 1);
}

bool ImageProvider::hasNext()
{
    return count < frameTotal();
}

unsigned char *ImageProvider::next()
{
    QMutexLocker lock(&m_mutex);
    if (m_cancelled)
        return nullptr;
    m_frame = nullptr;
    // Held from here until the wait releases it, so the GUI thread cannot hand the frame over and wake before this
    // thread waits: no wake-up is lost.
    emit getNextImage(count, m_publish, m_drawWaterMark, m_isGif);
    while (!m_frame && !m_cancelled)
        m_frameReady.wait(&m_mutex);
    if (m_cancelled)
        return nullptr;
    ++count;
    return m_frame;
}

void ImageProvider::finished(bool ok)
{
    emit finishAll(ok && !isCancelled());
}

void ImageProvider::cancel()
{
    const QMutexLocker lock(&m_mutex);
    m_cancelled = true;
    m_frames = nullptr;
    m_frameReady.wakeAll();
}

bool ImageProvider::isCancelled() const
{
    const QMutexLocker lock(&m_mutex);
    return m_cancelled;
}

void ImageProvider::notifyProcessNextImage(uchar *img)
{
    const QMutexLocker lock(&m_mutex);
    m_frame = img;
    // A frame that could not be rendered ends the export instead of leaving the encoder waiting.
    if (!img)
        m_cancelled = true;
    m_frameReady.wakeAll();
}
