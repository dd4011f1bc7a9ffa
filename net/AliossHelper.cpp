#include "net/AliossHelper.h"

#include "adapter/Oss.h"
#include "net/QyxApi.h"
#include "services/Setting.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QLibrary>

namespace {

QString &libraryPathOverride()
{
    static QString path;
    return path;
}

/// A new storage object of the library at `path`, or null when the library or its factory "oss" is not there. Only
/// an absolute path is tried, so that no library of the same name elsewhere on the search path is taken instead.
OssInterface *bindStorage(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return nullptr;
    // The library stays loaded for the rest of the process (QLibrary's destructor does not unload it), so the
    // object's code is there as long as the object is.
    QLibrary library(path);
    const auto factory = reinterpret_cast<OssFactory>(library.resolve(OssFactoryName));
    if (!factory)
        return nullptr;
    // A library that can be told where to store gets the endpoint and bucket of the settings; one without
    // "ossTarget" stores into the endpoint and bucket built into it, which its clients use on their own.
    if (const auto target = reinterpret_cast<OssTargetSetter>(library.resolve(OssTargetName))) {
        const setting::RunTime &runTime = appSetting()->runTime;
        const QByteArray endpoint =
            QyxApi::checkedBase(runTime.ossEndpoint, setting::RunTime::defaultOssEndpoint()).toLocal8Bit();
        const QByteArray bucket =
            (runTime.ossBucket.isEmpty() ? setting::RunTime::defaultOssBucket() : runTime.ossBucket).toLocal8Bit();
        target(endpoint.constData(), bucket.constData());
    }
    // Uploads trust what the program's web requests trust.
    if (const auto trust = reinterpret_cast<OssTrustSetter>(library.resolve(OssTrustName))) {
        const QByteArray certificates = appSetting()->runTime.trustedCertificates.toLocal8Bit();
        trust(certificates.constData());
    }
    return factory();
}

} // namespace

StorageCredentials StorageCredentials::fromReply(const QJsonObject &reply)
{
    const QJsonObject credentials =
        reply.contains("AccessKeyId") || !reply.value("data").isObject() ? reply : reply.value("data").toObject();
    return {credentials.value("AccessKeyId").toString(), credentials.value("AccessKeySecret").toString(),
            credentials.value("SecurityToken").toString()};
}

AliossHelper::AliossHelper(const QString &accessKeyId, const QString &accessKeySecret, const QString &securityToken,
                           QObject *parent)
    : QObject(parent)
    , m_storage(bindStorage(libraryPath()))
{
    if (!m_storage)
        return;
    const QByteArray id = accessKeyId.toLocal8Bit();
    const QByteArray secret = accessKeySecret.toLocal8Bit();
    const QByteArray token = securityToken.toLocal8Bit();
    m_storage->init(id.constData(), secret.constData(), token.constData());
}

AliossHelper::~AliossHelper()
{
    if (m_storage)
        m_storage->release();
    m_storage = nullptr;
}

bool AliossHelper::upload(const QString &localFile, const QString &objectKey)
{
    if (!m_storage)
        return false;
    const QByteArray file = localFile.toLocal8Bit();
    const QByteArray key = objectKey.toLocal8Bit();
    return m_storage->upload(file.constData(), key.constData());
}

QString AliossHelper::objectKey(const QString &prefix, const QString &name)
{
    return prefix + QDate::currentDate().toString("yyyy/MM/dd/") + name;
}

QString AliossHelper::libraryPath()
{
    return libraryPathOverride().isEmpty() ? QCoreApplication::applicationDirPath() + "/libQuorbind.so"
                                           : libraryPathOverride();
}

void AliossHelper::setLibraryPath(const QString &path)
{
    libraryPathOverride() = path;
}
