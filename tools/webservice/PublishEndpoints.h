#pragma once

#include "HttpServer.h"

#include <QSqlDatabase>
#include <QString>

namespace webservice {

/// Publishing: the list of work categories and the submission of a work, whose items are kept in a table of their
/// own in the service's database (every statement binds its values).
namespace publishEndpoints {

/// The reply to /api/publish/getFactions or /api/publish/publishImage (the path without the "/index.php" in front)
/// for the account `viewer`.
HttpReply answer(QSqlDatabase database, const QString &endpoint, const HttpRequest &request, qint64 viewer);

} // namespace publishEndpoints

} // namespace webservice
