#include "engine/history/GifHelper.h"

#include "engine/history/ImageProvider.h"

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

void GifHelper::genGif(const QString &, QSize, bool)
{
    // The writer comes next; until then an export fails at once.
    m_provider->finished(false);
}

void GifHelper::waitForFinished()
{
    m_task.waitForFinished();
}
