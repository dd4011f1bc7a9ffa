/*
 * Exports works and hand-made layers as PSD and reads the files back in three ways: with the
 * parser here, which faults lengths that do not add up, and with psd_tools and identify, which
 * share no code with the exporter. The parser leaves what it finds in PsdStructure, whose fault
 * must be empty before its other fields can be relied on. packBits and unpackBits check each
 * other, and the encoder is also held against known bytes and a computed shortest length. m_folder
 * is made anew before each test, and path depends on it.
 */
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/PsdExport.h"
#include "engine/util/ByteOrder.h"
#include "engine/util/FileUtils.h"
#include "tests/engine/storage/DiskFaults.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Takes int, so signed headers and byte values above 127 can be mixed in one list: -126 becomes
// 0x82 and 255 becomes 0xFF.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int value : values)
        result += char(value);
    return result;
}

// Each packet is a signed header and its data: 0 to 127 means header + 1 bytes to copy, -1 to -127
// means the next byte repeated 1 - header times, and -128 is skipped. So -2, 'b', 1, 'c', 'd'
// gives bbbcd. A literal packet cut short gives fewer bytes, which decodePlanes notices by the
// row's size.
QByteArray unpackBits(const QByteArray &encoded)
{
    QByteArray row;
    for (int i = 0; i < encoded.size();) {
        const int header = qint8(encoded[i++]);
        if (header >= 0) {
            row += encoded.mid(i, header + 1);
            i += header + 1;
        } else if (header != -128) {
            row += QByteArray(1 - header, encoded[i++]);
        }
    }
    return row;
}

/// A layer record as the file holds it.
struct Record
{
    QRect bounds;
    QList<int> channelIds;
    QList<qint64> channelLengths;
    /// Decoded, in channel order; rows from the top.
    QList<QByteArray> planes;
    QByteArray blendKey;
    int opacity = 0;
    int clipping = 0;
    int flags = 0;
    QByteArray pascalName; ///< with its length byte and padding
    QString unicodeName;
};

/// Walks the file's structure, checking that every length agrees with what follows it.
struct PsdStructure
{
    QSize size;
    // -1 until parse has got that far; 0 is a valid length and means a file without layer records.
    qint64 layerInfoLength = -1;
    int layerCount = 0;
    QList<Record> records;
    /// Red, green, blue, alpha.
    QList<QByteArray> mergedPlanes;
    QString fault;

    explicit PsdStructure(const QByteArray &file) { fault = parse(file); }

