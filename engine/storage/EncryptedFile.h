#pragma once

#include <QByteArray>
#include <QString>

// The program's own data files are stored enciphered: AES-128-CBC with ISO/IEC 7816-4 padding, under a key that the
// build sets. That is obfuscation only. The key is in every copy of the program; never protect a secret with this.
// The functions may be called from any thread.

/// The bytes of a file, null when it cannot be read or deciphered.
///
/// With `decipher` alone the padding stays at the end, which picture decoders ignore. With `removePadding` as well the
/// result is text: cut at its first zero byte and in UTF-8 (converted from Latin-1 unless it is UTF-8 already).
QByteArray readEncryptedFile(const QString &path, bool removePadding, bool decipher);

struct CipherKey
{
    QByteArray key; ///< 16 bytes
    QByteArray iv; ///< 16 bytes

    static CipherKey builtIn();
};

/// Pads and enciphers; null on failure.
QByteArray encipherBytes(const QByteArray &plain, const CipherKey &key = CipherKey::builtIn());
