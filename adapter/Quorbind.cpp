#include "adapter/FFMpeg.h"

extern "C" __attribute__((visibility("default"))) FFMpeg *ffmpeg()
{
    return nullptr;
}
