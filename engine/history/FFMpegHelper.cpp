#include "engine/history/FFMpegHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {

QString &libraryPathOverride()
{
    static QString path;
    return path;
}

/// A new encoder object of the library at `path`, or null when the library or its factory is not there. Only an
/// absolute path is tried, so that no library of the same name elsewhere on the search path is taken instead.
FFMpeg *bindEncoder(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return nullptr;
    // The library stays loaded for the rest of the process (QLibrary's destructor does not unload it), so the
    // object's code is there as long as the object is.
    QLibrary library(path);
    const auto factory = reinterpret_cast<FFMpegFactory>(library.resolve(FFMpegFactoryName));
    return factory ? factory() : nullptr;
}

} // namespace

FFMpegHelper::FFMpegHelper(QObject *parent)
    : QThread(parent)
    , m_encoder(bindEncoder(libraryPath()))
{
}

FFMpegHelper::~FFMpegHelper()
{
    // The encoder reports its end from inside its thread, and the owner may destroy the helper on that report while
    // the thread is still on its way out; the object may only go once the thread is done with it.
    wait();
    if (m_encoder)
        m_encoder->release();
    m_encoder = nullptr;
}

void FFMpegHelper::startEncode(const QString &path, int width, int height, FFMpegImageProvider *provider)
{
    // A helper serves one export at a time: a running one still reads the members.
    if (!m_encoder || !provider || isRunning())
        return;
    m_path = path;
    m_width = width;
    m_height = height;
    m_provider = provider;
    start(QThread::InheritPriority);
}

void FFMpegHelper::play(const QString &path, FFMpegFrameCallback onFrame, void *user)
{
    if (!m_encoder || !onFrame)
        return;
    const QByteArray localPath = path.toLocal8Bit();
    m_encoder->decodeLoop(localPath.constData(), onFrame, user);
}

QString FFMpegHelper::libraryPath()
{
    return libraryPathOverride().isEmpty() ? QCoreApplication::applicationDirPath() + "/libQuorbind.so"
                                           : libraryPathOverride();
}

void FFMpegHelper::setLibraryPath(const QString &path)
{
    libraryPathOverride() = path;
}

void FFMpegHelper::run()
{
    const QByteArray localPath = m_path.toLocal8Bit();
    m_encoder->encode(localPath.constData(), m_width, m_height, m_provider);
}