    /// What is wrong with the file; empty when nothing is.
    QString parse(const QByteArray &file)
    {
        const char *data = file.constData();
        if (file.size() < 34 || !file.startsWith("8BPS") || readU16BE(data, 4) != 1 || readU16BE(data, 12) != 4)
            return "header";
        size = QSize(readU32BE(data, 18), readU32BE(data, 14));
        // Depth 8, colour mode 3 for RGB, then two sections of zero length. Those zeros are what
        // fixes the start of the layer section at 34, and with it the constant offsets from here
        // on.
        if (readU16BE(data, 22) != 8 || readU16BE(data, 24) != 3 || readU32BE(data, 26) != 0
            || readU32BE(data, 30) != 0)
            return "header fields";
        // The section holds a 4-byte length, the layer information and the 4-byte length of the
        // global mask, hence the 8 below. Lengths go through quint32, so a large one does not turn
        // negative.
        const qint64 section = quint32(readU32BE(data, 34));
        const qint64 imageData = 38 + section;
        layerInfoLength = quint32(readU32BE(data, 38));
        if (layerInfoLength + 8 != section || imageData + 2 > file.size())
            return "section lengths";
        // Readers take the layer information as padded to an even length.
        if (layerInfoLength % 2 != 0)
            return "odd layer information length";
        if (readU32BE(data, 42 + layerInfoLength) != 0)
            return "global mask";

        qint64 pos = 42;
        qint64 channelBytes = 0;
        if (layerInfoLength > 0) {
            // Read as signed, as the format allows a negative count. Such a count skips the loop,
            // and the records left unread then fail the padding check.
            layerCount = qint16(readU16BE(data, pos));
            pos += 2;
            for (int i = 0; i < layerCount; ++i) {
                Record record;
                // The file stores top, left, bottom and right, the last two exclusive, while QRect
                // takes inclusive corners: a right edge of 30 becomes 29, and width() is 30 again.
                record.bounds = QRect(QPoint(readU32BE(data, pos + 4), readU32BE(data, pos)),
                                      QPoint(readU32BE(data, pos + 12) - 1, readU32BE(data, pos + 8) - 1));
                const int channels = readU16BE(data, pos + 16);
                // 16 bytes of edges and 2 of channel count are passed; then come 6 per channel, an
                // id of 2 and a length of 4. Four channels bring the signature to byte 42 of the
                // record.
                pos += 18;
                for (int c = 0; c < channels; ++c, pos += 6) {
                    record.channelIds << qint16(readU16BE(data, pos));
                    record.channelLengths << quint32(readU32BE(data, pos + 2));
                    // The records all come before the channel data, so the lengths are only summed
                    // here and the data is decoded after the last record.
                    channelBytes += record.channelLengths.back();
                }
                if (file.mid(int(pos), 4) != "8BIM")
                    return "signature";
                record.blendKey = file.mid(int(pos) + 4, 4);
                record.opacity = uchar(data[pos + 8]);
                record.clipping = uchar(data[pos + 9]);
                record.flags = uchar(data[pos + 10]);
                const qint64 extra = quint32(readU32BE(data, pos + 12));
                const qint64 extraStart = pos + 16;
                if (readU32BE(data, extraStart) != 0 || readU32BE(data, extraStart + 4) != 40)
                    return "mask or ranges";
                const qint64 name = extraStart + 48;
                const int nameLength = uchar(data[name]);
                // Rounds the length byte plus the name up to a multiple of 4: 3 bytes of name fill
                // 4, 4 bytes need 8 and 255 need 256.
                const int field = (nameLength + 4) / 4 * 4;
                record.pascalName = file.mid(int(name), field);
                const qint64 luni = name + field;
                if (file.mid(int(luni), 8) != "8BIMluni")
                    return "unicode name";
                const int units = readU32BE(data, luni + 12);
                // The block's length covers its 4-byte count and 2 bytes per UTF-16 unit: 图层3 has
                // 3 units and so 10. A character stored as a surrogate pair counts as two units.
                if (readU32BE(data, luni + 8) != 4 + 2 * units)
                    return "unicode length";
                for (int u = 0; u < units; ++u)
                    record.unicodeName += QChar(ushort(readU16BE(data, luni + 16 + 2 * u)));
                // The name block must end exactly where the record's own extra length says, or the
                // next record would be read from the wrong place.
                if (extraStart + extra != luni + 16 + 2 * units)
                    return "extra length";
                pos = extraStart + extra;
                records << record;
            }
        }
        // What is left after records and channel data may be one zero byte, needed when their sum
        // is odd. More means that a length is wrong somewhere, less that the data runs past the
        // section.
        const qint64 padding = 42 + layerInfoLength - (pos + channelBytes);
        if (padding < 0 || padding > 1 || (padding == 1 && data[pos + channelBytes] != 0))
            return "channel data and a zero pad byte do not fill the layer information";
        for (Record &record : records) {
            for (const qint64 length : record.channelLengths) {
                QList<QByteArray> plane;
                if (!decodePlanes(file, pos, record.bounds.size(), 1, length, plane))
                    return "layer channel data";
                record.planes << plane;
                pos += length;
            }
        }
        // One compression word and one row table serve all four planes, and the data must run to
        // the last byte of the file.
        if (!decodePlanes(file, imageData, size, 4, file.size() - imageData, mergedPlanes))
            return "merged image data";
        return {};
    }

    /// PackBits planes of that size, each row as long as the table says; the data has exactly `length` bytes.
    static bool decodePlanes(const QByteArray &file, qint64 pos, QSize size, int count, qint64 length,
                             QList<QByteArray> &planes)
    {
        const char *data = file.constData();
        const qint64 rows = qint64(count) * size.height();
        // Compression 1 is PackBits; a table of 2 bytes per row precedes the rows themselves. A
        // length too small to hold that table is turned down before the table is read.
        if (length < 2 + 2 * rows || readU16BE(data, pos) != 1)
            return false;
        qint64 at = pos + 2 + 2 * rows;
        for (int p = 0; p < count; ++p) {
            QByteArray plane;
            for (int y = 0; y < size.height(); ++y) {
                // The table lists the rows plane after plane: in a picture 20 rows high, row 3 of
                // plane 1, both counted from 0, is entry 23.
                const int rowLength = readU16BE(data, pos + 2 + 2 * (qint64(p) * size.height() + y));
                const QByteArray row = unpackBits(file.mid(int(at), rowLength));
                if (row.size() != size.width())
                    return false;
                plane += row;
                at += rowLength;
            }
            planes << plane;
        }
        return at == pos + length;
    }
};

/// Prints what psd_tools reads from the file: per layer its properties and its pixels at the points, and the
/// merged picture's pixels there.
const char PsdToolsScript[] = R"(import json, sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
points = json.loads(sys.argv[2])
out = {"size": [psd.width, psd.height], "layers": []}
for layer in psd:
    image = layer.topil()
    out["layers"].append({
        "name": layer.name, "opacity": layer.opacity, "blend": str(layer.blend_mode).split(".")[-1],
        "visible": layer.visible, "clipping": bool(layer.clipping_layer),
        "locked": bool(layer._record.flags.transparency_protected),
        "pixels": [list(image.convert("RGBA").getpixel(tuple(p))) if image else None for p in points]})
