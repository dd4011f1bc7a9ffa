#include "tests/support/PullingEncoder.h"

#include "engine/history/ImageProvider.h"

namespace {
/// Enough for any export to run to its end.
constexpr int Unlimited = 1 << 20;
} // namespace

PullingEncoder::Installed::Installed(int allowed)
    : m_mutex(std::make_shared<QMutex>())
{
    m_before = VideoEncoder::setFactory([this, allowed] {
        const QMutexLocker lock(m_mutex.get());
        m_pulled = std::make_shared<PulledVideo>();
        m_allowed = std::make_shared<QSemaphore>(allowed);
        return std::make_unique<PullingEncoder>(m_pulled, m_mutex, m_allowed);
    });
}

PullingEncoder::Installed::~Installed()
{
    VideoEncoder::setFactory(std::move(m_before));
}

PulledVideo PullingEncoder::Installed::pulled() const
{
    const QMutexLocker lock(m_mutex.get());
    return m_pulled ? *m_pulled : PulledVideo();
}

void PullingEncoder::Installed::allow(int frames)
{
    const QMutexLocker lock(m_mutex.get());
    if (m_allowed)
        m_allowed->release(frames);
}

PullingEncoder::PullingEncoder(std::shared_ptr<PulledVideo> pulled, std::shared_ptr<QMutex> mutex,
                               std::shared_ptr<QSemaphore> allowed)
    : m_pulled(std::move(pulled))
    , m_mutex(std::move(mutex))
    , m_allowed(std::move(allowed))
{
}

PullingEncoder::~PullingEncoder()
{
    if (!m_thread)
        return;
    m_allowed->release(Unlimited);
    m_thread->wait();
    const QMutexLocker lock(m_mutex.get());
    m_pulled->threadEnded = true;
}

void PullingEncoder::start(const QString &, QSize size, FFMpegImageProvider *provider)
{
    {
        const QMutexLocker lock(m_mutex.get());
        m_pulled->size = size;
    }
    // Called on the puller's thread inside next(), which holds the provider's lock until it waits: once this has
    // counted a request, nothing can hand the frame over or cancel before the puller waits.
    if (auto *imageProvider = dynamic_cast<ImageProvider *>(provider)) {
        QObject::connect(
            imageProvider, &ImageProvider::getNextImage, imageProvider,
            [pulled = m_pulled, mutex = m_mutex] {
                const QMutexLocker lock(mutex.get());
                ++pulled->requested;
            },
            Qt::DirectConnection);
    }
    m_thread.reset(QThread::create([this, provider] { pull(provider); }));
    m_thread->start();
}

void PullingEncoder::pull(FFMpegImageProvider *provider)
{
    bool ok = true;
    while (ok && provider->hasNext()) {
        m_allowed->acquire();
        const uchar *frame = provider->next();
        const int index = provider->index();
        const QMutexLocker lock(m_mutex.get());
        const QSize size = m_pulled->size;
        m_pulled->frames.push_back(frame ? QImage(frame, size.width(), size.height(), QImage::Format_RGBA8888).copy()
                                         : QImage());
        m_pulled->indexes.push_back(index);
        m_pulled->buffers.push_back(frame);
        ok = frame != nullptr;
    }
    provider->finished(ok);
    const QMutexLocker lock(m_mutex.get());
    m_pulled->finished = ok;
}
