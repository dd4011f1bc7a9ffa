#pragma once

#include "HttpServer.h"

#include <QJsonObject>

namespace webservice {
class RoomServer;
class Service;
} // namespace webservice

// The loopback service of the web and room fuzz targets: its database and files in the private folder, the room
// socket server on a free loopback port, and no journal on the standard output.

struct FuzzService
{
    webservice::Service *service = nullptr;
    webservice::RoomServer *rooms = nullptr;
};

/// Made once, from LLVMFuzzerInitialize, after startFuzzEnvironment().
FuzzService startFuzzService();

/// The JSON reply of the service to a request made in the harness itself.
QJsonObject askFuzzService(const FuzzService &service, const QString &method, const QString &path,
                           const QList<QPair<QString, QString>> &items);

/// Runs the event loop for a moment and deletes what was left to it.
void pumpEvents();
