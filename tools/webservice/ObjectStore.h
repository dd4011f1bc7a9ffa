#pragma once

#include "HttpServer.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <optional>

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

/// The object storage under "/oss/<bucket>/<key>".
///
/// A PUT is signed in the storage's version 1 header form with credentials that this service handed out to one
/// account; it may write only the keys the program makes for that account's own uploads (drafts, publish files,
/// report and feedback pictures, crash dumps), never a key that another account wrote, and is checked from its
/// head before its body is read. A GET is answered only for an address signed by
/// this service (the query items "Expires", "OSSAccessKeyId" and "Signature" that signedQuery() makes), which the
/// web API hands out to the account that may read the object. Credentials, the owners of the objects and the
/// service's signing secret are kept in the database, so that they hold across a restart.
class ObjectStore
{
public:
    ObjectStore(const QString &folder, QSqlDatabase database);

    /// New random credentials of the account, kept until they run out after the seconds given.
    std::optional<StorageCredentials> issue(qint64 account, qint64 seconds);

    /// The query ("Expires=...&OSSAccessKeyId=...&Signature=...") that lets anybody holding it GET the object for
    /// an hour or two. The expiry is rounded to the hour, so that an address stays the same for a while and a
    /// client's cache of it keeps working.
    QString signedQuery(const QString &bucket, const QString &key) const;
    /// The account that stored the object; 0 when none did, nullopt when the database failed.
    std::optional<qint64> ownerOf(const QString &bucket, const QString &key) const;

    static bool handles(const QString &path);
    /// Looks at a request's head before its body is read: the refusal of a PUT that is not signed with live
    /// credentials, names a key its account may not write or announces a body over the limit; null to read on.
    std::optional<HttpReply> admit(const HttpRequest &head) const;
    HttpReply answer(const HttpRequest &request);

private:
    struct Signer
    {
        qint64 account = 0;
        /// Null when the head is to be refused; then the reply says why.
        std::optional<HttpReply> refusal;
    };
    /// Checks the credentials, the signature and the key of a PUT; does not look at the body.
    Signer checkPut(const HttpRequest &request, const QString &bucket, const QString &key) const;
    HttpReply put(const HttpRequest &request, const QString &bucket, const QString &key);
    HttpReply get(const HttpRequest &request, const QString &bucket, const QString &key) const;
    /// The file of an object; empty when bucket or key could name a place outside the folder.
    QString fileOf(const QString &bucket, const QString &key) const;
    /// Whether the account may write the key: one of the keys the program makes, and not another account's object.
    std::optional<bool> mayWrite(qint64 account, const QString &bucket, const QString &key) const;
    QByteArray urlSignature(const QString &bucket, const QString &key, qint64 expires) const;

    QString m_folder;
    mutable QSqlDatabase m_database;
    QByteArray m_urlSecret;
};

} // namespace webservice
