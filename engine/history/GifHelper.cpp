#include "engine/history/GifHelper.h"

#include "engine/history/GifWriter.h"
#include "engine/history/ImageProvider.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <new>

namespace {

/// Runs on a pool thread: pulls the frames one at a time (each rendered on the GUI thread) and writes them.
bool writeFrames(ImageProvider *provider, const QByteArray &path, QSize size, bool transparent, int delay)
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
    return ok;
}

void writeGif(ImageProvider *provider, const QByteArray &path, QSize size, bool transparent, int delay)
{
    bool ok = false;
    // The canvas waits for the outcome, so even a frame too large for memory has to end in one.
    try {
        ok = writeFrames(provider, path, size, transparent, delay);
    } catch (const std::bad_alloc &) {
        ok = false;
    }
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
    // Going away while the task waits for a frame abandons the export: the GUI thread, which would render the frame,
    // is the one waiting here.
    if (m_task.isRunning())
        m_provider->cancel();
    waitForFinished();
    delete m_provider;
}

void GifHelper::genGif(const QString &path, QSize size, bool transparent)
{
    // One export per helper: a second task would share the provider's frames. Waiting for the first here could block
    // the GUI thread that renders its frames.
    if (m_task.isRunning())
        return;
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
