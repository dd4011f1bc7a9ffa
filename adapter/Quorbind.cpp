#include "adapter/FFMpegCodec.h"

#include <new>

extern "C" __attribute__((visibility("default"))) FFMpeg *ffmpeg()
{
    return new (std::nothrow) FFMpegCodec;
}

void FFMpegCodec::release()
{
    delete this;
}
