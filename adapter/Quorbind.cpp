#include "adapter/FFMpegCodec.h"
#include "adapter/OssClient.h"

extern "C" {
#include <libavutil/log.h>
}

#include <curl/curl.h>

#include <mutex>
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

extern "C" __attribute__((visibility("default"))) OssInterface *oss()
{
    // The transfer library wants its global set-up once per process, before the first transfer.
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return new (std::nothrow) OssClient;
}

extern "C" __attribute__((visibility("default"))) void ossTarget(const char *endpoint, const char *bucket)
{
    OssClient::setTarget(endpoint, bucket);
}

extern "C" __attribute__((visibility("default"))) void ossTrust(const char *certificatesFile)
{
    OssClient::setTrusted(certificatesFile);
}
