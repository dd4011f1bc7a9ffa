#pragma once

// The object-storage side of the media library, which the program loads at run time. Only a pointer to the interface
// crosses between the two; its virtual slots are the contract and keep their order. Texts cross as zero-terminated
// 8-bit strings in the local code page, and the library copies what it keeps.

class OssInterface
{
public:
    /// Makes the storage client for the endpoint and bucket set last through ossTarget() (a library without
    /// ossTarget has them built in), signing with these temporary credentials. Must come before upload().
    virtual void init(const char *accessKeyId, const char *accessKeySecret, const char *securityToken) = 0;
    /// Puts the local file into the bucket under the object key; true when the storage accepted it. Blocks until
    /// the storage has answered.
    virtual bool upload(const char *localFile, const char *objectKey) = 0;
    /// Destroys the object inside the library, with its client.
    virtual void release() = 0;

protected:
    virtual ~OssInterface() = default;
};

/// The library's factory, looked up by this name: a new object without a client yet, or null when memory runs out.
using OssFactory = OssInterface *(*)();
constexpr const char *OssFactoryName = "oss";

/// Sets the endpoint (scheme, host and path before the bucket) and the bucket that clients made from then on use.
/// Optional: the program calls it when the library has it, and otherwise leaves the target to the library.
using OssTargetSetter = void (*)(const char *endpoint, const char *bucket);
constexpr const char *OssTargetName = "ossTarget";

/// Names a PEM file of certificates that clients made from then on trust besides the system's (empty for the
/// system's alone), as the program's own web requests do. Optional like ossTarget.
using OssTrustSetter = void (*)(const char *certificatesFile);
constexpr const char *OssTrustName = "ossTrust";
