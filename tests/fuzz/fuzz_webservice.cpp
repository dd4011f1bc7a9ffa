// The loopback service as a client reaches it: the bytes of one connection go through the HTTP server's request
// parser into the service's routes, over a database of the private folder. The connection is one end of a socket
// pair handed to the server as an accepted one, so no port is opened for the requests.

#include "HttpServer.h"
#include "Service.h"
#include "tests/fuzz/FuzzEnvironment.h"
#include "tests/fuzz/FuzzService.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// Takes a connected descriptor as the listening socket would hand over an accepted one.
class DirectServer : public webservice::HttpServer
{
public:
    using HttpServer::HttpServer;
    void accept(int descriptor) { incomingConnection(descriptor); }
};

DirectServer *server = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzEnvironment(argc, argv);
    const FuzzService service = startFuzzService();
    server = new DirectServer([service](const webservice::HttpRequest &request,
                                        const webservice::HttpServer::Responder &responder) {
        return service.service->handle(request, responder);
    });
    server->setHeadCheck([service](const webservice::HttpRequest &head) { return service.service->admit(head); });
    server->setSpoolFolder(fuzzPath("uploads"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return 0;
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    server->accept(ends[0]);
    size_t written = 0;
    bool closed = false;
    char reply[4096];
    // Written as the server takes it; the server may answer and close before the request is all in.
    for (int turn = 0; turn < 10000 && written < size && !closed; ++turn) {
        const ssize_t part = write(ends[1], data + written, size - written);
        if (part > 0)
            written += size_t(part);
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            closed = true;
        pumpEvents();
        while (read(ends[1], reply, sizeof reply) > 0) {
        }
    }
    shutdown(ends[1], SHUT_WR);
    // A reply closes the connection; a request still waiting for its body ends with the client's end.
    for (int turn = 0; turn < 200 && !closed; ++turn) {
        pumpEvents();
        ssize_t got;
        while ((got = read(ends[1], reply, sizeof reply)) > 0) {
        }
        closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    close(ends[1]);
    for (int turn = 0; turn < 3; ++turn)
        pumpEvents();
    return 0;
}
