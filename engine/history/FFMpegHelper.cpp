#include "engine/history/FFMpegHelper.h"

#include <QCoreApplication>

namespace {
QString &libraryPathOverride()
{
    static QString path;
    return path;
}
} // namespace

FFMpegHelper::FFMpegHelper(QObject *parent)
    : QThread(parent)
{
}

FFMpegHelper::~FFMpegHelper()
{
    wait();
    if (m_encoder)
        m_encoder->release();
    m_encoder = nullptr;
}

void FFMpegHelper::startEncode(const QString &, int, int, FFMpegImageProvider *) { }

void FFMpegHelper::play(const QString &, FFMpegFrameCallback, void *) { }

QString FFMpegHelper::libraryPath()
{
    return libraryPathOverride().isEmpty() ? QCoreApplication::applicationDirPath() + "/libQuorbind.so"
                                           : libraryPathOverride();
}

void FFMpegHelper::setLibraryPath(const QString &path)
{
    libraryPathOverride() = path;
}

void FFMpegHelper::run() { }
