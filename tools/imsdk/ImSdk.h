#pragma once

// The chat library's C interface: the nine functions that the room chat binds by name at run time.
//
// This library stands in for the instant-messaging service's SDK on this computer. It keeps the SDK's calling
// conventions: every call returns at once (0 when the request was taken) and the outcome arrives later through the
// callback, on the library's own worker thread; received messages arrive there too. The relay it talks to is the
// loopback web service (tools/webservice, ImEndpoints.cpp).
//
// Where the relay is: inside the user signature. The web service issues the signature (its dictionary entry
// "tim.signature") and writes its own address into it, so the library needs no configuration of its own and the
// program passes nothing beyond what the SDK is given. The library speaks plain HTTP and therefore talks only to a
// relay on this computer (a loopback address); a signature naming any other host is refused at login, before the
// signature is sent anywhere. For the same reason the chat does not work with the service started with TLS.
//
// One process normally holds one client. So that two users can chat within one test, every distinct user data
// pointer given to TIMLogin is a client of its own: the joins and sends made with the same user data are that
// client's, and the messages it receives go to the receive callbacks registered with that user data.
// TIMRemoveRecvNewMsgCallback removes every registration of the callback, and TIMGroupQuit (which names no client)
// takes every client of the process out of the group; a client that no receive callback listens to any more is then
// forgotten.
//
// New messages come through one wait per client that the relay holds open until a message for the client arrives
// or half a minute passes, so that an idle client costs nearly nothing and a message arrives as soon as it is sent. A
// wait that fails (the relay is restarting, say) is tried again after a second. TIMUninit, and the end of the
// process, give up every wait and request under way at once; their callbacks are not called then.
//
// Nothing here logs a signature or a session key.

#include <cstdint>

#if defined(_WIN32)
#define IMSDK_EXPORT __declspec(dllexport)
#else
#define IMSDK_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

/// The outcome of a request: code 0 for success, a description and a JSON text (empty when there is nothing more),
/// and the user data given with the request.
typedef void (*ImResultCallback)(int32_t code, const char *description, const char *json, const void *userData);
/// Received messages: the JSON text of an array of message objects, and the user data of the registration.
typedef void (*ImReceiveCallback)(const char *jsonMessageArray, const void *userData);

/// Conversation types.
enum ImConversationType { ImConversationPeer = 1, ImConversationGroup = 2, ImConversationSystem = 3 };

/// Results of the calls themselves (a taken request is 0).
enum ImCallResult {
    ImCallTaken = 0,
    ImCallNotInitialised = 1,
    ImCallBadArgument = 2,
};

/// Outcome codes of the callbacks beyond 0. The relay adds its own (see ImEndpoints.cpp); 10013 means that the user
/// is in the group already.
enum ImOutcome {
    ImOutcomeNetwork = 6002,
    ImOutcomeNotLoggedIn = 6014,
    ImOutcomeRelayRefused = 6017,
    ImOutcomeBadReply = 6022,
};

/// Starts the library for the application id; the configuration text may be empty. Again with another id: later
/// logins use that one.
IMSDK_EXPORT int TIMInit(uint64_t applicationId, const char *configJson);
/// Takes the logging configuration; the library logs nothing, so it is only checked to be JSON. The callback may be
/// null.
IMSDK_EXPORT int TIMSetConfig(const char *configJson, ImResultCallback callback, const void *userData);
IMSDK_EXPORT int TIMAddRecvNewMsgCallback(ImReceiveCallback callback, const void *userData);
IMSDK_EXPORT int TIMRemoveRecvNewMsgCallback(ImReceiveCallback callback);
IMSDK_EXPORT int TIMLogin(const char *userId, const char *userSignature, ImResultCallback callback,
                          const void *userData);
IMSDK_EXPORT int TIMGroupJoin(const char *groupId, const char *helloText, ImResultCallback callback,
                              const void *userData);
IMSDK_EXPORT int TIMGroupQuit(const char *groupId, ImResultCallback callback, const void *userData);
IMSDK_EXPORT int TIMMsgSendNewMsg(const char *conversationId, int conversationType, const char *messageJson,
                                  ImResultCallback callback, const void *userData);
/// Stops the worker and forgets every client; TIMInit starts anew.
IMSDK_EXPORT int TIMUninit();
}
