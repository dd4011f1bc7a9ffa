/*
 * Checks the layout of an installer file, which is a program image, a 64-byte marker and a zip
 * archive, from both the writing and the reading side. One test builds a complete installer with
 * collect, buildArchive and writeInstaller and then reads it back with find and QuaZip, so the two
 * sides have to agree on where the archive starts. The others check single steps on made-up input:
 * the marker search, the entry names accepted for extraction and the order of collected entries.
 */
#include "setup/Extraction.h"
#include "setup/Payload.h"
#include "tests/setup/SetupTesting.h"
#include "tests/support/TestMain.h"

#include <QTemporaryDir>

class PayloadTest : public QObject
{
    Q_OBJECT

private slots:
    void findsTheMarkerOnlyAtItsOffsets_data();
    void findsTheMarkerOnlyAtItsOffsets();
    void tellsSafeEntryNames_data();
    void tellsSafeEntryNames();
    void installerCarriesTheArchiveBehindTheMarker_data();
    void installerCarriesTheArchiveBehindTheMarker();
    void collectsFoldersBeforeTheirContents();
};

void PayloadTest::findsTheMarkerOnlyAtItsOffsets_data()
{
    QTest::addColumn<QList<qint64>>("markers");
    QTest::addColumn<qint64>("size");
    // The start of the archive, 64 bytes behind the marker's own offset, or -1 when no marker
    // counts.
    QTest::addColumn<qint64>("expected");

    const qint64 mib = payload::SearchStart;
    const qint64 size = mib + 4096;
    QTest::newRow("at 1 MiB") << QList<qint64>{mib} << size << mib + 64;
    QTest::newRow("at 1 MiB + 64") << QList<qint64>{mib + 64} << size << mib + 128;
    // Offsets count in steps of 64 from the search start: the marker is at step 40, 2560 bytes in,
    // and the archive at step 41, 2624 bytes in.
    QTest::newRow("far behind") << QList<qint64>{mib + 64 * 40} << size << mib + 64 * 41;
    QTest::newRow("unaligned") << QList<qint64>{mib + 32} << size << qint64(-1);
    QTest::newRow("one byte off") << QList<qint64>{mib + 1} << size << qint64(-1);
    QTest::newRow("below 1 MiB") << QList<qint64>{mib - 64} << size << qint64(-1);
    QTest::newRow("absent") << QList<qint64>{} << size << qint64(-1);
    QTest::newRow("twice: the first") << QList<qint64>{mib + 128, mib + 256} << size << mib + 192;
    QTest::newRow("below and at") << QList<qint64>{mib - 128, mib + 64} << size << mib + 128;
    // The marker has to leave more than 64 bytes behind it.
    QTest::newRow("with nothing behind") << QList<qint64>{mib} << mib + 64 << qint64(-1);
    // The marker ends at mib + 64 and the file at mib + 65, so the span has a length of 1, the
    // shortest that is accepted.
    QTest::newRow("one byte behind") << QList<qint64>{mib} << mib + 65 << mib + 64;
    // The marker is whole and at a multiple of 64, but the file ends before the search begins.
    QTest::newRow("file smaller than 1 MiB") << QList<qint64>{1024} << qint64(4096) << qint64(-1);
}

void PayloadTest::findsTheMarkerOnlyAtItsOffsets()
{
    QFETCH(QList<qint64>, markers);
    QFETCH(qint64, size);
    QFETCH(qint64, expected);

    // The filler is the marker's own first byte, so comparing just that byte would match
    // everywhere.
    QByteArray image(int(size), 'q');
    // Overwriting keeps the image's size only because the marker is exactly MarkerSize long, which
    // is checked below.
    for (qint64 at : markers)
        image.replace(int(at), payload::MarkerSize, payload::marker());
    const payload::Span span = payload::find(image.constData(), image.size());
    QCOMPARE(span.start, expected);
    if (expected >= 0)
        QCOMPARE(span.length, size - expected);
    QCOMPARE(payload::marker().size(), payload::MarkerSize);
    // The length is given because the marker's fourth byte is zero, where a plain C string would
    // end.
    QCOMPARE(payload::marker().left(4), QByteArray("qyx\0", 4));
}

