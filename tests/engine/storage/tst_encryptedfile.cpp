/*
 * Sends byte arrays through encipherBytes() and a file on disk and checks what readEncryptedFile()
 * returns. Its two switches act apart: deciphering alone gives the plain bytes with their padding,
 * and removing the padding also turns them into UTF-8 text. A null result means the file could not
 * be read or is damaged.
 */
#include "engine/storage/EncryptedFile.h"
#include "tests/support/TestMain.h"

#include <QTemporaryFile>

namespace {

QByteArray readBack(const QByteArray &stored, bool removePadding, bool decipher)
{
    QTemporaryFile file;
    file.open();
    file.write(stored);
    // Closing writes out what is still buffered; the file stays on disk until the object goes out
    // of scope, after the read.
    file.close();
    return readEncryptedFile(file.fileName(), removePadding, decipher);
}

} // namespace

class TestEncryptedFile : public QObject
{
    Q_OBJECT

private slots:
    void matchesThePublishedVector()
    {
        // NIST SP 800-38A, F.2.1
        const CipherKey key{QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c"),
                            QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")};
        const QByteArray enciphered =
            encipherBytes(QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"), key);
        // 32 bytes fill two blocks exactly, so a whole block of padding follows them.
        QCOMPARE(enciphered.size(), 48);
        QCOMPARE(enciphered.left(32).toHex(), "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    }

    void readsText_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("one byte of padding") << QByteArray(15, 'a') << QByteArray(15, 'a');
        QTest::newRow("a block of padding") << QByteArray(16, 'a') << QByteArray(16, 'a');
        QTest::newRow("cut at a zero") << QByteArray("ab\0cd", 5) << QByteArray("ab");
        QTest::newRow("Latin-1") << QByteArray("caf\xE9") << QByteArray("café");
        // The last character is E4 B8 80, and 80 is also the byte that begins the padding, so only
        // one of the two may be stripped.
        QTest::newRow("UTF-8 that ends like the padding") << QByteArray("铅笔一") << QByteArray("铅笔一");
    }

    void readsText()
    {
        QFETCH(QByteArray, plain);
        QTEST(readBack(encipherBytes(plain), true, true), "text");
    }

    void leavesBinaryDataAlone()
    {
        const QByteArray plain("\x89PNG\0\xFF\0", 7);
        const QByteArray stored = encipherBytes(plain);
        // 7 bytes leave 9 free in the block: 80 and eight zeros.
        QCOMPARE(readBack(stored, false, true), plain + '\x80' + QByteArray(8, '\0'));
        QCOMPARE(readBack(stored, false, false), stored);
    }

    void refusesDamagedFiles()
    {
        const QByteArray stored = encipherBytes(QByteArray(40, 'a'));
        QVERIFY(readEncryptedFile("/no/such/file", true, true).isNull());
        QVERIFY(readBack({}, true, true).isNull());
        QVERIFY(readBack(stored.chopped(1), false, true).isNull());
        // Two whole blocks of 'a' remain, which decipher well but hold no padding.
        QVERIFY(readBack(stored.chopped(16), true, true).isNull());

        // Changes the same bit of the next block's plain text, here of the padding.
        QByteArray flipped = stored;
        // Byte 31 ends the second block, so byte 47 of the plain text, the last padding zero,
        // becomes 1.
        flipped[31] = char(flipped.at(31) ^ 1);
        QVERIFY(readBack(flipped, true, true).isNull());
    }

    void theBundleHoldsEncipheredShaders()
    {
        const QString path = ":/engine/resource/shader/blit.vsh";
        QVERIFY(readEncryptedFile(path, true, true).contains("mvpMatrix"));
        QVERIFY(!readEncryptedFile(path, false, false).contains("mvpMatrix"));
    }
};

MORVATELLE_TEST_MAIN(TestEncryptedFile)
#include "tst_encryptedfile.moc"
