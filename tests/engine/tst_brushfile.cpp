/*
 * Assembles brush files byte by byte and sends them through import and export, which pins the
 * binary layout down independently of the code under test. Helpers build sound files; the tests
 * then patch single integers or cut bytes off, and check which brushes, image files and toasts
 * result. A wrong total size or a broken chain of records refuses the whole file, whereas a bad
 * length inside a record costs just that record. The round trip uses two libraries, so that the
 * second cannot find anything left by the first.
 */
#include "engine/BrushFile.h"
#include "engine/BrushPkgManager.h"
#include "engine/BrushSlot.h"
#include "engine/EngineBrush.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/util/ByteOrder.h"
#include "engine/util/FileUtils.h"
#include "tests/support/FreshBrushLibrary.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"

#include <climits>

namespace {

// Offsets in the file header and in a record's header.
constexpr int VersionAt = 6;
constexpr int SizeAt = 10;
// Record offsets count from the start of the record. Bytes 0 and 4 hold the built-in flags, and
// the integer at 12 is written as zero.
constexpr int BrushBytesAt = 8;
constexpr int ShapeBytesAt = 16;
constexpr int TexBytesAt = 20;
// Holds a position from the start of the file, not a length, so it is also where the next record
// begins.
constexpr int RecordEndAt = 24;

// Four bytes per value, highest byte first: 3 becomes 00 00 00 03.
QByteArray integers(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes += u32ToBytesBE(value);
    return bytes;
}

// Works on its own copy and swaps four bytes for four, so the caller's file and the later offsets
// stay as they are.
QByteArray patched(QByteArray file, int offset, int value)
{
    return file.replace(offset, 4, u32ToBytesBE(value));
}

QByteArray messageOf(const std::string &name, const std::string &shape = {}, const std::string &texture = {})
{
    Brush brush;
    brush.set_id(name);
    brush.set_name(name);
    brush.set_masktexpath(shape);
    brush.set_texpath(texture);
    return QByteArray::fromStdString(brush.SerializeAsString());
}

// One record's data in file order. A flag of 1 marks an image referenced as built in, which brings
// no bytes of its own.
struct Parts
{
    QByteArray message;
    QByteArray shape = {};
    QByteArray texture = {};
    int shapeBuiltIn = 0;
    int texBuiltIn = 0;
};

// The end field is absolute. A first record with a 10-byte message and a 5-byte shape starts at
// 100, has data from 150 and stores 100 + 50 + 15 = 165. The total size is patched in last, once
// the records are there.
QByteArray brushFile(const std::vector<Parts> &records)
{
    QByteArray file = ("qyxbru" + integers({3})).leftJustified(100, '\0');
    for (const Parts &record : records) {
        const QByteArray data = record.message + record.shape + record.texture;
        const QByteArray header =
            integers({record.shapeBuiltIn, record.texBuiltIn, record.message.size(), 0, record.shape.size(),
                      record.texture.size(), file.size() + 50 + data.size()});
        file += header.leftJustified(50, '\0') + data;
    }
    return patched(file, SizeAt, file.size());
}

// Version 1 holds one message followed by icon, shape and texture. The lengths 2, 3 and 4 match
// the letters of the tail, whose 9 bytes are also part of the total size.
QByteArray singleBrushFile(const QByteArray &message)
{
    const QByteArray header = "qyxbru" + integers({1, 100 + message.size() + 9, 0, 0, message.size(), 2, 3, 4});
    return header.leftJustified(100, '\0') + message + "iissstttt";
}

QList<EngineBrush *> import(FreshBrushLibrary &library, const QByteArray &file)
{
    writeBinaryFile(library.path("in.bru"), file);
    return library.runtime().importPens(library.path("in.bru"), DefaultBrushPackageId);
}

// An unreadable file yields a text that matches no expected image, so the comparison fails visibly
// instead of an empty optional being dereferenced.
QByteArray shapeOf(FreshBrushLibrary &library, const EngineBrush *pen)
{
    return readBinaryFile(library->shapeFilePath(pen->getS("maskTexPath"))).value_or("no file");
}

QByteArray textureOf(FreshBrushLibrary &library, const EngineBrush *pen)
{
    return readBinaryFile(library->textureFilePath(pen->getS("texPath"))).value_or("no file");
}

int storedImages(const FreshBrushLibrary &library)
{
    return listFilesRecursively(library.path("library")).size() - 1; // but for the brushes file
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row.
class TestBrushFile : public QObject
{
    Q_OBJECT

private slots:
    void exportedBrushesArriveEqualInAnotherLibrary()
    {
        const QByteArray shape = QByteArray("shape").repeated(3000);
        std::vector<Brush> sent;
        QByteArray file;
        {
            // The sending library ends with this block; just the copied brushes and the file's
            // bytes outlive it.
            FreshBrushLibrary library;
            EngineRuntime &runtime = library.runtime();
            const QList pens{runtime.addPen("自己的", {}, nullptr), runtime.addPen("内置图", {}, nullptr)};
            pens[0]->setF("width", 123);
            pens[0]->brush()->set_masktexpath("1");
            pens[0]->brush()->set_texpath("1");
            writeBinaryFile(library->shapeFilePath("1"), shape);
            writeBinaryFile(library->textureFilePath("1"), "texture");
            // Both references count as built in, so the second record carries two flags of 1 and
            // no image data.
            pens[1]->brush()->set_masktexpath("ps3");
            pens[1]->brush()->set_texpath("textures/a.png");
            sent = {*pens[0]->brush(), *pens[1]->brush()};
            QVERIFY(runtime.exportPens(pens, library.path("new folder/out.bru")));
            file = *readBinaryFile(library.path("new folder/out.bru"));
        }
        const auto message = [&](int i) { return QByteArray::fromStdString(sent[i].SerializeAsString()); };
        QCOMPARE(file, brushFile({{message(0), shape, "texture"}, {message(1), {}, {}, 1, 1}}));

        FreshBrushLibrary library;
        const QList<EngineBrush *> pens = import(library, file);
        QCOMPARE(pens.size(), 2);
        QCOMPARE(library.runtime().penBoxes()[0].brushes.last(), pens[1]);
        QCOMPARE(shapeOf(library, pens[0]), shape);
        QCOMPARE(textureOf(library, pens[0]), "texture");
        // Import gives stored images and icons new names. These are copied into the expected
        // brushes first, so that the comparison covers the remaining fields.
        sent[0].set_masktexpath(pens[0]->brush()->masktexpath());
        sent[0].set_texpath(pens[0]->brush()->texpath());
        for (const int i : {0, 1}) {
            sent[i].set_iconpath(pens[i]->brush()->iconpath());
            QCOMPARE(describe(*pens[i]->brush()), describe(sent[i]));
        }
    }

    void importingTwiceSharesNoIdAndNoFile()
    {
        FreshBrushLibrary library;
        const QByteArray file = brushFile({{messageOf("a"), "s1", "t1"}, {messageOf("b"), "s2", "t2"}});
        QSet<QString> names;
        // Two imports of two brushes give four pens, and an id plus an icon for each makes eight
        // distinct names. The prefix keeps an icon from being mistaken for an id.
        for (const EngineBrush *pen : import(library, file) + import(library, file))
            names << pen->id() << "icon" + pen->getS("icon");
        QCOMPARE(names.size(), 8);
        QCOMPARE(storedImages(library), 8);
    }

    void readsVersionOne()
    {
        FreshBrushLibrary library;
        const QList<EngineBrush *> pens = import(library, singleBrushFile(messageOf("old")));
        QCOMPARE(pens.size(), 1);
        // The two icon bytes turn up in neither image; reading from the wrong offset would mix the
        // letters.
        QCOMPARE(shapeOf(library, pens[0]) + textureOf(library, pens[0]), "ssstttt");
        QCOMPARE(pens[0]->brush()->ver(), 8);
    }

    void refusesUnsoundFiles_data()
    {
        const QByteArray sound = brushFile({{messageOf("a"), "shape"}, {messageOf("b"), "shape", "texture"}});
        // The end of the first record is the start of the second.
        const int second = readU32BE(sound.data(), 100 + RecordEndAt);
        const QByteArray single = singleBrushFile(messageOf("a"));
        // Corrects the size field after a cut. Otherwise the size check alone would refuse the
        // file, and the row would not reach the check it is meant for.
        const auto resized = [](const QByteArray &file) { return patched(file, SizeAt, file.size()); };

        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("magic") << 'Q' + sound.mid(1);
        QTest::newRow("size one less") << patched(sound, SizeAt, sound.size() - 1);
        QTest::newRow("size one more") << patched(sound, SizeAt, sound.size() + 1);
        QTest::newRow("half a header") << resized(sound.left(40));
        QTest::newRow("half a record header") << resized(sound.left(second + 20));
        QTest::newRow("cut in an image") << resized(sound.chopped(1));
        QTest::newRow("ends at its start") << patched(sound, second + RecordEndAt, second);
        QTest::newRow("ends at the first record") << patched(sound, second + RecordEndAt, 100);
        QTest::newRow("ends before the file") << patched(sound, second + RecordEndAt, -1);
        QTest::newRow("ends behind the file") << patched(sound, second + RecordEndAt, sound.size() + 1);
        // Skipping this record by its end would lead back to the same record, without end.
        QTest::newRow("empty record in a loop")
            << patched(patched(sound, second + BrushBytesAt, INT_MIN), second + RecordEndAt, second);
        QTest::newRow("version 1, cut") << resized(single.chopped(1));
        // The message length sits at bytes 22 to 25, so a cut after 20 leaves it out.
        QTest::newRow("version 1, half a header") << resized(single.left(20));
    }

    void refusesUnsoundFiles()
    {
        QFETCH(QByteArray, file);
        FreshBrushLibrary library;
        ToastSpy toasts;
        QVERIFY(import(library, file).isEmpty());
        // In several rows record a is intact, yet it must not arrive: a flaw in the second
        // record's end stops the first as well.
        QVERIFY(!library->containsBrush("a"));
        QCOMPARE(storedImages(library), 0);
        QCOMPARE(toasts.take(), QStringList());
    }

    void skipsRecordsWhoseLengthsOverrunTheirEnd_data()
    {
        // Four images in total: one in a, two in b and one in c. The expected counts leave out
        // those of the skipped record.
        const QByteArray sound = brushFile(
            {{messageOf("a"), "shape"}, {messageOf("b"), "shape", "texture"}, {messageOf("c"), {}, "texture"}});
        const int second = readU32BE(sound.data(), 100 + RecordEndAt);
        const int last = readU32BE(sound.data(), second + RecordEndAt);

        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("imported");
        QTest::addColumn<int>("images");
        QTest::newRow("image in the next record")
            << patched(sound, 100 + ShapeBytesAt, 6) << QStringList{"b", "c"} << 3;
        // The first record has room for second - 100 - 50 bytes of data, so one more reaches into
        // the next header.
        QTest::newRow("message in the next record")
            << patched(sound, 100 + BrushBytesAt, second - 100 - 50 + 1) << QStringList{"b", "c"} << 3;
        QTest::newRow("huge message") << patched(sound, second + BrushBytesAt, INT_MAX) << QStringList{"a", "c"} << 2;
        // The negative length makes the sum smaller, so the record still seems to fit; the sign
        // itself has to be checked.
        QTest::newRow("negative image") << patched(sound, second + ShapeBytesAt, -5) << QStringList{"a", "c"} << 2;
        // Added in 32 bits, twice INT_MAX wraps to -2 and would look like a record that fits.
        QTest::newRow("lengths that wrap around")
            << patched(patched(sound, second + ShapeBytesAt, INT_MAX), second + TexBytesAt, INT_MAX)
            << QStringList{"a", "c"} << 2;
        QTest::newRow("last image past the file") << patched(sound, last + TexBytesAt, 8) << QStringList{"a", "b"} << 3;
    }

    void skipsRecordsWhoseLengthsOverrunTheirEnd()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, imported);
        QFETCH(int, images);
        FreshBrushLibrary library;
        QStringList ids;
        for (const EngineBrush *pen : import(library, file))
            ids << pen->id();
        QCOMPARE(ids, imported);
        QCOMPARE(storedImages(library), images);
    }

