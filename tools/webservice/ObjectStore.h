#pragma once

#include "HttpServer.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace webservice {

/// Temporary storage credentials as the web API hands them out.
struct StorageCredentials
{
    QString accessKeyId;
    QString accessKeySecret;
    QString securityToken;
    /// Unix seconds after which the storage refuses them.
    qint64 expires = 0;
};

/// The object storage under "/oss/<bucket>/<key>": a PUT signed in the storage's version 1 header form with
/// credentials that this service handed out keeps the body as a file under its folder, and a GET of the same path
/// gives the file back to anybody.
class ObjectStore
{
public:
    explicit ObjectStore(const QString &folder);

    /// New random credentials, remembered until they run out after the seconds given.
    StorageCredentials issue(qint64 seconds);

    static bool handles(const QString &path);
    HttpReply answer(const HttpRequest &request);

private:
    HttpReply put(const HttpRequest &request, const QString &bucket, const QString &key);
    HttpReply get(const QString &bucket, const QString &key) const;
    /// The file of an object; empty when bucket or key could name a place outside the folder.
    QString fileOf(const QString &bucket, const QString &key) const;

    QString m_folder;
    QHash<QString, StorageCredentials> m_credentials;
};

} // namespace webservice
