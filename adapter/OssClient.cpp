/*
 * Uploads local files to object storage, one signed HTTP PUT per file. The endpoint, the bucket
 * and an extra certificate file are process-wide settings behind one mutex; init() copies them
 * into the object, so a later change reaches only objects initialised after it. upload() does
 * nothing until init() has found a target and credentials. It then holds the whole file in memory,
 * signs its digest, type, date, token and object path, and sends the same values as headers
 * through libcurl.
 */
#include "adapter/OssClient.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Guards the three strings below. As function-local statics, all four are built on first use, so
// callers depend on no start-up order between source files.
std::mutex &targetLock()
{
    static std::mutex lock;
    return lock;
}

// Hands out a reference, so the caller has to hold targetLock() for as long as it reads or writes
// the string; the same goes for the next two.
std::string &targetEndpoint()
{
    static std::string endpoint;
    return endpoint;
}

std::string &targetBucket()
{
    static std::string bucket;
    return bucket;
}

std::string &trustedFile()
{
    static std::string file;
    return file;
}

// Null becomes an empty string, so the emptiness checks in init() and upload() cover both.
std::string text(const char *value)
{
    return value ? std::string(value) : std::string();
}

std::string base64(const unsigned char *bytes, size_t size)
{
    // Every 3 bytes begun give 4 characters, and EVP_EncodeBlock adds a terminating zero: a
    // 16-byte MD5 needs 4 * 6 + 1 = 25 bytes, and the resize below cuts the zero off again.
    std::string encoded(4 * ((size + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&encoded[0]), bytes, int(size));
    encoded.resize(size_t(length < 0 ? 0 : length));
    return encoded;
}

/// Base64 of the MD5 of the body, as the storage checks it.
std::string contentMd5(const std::vector<char> &body)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The empty result on failure makes upload() give up before it connects.
    if (!EVP_Digest(body.data(), body.size(), digest, &size, EVP_md5(), nullptr))
        return std::string();
    return base64(digest, size);
}

/// The date of a request in the form of RFC 1123, always in English and GMT whatever the locale.
std::string httpDate()
{
    static const char *const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0, so time 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", Days[utc.tm_wday % 7], utc.tm_mday,
                  Months[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buffer;
}

/// The type the object is served with later, from the extension of its key.
std::string contentTypeOf(const std::string &key)
{
    // Only the last dot counts. In "v1.2/file" that leaves "2/file", which matches nothing below
    // and gets the general type.
    const size_t dot = key.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : key.substr(dot + 1);
    for (char &c : extension)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == "jpg" || extension == "jpeg")
        return "image/jpeg";
    if (extension == "png")
        return "image/png";
    if (extension == "mp4")
        return "video/mp4";
    if (extension == "zip")
        return "application/zip";
    return "application/octet-stream";
}

// The read position within the file's bytes. It refers to the vector without copying it, so the
// vector must outlive the transfer.
struct Body
{
    const std::vector<char> &bytes;
    size_t sent = 0;
};

// Called by curl whenever it wants more of the body. With 40000 bytes and room for 16384, the
// calls give 16384, 16384 and 7232; a further one would give 0, which means the end.
size_t readBody(char *buffer, size_t size, size_t count, void *user)
{
    auto *body = static_cast<Body *>(user);
    const size_t room = size * count;
    const size_t left = body->bytes.size() - body->sent;
    const size_t part = left < room ? left : room;
    std::copy_n(body->bytes.data() + body->sent, part, buffer);
    body->sent += part;
    return part;
}

// Claims the whole reply as consumed, since a smaller number would make curl abort the transfer.
// Without this callback curl would print the reply to standard output.
size_t ignoreReply(char *, size_t size, size_t count, void *)
{
    return size * count;
}