    void saysWhenTheVersionIsTooNew()
    {
        FreshBrushLibrary library;
        ToastSpy toasts;
        // One above the version that brushFile writes. Unlike a damaged file, this one is reported
        // to the user.
        QVERIFY(import(library, patched(brushFile({{messageOf("a")}}), VersionAt, 4)).isEmpty());
        QCOMPARE(toasts.take(), QStringList("笔刷版本错误"));
    }

    void skipsRecordsThatCannotBeUsed()
    {
        FreshBrushLibrary library;
        // With a file in place of the texture folder, no texture can be stored, and the third
        // record fails after its message was read successfully.
        QVERIFY(removePath(library->texFolder()) && ensureFile(library->texFolder(), true));
        const QList<EngineBrush *> pens = import(library, brushFile({{"", "no message"},
                                                                     {"\xFF\xFF", "broken message"},
                                                                     {messageOf("a"), "shape", "cannot be stored"},
                                                                     {messageOf("b")}}));
        QCOMPARE(pens.size(), 1);
        QCOMPARE(pens[0]->id(), "b");
        // The third record's shape could have been stored, but must not stay behind once its
        // texture fails.
        QVERIFY(QDir(library->shapeFolder()).isEmpty());
    }

    void clearsReferencesThatAreNoBareNames()
    {
        FreshBrushLibrary library;
        // Some entries begin like built-in references, so a test of the prefix alone would let
        // them through. The last needs its explicit length, or the string would end at the null
        // character.
        const std::string references[] = {"../brushes",    "/etc/passwd",         "..\\x", "..", "ps../../x",
                                          "textures/../x", std::string("a\0b", 3)};
        for (const std::string &reference : references) {
            const Brush *const brush =
                import(library, brushFile({{messageOf("a", reference, reference)}})).at(0)->brush();
            QVERIFY2(brush->masktexpath().empty() && brush->texpath().empty(), reference.c_str());
        }
    }

