/*
 * Builds the service and its room server inside the fuzzing process and lets a harness call them.
 * startFuzzService() opens the store, then starts the rooms on the same database and finally joins
 * the two; a failure on the way ends the process. askFuzzService() skips the network and calls the
 * handler directly, while pumpEvents() drives work queued on the event loop.
 */
#include "tests/fuzz/FuzzService.h"

#include "DraftEndpoints.h"
#include "RoomServer.h"
#include "Service.h"
#include "Store.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>

#include <cstdio>

FuzzService startFuzzService()
{
    // The journal of every request would slow the run down many times over.
    if (!std::freopen("/dev/null", "w", stdout))
        qFatal("cannot quiet the journal");
    // The service is built on a reference to the store, so the store is never deleted.
    auto *store = new webservice::Store;
    QString error;
    if (!store->open(fuzzPath("service.sqlite"), &error))
        qFatal("cannot open the database: %s", qPrintable(error));
    FuzzService made;
    made.service = new webservice::Service(*store, webservice::UpdateOffer{2, "2.0", "http://127.0.0.1:1/u", "00"});
    webservice::RoomLimits limits;
    // Port 0 lets the system pick a free port.
    limits.port = 0;
    // A run sends far more than a member would; the allowance is not what is looked at here.
    limits.unpackedPerSecond = qint64(1) << 40;
    limits.unpackedBurst = qint64(1) << 40;
    made.rooms = new webservice::RoomServer(fuzzPath("service.sqlite"), QDir(store->folder()).filePath("paintfiles"),
                                            limits);
    if (!made.rooms->start(&error))
        qFatal("cannot start the rooms: %s", qPrintable(error));
    made.service->setRooms(made.rooms);
    const QString base = "http://127.0.0.1:1";
    webservice::draftEndpoints::setFileBase(base);
    made.rooms->setFileBase(base);
    return made;
}

QJsonObject askFuzzService(const FuzzService &service, const QString &method, const QString &path,
                           const QList<QPair<QString, QString>> &items)
{
    webservice::HttpRequest request;
    request.method = method;
    request.path = path;
    request.items = items;
    request.peer = "127.0.0.1";
    // A reply that comes later through the callback is dropped, and the caller gets an empty
    // object, as it does for a body that is not a JSON object.
    const auto reply = service.service->handle(request, [](const webservice::HttpReply &) {});
    return reply ? QJsonDocument::fromJson(reply->body).object() : QJsonObject();
}

void pumpEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // processEvents() alone does not carry out deleteLater() requests made outside a running event
    // loop, so they would pile up over the inputs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
