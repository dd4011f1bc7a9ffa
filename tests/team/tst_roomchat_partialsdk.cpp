// A chat library that lacks the functions to log in, join a group and send: the chat has to report that it cannot,
// and must not call what is not there.

#include <cstdint>

#define PARTIAL_EXPORT extern "C" __attribute__((visibility("default")))

typedef void (*ResultCallback)(int32_t code, const char *description, const char *json, const void *userData);
typedef void (*ReceiveCallback)(const char *json, const void *userData);

PARTIAL_EXPORT int TIMInit(uint64_t, const char *)
{
    return 0;
}

PARTIAL_EXPORT int TIMSetConfig(const char *, ResultCallback, const void *)
{
    return 0;
}

PARTIAL_EXPORT int TIMAddRecvNewMsgCallback(ReceiveCallback, const void *)
{
    return 0;
}

PARTIAL_EXPORT int TIMRemoveRecvNewMsgCallback(ReceiveCallback)
{
    return 0;
}

PARTIAL_EXPORT int TIMGroupQuit(const char *, ResultCallback, const void *)
{
    return 0;
}

PARTIAL_EXPORT int TIMUninit()
{
    return 0;
}