merged = psd.topil().convert("RGBA")
out["merged"] = [list(merged.getpixel(tuple(p))) for p in points]
print(json.dumps(out))
)";

/// What psd_tools reads from the file, with the pixels at `points`.
QJsonObject readWithPsdTools(const QString &file, const QList<QPoint> &points)
{
    // The points travel as compact JSON in the script's second argument, and the pixel lists come
    // back in the same order, so callers find a colour by its point's index.
    QJsonArray list;
    for (const QPoint &point : points)
        list.append(QJsonArray{point.x(), point.y()});
    QString error;
    const QJsonObject read = OutsideTools::runPython(
        PsdToolsScript, {file, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}, error);
    // An empty object stands for failure. The error text is only printed, and the test then fails
    // at its own comparisons.
    if (read.isEmpty())
        qWarning().noquote() << error;
    return read;
}

/// identify's line per picture of the file: the merged image, then the layers.
QStringList readWithIdentify(const QString &file)
{
    QString error;
    const QByteArray output = OutsideTools::run(OutsideTools::Identify, {"-format", "%wx%h\\n", file}, error);
    if (!error.isEmpty())
        qWarning().noquote() << error;
    return QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts);
}

// Puts the channels in the order getpixel gives them after the RGBA conversion: Paper becomes 255,
// 244, 220, 255.
QJsonArray rgba(QRgb argb)
{
    return {qRed(argb), qGreen(argb), qBlue(argb), qAlpha(argb)};
}

constexpr QRgb Paper = 0xFFFFF4DC;
const QJsonArray Clear{0, 0, 0, 0};

} // namespace

class PsdExportTest : public QObject
{
    Q_OBJECT

    QString path(const QString &name) const { return m_folder->filePath(name); }

    // Optional so that emplace can drop one test's folder with its files and make an empty one for
    // the next.
    std::optional<QTemporaryDir> m_folder;

private slots:
    void initTestCase()
    {
        startEngine(1);
        QVERIFY2(QFile::exists(OutsideTools::Python) && QFile::exists(OutsideTools::Identify),
                 "the PSD readers are missing; see scripts/install-packages.sh");
    }

    void init()
    {
        // The folder comes first, as path needs it to name the data folder, which in turn is set
        // before the drafts are loaded.
        m_folder.emplace();
        appEngineRuntime()->setDataFolder(path("data"));
        appEngineRuntime()->loadDrafts();
        CanvasDriver::resetTools();
    }

    void encodesRowsWithPackBits_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QByteArray>("encoded");
        QByteArray ascending;
        for (int i = 0; i < 130; ++i)
            ascending += char(i);