void PayloadTest::tellsSafeEntryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("file") << "Morvatelle" << true;
    QTest::newRow("folder") << "icons/" << true;
    QTest::newRow("nested") << "icons/shape/1.png" << true;
    // Two dots are refused only as a whole part between separators, not inside a name.
    QTest::newRow("dots inside a name") << "lib..so" << true;
    QTest::newRow("parent") << "../evil" << false;
    QTest::newRow("parent inside") << "icons/../../evil" << false;
    QTest::newRow("parent at the end") << "icons/.." << false;
    QTest::newRow("parent folder") << "../" << false;
    QTest::newRow("absolute") << "/tmp/evil" << false;
    QTest::newRow("backslash") << "..\\evil" << false;
    QTest::newRow("drive") << "C:/evil" << false;
    QTest::newRow("current") << "./x" << false;
    // A single slash at the end marks a folder and is fine; an empty part in the middle is not.
    QTest::newRow("empty part") << "icons//x" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks and other letters") << "icons/我的 画笔.png" << true;
    QTest::newRow("line break") << "icons/a\nb.png" << false;
    QTest::newRow("carriage return") << "a\rb" << false;
    // Joined from pieces, because a literal with a zero in it would be cut there.
    QTest::newRow("zero") << QString("a") + QChar(0) + "b" << false;
    QTest::newRow("delete") << "a\x7f" << false;
}

void PayloadTest::tellsSafeEntryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(PayloadExtraction::safeEntryName(name), safe);
}

void PayloadTest::installerCarriesTheArchiveBehindTheMarker_data()
{
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<qint64>("markerAt");
    QTest::newRow("small program") << 1000 << payload::SearchStart;
    QTest::newRow("exactly 1 MiB") << int(payload::SearchStart) << payload::SearchStart;
    QTest::newRow("as shipped") << 1428992 << qint64(1428992);
    // The marker goes to the next multiple of 64 that is not below the search start. 1428992 is 64
    // * 22328 and is used as it is; one byte more moves the marker to 1429056, and a program of
    // 1000 bytes is filled up to SearchStart.
    QTest::newRow("unaligned end") << 1428993 << qint64(1428992 + 64);
}

void PayloadTest::installerCarriesTheArchiveBehindTheMarker()
{
    QFETCH(int, imageSize);
    QFETCH(qint64, markerAt);

    QTemporaryDir dir;
    QByteArray program(imageSize, 'p');
    QVERIFY(writeFile(dir.filePath("program"), program));
    QVERIFY(writeFile(dir.filePath("tree/a.txt"), "alpha"));
    QByteArray archive;
    QString error;
    QVERIFY(payload::buildArchive(payload::collect(dir.filePath("tree"), {"a.txt"}), &archive, &error));
    QVERIFY2(payload::writeInstaller(dir.filePath("program"), archive, dir.filePath("installer"), &error),
             qPrintable(error));

    const QByteArray installer = readFile(dir.filePath("installer"));
    QCOMPARE(payload::markerOffset(imageSize), markerAt);
    QCOMPARE(installer.left(imageSize), program);
    QCOMPARE(installer.mid(int(markerAt), 64), payload::marker());
    QCOMPARE(installer.mid(int(markerAt) + 64), archive);
    const payload::Span span = payload::find(installer.constData(), installer.size());
    QCOMPARE(span.start, markerAt + 64);
    QVERIFY(QFileInfo(dir.filePath("installer")).isExecutable());

    // The archive reads from the byte after the marker.
    QByteArray behind = installer.mid(int(span.start));
    // The buffer works on the array it is given a pointer to, so the array has to outlive it and
    // the zip reader.
    QBuffer device(&behind);
    QuaZip zip(&device);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    QCOMPARE(zip.getFileNameList(), QStringList{"a.txt"});
}

void PayloadTest::collectsFoldersBeforeTheirContents()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("icons/shape/1.png"), "1"));
    QVERIFY(writeFile(dir.filePath("icons/file.png"), "f"));
    QVERIFY(writeFile(dir.filePath("Morvatelle"), "m"));
    QStringList missing;
    QStringList names;
    for (const payload::Entry &entry : payload::collect(dir.path(), {"Morvatelle", "icons", "v.dat"}, &missing))
        names.append(entry.name);
    // The requested order is kept, and a folder's entry, with its slash at the end, comes before
    // what is in it. A name that is not on the disk is reported in `missing` and gets no entry.
    QCOMPARE(names, (QStringList{"Morvatelle", "icons/", "icons/file.png", "icons/shape/", "icons/shape/1.png"}));
    QCOMPARE(missing, QStringList{"v.dat"});
}

MORVATELLE_TEST_MAIN(PayloadTest)
#include "tst_payload.moc"