/// Adds the certificates of the file to those the connection trusts (the system's, which curl has loaded).
CURLcode trustFile(CURL *, void *context, void *file)
{
    // The store still belongs to the context, so it is not freed here. A file that cannot be
    // loaded fails the connection instead of falling back to the system's certificates.
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(context));
    if (!store || X509_STORE_load_file(store, static_cast<const std::string *>(file)->c_str()) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

struct CurlFree
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct ListFree
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

void OssClient::setTarget(const char *endpoint, const char *bucket)
{
    // One lock covers both assignments, so init() cannot pair a new endpoint with an old bucket.
    std::lock_guard<std::mutex> guard(targetLock());
    targetEndpoint() = text(endpoint);
    targetBucket() = text(bucket);
}

void OssClient::setTrusted(const char *certificatesFile)
{
    std::lock_guard<std::mutex> guard(targetLock());
    trustedFile() = text(certificatesFile);
}

void OssClient::init(const char *accessKeyId, const char *accessKeySecret, const char *securityToken)
{
    {
        std::lock_guard<std::mutex> guard(targetLock());
        m_endpoint = targetEndpoint();
        m_bucket = targetBucket();
        m_trusted = trustedFile();
    }
    // upload() puts its own "/" after the endpoint, so trailing ones would double it.
    while (!m_endpoint.empty() && m_endpoint.back() == '/')
        m_endpoint.pop_back();
    m_accessKeyId = text(accessKeyId);
    m_accessKeySecret = text(accessKeySecret);
    m_securityToken = text(securityToken);
    // The token and the certificate file may be empty; upload() then leaves out what depends on
    // them.
    m_ready = !m_endpoint.empty() && !m_bucket.empty() && !m_accessKeyId.empty() && !m_accessKeySecret.empty();
}

void OssClient::release()
{
    delete this;
}

// The key goes in as it is, not percent-encoded as in the URL. Without a token, the text for key
// "a.png" in bucket "b" ends with the date, a line break and "/b/a.png".
std::string OssClient::stringToSign(const std::string &contentMd5, const std::string &contentType,
                                    const std::string &date, const std::string &securityToken,
                                    const std::string &bucket, const std::string &key)
{
    // The only storage header sent is the token, so it alone makes up the canonical headers.
    std::string headers;
    if (!securityToken.empty())
        headers = "x-oss-security-token:" + securityToken + "\n";
    return "PUT\n" + contentMd5 + "\n" + contentType + "\n" + date + "\n" + headers + "/" + bucket + "/" + key;
}

std::string OssClient::authorization(const std::string &accessKeyId, const std::string &accessKeySecret,
                                     const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha1(), accessKeySecret.data(), int(accessKeySecret.size()),
              reinterpret_cast<const unsigned char *>(text.data()), text.size(), digest, &size))
        return std::string();
    return "OSS " + accessKeyId + ":" + base64(digest, size);
}

std::string OssClient::encodeKey(const std::string &key)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : key) {
        // Unsigned, because a negative char would give a wrong table index: byte 0xE4 splits into
        // 14 and 4 and becomes "%E4".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
                           || byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '/';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 15];
        }
    }
    return encoded;
}

bool OssClient::upload(const char *localFile, const char *objectKey)
{
    const std::string key = text(objectKey);
    if (!m_ready || key.empty() || !localFile)
        return false;
    std::ifstream file(localFile, std::ios::binary);
    if (!file)
        return false;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        return false;

    // Each value is computed once and used for both signature and header. A second httpDate() call
    // could fall into the next second and no longer match what was signed.
    const std::string md5 = contentMd5(bytes);
    const std::string type = contentTypeOf(key);
    const std::string date = httpDate();
    const std::string signature =
        authorization(m_accessKeyId, m_accessKeySecret, stringToSign(md5, type, date, m_securityToken, m_bucket, key));
    if (md5.empty() || signature.empty())
        return false;

    const std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl)
        return false;
    curl_slist *list = nullptr;
    // The empty "Expect:" removes the header with which curl may otherwise wait for the server's
    // consent before sending a larger body.
    for (const std::string &header : {"Date: " + date, "Content-Type: " + type, "Content-MD5: " + md5,
                                      "Authorization: " + signature, std::string("Expect:")}) {
        // A failed append returns null and leaves the old list intact, so the old pointer is kept
        // until the result is checked.
        curl_slist *longer = curl_slist_append(list, header.c_str());
        if (!longer) {
            curl_slist_free_all(list);
            return false;
        }
        list = longer;
    }
    std::unique_ptr<curl_slist, ListFree> headers(list);
    if (!m_securityToken.empty()) {
        curl_slist *longer = curl_slist_append(headers.get(), ("x-oss-security-token: " + m_securityToken).c_str());
        if (!longer)
            return false;
        // Appending to a list that has entries returns the same head, so a plain reset() would
        // free the very list it takes over.
        headers.release();
        headers.reset(longer);
    }

    const std::string url = m_endpoint + "/" + encodeKey(m_bucket) + "/" + encodeKey(key);
    Body body{bytes};
    CURL *handle = curl.get();
    // curl copies this string, but keeps mere pointers to the body, the headers and m_trusted,
    // which have to stay alive until the transfer ends.
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // The credentials travel with the request: nothing but the web's own schemes, and no redirection elsewhere.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    // Announces the length up front; without it curl would not know the size of the body.
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(bytes.size()));
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(handle, CURLOPT_READDATA, &body);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, ignoreReply);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    if (!m_trusted.empty()) {
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, trustFile);
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &m_trusted);
    }
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 15L);
    // A transfer that stalls for a minute is given up instead of holding the caller for ever.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 60L);
    // CURLE_OK only means that an answer arrived. A refusal such as 403 also gets past this point
    // and is caught by the status below.
    if (curl_easy_perform(handle) != CURLE_OK)
        return false;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status == 200;
}