        QTest::newRow("one byte") << bytes({7}) << bytes({0, 7});
        // A run packet holds at most 127 bytes: 300 is 127 + 127 + 46, with headers 1 - 127 = -126
        // and 1 - 46 = -45.
        QTest::newRow("300 equal") << QByteArray(300, 'x') << bytes({-126, 'x', -126, 'x', -45, 'x'});
        QTest::newRow("128 equal") << QByteArray(128, 'x') << bytes({-126, 'x', 0, 'x'});
        QTest::newRow("two equal") << QByteArray("aa") << bytes({-1, 'a'});
        QTest::newRow("runs between literals") << QByteArray("abbbcd") << bytes({0, 'a', -2, 'b', 1, 'c', 'd'});
        // Splitting off the pair would take 2 + 2 + 2 = 6 bytes; one literal packet takes 5.
        QTest::newRow("two equal amid literals") << QByteArray("abbc") << bytes({3, 'a', 'b', 'b', 'c'});
        // A literal packet of abb and a run of c would take 6 bytes too; the expected bytes pin
        // the choice of a run for the pair.
        QTest::newRow("two equal before a run") << QByteArray("abbccc") << bytes({0, 'a', -1, 'b', -2, 'c'});
        QTest::newRow("two equal at the end") << QByteArray("abcc") << bytes({1, 'a', 'b', -1, 'c'});
        QTest::newRow("the byte after 127 equal joins the literals")
            << QByteArray(128, 'x') + "yz" << bytes({-126, 'x', 2, 'x', 'y', 'z'});
        // Header 127 means 128 literals, which packBits uses only when they end the row. The next
        // row shows 130 literals split into 127 and 3.
        QTest::newRow("128 literals at the end") << ascending.left(128) << bytes({127}) + ascending.left(128);
        QTest::newRow("literals past 127")
            << ascending << bytes({126}) + ascending.left(127) + bytes({2}) + ascending.mid(127);
        QTest::newRow("literals then a run")
            << ascending.left(127) + "zz" << bytes({126}) + ascending.left(127) + bytes({-1, 'z'});
    }

    void encodesRowsWithPackBits()
    {
        QFETCH(QByteArray, row);
        QFETCH(QByteArray, encoded);
        QCOMPARE(packBits(row), encoded);
        QCOMPARE(unpackBits(encoded), row);
    }

    void packBitsNeverMoreThanDoubles()
    {
        QRandomGenerator random(7);
        for (int trial = 0; trial < 500; ++trial) {
            QByteArray row(int(random.bounded(1, 700)), '\0');
            // Few values make runs of every length, and single bytes between them.
            const int values = int(random.bounded(1, 5));
            for (char &byte : row)
                byte = char(random.bounded(values));
            const QByteArray encoded = packBits(row);
            // The bound is reached by a row of one byte, which becomes a header and the byte.
            QVERIFY(encoded.size() <= 2 * row.size());
            QCOMPARE(unpackBits(encoded), row);
        }
    }

    /// No encoding of the row in packets of the same kinds is shorter: runs of at most 127, literal packets of at
    /// most 127 bytes but for the row's last, which may hold 128.
    void packBitsIsTheShortestEncoding()
    {
        QRandomGenerator random(11);
        for (int trial = 0; trial < 400; ++trial) {
            QByteArray row(int(random.bounded(1, 700)), '\0');
            // Few values give runs of every length amid literals; noisy low bits, as in painted gradients, give pairs.
            const int values = int(random.bounded(2, 9));
            for (char &byte : row)
                byte = char(random.bounded(values));
            // shortest[at] is the least number of bytes for the row from `at` to its end, and 0
            // behind the last byte. Filling it from the end means that each packet tried finds the
            // cost of its rest ready. For aab: b costs 2, ab 3, and aab 4, either as one literal
            // packet or as a run and a literal.
            std::vector<int> shortest(size_t(row.size()) + 1, 0);
            for (int at = row.size() - 1; at >= 0; --at) {
                int best = std::numeric_limits<int>::max();
                // Only a packet that reaches the row's end may have 128: with 129 bytes left the
                // limit is 127, with 128 left it is 128, with 50 left it is 50.
                const int literalLimit = std::min(row.size() - at, row.size() - at <= 128 ? 128 : 127);
                for (int count = 1; count <= literalLimit; ++count)
                    best = std::min(best, 1 + count + shortest[size_t(at + count)]);
                // Stops at the first byte that differs. A run costs 2 whatever its length, but
                // shorter ones are tried too, so that no split of the row is left out.
                for (int count = 2; count <= 127 && at + count <= row.size() && row[at + count - 1] == row[at];
                     ++count)
                    best = std::min(best, 2 + shortest[size_t(at + count)]);
                shortest[size_t(at)] = best;
            }
            const QByteArray encoded = packBits(row);
            QCOMPARE(unpackBits(encoded), row);
            QCOMPARE(encoded.size(), shortest[0]);
        }
    }

    void writesLayerRecords_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("pascal");
        // The literal is split because a hex escape takes in the hex digits that follow it, and a,
        // b and c are such digits.
        QTest::newRow("3 bytes") << "abc"
                                 << QByteArray("\x03"
                                               "abc");
        QTest::newRow("4 bytes") << "abcd"
                                 << QByteArray("\x04"
                                               "abcd\0\0\0",
                                               8);
        QTest::newRow("empty") << "" << QByteArray("\0\0\0\0", 4);
        QTest::newRow("Chinese") << "图层3" << QByteArray("\x07") + QString("图层3").toUtf8();
        QTest::newRow("255 bytes") << QString(85, QChar(0x56FE))
                                   << QByteArray(1, char(255)) + QString(85, QChar(0x56FE)).toUtf8();
        // 86 characters are 258 bytes; the limit of 255 falls on a character's end, so 85 are
        // left.
        QTest::newRow("cut between characters")
            << QString(86, QChar(0x56FE)) << QByteArray(1, char(255)) + QString(85, QChar(0x56FE)).toUtf8();
        // 64 characters of 4 bytes are 256, one byte too many. The whole last one goes, leaving
        // 252 bytes and 3 of padding; half a surrogate pair must not stay behind.
        QTest::newRow("cut before a pair")
            << QString("😀").repeated(64)
            << QByteArray(1, char(252)) + QString("😀").repeated(63).toUtf8() + QByteArray(3, '\0');
        // A cut at 255 would fall inside a letter, so 127 letters or 254 bytes are kept, and one
        // zero fills the field to 256.
        QTest::newRow("cut in two-byte letters")
            << QString(200, QChar(0xE9))
            << QByteArray(1, char(254)) + QString(127, QChar(0xE9)).toUtf8() + QByteArray(1, '\0');
    }

    void writesLayerRecords()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, pascal);
        QCOMPARE(psdPascalName(name), pascal);

        PsdLayer layer;
        layer.bottom = 20;
        layer.right = 30;
        layer.name = name;
        layer.visible = false;
        layer.transparencyProtected = true;
        layer.opacity = 127;
        layer.blendMode = 2;
        const QByteArray record = psdLayerRecord(layer);
        std::vector<PsdLayer> layers{layer};
        QImage composite(30, 20, QImage::Format_RGBA8888);
        composite.fill(Qt::white);
        QVERIFY(PsdExporter(path("record.psd"), layers, &composite));
        const QByteArray written = readBinaryFile(path("record.psd")).value_or("");
        // The first 42 bytes are edges, channel count and four channel entries, whose lengths
        // depend on the encoded pixels. The rest of the record must be in the file unchanged.
        QVERIFY(written.contains(record.mid(42)));
        const PsdStructure file(written);
        QCOMPARE(file.fault, QString());
        QCOMPARE(file.records.size(), 1);
        const Record &read = file.records[0];
        QCOMPARE(read.bounds, QRect(0, 0, 30, 20));
        QCOMPARE(read.pascalName, pascal);
        QCOMPARE(read.unicodeName, name);
        // 1 for protected transparency and 2 for a hidden layer; both are set here.
        QCOMPARE(read.flags, 3);
        QCOMPARE(read.opacity, 127);
        QCOMPARE(read.blendKey, QByteArray("scrn"));

        layer.visible = true;
        layer.transparencyProtected = false;
        // The flags lie 10 bytes after the start of the signature, and with both properties the
        // other way round no bit may be left.
        QCOMPARE(int(psdLayerRecord(layer)[record.indexOf("8BIM") + 10]), 0);
    }

    void exportsTheLayersOfAWork()
    {
        ShownWork work;
        CoreFunctionWidget *canvas = work.canvas();
        CommandContext command = canvas->userCommand(0);
        canvas->setBackgroundColor(command, Paper);

        struct Painted
        {
            QString name;
            QRgb color;
            // The clipped layer's line shares y 120 with the layer below it, as a clipped layer
            // shows only where its base has paint.
            int y;
        };
        // Bottom first; the third keeps no name of its own.
        const QList<Painted> painted{{"red", 0xFFFF0000, 20},      {"multiply", 0xFF00FF00, 40},
                                     {"", 0xFF0000FF, 60},         {"dodge", 0xFF808080, 80},
                                     {"hidden", 0xFF00FFFF, 100},  {"locked", 0xFFFF00FF, 120},
                                     {"clipped", 0xFFFFFF00, 120}, {"线稿", 0xFF102030, 160}};
        for (int i = 0; i < painted.size(); ++i) {
            if (i > 0)
                canvas->addLayer(command);
            Layer *layer = canvas->activeLayer(0);
            canvas->renameLayer(command, layer->id(), painted[i].name.toStdString());
            CanvasDriver::setColor(painted[i].color);
            work.penStroke(QPolygonF() << QPointF(20, painted[i].y) << QPointF(150, painted[i].y)
                                       << QPointF(280, painted[i].y));
        }
        const std::vector<Layer *> layers = canvas->layerList(0);
        QCOMPARE(int(layers.size()), painted.size());
        canvas->setLayerBlendMode(command, layers[1], 1);
        canvas->setLayerBlendMode(command, layers[2], 2);
        canvas->setLayerBlendMode(command, layers[3], 3);
        canvas->setLayerHidden(command, layers[4], true);
        canvas->setLayerLockAlpha(command, layers[5], true);
        canvas->setLayerClipMask(command, layers[6], true);
        // Half of 255 is 127.5, which is expected in the file as 127.
        canvas->setLayerOpacity(command, layers[7], 0.5f, false);

        QVERIFY(work.work()->saveImage("psd", path("work.psd")));
        QVERIFY(!QFile::exists(path("work.psd.tmp")));
        // The format name is matched with its case.
        QVERIFY(!work.work()->saveImage("PSD", path("other.psd")));

        const PsdStructure structure(readBinaryFile(path("work.psd")).value_or(""));
        QCOMPARE(structure.fault, QString());
        QCOMPARE(structure.size, QSize(300, 200));
        // One more than painted: the background goes in as the lowest layer, so painted[i] is
        // record i + 1.
        QCOMPARE(structure.layerCount, painted.size() + 1);
        QCOMPARE(structure.records[3].pascalName, QByteArray("\x07") + QString("图层3").toUtf8());

        // The first point lies above the lines and so shows an unpainted place; the others lie on
        // the heights of the lines.
        const QList<QPoint> points{{150, 5},  {150, 20},  {150, 40},  {150, 60},
                                   {150, 80}, {150, 100}, {150, 120}, {150, 160}};
        const QJsonObject read = readWithPsdTools(path("work.psd"), points);
        QCOMPARE(read["size"].toArray(), (QJsonArray{300, 200}));
        const QJsonArray readLayers = read["layers"].toArray();
        QCOMPARE(readLayers.size(), painted.size() + 1);

        const QJsonObject paper = readLayers[0].toObject();
        QCOMPARE(paper["name"].toString(), QString("背景"));
        QCOMPARE(paper["blend"].toString(), QString("NORMAL"));
        QCOMPARE(paper["pixels"].toArray()[0].toArray(), rgba(Paper));
        const QStringList blends{"NORMAL", "MULTIPLY", "SCREEN", "LINEAR_DODGE",
                                 "NORMAL", "NORMAL",   "NORMAL", "NORMAL"};
        for (int i = 0; i < painted.size(); ++i) {
            const QJsonObject layer = readLayers[i + 1].toObject();
            const QString expectedName = painted[i].name.isEmpty() ? QString("图层3") : painted[i].name;
            QCOMPARE(layer["name"].toString(), expectedName);
            QCOMPARE(layer["blend"].toString(), blends[i]);
            QCOMPARE(layer["visible"].toBool(), i != 4);
            QCOMPARE(layer["locked"].toBool(), i == 5);
            QCOMPARE(layer["clipping"].toBool(), i == 6);
            QCOMPARE(layer["opacity"].toInt(), i == 7 ? 127 : 255);
            const QJsonArray pixels = layer["pixels"].toArray();
            QCOMPARE(pixels[0].toArray(), Clear);
            QCOMPARE(pixels[points.indexOf({150, painted[i].y})].toArray(), rgba(painted[i].color));
        }
        // The merged image: the paper where nothing is painted, the red line where it lies alone.
        const QJsonArray merged = read["merged"].toArray();
        QCOMPARE(merged[0].toArray(), rgba(Paper));
        QCOMPARE(merged[1].toArray(), rgba(0xFFFF0000));

        const QStringList identified = readWithIdentify(path("work.psd"));
        QCOMPARE(identified.size(), painted.size() + 2);
        QVERIFY(
            std::all_of(identified.begin(), identified.end(), [](const QString &line) { return line == "300x200"; }));
    }

    void exportsTheRatioFrame()
    {
        ShownCanvas canvas({300, 200});
        CanvasDriver::setColor(0xFFFF0000);
        canvas.penStroke(QPolygonF() << QPointF(70, 100) << QPointF(72, 100));
        // A square frame in the middle: the document is 200 x 200 and begins at canvas x 50.
        canvas->setUpDocument(300, 200, DrawData::One_One);
        QVERIFY(canvas->exportPsd(path("framed.psd")));

        // Canvas x 71 is document x 21. The other two points lie left of the stroke and below it.
        const QJsonObject read = readWithPsdTools(path("framed.psd"), {{21, 100}, {5, 100}, {21, 150}});
        QCOMPARE(read["size"].toArray(), (QJsonArray{200, 200}));
        const QJsonArray layers = read["layers"].toArray();
        QCOMPARE(layers.size(), 2);
        const QJsonArray pixels = layers[1].toObject()["pixels"].toArray();
        QCOMPARE(pixels[0].toArray(), rgba(0xFFFF0000));
        QCOMPARE(pixels[1].toArray(), Clear);
        QCOMPARE(pixels[2].toArray(), Clear);
        QCOMPARE(read["merged"].toArray()[0].toArray(), rgba(0xFFFF0000));
    }

    void exportsAWorkWithoutLayers()
    {
        ShownWork work;
        CoreFunctionWidget *canvas = work.canvas();
        // A hidden background is left out of the file, so with its only layer taken away the work
        // has nothing to write as a layer.
        canvas->setBackgroundHidden(canvas->userCommand(0), true);
        Layer *only = canvas->layerList(0).front();
        std::unique_ptr<Layer> taken;
        {
            const ContextUseGuard context(canvas);
            taken = canvas->layerStack()->takeLayer(0, only);
        }
        const bool exported = work.work()->saveImage("psd", path("empty.psd"));
        {
            // Put back before the check of `exported`, since a failing QVERIFY returns at once and
            // the work would be torn down without its layer. `only` stays valid meanwhile, as
            // `taken` holds the layer.
            const ContextUseGuard context(canvas);
            canvas->layerStack()->insertLayer(0, std::move(taken), 0);
            canvas->layerStack()->setActiveLayer(0, only);
        }
        QVERIFY(exported);

        const PsdStructure structure(readBinaryFile(path("empty.psd")).value_or(""));
        QCOMPARE(structure.fault, QString());
        QCOMPARE(structure.layerInfoLength, 0);
        const QJsonObject read = readWithPsdTools(path("empty.psd"), {{10, 10}});
        QCOMPARE(read["size"].toArray(), (QJsonArray{300, 200}));
        QCOMPARE(read["layers"].toArray().size(), 0);
        QCOMPARE(read["merged"].toArray()[0].toArray(), Clear);
        QCOMPARE(readWithIdentify(path("empty.psd")), QStringList{"300x200"});
    }

    void capsTheLayerCount()
    {
        std::vector<PsdLayer> layers(PsdMaxLayers + 2);
        for (size_t i = 0; i < layers.size(); ++i) {
            layers[i].bottom = layers[i].right = 1;
            layers[i].name = QString("n%1").arg(i);
            layers[i].pixelSource = [](uchar *pixels) {
                std::fill_n(pixels, 4, uchar(200));
                return true;
            };
        }
        QImage composite(1, 1, QImage::Format_RGBA8888);
        composite.fill(Qt::white);
        QVERIFY(PsdExporter(path("many.psd"), layers, &composite));

        const PsdStructure structure(readBinaryFile(path("many.psd")).value_or(""));
        QCOMPARE(structure.fault, QString());
        QCOMPARE(structure.layerCount, PsdMaxLayers);
        // The name shows which layers were dropped: the first ones are kept and the two at the end
        // of the list left out.
        QCOMPARE(structure.records.back().unicodeName, QString("n%1").arg(PsdMaxLayers - 1));
    }

    void padsTheLayerInformationToAnEvenLength_data()
    {
        QTest::addColumn<QByteArray>("pixels");
        QTest::addColumn<int>("channelBytes");
        // Two pixels: a channel of two different bytes packs into a row of three bytes, one of equal bytes into two.
        QTest::newRow("odd channel data") << bytes({1, 2, 3, 255, 4, 5, 6, 255}) << 7 + 7 + 7 + 6;
        // Green is 2 in both pixels here, so its row packs into 2 bytes and the sum falls from 27
        // to 26.
        QTest::newRow("even channel data") << bytes({1, 2, 3, 255, 4, 2, 6, 255}) << 7 + 6 + 7 + 6;
    }

    void padsTheLayerInformationToAnEvenLength()
    {
        QFETCH(QByteArray, pixels);
        QFETCH(int, channelBytes);
        std::vector<PsdLayer> layers(1);
        layers[0].bottom = 1;
        layers[0].right = 2;
        layers[0].name = "abc";
        layers[0].pixelSource = [pixels](uchar *buffer) {
            std::memcpy(buffer, pixels.constData(), size_t(pixels.size()));
            return true;
        };
        QImage composite(2, 1, QImage::Format_RGBA8888);
        composite.fill(Qt::white);
        QVERIFY(PsdExporter(path("pair.psd"), layers, &composite));

        const QByteArray file = readBinaryFile(path("pair.psd")).value_or("");
        const PsdStructure structure(file);
        QCOMPARE(structure.fault, QString());
        QCOMPARE(structure.records.size(), 1);
        QCOMPARE(structure.records[0].planes, (QList<QByteArray>{bytes({1, 4}), pixels.mid(1, 1) + pixels.mid(5, 1),
                                                                  bytes({3, 6}), bytes({255, 255})}));
        const qint64 recordBytes = 2 + psdLayerRecord(layers[0]).size();
        // Rounds up to even: with a layer count of 2 bytes and a record of 132, 27 channel bytes
        // give 161 and so 162, while 26 give 160, which stays.
        QCOMPARE(structure.layerInfoLength, (recordBytes + channelBytes + 1) / 2 * 2);
        // The merged image follows the section, where its length says.
        QCOMPARE(readU16BE(file.constData(), 42 + structure.layerInfoLength + 4), 1);
    }

    void writesEveryPixelOfLargePictures()
    {
        // Large enough to be encoded in bands on several threads; odd sizes leave bands of unequal height.
        const int width = 517;
        const int height = 403;
        QRandomGenerator random(11);
        const auto fill = [&](uchar *pixels) {
            // Few values, so that runs and literals alternate.
            for (int i = 0; i < width * height * 4; ++i)
                pixels[i] = uchar(random.bounded(3) * 100);
        };
        QByteArray layerPixels(width * height * 4, Qt::Uninitialized);
        fill(reinterpret_cast<uchar *>(layerPixels.data()));
        std::vector<PsdLayer> layers(2);
        for (PsdLayer &layer : layers) {
            layer.bottom = height;
            layer.right = width;
        }
        // A layer with a fill colour and no pixelSource. The colour is ARGB, and each plane is
        // expected to hold its own byte of it, not multiplied by alpha.
        layers[0].fillColour = 0x80402010;
        layers[1].pixelSource = [&](uchar *pixels) {
            std::copy_n(layerPixels.constData(), layerPixels.size(), pixels);
            return true;
        };
        QImage composite(width, height, QImage::Format_RGBA8888);
        fill(composite.bits());
        QVERIFY(PsdExporter(path("large.psd"), layers, &composite));

        const PsdStructure structure(readBinaryFile(path("large.psd")).value_or(""));
        QCOMPARE(structure.fault, QString());
        QCOMPARE(structure.records.size(), 2);
        const QByteArray paper[4]{QByteArray(width * height, char(0x40)), QByteArray(width * height, char(0x20)),
                                  QByteArray(width * height, char(0x10)), QByteArray(width * height, char(0x80))};
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(structure.records[0].planes[c], paper[c]);
            QByteArray plane;
            // The layer's rows come from the bottom; the file's from the top.
            for (int y = height - 1; y >= 0; --y)
                for (int x = 0; x < width; ++x)
                    plane += layerPixels[(y * width + x) * 4 + c];
            QCOMPARE(structure.records[1].planes[c], plane);

            QByteArray merged;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const QRgb pixel = composite.pixel(x, y);
                    const int value = c == 0 ? qRed(pixel) : c == 1 ? qGreen(pixel) : c == 2 ? qBlue(pixel) : 255;
                    // The merged picture is expected with its colours multiplied by alpha and cut
                    // to whole numbers: 200 at alpha 100 gives 78.4 and so 78. Alpha itself stays,
                    // and the layer planes above are not multiplied.
                    merged += c == 3 ? char(qAlpha(pixel)) : char(int(value * (qAlpha(pixel) / 255.0)));
                }
            }
            QCOMPARE(structure.mergedPlanes[c], merged);
        }
    }

    void refusesPicturesBeyondTheFormat()
    {
        std::vector<PsdLayer> layers(1);
        for (const QSize size : {QSize(PsdMaxSide + 1, 1), QSize(1, PsdMaxSide + 1)}) {
            QImage composite(size, QImage::Format_RGBA8888);
            composite.fill(Qt::white);
            QVERIFY(!PsdExporter(path("wide.psd"), layers, &composite));
            // The pattern also catches a temporary file with a longer name.
            QVERIFY(QDir(path("")).entryList({"wide.psd*"}).isEmpty());
        }
    }

    void writesATransparentLayerForPixelsItCannotRead()
    {
        std::vector<PsdLayer> layers(1);
        layers[0].bottom = 2;
        layers[0].right = 3;
        layers[0].pixelSource = [](uchar *pixels) {
            // 24 is 3 * 2 pixels of 4 bytes. They are filled before the failure is reported, so
            // the test sees whether such pixels get into the file.
            std::fill_n(pixels, 24, uchar(99));
            return false;
        };
        QImage composite(3, 2, QImage::Format_RGBA8888);
        composite.fill(Qt::white);
        QVERIFY(PsdExporter(path("unread.psd"), layers, &composite));
        const QJsonObject read = readWithPsdTools(path("unread.psd"), {{1, 1}});
        QCOMPARE(read["layers"].toArray()[0].toObject()["pixels"].toArray()[0].toArray(), Clear);
    }

    void failedWritesLeaveNoFile_data()
    {
        // A fraction of the whole file's size. 0 sets no limit, which leaves the flush of the
        // temporary file as the thing that fails.
        QTest::addColumn<double>("diskFullAt");
        QTest::addColumn<QString>("failingFlush");
        QTest::newRow("in the header") << 0.001 << "";
        QTest::newRow("in the layers") << 0.3 << "";
        QTest::newRow("at the end") << 0.999 << "";
        QTest::newRow("at the flush") << 0.0 << ".psd.tmp";
    }

    void failedWritesLeaveNoFile()
    {
        QFETCH(double, diskFullAt);
        QFETCH(QString, failingFlush);
        ShownWork work;
        work.penStroke(QPolygonF() << QPointF(20, 50) << QPointF(280, 150));
        // A first export that succeeds gives the size the fractions refer to, so the limits follow
        // the file when its size changes.
        QVERIFY(work.work()->saveImage("psd", path("whole.psd")));
        const qint64 size = QFileInfo(path("whole.psd")).size();
        QVERIFY(writeBinaryFile(path("target.psd"), "the earlier export"));

        bool exported = false;
        {
            // Hook and limit end with this block, before the target is read again.
            const DiskHook hook = DiskHook::failing(failingFlush.isEmpty() ? "never" : failingFlush);
            std::optional<FileSizeLimit> disk;
            if (diskFullAt > 0)
                disk.emplace(qint64(size * diskFullAt));
            exported = work.work()->saveImage("psd", path("target.psd"));
        }
        QVERIFY(!exported);
        // The earlier export must survive, so the new file may take its place only once it is
        // complete.
        QCOMPARE(readBinaryFile(path("target.psd")).value_or(""), QByteArray("the earlier export"));
        QVERIFY(!QFile::exists(path("target.psd.tmp")));
        QVERIFY(!work.work()->saveImage("psd", path("missing/target.psd")));
    }
};

MORVATELLE_TEST_MAIN(PsdExportTest)
#include "tst_psdexport.moc"
