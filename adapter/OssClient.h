#pragma once

#include "adapter/Oss.h"

#include <string>

/// The library's object-storage client: path-style PUTs over libcurl, each signed with the temporary credentials
/// in the storage's version 1 header form. One object serves one thread at a time.
class OssClient final : public OssInterface
{
public:
    void init(const char *accessKeyId, const char *accessKeySecret, const char *securityToken) override;
    bool upload(const char *localFile, const char *objectKey) override;
    void release() override;

    /// Copies the endpoint and bucket for the clients made afterwards.
    static void setTarget(const char *endpoint, const char *bucket);
    /// Copies the PEM file of further trusted certificates for the clients made afterwards.
    static void setTrusted(const char *certificatesFile);

    /// The version 1 signature text of a PUT of the object.
    static std::string stringToSign(const std::string &contentMd5, const std::string &contentType,
                                    const std::string &date, const std::string &securityToken,
                                    const std::string &bucket, const std::string &key);
    /// "OSS " + key id + ":" + base64 of HMAC-SHA1(secret, text).
    static std::string authorization(const std::string &accessKeyId, const std::string &accessKeySecret,
                                     const std::string &text);
    /// The key with every byte outside the unreserved characters percent-encoded; "/" separates segments and stays.
    static std::string encodeKey(const std::string &key);

private:
    ~OssClient() override = default;

    bool m_ready = false;
    std::string m_endpoint;
    std::string m_bucket;
    std::string m_trusted;
    std::string m_accessKeyId;
    std::string m_accessKeySecret;
    std::string m_securityToken;
};
