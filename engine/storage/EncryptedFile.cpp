/*
 * Converts between stored cipher blocks and plain bytes. Both directions share one routine that
 * takes only whole blocks, so padding is added before enciphering and removed after deciphering,
 * outside the cipher library. A failure travels as a null array, in which the unpadding step finds
 * no mark and so returns null too.
 */
#include "engine/storage/EncryptedFile.h"

#include "engine/storage/ResourceKey.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int BlockSize = 16;
constexpr char PaddingMark = char(0x80);

enum Direction { Decipher = 0, Encipher = 1 };

const unsigned char *bytesOf(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

QByteArray runCipher(const QByteArray &input, const CipherKey &key, Direction direction)
{
    // OpenSSL reads 16 bytes from each key pointer without knowing the array's length, so a
    // shorter key would be read past its end.
    if (input.isEmpty() || input.size() % BlockSize != 0 || key.key.size() != BlockSize || key.iv.size() != BlockSize)
        return {};

    const std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX *)> context(EVP_CIPHER_CTX_new(),
                                                                              EVP_CIPHER_CTX_free);
    QByteArray output(input.size(), Qt::Uninitialized);
    int written = 0;
    // Whole blocks without OpenSSL's own padding leave nothing for a final step.
    const bool done =
        context
        && EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, bytesOf(key.key), bytesOf(key.iv), direction)
        && EVP_CIPHER_CTX_set_padding(context.get(), 0)
        && EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char *>(output.data()), &written, bytesOf(input),
                            input.size());
    return done && written == input.size() ? output : QByteArray();
}

QByteArray unpaddedText(const QByteArray &padded)
{
    const int mark = padded.lastIndexOf(PaddingMark);
    const int zeros = padded.size() - mark - 1;
    // At most 15 zeros, and nothing else, may follow the mark: in 32 bytes with the mark at index
    // 20, the last 11 must be zero.
    if (mark < 0 || zeros >= BlockSize || !padded.endsWith(QByteArray(zeros, '\0')))
        return {};

    const QByteArray text(padded.constData(), int(qstrnlen(padded.constData(), mark)));
    // Bytes that are not valid UTF-8 decode to replacement characters, so they do not survive the
    // round trip.
    const bool isUtf8 = QString::fromUtf8(text).toUtf8() == text;
    return isUtf8 ? text : QString::fromLatin1(text).toUtf8();
}

} // namespace

CipherKey CipherKey::builtIn()
{
    return {ResourceKey, ResourceIv};
}

QByteArray encipherBytes(const QByteArray &plain, const CipherKey &key)
{
    // The mark takes one byte and is added even to full blocks: 20 bytes get 11 zeros and 16 bytes
    // get 15, both making 32.
    const int zeros = BlockSize - 1 - plain.size() % BlockSize;
    return runCipher(plain + PaddingMark + QByteArray(zeros, '\0'), key, Encipher);
}

QByteArray readEncryptedFile(const QString &path, bool removePadding, bool decipher)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stored = file.readAll();
    if (!decipher)
        return stored;

    const QByteArray padded = runCipher(stored, CipherKey::builtIn(), Decipher);
    return removePadding ? unpaddedText(padded) : padded;
}
