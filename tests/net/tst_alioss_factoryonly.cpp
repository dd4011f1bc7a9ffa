// A storage library that exports only its factory "oss" and cannot be told where to store: its clients put uploads
// into the endpoint and bucket built into it. Here they are built in from the environment the test sets, so that
// they name the test's loopback service; the client is the media library's own.

#include "adapter/OssClient.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <new>

extern "C" __attribute__((visibility("default"))) OssInterface *oss()
{
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    OssClient::setTarget(std::getenv("FACTORY_ONLY_OSS_ENDPOINT"), std::getenv("FACTORY_ONLY_OSS_BUCKET"));
    return new (std::nothrow) OssClient;
}
