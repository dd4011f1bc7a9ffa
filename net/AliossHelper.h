#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class OssInterface;

/// The temporary storage credentials of an access-id reply: "AccessKeyId", "AccessKeySecret" and "SecurityToken".
struct StorageCredentials
{
    QString keyId;
    QString keySecret;
    QString token;

    bool complete() const { return !keyId.isEmpty() && !keySecret.isEmpty() && !token.isEmpty(); }
    /// The service hands them at the reply's top; the loopback service hands them inside "data".
    static StorageCredentials fromReply(const QJsonObject &reply);
};

/// Puts local files into the object storage with the temporary credentials of the web API. Made on the stack for
/// one batch of uploads; each upload runs to its end inside the call.
class AliossHelper : public QObject
{
    Q_OBJECT

public:
    AliossHelper(const QString &accessKeyId, const QString &accessKeySecret, const QString &securityToken,
                 QObject *parent = nullptr);
    ~AliossHelper() override;

    /// Uploads the file under the object key; false when it failed or the storage library is missing.
    bool upload(const QString &localFile, const QString &objectKey);

    /// prefix + the current local date as "yyyy/MM/dd/" + name.
    static QString objectKey(const QString &prefix, const QString &name);

    /// The storage library that helpers bind: libQuorbind.so beside the program, unless a test set another path.
    static QString libraryPath();
    /// An empty path goes back to the library beside the program.
    static void setLibraryPath(const QString &path);

private:
    OssInterface *m_storage = nullptr;
};
