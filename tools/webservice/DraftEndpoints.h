#pragma once

#include "HttpServer.h"
#include "ObjectStore.h"

#include <QSqlDatabase>
#include <QString>

namespace webservice {

/// The cloud drafts of the signed-in account: the list, the versions of one draft, deletion, and the registration
/// of an uploaded version. Kept in tables of their own in the service's database; every statement binds its values.
namespace draftEndpoints {

/// Where the object store serves the uploaded files, e.g. "http://127.0.0.1:40123"; a stored object key is answered
/// as this base + "/oss/morvatelle/" + key with the object store's signature. Set once the service listens.
void setFileBase(const QString &base);

/// The reply to one of the endpoints /api/draft/getDraft, getLog, delDraft and syncDraft (the path without the
/// "/index.php" in front) for the account `viewer`. A version names only objects that the account stored itself.
HttpReply answer(QSqlDatabase database, const ObjectStore &objects, const QString &endpoint,
                 const HttpRequest &request, qint64 viewer);

} // namespace draftEndpoints

} // namespace webservice
