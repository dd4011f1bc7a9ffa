#include "engine/history/GifHelper.h"

#include "engine/history/GifWriter.h"
#include "engine/history/ImageProvider.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

/// Runs on a pool thread: pulls the frames one at a time (each rendered on the GUI thread) and writes them.
void writeGif(ImageProvider *provider, const QByteArray &path, QSize size, bool transparent, int delay)
{
    GifWriter writer;
    writer.setTransparent(transparent);
    bool ok = writer.begin(path.constData(), size.width(), size.height(), delay);
    // Once the file is of no use there is no point in having the canvas render further frames.
    while (ok && provider->hasNext()) {
        const unsigned char *frame = provider->next();
        // No frame: the export was cancelled or the canvas could not render it.
        if (!frame) {
            ok = false;
            break;
        }
        ok = writer.writeFrame(frame, size.width(), size.height(), delay);
    }
    if (!writer.end())
        ok = false;
    provider->finished(ok);
}

} // namespace

GifHelper::GifHelper(ImageProvider *provider, int fps)
    : m_provider(provider)
    , m_fps(fps)
{
}

GifHelper::~GifHelper()
{
    waitForFinished();
    delete m_provider;
}

void GifHelper::genGif(const QString &path, QSize size, bool transparent)
{
    // One export at a time: the provider hands out one frame sequence.
    waitForFinished();
    ImageProvider *provider = m_provider;
    const QByteArray bytes = path.toUtf8();
    const int delay = gifFrameDelay(m_fps);
    m_task = QtConcurrent::run(QThreadPool::globalInstance(), [provider, bytes, size, transparent, delay] {
        writeGif(provider, bytes, size, transparent, delay);
    });
}

void GifHelper::waitForFinished()
{
    m_task.waitForFinished();
}
