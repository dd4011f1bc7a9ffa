#include "adapter/FFMpegCodec.h"

extern "C" {
#include <libavutil/log.h>
}

#include <new>

extern "C" __attribute__((visibility("default"))) FFMpeg *ffmpeg()
{
    // The encoder's statistics after every export are of no use to the program's users; errors still show.
    av_log_set_level(AV_LOG_ERROR);
    return new (std::nothrow) FFMpegCodec;
}

void FFMpegCodec::release()
{
    delete this;
}