    void aShortCopyFailsAndLeavesNoFile()
    {
        const QTemporaryDir folder;
        QDataStream in(QByteArray(5000, 'x'));
        // The stream ends one byte early; the 5000 bytes that were available must not remain as a
        // file.
        QVERIFY(!copyStreamToFile(in, 5001, folder.filePath("copy")));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    void aMissingImageIsLeftOutOfTheExport()
    {
        FreshBrushLibrary library;
        Brush brush;
        brush.set_masktexpath("gone");
        // The null pointer adds no record. The brush whose image does not exist is still written,
        // with its reference in the message and an image length of 0.
        QVERIFY(library->exportBrushes({nullptr, &brush}, library.path("out.bru")));
        QCOMPARE(*readBinaryFile(library.path("out.bru")), brushFile({{messageOf("", "gone")}}));
    }

    void aFailedExportSaysSoAndKeepsTheOldFile()
    {
        FreshBrushLibrary library;
        const QString path = library.path("out.bru");
        // A folder with something in it occupies the .tmp path, which makes the export fail. The
        // old content must then still be in place.
        QVERIFY(writeBinaryFile(path, "old") && QDir().mkpath(path + ".tmp/in the way"));
        QVERIFY(!library.runtime().exportPens({library.pen(DefaultPenBrushId)}, path));
        QCOMPARE(*readBinaryFile(path), "old");
    }
};

MORVATELLE_TEST_MAIN(TestBrushFile)
#include "tst_brushfile.moc"
